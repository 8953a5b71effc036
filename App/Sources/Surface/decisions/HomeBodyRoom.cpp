/*
 * Keeps one requested growth per asker and reports the largest that currently counts. ask and
 * askFor raise an entry, noticeShows and the header's resets clear entries, and each change is
 * judged by comparing allowance before and after it. leastAllowance and gridAllowance store
 * nothing: they search for a figure in the form askFor takes.
 */
#include "HomeBodyRoom.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

double HomeBodyRoom::allowance(bool dialogShown) const noexcept {
    // A hidden dialog's ask is skipped here but stays stored, so it counts again when a dialog
    // shows; the notice's is erased when it goes.
    const double dialog = dialogShown ? asks_[static_cast<std::size_t>(Asker::accountDialog)] : 0.0;
    const double notice = noticeShown_ ? asks_[static_cast<std::size_t>(Asker::accountsNotice)] : 0.0;
    return std::max({asks_[static_cast<std::size_t>(Asker::accountsGrid)], dialog,
                     asks_[static_cast<std::size_t>(Asker::planner)], notice});
}

bool HomeBodyRoom::noticeShows(bool shown, bool dialogShown) noexcept {
    if (shown == noticeShown_) return false;
    // Has to be read before the flag and the ask change, or the comparison below would find no
    // difference.
    const double before = allowance(dialogShown);
    noticeShown_ = shown;
    if (!shown) asks_[static_cast<std::size_t>(Asker::accountsNotice)] = 0;
    return std::abs(allowance(dialogShown) - before) >= 1;
}

bool HomeBodyRoom::ask(Asker asker, double needed, double has, double ceiling, bool dialogShown) noexcept {
    if (!std::isfinite(needed) || !std::isfinite(has) || has <= 0 || has >= needed) return false;
    // No notice, nothing to make room for.
    if (asker == Asker::accountsNotice && !noticeShown_) return false;
    const double before = allowance(dialogShown);
    const double top = std::isfinite(ceiling) ? std::max(ceiling, 0.0) : 0.0;
    auto& own = asks_[static_cast<std::size_t>(asker)];
    // `has` was measured with the present allowance already granted, so the shortfall is added on
    // top of it: with 10 granted, 100 needed and 80 there, the ask is 10 + 100 + 2 - 80 = 32.
    own = std::max(own, std::clamp(before + needed + kMargin - has, 0.0, top));
    return std::abs(allowance(dialogShown) - before) >= 1;
}

bool HomeBodyRoom::askFor(Asker asker, double allowance, double ceiling, bool dialogShown) noexcept {
    if (!std::isfinite(allowance) || allowance <= 0) return false;
    if (asker == Asker::accountsNotice && !noticeShown_) return false;
    const double before = this->allowance(dialogShown);
    const double top = std::isfinite(ceiling) ? std::max(ceiling, 0.0) : 0.0;
    auto& own = asks_[static_cast<std::size_t>(asker)];
    // The figure is already the whole growth, so nothing is added to it and repeating the call
    // changes nothing.
    own = std::max(own, std::min(allowance, top));
    return std::abs(this->allowance(dialogShown) - before) >= 1;
}

// A binary search, so `holds` must stay true once it has become true as the allowance grows.
// Throughout the loop low fails and high holds. With a ceiling of 10.5 and 7 as the least that
// holds, it probes 0, 10, 5, 7 and 6 and returns 7; had 10 failed, it would return 10.5.
double HomeBodyRoom::leastAllowance(double ceiling, const std::function<bool(double allowance)>& holds) {
    const double top = std::isfinite(ceiling) ? std::floor(std::max(ceiling, 0.0)) : 0.0;
    if (holds(0)) return 0;
    if (!holds(top)) return std::isfinite(ceiling) ? std::max(ceiling, 0.0) : 0.0;
    // The home's cards grow with its body: the least whole point that holds.
    double low = 0;
    double high = top;
    while (high - low > 1) {
        const double middle = std::floor((low + high) / 2);
        (holds(middle) ? high : low) = middle;
    }
    return high;
}

std::optional<double> HomeBodyRoom::gridAllowance(const GridMeasure& measure, double needed, double presentAllowance,
                                                  double ceiling, const FinalCard& finalCard) {
    if (!finalCard || !std::isfinite(needed) || !std::isfinite(measure.room) || !std::isfinite(measure.cardHeight) ||
        !std::isfinite(measure.cardWidth) || measure.room <= 0 || measure.cardHeight <= 0)
        return std::nullopt;
    const auto present = finalCard(std::isfinite(presentAllowance) ? std::max(presentAllowance, 0.0) : 0.0);
    if (!present || std::abs(present->width - measure.cardWidth) >= 0.5) return std::nullopt;
    return leastAllowance(ceiling, [&](double allowance) {
        const auto card = finalCard(allowance);
        // The room grows by as much as the card does: 100 of room in a card 160 high, with 118
        // needed, requires a final card of 180. An allowance that yields no card counts as not
        // holding.
        return card && measure.room + card->height - measure.cardHeight >= needed + kMargin;
    });
}

bool HomeBodyRoom::plannerAsks(double requiredHeight, double plannedHeight, bool expandsAnotherModule) noexcept {
    if (expandsAnotherModule || !std::isfinite(requiredHeight) || !std::isfinite(plannedHeight)) return false;
    return requiredHeight > plannedHeight + 1 + 0.001;
}

} // namespace tessory::app
