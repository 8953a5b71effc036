#pragma once
// The application's one advertisement store and the promotion slot's
// actions: the cache folder below the Application Support root, the fetch
// from the maker's web site over HTTPS, and the open-promotion action.

#include "Surface/promotions/PromotionsModel.hpp"

#include <functional>

namespace tessory::app {

// Two workers of its own call the store, so a download never holds up the
// other runtimes. Without a usable Application Support root the slots show
// the built-in promotion.
// Requires: the executor and the scheduler outlive the panel model.
PromotionsModel::Dependencies previewPromotionsDependencies(std::function<void()> openPromotion,
                                                            platform::MainExecutor& main, platform::Scheduler& scheduler);

} // namespace tessory::app
