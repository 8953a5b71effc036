#include "Surface/accounts/CodexExpandableAccountCard.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

namespace {

constexpr std::string_view kUnread = "未获取";
constexpr std::string_view kAwaitingUpdate = "待更新";
// The action panel starts this far below the screen's top, under the reset line.
constexpr double kActionsOffset = 70;
constexpr double kActionsHeight = 41;
constexpr double kTwoColumnWidth = 150;
// The reset line's count and time stand at least this far apart.
constexpr double kResetLineGap = 2;
// The expanded figure, centred 25 below the screen's top, stands in a frame
// of 24, taller only to hold its line, and never into the plan's box (12
// high at the top): 26 at most. A line taller still at 22 takes the largest
// size whose line fits, down to 60 % of 22.
constexpr double kQuotaFrame = 24;
constexpr double kQuotaRoom = 2 * (25 - 12);
constexpr int kQuotaPixels = 22;
constexpr int kQuotaSmallestPixels = 14;

} // namespace

CodexCardRect CodexExpandableCardGeometry::screenContentBounds() const noexcept {
    if (expanded) {
        return {23, 18, std::max(expandedWidth() - 46, 1.0), std::max(2 * tileSize + 2, 1.0)};
    }
    const double u = unit();
    return {12 * u, 10 * u, std::max(tileSize - 24 * u, 1.0), 44 * u};
}

int codexQuotaWordSmallestPixels(double quotaPixels, double floor, double resetLinePixels) noexcept {
    const double largest = std::max(std::isfinite(quotaPixels) ? std::round(quotaPixels) : 0.0, floor);
    const double wanted = std::max({floor, std::ceil(quotaPixels * 0.6 - 1e-9),
                                    std::isfinite(resetLinePixels) ? std::round(resetLinePixels) : 0.0});
    return static_cast<int>(std::min(wanted, largest));
}

CodexQuotaWordFace codexQuotaWordFace(const CodexQuotaWordWidths& widths) noexcept {
    if (widths.plain <= widths.room) return CodexQuotaWordFace::plain;
    if (widths.condensedBold && *widths.condensedBold <= widths.room) return CodexQuotaWordFace::condensedBold;
    if (widths.condensedRegular && *widths.condensedRegular < widths.plain &&
        (!widths.condensedBold || *widths.condensedRegular < *widths.condensedBold))
        return CodexQuotaWordFace::condensedRegular;
    if (widths.condensedBold && *widths.condensedBold < widths.plain) return CodexQuotaWordFace::condensedBold;
    return CodexQuotaWordFace::plain;
}

double codexCompactDetailFont(double unit, std::string_view resetCountdown, std::string_view resetCount) {
    const bool awaiting = resetCountdown == kAwaitingUpdate;
    const bool longCount = platform::characterCount(resetCount) > 2;
    if (awaiting && longCount) return unit * 5.8;
    if (awaiting || longCount) return unit * 6.5;
    return unit * 7;
}

CodexResetLineWidths codexResetLineWidths(double box, double count, double time) noexcept {
    const auto width = [](double value) { return std::isfinite(value) ? std::max(value, 0.0) : 0.0; };
    count = width(count);
    time = width(time);
    const double room = std::max(width(box) - kResetLineGap, 0.0);
    if (count + time <= room) return {count, room - count};
    const double kept = std::min(count, std::max(room - time, room / 2));
    return {kept, room - kept};
}

