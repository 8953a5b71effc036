#pragma once
// The rail of global controls beside every page of the open panel: the update
// item, then settings, language, AI, the ChatGPT plugin, the arrangement lock
// and quit, each with its look, words and whether it may be used now. Pure
// functions over facts; any thread.

#include "Surface/decisions/ProductUpdateStatus.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

struct WorkspaceGlobalControlFacts {
    // The language texts are shown in (never `system`) and the stored choice.
    product::ProductLanguage resolvedLanguage = product::ProductLanguage::simplifiedChinese;
    product::ProductLanguage languagePreference = product::ProductLanguage::system;
    bool accountInteractionPresented = false;
    bool departureBlocked = false;
    // The AI workspace offers a way to reveal its page.
    bool aiRevealAvailable = false;
    // A text entry other than the account-add choice is active.
    bool textEntryActive = false;
    bool accountAddPresented = false;
    bool canOpenChatGPTPlugins = false;
    bool arrangementUnlocked = false;
    bool canChangeArrangement = false;
};

enum class WorkspaceGlobalControlID { settings, language, ai, chatGPTPlugins, arrangement, quit };

struct WorkspaceGlobalControl {
    WorkspaceGlobalControlID id = WorkspaceGlobalControlID::settings;
    std::string identifier;
    // An icon role of the product's catalogue, or "" with `glyph` set for the
    // symbols the catalogue does not hold.
    std::string iconRole;
    std::string glyph;
    std::string accent; // "blue", "purple", "white", "red"
    // Translated.
    std::string label;
    std::string help;
    std::string value;
    bool enabled = true;
    // Flexible room above this control (quit sits at the bottom).
    bool spacerBefore = false;

    friend bool operator==(const WorkspaceGlobalControl&, const WorkspaceGlobalControl&) = default;
};

// The first element of the rail, when there is one.
struct WorkspaceUpdateRailItem {
    enum class Kind { offer, status };
    Kind kind = Kind::status;
    // offer: the button's title and the offered version.
    std::string title;
    std::string version;
    // status: a percentage text, or a symbol ("clock", "exclamationmark.circle",
    // "arrow.clockwise.circle"), its colour ("orange" or "mint"), and the help,
    // accessibility label and value, all translated.
    std::string percent;
    std::string symbol;
    std::string color;
    std::string help;
    std::string label;

    friend bool operator==(const WorkspaceUpdateRailItem&, const WorkspaceUpdateRailItem&) = default;
};

namespace WorkspaceGlobalControls {

// Whether the plugins page may open now: no account dialog, no blocked
// departure, no update installing, no quit in progress and no launch-at-login
// choice on offer.
struct ChatGPTPluginsPageFacts {
    bool accountInteractionPresented = false;
    bool departureBlocked = false;
    bool updateInstallationLocked = false;
    bool quitConfirmationActive = false;
    bool offersLaunchAtLoginChoice = false;
};
bool canOpenChatGPTPlugins(const ChatGPTPluginsPageFacts& facts) noexcept;

// Settings, language, AI, plugins, arrangement, quit, in rail order.
std::vector<WorkspaceGlobalControl> controls(const WorkspaceGlobalControlFacts& facts);
std::optional<WorkspaceUpdateRailItem> updateItem(const ProductUpdateSnapshot& update,
                                                  product::ProductLanguage language);
// The offered update's install button pulses while the workspace is fully
// open, the button may be used and motion is allowed; otherwise it is still.
bool updateRailButtonPulses(bool workspaceFullyExpanded, bool enabled, bool reduceMotion) noexcept;
// Its tooltip: the title, " · Tessory ", the version.
std::string updateRailButtonTooltip(const WorkspaceUpdateRailItem& offer);
// The source text of the language button's label and help.
std::string_view languageSwitchTitle(product::ProductLanguage resolvedLanguage) noexcept;
// What one press of the language button stores: Chinese when the panel shows
// English, else English (a preference that followed the system becomes
// explicit on the first press).
product::ProductLanguage toggledLanguage(product::ProductLanguage resolvedLanguage) noexcept;

} // namespace WorkspaceGlobalControls

} // namespace tessory::app
