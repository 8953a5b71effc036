#include "HomeBodyRoom.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

double HomeBodyRoom::allowance(bool dialogShown) const noexcept {
    const double dialog = dialogShown ? asks_[static_cast<std::size_t>(Asker::accountDialog)] : 0.0;
    const double notice = noticeShown_ ? asks_[static_cast<std::size_t>(Asker::accountsNotice)] : 0.0;
    return std::max({asks_[static_cast<std::size_t>(Asker::accountsGrid)], dialog,
                     asks_[static_cast<std::size_t>(Asker::planner)], notice});
}

bool HomeBodyRoom::noticeShows(bool shown, bool dialogShown) noexcept {
    if (shown == noticeShown_) return false;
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
    own = std::max(own, std::clamp(before + needed + kMargin - has, 0.0, top));
    return std::abs(allowance(dialogShown) - before) >= 1;
}

bool HomeBodyRoom::plannerAsks(double requiredHeight, double plannedHeight, bool expandsAnotherModule) noexcept {
    if (expandsAnotherModule || !std::isfinite(requiredHeight) || !std::isfinite(plannedHeight)) return false;
    return requiredHeight > plannedHeight + 1 + 0.001;
}

} // namespace tessory::app
