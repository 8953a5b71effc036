/*
 * Turns an alert into a route only when its category matches and its identifier has the form
 * "source:key". Keys of the source "openrouter" are judged by OpenRouterFreeModel; those of other
 * sources are checked here, first by character and then piece by piece.
 */
#include "AIOffers/routes/FreeOfferNotificationRoute.hpp"

#include "AIOffers/openrouter/OpenRouterFreeModel.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

bool isSourceCharacter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

bool isKeyCharacter(char c) noexcept {
    return isSourceCharacter(c) || c == '.' || c == '/' || c == ':' || c == '_';
}

// Cuts the key at ':' and '/': "a/b:c" gives a, b and c and passes, while "a//b", "a/../b" and
// "a/" are refused for an empty or dotted piece.
bool hasSoundPieces(std::string_view key) noexcept {
    std::size_t start = 0;
    while (true) {
        const auto end = key.find_first_of(":/", start);
        const auto piece = key.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

} // namespace

bool FreeOfferNotificationRoute::isValidOfferID(std::string_view id) noexcept {
    if (id.empty() || id.size() > kMaximumIdBytes) return false;
    // The first colon is the one that splits, so "src:a:b" has the key "a:b".
    const auto colon = id.find(':');
    if (colon == std::string_view::npos) return false;
    const auto source = id.substr(0, colon);
    const auto key = id.substr(colon + 1);
    if (source == "openrouter") return OpenRouterFreeModel::isFreeModelID(key);
    if (source.empty() || !std::all_of(source.begin(), source.end(), isSourceCharacter)) return false;
    if (key.empty() || !std::all_of(key.begin(), key.end(), isKeyCharacter)) return false;
    return hasSoundPieces(key);
}

std::optional<FreeOfferNotificationRoute> FreeOfferNotificationRoute::make(std::string_view categoryIdentifier,
                                                                           const std::optional<std::string>& offerID) {
    if (categoryIdentifier != category || !offerID || !isValidOfferID(*offerID)) return std::nullopt;
    return FreeOfferNotificationRoute{*offerID};
}

} // namespace tessory::app
