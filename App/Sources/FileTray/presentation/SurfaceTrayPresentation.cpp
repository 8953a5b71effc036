/*
 * Derives the tray's texts, sizes and preview choices from the drop state and the item list passed
 * in on each call, with nothing kept between calls. The status title and detail are the building
 * blocks of the accessibility summary and the tooltip, and the row heights depend on the same rule
 * that decides whether an item shows its folder. The preview functions share one list of the items
 * that have a file, so stepping, checking and closing agree on what can be shown.
 */
#include "FileTray/presentation/SurfaceTrayPresentation.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessory::filetray {

namespace {

using product::ProductLanguage;
using product::ProductStrings;
using Case = SurfaceTrayDropState::Case;

// The Chinese text is itself the lookup key, so rewording a literal in this file also needs the
// matching row in the text table.
std::string L(std::string_view text, ProductLanguage language) { return ProductStrings::text(text, language).str(); }

// An item that is in the list counts itself, so a name without a double gives 1.
std::size_t sameNameCount(const std::string& name, const std::vector<SurfaceTrayItem>& items) {
    return static_cast<std::size_t>(
        std::count_if(items.begin(), items.end(), [&name](const SurfaceTrayItem& item) { return item.name == name; }));
}

constexpr std::string_view kDropHere = "将文件管理器中的文件拖到这里。";

} // namespace

std::string SurfaceTrayPresentation::statusTitle(const SurfaceTrayDropState& state,
                                                 const std::vector<SurfaceTrayItem>& items, ProductLanguage language) {
    switch (state.value()) {
    case Case::accepted: return L("已加入文件", language);
    case Case::partial: return L("部分文件无法读取", language);
    case Case::idle:
        if (items.empty()) return L("拖入文件", language);
        // The number is part of the text looked up here: three items ask for "3 个文件".
        return L(std::to_string(items.size()) + " 个文件", language);
    case Case::hovering: return L("拖入文件", language) + " · " + L("暂存区", language);
    case Case::processing: return L("正在处理文件", language);
    case Case::rejected: return L("无法识别此项目", language);
    case Case::duplicate: return L("文件已在暂存区中", language);
    case Case::invalid: return L("文件信息无效", language);
    case Case::locked: return L("更新安装中，暂不能拖入文件", language);
    }
    return {};
}

std::string SurfaceTrayPresentation::statusDetail(const SurfaceTrayDropState& state, ProductLanguage language) {
    switch (state.value()) {
    case Case::accepted: return L("文件已暂存；原文件保持不变。", language);
    case Case::partial:
        // One unreadable file has a sentence of its own, so English reads "1 file".
        if (state.unreadable() == 1) return L("1 个文件无法读取；其余文件已加入，原文件保持不变。", language);
        // The number stays outside the looked-up text, so one row of the table serves every count
        // from 2 up.
        return std::to_string(state.unreadable()) + " " + L("个文件无法读取；其余文件已加入，原文件保持不变。", language);
    case Case::idle:
    case Case::hovering: return L(kDropHere, language);
    case Case::processing: return L("正在读取拖入的文件信息。", language);
    case Case::rejected: return L("请从文件管理器拖入文件。原文件保持不变。", language);
    case Case::duplicate: return L("重复文件未加入；源文件未发生变化。", language);
    case Case::invalid: return L("文件不存在或无法读取；原文件保持不变。", language);
    case Case::locked: return L("请等待更新安装完成。", language);
    }
    return {};
}

std::string SurfaceTrayPresentation::accessibilitySummary(const SurfaceTrayDropState& state,
                                                          const std::vector<SurfaceTrayItem>& items,
                                                          ProductLanguage language) {
    // Reads as area, title, count and detail in one line; the count is given in every state, not
    // just when idle.
    return L("暂存区", language) + ": " + L(statusTitle(state, items, language), language) + ", " +
        std::to_string(items.size()) + ". " + L(statusDetail(state, language), language);
}

std::string SurfaceTrayPresentation::compactTooltip(const SurfaceTrayDropState& state,
                                                    const std::vector<SurfaceTrayItem>& items,
                                                    ProductLanguage language) {
    return L(statusTitle(state, items, language), language) + "\n" + L(statusDetail(state, language), language);
}

SurfaceTrayEmptyPresentation SurfaceTrayPresentation::presentation(bool compactEmptyPresentation, bool hasItems,
                                                                   double offeredHeight) noexcept {
    // Written as a negated comparison so that a height that is not a number also gives the full
    // form. For an empty tray that allows the compact form, 144 gives full, 100 the title form and
    // 60 the icon alone.
    if (!compactEmptyPresentation || hasItems || !(offeredHeight < 144)) return SurfaceTrayEmptyPresentation::full;
    return offeredHeight >= 88 ? SurfaceTrayEmptyPresentation::compactWithTitle
                               : SurfaceTrayEmptyPresentation::compactIconOnly;
}

