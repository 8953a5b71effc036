#pragma once
// How many of the suggestions the dock offers: none while the pinned list
// needs recovery, as nothing could be pinned from them. Pure.

#include "Surface/dashboard/DashboardDockModel.hpp"

namespace tessory::app {

int dashboardDockSuggestionCount(const DashboardDockFacts& facts) noexcept;

} // namespace tessory::app
