/*
 * Works out widths for the compact strip and the expanded identity line, and decides the light
 * mode and ring phase of the avatar. The budget first chooses the items with the identity at its
 * minimum, then widens the identity with the space left, and only then offers the remainder to the
 * trailing block. That order sets the priorities, so each step relies on the widths fixed before
 * it.
 */
#include "TessoryAppBoundary/accounts/CompactWidthBudget.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::boundary {

namespace {

// Width of a row made of an identity block of width `own` and the items.
double rowWidth(const std::vector<const CompactMeasuredItem*>& items, double own,
                const CompactWidthBudget::TypographyMetrics& metrics) {
    double sum = 0;
    int regular = 0;
    int utility = 0;
    for (const auto* item : items) {
        sum += item->width;
        ++(item->utility ? utility : regular);
    }
    // Items of one kind are separated by inner gaps; identity, regular items and utilities form up
    // to three groups separated by group gaps. In standard typography an identity of 40, three
    // regular items of 30 and a utility of 20 need 150 + 2 * 8 + 2 * 14 = 194.
    const int inner = std::max(regular - 1, 0) + std::max(utility - 1, 0);
    const int groups = (own > 0 ? 1 : 0) + (regular > 0 ? 1 : 0) + (utility > 0 ? 1 : 0);
    return own + sum + metrics.innerGap * inner + metrics.groupGap * std::max(groups - 1, 0);
}

} // namespace

CompactMeasuredItem::CompactMeasuredItem(std::string id, double width, bool utility)
    : id(std::move(id)), width(width > 0 ? width : 0), utility(utility) {}

CompactMeasuredItem CompactMeasuredItem::notchFact(const CompactAccountFact& fact, const CompactTextMeasure& measure) {
    // Rounding comes before the additions: an account text of 41.2 gives 42 + 18 + 4 = 64.
    double width = std::ceil(measure.width(fact.notchValue, 11, CompactTextMeasure::Weight::medium));
    if (fact.id == "account") width += CompactAvatarMetrics::slot;
    width += 4;
    return CompactMeasuredItem(fact.id, width, fact.id == "shelf" || fact.id == "clipboard");
}

CompactWidthBudget::TypographyMetrics CompactWidthBudget::metrics(Typography typography) noexcept {
    if (typography == Typography::formalNotch) return {16, 16, 4, 11, 4};
    return {8, 14, 6, 12, 2};
}

CompactWidthBudget::CompactWidthBudget(const Request& request) {
    const auto metrics = CompactWidthBudget::metrics(request.typography);
    double available = request.maximumWidth - shellInset;
    if (!(available > 0)) available = 0; // NaN too
    const double minimum = std::max(request.identityMinimum, 0.0);

    // Holds pointers into the request's items, so entries are told apart by address even when ids
    // repeat.
    std::vector<const CompactMeasuredItem*> visible;
    for (const auto& item : request.items) {
        if (item.id == "account") visible.push_back(&item);
    }
    const double accountWidth = rowWidth(visible, minimum, metrics);
    // If the account alone is too wide, no other item is tried, but the account items stay
    // visible.
    if (!request.items.empty() && accountWidth <= available) {
        for (const auto& item : request.items) {
            if (item.id == "account") continue;
            auto candidate = visible;
            candidate.push_back(&item);
            // With 156 available, an identity minimum of 40 and regular items of 60, 70 and 20 in
            // standard typography, the first needs 114, the second would need 192 and is skipped,
            // and the third fits at 142.
            if (rowWidth(candidate, minimum, metrics) <= available) visible = std::move(candidate);
        }
    }
    // Keep input order: the account items were taken first.
    std::vector<const CompactMeasuredItem*> ordered;
    for (const auto& item : request.items) {
        if (std::find(visible.begin(), visible.end(), &item) != visible.end()) ordered.push_back(&item);
    }
    const double contentAtMinimum = rowWidth(ordered, minimum, metrics);
    for (const auto& item : request.items) {
        if (std::find(ordered.begin(), ordered.end(), &item) != ordered.end()) {
            visibleIDs.push_back(item.id);
        }
    }
    // Compares ids, not addresses, so an id that is visible once is not also listed as hidden.
    for (const auto& item : request.items) {
        if (std::find(visibleIDs.begin(), visibleIDs.end(), item.id) == visibleIDs.end()) hiddenIDs.push_back(item.id);
    }
    // Free space goes to the identity up to its preferred width. It does not fall below the
    // minimum, even when the content is wider than the space.
    identityWidth = std::min(std::max(minimum, minimum + (available - contentAtMinimum)),
                             std::max(request.identityPreferred, minimum));
    const double content = rowWidth(ordered, identityWidth, metrics);
    const double gap = content > 0 ? metrics.groupGap : 0;
    const double room = std::max(available - content - gap, 0.0);
    // The trailing block gets at least its minimum or nothing at all.
    trailingWidth = request.trailingMinimum <= room && request.trailingPreferred > 0
        ? std::min(room, request.trailingPreferred)
        : 0;
    surfaceWidth = std::min(request.maximumWidth, content + shellInset + (trailingWidth > 0 ? gap + trailingWidth : 0));
    nameFits = accountWidth <= available;
}

ExpandedIdentityLineLayout::ExpandedIdentityLineLayout(double maximumWidth, double preferredWidth,
                                                       double compactSurfaceWidth,
                                                       const std::vector<double>& textWidths,
                                                       const std::vector<double>& controlWidths) {
    double sum = 0;
    for (const double width : textWidths) sum += width;
    for (const double width : controlWidths) sum += width;
    const auto count = static_cast<double>(textWidths.size() + controlWidths.size());
    contentWidth = sum + itemGap * std::max(count - 1, 0.0) + horizontalPadding;
    // The maximum width wins over the other three. Texts of 100 and 60 with a control of 24 make a
    // content of 212, so a maximum of 240 leaves 196 and the line must scroll.
    surfaceWidth = std::min(maximumWidth, std::max(std::max(preferredWidth, compactSurfaceWidth), contentWidth + 44));
    requiresHorizontalScroll = std::max(surfaceWidth - 44, 0.0) < contentWidth;
}

namespace CompactAvatarMetrics {

bool isCompactVisible(bool notchVisible, bool surfaceVisible, bool motionVisible, bool targetIsPresence,
                      double expansion) noexcept {
    // The range is half open: an expansion of 0.45 already counts as not compact.
    return notchVisible && surfaceVisible && motionVisible && targetIsPresence && std::isfinite(expansion) &&
        expansion >= 0 && expansion < 0.45;
}

CompactAvatarLightMode mode(bool authenticated, bool compactVisible, bool reducedMotion) noexcept {
    if (!authenticated || !compactVisible) return CompactAvatarLightMode::none;
    return reducedMotion ? CompactAvatarLightMode::staticContour : CompactAvatarLightMode::animated;
}

double phase(double t) noexcept {
    if (!std::isfinite(t)) return 0;
    // Truncation leaves a negative remainder for negative times, which the next line lifts by one
    // turn: 9 gives 1 and a phase of 0.25, while -1 gives 3 and 0.75.
    double remainder = t - std::trunc(t / secondsPerRevolution) * secondsPerRevolution;
    if (remainder < 0) remainder += secondsPerRevolution;
    const double fraction = remainder / secondsPerRevolution;
    // A tiny negative t rounds up to a whole turn.
    return fraction < 1 ? fraction : 0;
}

} // namespace CompactAvatarMetrics

} // namespace tessory::boundary
