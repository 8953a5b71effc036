#pragma once
// The small row of controls a module card carries beside its title: the
// show-all affordances, the notes module's quick copy and its shortcut to the
// notes list, the status glyphs of the apps and weather modules, and the
// collapse button of the expanded card. A pure function of the facts below,
// so the view only draws what it returns and the table test pins every rule.
//
// Texts are the Chinese source texts; the view resolves them in the product
// language. Identifiers are the accessibility paths the views set.

#include "TessoryFoundation/workspace/WorkspaceModule.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

enum class WorkspaceCardControlKind {
    textButton,   // a caption-sized text button
    iconButton,   // a symbol in a 20 x 16 frame
    status,       // a status glyph without action (apps, weather)
};

enum class WorkspaceCardAction {
    none,
    presentDetail,      // files: the files page; clipboard: expand, then its page
    requestExpansion,   // expand `target`, or collapse when it is absent
    quickCopy,          // the quick draft to the clipboard, concealed
    openNotesList,      // blur the quick-note editor, then expand notes
};

struct WorkspaceCardControl {
    WorkspaceCardControlKind kind = WorkspaceCardControlKind::textButton;
    WorkspaceCardAction action = WorkspaceCardAction::none;
    std::optional<foundation::WorkspaceModule> target;
    std::string identifier;
    // The label (text buttons) or help text (icon buttons), source form.
    std::string text;
    // Accessibility label where it differs from `text` (the collapse button).
    std::string accessibilityLabel;
    // A symbol name of the product's icon set, for icon buttons and statuses.
    std::string symbol;
    // Accent colour name: "blue", "orange", "purple", "yellow" or empty.
    std::string accent;
    bool disabled = false;
    friend bool operator==(const WorkspaceCardControl&, const WorkspaceCardControl&) = default;
};

struct WorkspaceCardActionFacts {
    std::optional<foundation::WorkspaceModule> acceptedExpandedModule;
    bool utilityActionsDisabled = false;
    int officialPluginCount = 0;
    bool pinnedAppsEmpty = true;
    bool pinnedConfigurationNeedsRecovery = false;
    bool quickDraftEmpty = true;
    bool notesBusy = false;
    bool notesBlockDeparture = false;
    bool dragInFlight = false;
};

// The controls of a card's row, in their fixed order. The collapse button's
// accessibility label is its word, a space and the card's title, which the
// view composes in the display language.
std::vector<WorkspaceCardControl> workspaceCardActions(foundation::WorkspaceModule module,
                                                       const WorkspaceCardActionFacts& facts);

// The collapse button's word ("返回" for accounts, "收起" otherwise), source form.
std::string workspaceCollapseWord(foundation::WorkspaceModule module);

// A card's title: the source text, and whether it is looked up in the
// product's strings ("ChatGPT Plugin" reads the same in both
// languages).
struct WorkspaceModuleTitle {
    std::string text;
    bool translated = true;
    friend bool operator==(const WorkspaceModuleTitle&, const WorkspaceModuleTitle&) = default;
};
WorkspaceModuleTitle workspaceModuleTitle(foundation::WorkspaceModule module, bool hasInstalledChatGPTPlugin);

// The quick note's copy: the draft unchanged as plain text, marked concealed
// both ways this platform's clipboard readers know, in one write (a failed
// write must leave the user's clipboard as it was).
struct WorkspaceConcealedCopy {
    static constexpr const char* kConcealedType = "org.nspasteboard.ConcealedType";
    static constexpr const char* kPasswordManagerHint = "x-kde-passwordManagerHint";
    static constexpr const char* kPasswordManagerHintValue = "secret";
    static constexpr const char* kFailedText = "无法复制随手记。";
    std::string text;
    // Each (type, bytes) beside the text.
    std::vector<std::pair<std::string, std::string>> markers;
};
// Nothing for an empty draft (the button is disabled then).
std::optional<WorkspaceConcealedCopy> workspaceQuickNoteCopy(const std::string& draft);

} // namespace tessory::app
