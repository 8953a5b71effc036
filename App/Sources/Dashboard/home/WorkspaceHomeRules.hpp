#pragma once
// The workspace home's small decisions, as pure functions of values, so the
// views draw only what these return and the table tests pin every rule:
// - the module switches of the module settings page (label, identifier,
//   on, enabled), one per module in case order;
// - the collapsed card's short status;
// - the account-pool plug-in's status text;
// - what the accounts card's body shows (the pool notice, the dialog, the
//   accounts) and what its inline detail shows for the chosen tab;
// - when a management row's removal is refused.
//
// Texts are the Chinese source texts; the views resolve them in the product
// language. Any thread.

#include "TessoryFoundation/workspace/WorkspaceModule.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

enum class WorkspaceAccountPoolState { notInstalled, installedDisabled, enabled };

// The label of a module's switch on the module settings page.
std::string_view workspaceModuleLabel(foundation::WorkspaceModule module) noexcept;

struct WorkspaceModuleSwitch {
    foundation::WorkspaceModule module = foundation::WorkspaceModule::user;
    std::string identifier;     // "tessory.settings.module.<raw>"
    std::string_view label;     // source text
    bool on = false;
    bool enabled = false;

    bool operator==(const WorkspaceModuleSwitch&) const = default;
};

// One switch per module, in case order: on while the module is enabled
// (`accounts` while its plug-in is), enabled as `canChange` answers.
template <class CanChange>
std::vector<WorkspaceModuleSwitch> workspaceModuleSwitches(const foundation::WorkspaceModuleSet& enabled,
                                                           CanChange&& canChange) {
    std::vector<WorkspaceModuleSwitch> switches;
    for (const auto module : foundation::allWorkspaceModules()) {
        switches.push_back({module, "tessory.settings.module." + std::string(foundation::workspaceModuleRaw(module)),
                            workspaceModuleLabel(module), enabled.contains(module), static_cast<bool>(canChange(module))});
    }
    return switches;
}

// The plug-in's status: "未安装", "已安装 · 已停用" or "已启用".
std::string_view workspaceAccountPoolStatus(WorkspaceAccountPoolState state) noexcept;

struct WorkspaceMinimizedStatusFacts {
    bool userAuthenticated = false;
    std::string userName;
    std::string userStatus;
    std::size_t trayItemCount = 0;
    // Unknown until the clipboard service has counted its items.
    std::optional<std::size_t> clipboardSavedItemCount;
};

// The short status a collapsed card shows: the user's name (signed in) or
// status, the tray's and the clipboard's counts; nothing for the others.
std::optional<std::string> workspaceMinimizedStatus(foundation::WorkspaceModule module,
                                                    const WorkspaceMinimizedStatusFacts& facts);

// What the accounts card's body draws.
enum class WorkspaceAccountCardBody {
    poolNotice,   // the plug-in is not enabled: its notice and the switch
    dialog,       // an account dialog (removal, import, add choice) is open
    accounts,     // the header and the grid of saved accounts
};
WorkspaceAccountCardBody workspaceAccountCardBody(WorkspaceAccountPoolState pool, bool accountInteractionPresented);

// The inline detail's tabs; any route but "summary" and "settings" shows
// the management content.
enum class WorkspaceAccountInlineTab { summary, settings, management };
WorkspaceAccountInlineTab workspaceAccountInlineTab(std::string_view route) noexcept;

// What the management tab lists.
enum class WorkspaceAccountManagementBody {
    enablePluginFirst,   // "请先启用账号管理插件。"
    accounts,            // the list's placeholder (when any) and one row per account
};
WorkspaceAccountManagementBody workspaceAccountManagementBody(WorkspaceAccountPoolState pool) noexcept;

struct WorkspaceAccountRemovalFacts {
    bool controllerIdle = true;          // no switch, refresh or other account work runs
    bool appLaunchInProgress = false;
    bool reviewingAccountRecovery = false;
    bool removalPending = false;         // one removal already awaits its confirmation
    bool controllerBlocksRemoval = false; // the controller names a reason
};
// Every "移除" of the management tab is refused while any of these holds.
bool workspaceAccountRemovalDisabled(const WorkspaceAccountRemovalFacts& facts) noexcept;

