#pragma once
// The "more" menu of the workspace accounts header and the recovery review it
// opens: whether the menu is enabled, its help, the host section it shows
// while the desktop application runs with an unconfirmed login, and its
// entries with their guards; and the explanation the review shows while no
// review result is held.
//
// Texts are their Chinese source keys (looked up by the caller), except the
// help's first line, the recognition text, which picks its own language.
//
// Pure; any thread.

#include "AccountController/state/ZudoRerazSurfaceState.hpp"
#include "Surface/model/CodexLoginFileCondition.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

// Account navigation is busy while the controller works on anything but a
// plain quota refresh, or launches the application, or reviews a recovery.
bool workspaceAccountNavigationBusy(const ZudoRerazSurfaceState& state) noexcept;

struct WorkspaceAccountMoreMenu {
    enum class Entry { reviewAccountOperation, manage, openDesktopApplication, retrySave };
    struct Item {
        Entry entry;
        std::string id;
        std::string title;
        bool disabled = false;
        // The entry starts an operation of its own: the switch the header
        // shows gives way to it first.
        bool clearsSwitchTarget = false;

        friend bool operator==(const Item&, const Item&) = default;
    };

    bool disabled = false;
    std::string help;
    // The instruction and the observation hint, shown above the entries.
    std::optional<std::pair<std::string, std::string>> hostSection;
    std::vector<Item> items;

    friend bool operator==(const WorkspaceAccountMoreMenu&, const WorkspaceAccountMoreMenu&) = default;
};

struct WorkspaceAccountMoreMenuFacts {
    bool updateInstallationLocked = false;
    bool arrangementUnlocked = false;
    // A note's edit holds the panel: a retried save waits for it.
    bool departureBlocked = false;
    // The model's hint on how the current login is observed.
    std::string observationHint;
    bool english = false;
    // The Codex command line stands in for the desktop application: there
    // is no application to open.
    bool commandLineHost = false;
    // A login file the command line has but cannot read: the help says it
    // as the header's recognition line does.
    std::optional<CodexLoginFileProblem> loginFileProblem;
};

WorkspaceAccountMoreMenu workspaceAccountMoreMenu(const ZudoRerazSurfaceState& state,
                                                  const WorkspaceAccountMoreMenuFacts& facts);

// Where the menu opens, in the header's own coordinates: leftwards from the
// header's end, moved right only as far as keeps its leading edge within the
// room it stands in (`leadingRoom` before the header's leading edge), so it
// never crosses the panel's edge where the accounts stand at the card's
// leading edge.
double workspaceAccountMoreMenuX(double headerWidth, double menuWidth, double leadingRoom) noexcept;

// The review's explanation: the controller's notice, else the standing text;
// none once a review result is held.
std::optional<std::string> workspaceAccountRecoveryExplanation(const ZudoRerazSurfaceState& state,
                                                               bool reviewResultHeld);

} // namespace tessory::app
