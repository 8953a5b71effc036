#pragma once
// What the credential JSON import form shows for its inputs: the title and
// hints, the button labels and whether they are enabled, the lines of its
// result area; and the read of a chosen credential file.
//
// The form never parses the JSON: it hands the raw text on and shows what
// the controller published. Every text is shown in the form's language: its
// own, and the notices and row results the controller words in Chinese. The
// editor holds at most one batch's bytes (1 MiB): a paste that would make it
// longer is refused before it reaches the editor. The file is read through the bounded credential file reader
// (1 MiB at most, no link followed, UTF-8 only); any failure gives one fixed
// message and no text.
//
// Pure except `readCredentialFile`, which reads the file; any thread.

#include "CodexAccounts/accounts/ZudoRerazImportDocument.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessory::app {

struct CredentialImportFormInputs {
    bool canSubmit = false;
    bool isImporting = false;
    std::optional<std::string> blockReason;
    std::optional<std::string> updatingName;
    std::optional<std::string> notice;
    std::vector<ZudoRerazImportPreview> rows;
    product::ProductLanguage language = product::ProductLanguage::simplifiedChinese;
};

struct CredentialImportFormLine {
    std::string text;
    // Empty: no identifier.
    std::string identifier;

    friend bool operator==(const CredentialImportFormLine&, const CredentialImportFormLine&) = default;
};

struct CredentialImportFormPresentation {
    std::string title;
    std::string subtitle;
    std::string hint;
    std::string cancelLabel;
    std::string confirmLabel;
    std::string chooseLabel;
    std::string editorLabel;
    bool chooseFileEnabled = false;

    static CredentialImportFormPresentation of(const CredentialImportFormInputs& inputs);
    // Confirm needs something besides white space and line breaks.
    static bool confirmEnabled(const CredentialImportFormInputs& inputs, std::string_view input) noexcept;
    // Whether an edit of the text reaches the controller (it clears the last
    // attempt's feedback).
    static bool editReportsChange(const CredentialImportFormInputs& inputs, std::string_view input) noexcept;
    // The notice, the block reason unless it repeats the notice or an import
    // runs, one line per row, then the file error.
    static std::vector<CredentialImportFormLine> resultLines(const CredentialImportFormInputs& inputs,
                                                             const std::optional<std::string>& fileError);
};

// The form's heights in the room it is given. Top to bottom inside a 12
// margin, 12 apart: the titles, the editor, the result area and the button
// row. The editor keeps its 112 where the room allows and the result area
// takes what is left; in a lower room the editor gives way first (it
// scrolls its own text), down to two lines, while the result area keeps one
// line of what it holds, so the buttons never leave the room. Only a room
// lower than that makes the form taller than its room (its holder scrolls).
struct CredentialImportFormHeights {
    static constexpr double kMargin = 12;
    static constexpr double kSpacing = 12;
    static constexpr double kEditor = 112;
    // Two lines of the editor's 12-pixel monospace inside its 6 inset.
    static constexpr double kEditorLeast = 44;
    static constexpr double kButtons = 28;
    // One line of the results' 13-pixel text.
    static constexpr double kResultsLeast = 18;

    double editor = 0;
    double results = 0;
    // The room, or the form's least height where the room is lower.
    double form = 0;

    friend bool operator==(const CredentialImportFormHeights&, const CredentialImportFormHeights&) = default;

    // `titles`: the height of the title and hints at the form's width;
    // `resultsContent`: the height of the result lines (0: none).
    static double least(double titles, double resultsContent) noexcept;
    // The height the form needs to show everything at its own size: the
    // editor at 112 and every result line, with no room left over. The home
    // grows its accounts card for this much and no more, so the card holds
    // no empty band between the editor and the buttons.
    static double natural(double titles, double resultsContent) noexcept;
    static CredentialImportFormHeights fit(double room, double titles, double resultsContent) noexcept;
};

// The largest text the editor holds: one import batch.
inline constexpr std::size_t kCredentialEditorMaximumBytes = ZudoRerazImportDocument::kMaximumBatchBytes;
inline constexpr std::string_view kCredentialPasteTooLarge = "粘贴的内容超过 1 MB，未放入编辑框；整批上限 1 MB。";

// Whether a paste of `pastedBytes` over `selectedBytes` of a text of
// `currentBytes` (all UTF-8) stays within the editor's bound.
constexpr bool credentialPasteFits(std::size_t currentBytes, std::size_t selectedBytes,
                                   std::size_t pastedBytes) noexcept {
    const auto kept = currentBytes - std::min(selectedBytes, currentBytes);
    return pastedBytes <= kCredentialEditorMaximumBytes && kept <= kCredentialEditorMaximumBytes - pastedBytes;
}

inline constexpr std::string_view kCredentialFileUnreadable = "文件无法安全读取或超过 1 MB；请直接粘贴完整 JSON。";

// The file's text, or the form's file error.
struct CredentialFileRead {
    std::optional<std::string> text;
    std::optional<std::string> error;
};
CredentialFileRead readCredentialFile(const std::filesystem::path& file);

} // namespace tessory::app