double SurfaceTrayPresentation::hoverTintOpacity(const SurfaceTrayDropState& state,
                                                 bool compactEmptyPresentation) noexcept {
    return state.is(Case::hovering) && !compactEmptyPresentation ? 0.12 : 0;
}

std::optional<std::string> SurfaceTrayPresentation::location(const SurfaceTrayItem& item,
                                                             const std::vector<SurfaceTrayItem>& items) {
    // Two is the threshold because the item counts itself. The test for a file also guards the
    // dereference below.
    if (!item.shareURL || sameNameCount(item.name, items) < 2) return std::nullopt;
    return item.shareURL->parent_path().string();
}

double SurfaceTrayPresentation::filePreviewRowsHeight(const std::vector<SurfaceTrayItem>& items, double nameLine,
                                                      double detailLine) noexcept {
    // With infinite room no row is cut, so this gives the height of up to three rows.
    return filePreviewRowsHeight(items, nameLine, detailLine, std::numeric_limits<double>::infinity());
}

double SurfaceTrayPresentation::filePreviewRowsHeight(const std::vector<SurfaceTrayItem>& items, double nameLine,
                                                      double detailLine, double room) noexcept {
    if (items.empty()) return 0;
    const double single = std::max(std::ceil(nameLine), 20.0);
    // Each row is at least 20 high, and a folder line adds its own height and a gap of 2. Line
    // heights of 15.2 and 12.4 give 20 for a single row and 16 + 13 + 2 = 31 for a double one.
    const double twoLine = std::max(std::ceil(nameLine) + std::ceil(detailLine) + 2, 20.0);
    const std::size_t rows = std::min<std::size_t>(items.size(), 3);
    // Half a point of the layout's rounding still fits.
    const double fits = std::isfinite(room) ? room + 0.5 : std::numeric_limits<double>::infinity();
    double height = 0;
    for (std::size_t index = 0; index < rows; ++index) {
        // A gap of 4 goes before each row but the first. The folder test looks at the whole list,
        // so a namesake beyond the third row still makes this row two lines high.
        const double next = height + (index > 0 ? 4.0 : 0.0) + (location(items[index], items) ? twoLine : single);
        // The first row is taken whatever the room. Three single rows of 20 add up to 20, 44 and
        // 68: a room of 43.5 keeps two of them, a room of 43 only one.
        if (index > 0 && next > fits) break;
        height = next;
    }
    return height;
}

std::string SurfaceTrayPresentation::tooltip(const SurfaceTrayItem& item) {
    return item.shareURL ? item.shareURL->string() : item.name;
}

bool SurfaceTrayPresentation::tileEnabled(const SurfaceTrayItem& item) noexcept { return item.shareURL.has_value(); }

std::string SurfaceTrayPresentation::stagingTitle(std::size_t count, ProductLanguage language) {
    return L("暂存文件", language) + " · " + std::to_string(count);
}

std::vector<std::filesystem::path> SurfaceTrayPresentation::previewPaths(const std::vector<SurfaceTrayItem>& items) {
    std::vector<std::filesystem::path> paths;
    for (const auto& item : items) {
        // Items without a file are left out, so a position in this list can differ from the item's
        // position in the tray.
        if (item.shareURL) paths.push_back(*item.shareURL);
    }
    return paths;
}

bool SurfaceTrayPresentation::previewStillShown(const std::optional<std::filesystem::path>& preview,
                                                const std::vector<SurfaceTrayItem>& items) {
    if (!preview) return false;
    const auto paths = previewPaths(items);
    return std::find(paths.begin(), paths.end(), *preview) != paths.end();
}

std::optional<std::filesystem::path> SurfaceTrayPresentation::previewStep(
    const std::optional<std::filesystem::path>& preview, const std::vector<SurfaceTrayItem>& items, int delta) {
    if (!preview) return std::nullopt;
    const auto paths = previewPaths(items);
    const auto at = std::find(paths.begin(), paths.end(), *preview);
    if (at == paths.end()) return std::nullopt;
    // The sum is signed because a step back from the first file gives -1, which an unsigned index
    // could not hold.
    const auto index = static_cast<long>(at - paths.begin()) + delta;
    // The file was found above, so the list is not empty and the upper bound is at least 0, as
    // clamp requires. With three files, a step of 1 from index 2 gives 3 and is held at 2.
    return paths[static_cast<std::size_t>(std::clamp(index, 0L, static_cast<long>(paths.size()) - 1))];
}

std::optional<std::filesystem::path> SurfaceTrayPresentation::previewKept(
    const std::optional<std::filesystem::path>& preview, const std::vector<SurfaceTrayItem>& items, bool panelVisible,
    bool pageShown) {
    // An unset preview is covered too, since the check for a file still shown is false for it.
    if (!panelVisible || !pageShown || !previewStillShown(preview, items)) return std::nullopt;
    return preview;
}

std::string SurfaceTrayPresentation::shareAnswer(ProductLanguage language) {
    return L("当前版本尚未实现文件传输。", language);
}

} // namespace tessory::filetray
