#pragma once
// How an offer alert is marked and found again: its category, the key of the
// offer identifier in the alert's information, and the syntax an offer
// identifier must have. The same syntax check guards identifiers in the
// catalogue, its change sets and the store. Pure; thread-safe.

#include <optional>
#include <string>
#include <string_view>

namespace tessory::app {

struct FreeOfferNotificationRoute {
    static constexpr std::string_view category = "tessory.offer";
    static constexpr std::string_view offerIDKey = "offerID";
    static constexpr std::size_t kMaximumIdBytes = 160;

    std::string offerID;

    // A route for the offer when the category is ours and the identifier
    // qualifies ("source:key", see isValidOfferID); none otherwise.
    static std::optional<FreeOfferNotificationRoute> make(std::string_view categoryIdentifier,
                                                          const std::optional<std::string>& offerID);

    static bool isValidOfferID(std::string_view id) noexcept;

    friend bool operator==(const FreeOfferNotificationRoute&, const FreeOfferNotificationRoute&) = default;
};

} // namespace tessory::app
