/*
 * Turns a folder check into a sentence for the cards. dataFolderCheck binds a folder and its
 * abbreviated form into a callable, and what that returns is handed to unusableDataFolderLine,
 * which joins folder, reason and consequence.
 */
#include "Surface/base/DataFolderCondition.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

namespace tessory::app {

// Compares text, not the file system. With home "/home/u/", "/home/u/data" gives "~/data" and
// "/home/u" gives "~"; "/home/u2" stays whole, because the character after the prefix must be a
// slash.
std::string homeAbbreviatedPath(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& home) {
    const auto path = folder.string();
    if (!home || home->empty()) return path;
    auto root = home->string();
    while (root.size() > 1 && root.ends_with('/')) root.pop_back();
    if (root == "/" || !path.starts_with(root)) return path;
    if (path.size() == root.size()) return "~";
    if (path[root.size()] != '/') return path;
    return "~" + path.substr(root.size());
}

DataFolderCheck dataFolderCheck(std::filesystem::path folder, std::optional<std::filesystem::path> home) {
    // Made before `folder` is moved into the closure below, and only once; the disk is what each
    // call looks at again.
    auto shown = homeAbbreviatedPath(folder, home);
    return [folder = std::move(folder), shown = std::move(shown)]() -> std::optional<UnusableDataFolder> {
        if (const auto problem = platform::unusableFolder(folder)) return UnusableDataFolder{folder, *problem, shown};
        return std::nullopt;
    };
}

std::string_view dataFolderProblemKey(platform::FolderProblem problem) {
    switch (problem) {
    case platform::FolderProblem::permission: return "没有读写权限";
    case platform::FolderProblem::otherOwner: return "属于其他用户";
    // Leaves the switch for the final return, which also answers for a value outside the enum.
    case platform::FolderProblem::notAFolder: break;
    }
    return "不是文件夹";
}

std::string unusableDataFolderLine(const UnusableDataFolder& unusable, DataFolderUse use,
                                   product::ProductLanguage language) {
    const auto consequence = [&]() -> std::string_view {
        switch (use) {
        case DataFolderUse::notes: return "随手记无法读取或保存。";
        case DataFolderUse::clipboard: return "剪贴板历史无法读取或保存。";
        case DataFolderUse::accounts: break;
        }
        return "已保存的账号无法读取或保存。";
    }();
    const bool english = product::resolvedForSystem(language) == product::ProductLanguage::english;
    const auto text = [&](std::string_view key) { return product::ProductStrings::text(key, language).str(); };
    // The full path stands in when `shown` was left empty.
    return text("数据文件夹无法使用：") +
        (unusable.shown.empty() ? unusable.folder.string() : unusable.shown) + (english ? " (" : "（") +
        text(dataFolderProblemKey(unusable.problem)) + (english ? "). " : "）。") + text(consequence);
}

} // namespace tessory::app