CodexFactsReadoutLayout codexFactsReadoutLayout(const CodexExpandableCardGeometry& geometry,
                                                const CodexReadoutFacts& facts) {
    CodexFactsReadoutLayout layout;
    const auto screen = geometry.screenContentBounds();
    layout.screen = screen;
    const double u = geometry.unit();
    const double midX = screen.midX();
    const bool unread = facts.quota == kUnread;

    if (geometry.expanded) {
        // Fixed places and sizes from the screen's top, on every tile.
        const double actionsTop = screen.y + kActionsOffset;
        layout.staleMark = {screen.maxX() - 2 * u, 15 * u, 6 * u, 6 * u, 6 * u, false};
        layout.plan = {midX, screen.y + 6, screen.width - 12, 12, 10, true};
        // The figure's frame holds its line, clear of the plan above it.
        const auto lineAt = [&](int pixels) {
            const double line = facts.quotaLineHeight ? facts.quotaLineHeight(pixels) : 0.0;
            return std::isfinite(line) ? std::max(line, 0.0) : 0.0;
        };
        int quotaPixels = kQuotaPixels;
        double quotaLine = lineAt(quotaPixels);
        while (quotaLine > kQuotaRoom && quotaPixels > kQuotaSmallestPixels) quotaLine = lineAt(--quotaPixels);
        layout.quota = {midX, screen.y + 25, screen.width, std::clamp(quotaLine, kQuotaFrame, kQuotaRoom),
                        static_cast<double>(quotaPixels), true};
        layout.quotaBar = {midX, screen.y + 44.5, screen.width, 3, 0, true};
        layout.resetLine = {midX, screen.y + 58, screen.width, 12, 9, true};
        // The freshness line stands on the glass's foot, 14 high for a line
        // of 7.5. Drawn at the readable floor it needs more: its box takes
        // the height of the lines it wraps to (two at most), growing up
        // toward the actions, and past the foot only by what they leave short.
        const double freshnessHeight = std::max(14.0, std::isfinite(facts.freshnessHeight) ? facts.freshnessHeight : 0.0);
        const double freshnessTop =
            std::max(screen.maxY() - freshnessHeight, std::min(actionsTop + kActionsHeight, screen.maxY() - 14));
        layout.freshness = {midX, freshnessTop + freshnessHeight / 2, screen.width - 8, freshnessHeight, 7.5,
                            !facts.confirmationPending};
        layout.actions = facts.confirmationPending
            ? CodexCardRect{screen.x, actionsTop, screen.width, std::max(screen.maxY() - actionsTop, 1.0)}
            : CodexCardRect{screen.x, actionsTop, screen.width, kActionsHeight};
        layout.actionColumns = geometry.cardWidth() >= kTwoColumnWidth ? 2 : 1;
        return layout;
    }

    const bool staleMark = facts.isStale && !unread;
    layout.staleMark = {screen.maxX() - 2 * u, 15 * u, 6 * u, 6 * u, 6 * u, staleMark};
    // The plan's box is 12 high, and grows with its font (8u) on a large
    // tile, so a large tile's plan is whole.
    layout.plan = {midX, 15 * u, screen.width - (staleMark ? 8 * u : 0), std::max(12.0, 12 * u), 8 * u, true};
    // The figure, or the word in its place, keeps to the screen: shrunk,
    // condensed or at the last cut there, never drawn on the frame.
    layout.quota = {midX, 32 * u, screen.width, 26 * u, unread ? 11 * u : 18 * u, true};
    layout.quotaBar = {midX, 52 * u, screen.width, 3, 0, false};
    layout.resetLine = {
        midX, 49 * u, screen.width, 12 * u, codexCompactDetailFont(u, facts.resetCountdown, facts.resetCount), true};
    layout.freshness = {midX, 76, screen.width - 8, 14, 7.5, false};
    layout.actions = {screen.x, screen.y + kActionsOffset, screen.width, 0};
    layout.actionColumns = geometry.cardWidth() >= kTwoColumnWidth ? 2 : 1;
    return layout;
}

std::string codexAccountActionIcon(const CodexAccountPanelAction& action) {
    if (action.isDestructive) return "trash-2";
    const auto names = [&](std::string_view word) { return action.id.find(word) != std::string::npos; };
    if (names("switch")) return "refresh-cw";
    if (names("cancel")) return "x";
    if (names("login")) return "user-round-check";
    if (names("refresh")) return "refresh-cw";
    return "check";
}

std::vector<double> codexActionColumnWidths(double rowWidth, int columns, const std::vector<double>& needed,
                                            double spacing) {
    const double kColumnSpacing = std::isfinite(spacing) ? std::max(spacing, 0.0) : 8;
    columns = std::max(columns, 1);
    const double room = std::max(rowWidth - kColumnSpacing * (columns - 1), 0.0);
    const double share = room / columns;
    std::vector<double> need(static_cast<std::size_t>(columns), 0.0);
    for (std::size_t index = 0; index < needed.size(); ++index) {
        auto& column = need[index % need.size()];
        column = std::max(column, needed[index]);
    }
    std::vector<double> widths(need.size(), share);
    double total = 0;
    for (const double width : need) total += width;
    const bool everyOneFits = std::all_of(need.begin(), need.end(), [&](double width) { return width <= share; });
    if (everyOneFits || total > room) return widths;
    const double spare = (room - total) / columns;
    for (std::size_t column = 0; column < need.size(); ++column) widths[column] = need[column] + spare;
    return widths;
}

bool codexCardExpansionFits(double tileSize, int expandedColumns) noexcept {
    const CodexExpandableCardGeometry expanded{tileSize, std::max(expandedColumns, 1), true};
    const auto screen = expanded.screenContentBounds();
    // One column of buttons needs 10 points at least.
    return screen.height >= kActionsOffset + kActionsHeight && screen.width >= 10;
}

std::string_view codexCardExpandHint(bool expansionAllowed) noexcept {
    return expansionAllowed ? "展开账号详情与操作" : "当前空间不足，暂时无法展开。";
}

std::string codexExpandSpokenValue(const CodexExpandSpokenFacts& facts,
                                   const std::function<std::string(std::string_view)>& text) {
    if (facts.obscured) return text("待核对保存");
    // "Reset " is the platform's text to translate: Chinese reads it as 重置.
    auto spoken = facts.membership + ", " + text(facts.quota) + ", " + text("重置 ") + facts.resetCount + ", " +
        text(facts.resetCountdown);
    if (facts.isStale && facts.quota != kUnread) spoken += text("；") + text("等待更新");
    return spoken;
}

} // namespace tessory::app
