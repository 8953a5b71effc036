#pragma once
// The application's one advertisement store and the promotion slot's
// actions: the cache folder below the Application Support root, the fetch
// from the maker's web site over HTTPS, and the open-promotion action.

#include "Surface/promotions/PromotionsModel.hpp"

#include <functional>

namespace tessory::app {

// Without a usable Application Support root the slots show the built-in promotion.
PromotionsModel::Dependencies previewPromotionsDependencies(std::function<void()> openPromotion);

} // namespace tessory::app
