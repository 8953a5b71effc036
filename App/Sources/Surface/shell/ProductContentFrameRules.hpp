#pragma once
// The product content frame of the control centre: which body the page
// switch shows, how wide a page may be beside the rail, which pages are
// measured for their natural size and with what reserved body height, when
// the rail is disabled and how far it moves, when the language guide may
// appear, and the size of the quit card.
//
// Every page but the home and the AI page stands in one page frame: a title
// row with a back button, a divider, and the body, which scrolls unless it is
// the clipboard, the file staging or the settings console.
//
// Pure functions over values; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace tessory::app {

enum class ProductPageBody {
    launchAtLoginChoice, // the first-run choice, whatever the page
    home,
    accountInteraction,
    aiWorkspace,
    settingsFixed,    // "settings" and "files": a fixed frame, not measured
    settingsMeasured, // the other settings pages: sized to their natural size
};

// How the page frame lays out a page's body.
enum class PageBodyLayout {
    none,      // "home" and "aiWorkspace": no page frame, the page draws itself
    clipboard, // the clipboard history at its own height
    files,     // the file staging fills the frame
    console,   // the settings console at its fixed width
    scrolling, // every other page: a scroll view sized to the body's natural height
};

// What the page frame's back button does on a page.
struct PageBackNavigation {
    enum class Kind {
        openPage,
        // Close the open profile, or cancel the own-account page's sign-in
        // and go home.
        cancelAccountEntry,
    };
    Kind kind = Kind::openPage;
    std::string_view target; // the page opened, for `openPage`
    friend bool operator==(const PageBackNavigation&, const PageBackNavigation&) = default;
};

struct ProductPageFacts {
    std::string page;
    bool offersLaunchAtLoginChoice = false;
    bool accountInteractionPresented = false;
};

struct ProductRailFacts {
    bool updateInstallationLocked = false;
    bool quitConfirmationOpen = false;
    bool accountInteractionPresented = false;
    bool offersLaunchAtLoginChoice = false;
};

struct ProductRailOffsetFacts {
    std::string page;
    bool hasNaturalModal = false;
    bool offersLaunchAtLoginChoice = false;
    double navigationGap = 0;
    double panelWidth = 0;
    bool hasInlinePlugins = false;
    double layoutGap = 0;
    double trailingPaddingLimit = 0;
};

struct LanguageGuideFacts {
    std::string page;
    bool moduleExpanded = false;
    bool hasNaturalModal = false;
    bool arrangementUnlocked = false;
    bool departureBlocked = false;
    bool textEntryActive = false; // any text entry but the account-add choice
    bool accountAddPresented = false;
    bool updateInstallationLocked = false;
    bool quitConfirmationOpen = false;
    bool accountInteractionPresented = false;
};

struct QuitCardGeometry {
    double scrimWidth = 0;
    double scrimHeight = 0;
    double cardWidth = 0;
};

namespace ProductContentFrameRules {

inline constexpr double kRailWidth = 36;

// Whether the page id is one the panel draws (an unknown one falls to the
// measured settings body, like every page that is not named otherwise).
bool isKnownPage(std::string_view page) noexcept;

ProductPageBody pageBody(const ProductPageFacts& facts);

// The gap between the page and the rail: 12, but 0 on the home and the AI
// page while no modal sized by its content is shown.
double navigationGap(std::string_view page, bool hasNaturalModal) noexcept;

// The widest a page or modal may be: maximum − 44 − (gap + rail).
double pageMaximumWidth(double maximumSurfaceWidth, double navigationGap) noexcept;

// The fixed frame of "settings" and "files": expanded width less the same
// reserve, at least 1.
double fixedSettingsWidth(double expandedSurfaceWidth, double navigationGap) noexcept;

// The body height a measured page reserves: the clipboard's own height on the
// clipboard page; otherwise the room below the page chrome, capped by the
// measured natural height (1 until something was measured).
double reservedBodyHeight(std::string_view page, double clipboardBodyHeight, double maximumSurfaceHeight,
                          double pageChromeHeight, std::optional<double> naturalBodyHeight) noexcept;

bool railDisabled(const ProductRailFacts& facts) noexcept;
// The rail's height beside a page of `fullContentHeight` over a launcher of `launcherHeight`.
double railHeight(double fullContentHeight, double launcherHeight) noexcept;
// The least content height of a page or modal sized by its content: 256, or
// what the rail's buttons take with the update's item above them (36 by 32
// each, 8 apart, 4 inside the rail's ends, the rail 8 inside the content).
double leastContentHeight(bool railShowsUpdateItem) noexcept;
double railOffset(const ProductRailOffsetFacts& facts) noexcept;

bool languageGuideMayAppear(const LanguageGuideFacts& facts) noexcept;

// The card is at most 326 wide, centred above the launcher area.
QuitCardGeometry quitCard(double frameWidth, double frameHeight, double launcherHeight) noexcept;

bool accountCardsPageEligible(std::string_view page) noexcept;

// What finishing the permission guide does: from its own page it goes back to
// the settings; shown anywhere else it is marked as seen.
enum class PermissionGuideCompletion { openSettings, markFinished };
PermissionGuideCompletion permissionGuideCompletion(std::string_view page) noexcept;

// The one- or two-line status under the accounts overview's body (no other
// page has one): the no-room text (a Chinese source text for the string
// table) while the workspace has no room for its viewport, else the home's
// status as the model words it; nothing to show is nothing.
struct InlineStatus {
    std::string text;
    bool translate = false; // `text` is a source text still to be translated
    friend bool operator==(const InlineStatus&, const InlineStatus&) = default;
};
inline constexpr double kInlineStatusHeight = 28;
std::optional<InlineStatus> inlineStatus(std::string_view page, bool viewportInsufficient,
                                         const std::optional<std::string>& homeStatus);

// The page's title (a Chinese source text for the string table) on its
// frame's title row; "设置" for any page without one of its own.
std::string_view pageTitle(std::string_view page) noexcept;

// Whether the page stands in the page frame (a title row, back button and
// divider above its body): every page but "home" and "aiWorkspace".
bool hasPageFrame(std::string_view page) noexcept;
PageBodyLayout pageBodyLayout(std::string_view page) noexcept;
PageBackNavigation backNavigation(std::string_view page) noexcept;

// The name of the QML component that draws a page ("accountOverview" →
// "AccountOverviewPage"); the frame loads it when the views hold one.
std::string pageComponentName(std::string_view page);

// The component that draws a page the views hold no component of their own
// for: the friends and friend account sharing pages say what their state is
// ("FriendsStatePage", "SharingStatePage"); any other page has none.
std::string fallbackPageComponentName(std::string_view page);

// What the friends or the friend account sharing page says while it shows
// no list: the state, as a heading and a line under it (Chinese source
// texts of the string table).
struct SocialPageNotice {
    std::string_view title;
    std::string_view detail;
    friend bool operator==(const SocialPageNotice&, const SocialPageNotice&) = default;
};
// `accountService`: the own account's service is set up on this device;
// `signedIn`: its user is signed in. None while the friends page shows its
// list (signed in), and none on any other page.
std::optional<SocialPageNotice> socialPageNotice(std::string_view page, bool accountService, bool signedIn) noexcept;

} // namespace ProductContentFrameRules

} // namespace tessory::app
