// Which alert categories and offer identifiers make a route.

#include "AIOffers/routes/FreeOfferNotificationRoute.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

TEST(FreeOfferNotificationRouteTests, RoutesNeedOurCategoryAndASoundIdentifier) {
    const std::vector<std::pair<std::optional<std::string>, bool>> cases{
        {"tencent:tokenhub-trial", true},
        {"gemini:developer-api-free-tier", true},
        {"openrouter:vendor/model:free", true},
        {"openrouter:vendor/model", false},
        {"openrouter:Vendor/model:free", false},
        {"tencent", false},
        {":x", false},
        {"tencent:", false},
        {"Tencent:x", false},
        {"tencent:a b", false},
        {"tencent:a//b", false},
        {"tencent:a::b", false},
        {"tencent:a/./b", false},
        {"tencent:a/../b", false},
        {"tencent:a/", false},
        {"tencent:a/b:c.d_e-f", true},
        {"acme:anything", true},
        {"tencent:" + std::string(152, 'a'), true},
        {"tencent:" + std::string(153, 'a'), false},
        {std::nullopt, false},
    };
    for (const auto& [id, routed] : cases) {
        const auto route = FreeOfferNotificationRoute::make("tessory.offer", id);
        EXPECT_EQ(route.has_value(), routed) << id.value_or("(none)");
        if (route) {
            EXPECT_EQ(route->offerID, *id);
        }
    }
    EXPECT_FALSE(FreeOfferNotificationRoute::make("tessory.other", std::string("tencent:tokenhub-trial")));
    EXPECT_FALSE(FreeOfferNotificationRoute::make("", std::string("tencent:tokenhub-trial")));
}

} // namespace
} // namespace tessory::app