// The tab row is refused while the account work navigates or an update installs.
bool workspaceAccountTabsDisabled(bool navigationBusy, bool updateInstallationLocked) noexcept;

// The home's empty prompt ("请到设置启用模块" and "管理模块") shows when no
// module is on the board and no dock stands under it; a board whose cards
// find no room is not empty.
bool workspaceShowsEmptyState(bool boardEmpty, double dockHeight) noexcept;

// The height the home lays its cards and dock in: what its host offers, but
// never more than the panel gives the home: its body of 427 grown by what its
// cards asked for (`allowance`), with the dock (`dockHeight`) under it, within
// the screen where the screen is known (`screenHeight` above 0). A host
// taller than that (a window as tall as the screen) leaves the room under the
// home blank: stretched to it, every card grew past its content with it.
double workspaceHomeHeight(double offered, double dockHeight, double allowance, double screenHeight) noexcept;

// The dock picker's width: the layout's content width less 16, at most 420.
double workspaceDockPickerWidth(double layoutContentWidth) noexcept;
// The dock picker's height: its content's (`contentHeight`, its paddings and
// header included) where the room above the dock holds it, at most 350 and
// the room (the cards' room above the dock less 12); a taller content
// scrolls. A picker taller than its content reached up over the cards' texts
// with nothing of its own there.
double workspaceDockPickerHeight(double room, double contentHeight) noexcept;

// The band at a card's top that holds its title row (padding, title,
// glyph): the picker's top edge never stands inside it.
inline constexpr double kWorkspaceCardTitleBand = 30;
// The same height, where the picker's top edge would cross a card's title
// row (`cardTops`, the cards' top edges, and `pickerBottom`, in the same
// coordinates, y downwards): it then stands 4 above that card's top, over
// the gap between the rows, where the room holds it, and otherwise just
// below the title row, its detail scrolling. An edge a point or two into a
// row of titles cut their glyphs and descenders.
double workspaceDockPickerHeight(double room, double contentHeight, double pickerBottom,
                                 const std::vector<double>& cardTops) noexcept;

// How long (ms, eased in and out) the dashboard glides to a new plan (the
// drop place under a dragged card): 180 when the module order changed, 200
// when the expansion in force changed, none for any other new plan (a resize
// follows the panel at once) and none under reduced motion.
int workspaceCardMotionMilliseconds(bool orderChanged, bool expansionChanged, bool reduceMotion) noexcept;

// How one card moves to its new place on the dashboard.
struct WorkspaceCardGlide {
    int milliseconds = 0; // none: the card stands at its place at once
    bool easesOut = false; // eased out, else in and out
    bool operator==(const WorkspaceCardGlide&) const = default;
};
struct WorkspaceCardGlideFacts {
    bool orderChanged = false;      // the module order changed
    bool expansionChanged = false;  // the expansion in force changed
    bool dragSourceChanged = false; // a drag began or ended
    bool dragged = false;           // this card is the one the pointer drags
    bool reduceMotion = false;
};
// A new order glides 180 ms in and out, a new expansion 200 ms in and out, a
// drag's beginning or end (the dropped card going to its place) 180 ms eased
// out; the dragged card follows the pointer unanimated, and nothing glides
// under reduced motion or for any other change (a resize).
WorkspaceCardGlide workspaceCardGlide(const WorkspaceCardGlideFacts& facts) noexcept;

// While the plan stacks the apps and plugins cards as one launcher shelf and
// no card is dragged, the shelf draws one ground under both and each of the
// two draws only its light; every other card (and both of them during a
// drag) draws its own ground.
bool workspaceCardDrawsOwnSurface(foundation::WorkspaceModule module, bool shelfPlanned, bool dragActive) noexcept;

} // namespace tessory::app
