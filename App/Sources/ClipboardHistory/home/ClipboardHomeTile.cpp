/*
 * Turns state passed in by the caller into values a view can show, keeping nothing between calls.
 * clipboardHomeTile yields either rows or an empty-state text, and takes the colour and saved time
 * of each row from the helpers before it. The last two functions are plain geometry: one places
 * the empty-state button, the other finds the row at the top of a scrolled list.
 */
#include "ClipboardHistory/home/ClipboardHomeTile.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>

namespace tessory::clipboard {

std::string savedTimeFormatter(foundation::ClipboardHistoryTime createdAt) {
    // floor rounds towards the past also before 1970: -0.5 s becomes -1, where a plain cast would
    // give 0.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(createdAt).time_since_epoch().count();
    const auto time = static_cast<std::time_t>(seconds);
    // localtime_r alone keeps the zone it read first: the zone is read again
    // so that a change of it shows at the next drawing.
    ::tzset();
    std::tm parts{};
    if (::localtime_r(&time, &parts) == nullptr) return {};
    char buffer[32];
    const auto length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &parts);
    // strftime returns 0 when the text does not fit, which gives an empty string instead of
    // unspecified buffer contents.
    return std::string(buffer, length);
}

ClipboardRowColor clipboardRowColor(const platform::Uuid& id) {
    static constexpr std::array<ClipboardRowColor, 5> kColors{{
        {0.22, 0.34, 0.47},
        {0.38, 0.29, 0.48},
        {0.20, 0.39, 0.37},
        {0.46, 0.33, 0.26},
        {0.43, 0.28, 0.37},
    }};
    // A first byte of 12 gives 12 % 5 = 2, the third colour; the choice depends on nothing but the
    // identifier.
    return kColors[id.bytes()[0] % kColors.size()];
}

ClipboardHomeTileValues clipboardHomeTile(const ClipboardHomeTileInputs& inputs) {
    const auto text = [&](std::string_view source) {
        return product::ProductStrings::text(source, inputs.language).str();
    };
    ClipboardHomeTileValues values;
    values.copyHint = text("复制完整原文");
    values.copyLabel = text("复制");
    values.rowsEnabled = inputs.homeCopyAllowed && !inputs.busy && !inputs.providerBusy && !inputs.searching &&
        !inputs.homeLoading && !inputs.homeCopyPending;
    // An unavailable home shows no rows even if items are still present in the inputs. The labels
    // and rowsEnabled are already set by this return.
    if (!inputs.homeAvailable || inputs.homeItems.empty()) {
        values.emptyStateText = text(inputs.homeAvailable ? "暂无已保存文字" : "查看已保存文字");
        return values;
    }
    for (const auto& item : inputs.homeItems) {
        const auto id = item.id.uuidString();
        values.rows.push_back({item.id, item.singleLine(), clipboardRowColor(item.id),
                               "tessory.clipboard.home.content." + id, "tessory.clipboard.home.copy." + id,
                               savedTimeFormatter(item.createdAt)});
    }
    return values;
}

foundation::WorkspaceRect clipboardHomeEmptyStatePlace(double tileWidth, double labelWidth,
                                                       double labelHeight) noexcept {
    constexpr double kInset = 10;
    const double room = std::isfinite(tileWidth) ? std::max(tileWidth, 0.0) : 0.0;
    // In a tile 100 wide, a label of 60 gives a width of 80 at x 10; a label of 95 would need 115
    // and is held to 100 at x 0.
    const double width = std::min(room, std::max(labelWidth, 0.0) + 2 * kInset);
    return {.x = (room - width) / 2, .y = 0, .width = width, .height = std::max(labelHeight, 0.0) + 2 * kInset};
}

std::optional<std::size_t> clipboardHomeRowAtTop(double offset, std::size_t rowCount, double rowHeight,
                                                 double spacing) noexcept {
    // Written as a negated comparison so that a NaN height is refused along with zero and negative
    // ones.
    if (rowCount == 0 || !(rowHeight > 0) || !std::isfinite(offset)) return std::nullopt;
    const double pitch = rowHeight + std::max(spacing, 0.0);
    if (offset <= 0) return 0;
    // A row is at the top once its lower half reaches below the top line.
    const double index = std::ceil((offset - rowHeight / 2) / pitch);
    // With three rows 40 high and 10 apart, the pitch is 50: offset 20 gives index 0, 21 gives 1,
    // and 121 gives 3, past the last row.
    if (index >= static_cast<double>(rowCount)) return std::nullopt;
    return static_cast<std::size_t>(std::max(index, 0.0));
}

} // namespace tessory::clipboard
