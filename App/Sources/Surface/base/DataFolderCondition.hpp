#pragma once
// The channel's data folder when it cannot be used (another user's, closed
// to the user, no folder), as the cards that keep their data there say it:
// which folder, why, and what cannot be kept meanwhile. Looked at each time
// it is asked, so a mended folder stops being named at the next refresh.

#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::app {

struct UnusableDataFolder {
    std::filesystem::path folder;
    platform::FolderProblem problem = platform::FolderProblem::permission;
    // The folder as the cards show it: "~/" for the home folder, so the
    // line fits a card.
    std::string shown;

    bool operator==(const UnusableDataFolder&) const = default;
};

// What asks after the folder; empty where no folder is kept (clipboard-only
// mode, a test): nothing is ever said then.
using DataFolderCheck = std::function<std::optional<UnusableDataFolder>()>;

// A check of `folder` as it stands on disk at each call; `home`, when
// given, is shown as "~".
DataFolderCheck dataFolderCheck(std::filesystem::path folder, std::optional<std::filesystem::path> home = std::nullopt);

// `folder` with a leading `home` written "~"; as it is elsewhere.
std::string homeAbbreviatedPath(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& home);

// Whose data the line speaks for.
enum class DataFolderUse { notes, clipboard, accounts };

// The source text (Chinese, the strings table's key) of why the folder
// cannot be used.
std::string_view dataFolderProblemKey(platform::FolderProblem problem);

// "The data folder cannot be used: <shown folder> (<why>). <What cannot be kept>."
// in the language; the path as it is, plain text.
std::string unusableDataFolderLine(const UnusableDataFolder& unusable, DataFolderUse use,
                                   product::ProductLanguage language);

} // namespace tessory::app
