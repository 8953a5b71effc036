#include "HomeBodyRoom.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

double HomeBodyRoom::allowance(bool dialogShown) const noexcept {
    const double dialog = dialogShown ? asks_[static_cast<std::size_t>(Asker::accountDialog)] : 0.0;
    return std::max({asks_[static_cast<std::size_t>(Asker::accountsGrid)], dialog,
                     asks_[static_cast<std::size_t>(Asker::planner)]});
}

bool HomeBodyRoom::ask(Asker asker, double needed, double has, double ceiling, bool dialogShown) noexcept {
    if (!std::isfinite(needed) || !std::isfinite(has) || has <= 0 || has >= needed) return false;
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
