/*
 * Reads the two written forms of an instant into one value counted in seconds. readOfferInstant
 * chooses by form: numbers go straight to the JSON reader, while text passes through
 * catalogueUtcDate, whose empty result becomes the refusal. Writing produces seconds only.
 */
#include "AIOffers/catalog/PublishedOfferInstant.hpp"

#include "AIOffers/catalog/PublishedOfferFailure.hpp"

namespace tessory::app {

std::optional<OfferInstant> catalogueUtcDate(std::string_view text) {
    if (text.size() > 32 || !text.ends_with('Z')) return std::nullopt;
    platform::Iso8601ParseOptions options;
    options.fraction = platform::Iso8601ParseOptions::FractionRule::optional;
    options.allowOffset = false;
    const auto parsed = platform::parseIso8601(text, options);
    if (!parsed) return std::nullopt;
    return platform::SwiftDate::fromSystemTime(*parsed);
}

OfferInstant readOfferInstant(const platform::JsonValueReader& value, OfferInstantForm form) {
    if (form == OfferInstantForm::referenceSeconds) return value.readSwiftDate();
    const auto date = catalogueUtcDate(value.stringRef());
    if (!date) refuseOfferDocument();
    return *date;
}

nlohmann::ordered_json offerInstantJson(OfferInstant instant) { return instant.secondsSinceReferenceDate; }

} // namespace tessory::app
