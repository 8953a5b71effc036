// Reads arbitrary bytes as the published offer catalogue and as its status
// document. Either may only be refused (PublishedOfferCatalogFailure,
// JsonReadError); a catalogue that validates encodes to the snapshot's form
// and reads back equal and valid, with its offers' ids unique and routable.

#include "AIOffers/catalog/PublishedOfferCatalog.hpp"
#include "AIOffers/routes/FreeOfferNotificationRoute.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include "FuzzRefusals.hpp"

#include <cstdint>
#include <cstdlib>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory;
    using app::PublishedOfferCatalog;
    const platform::ByteView bytes(data, size);
    const auto now = *app::catalogueUtcDate("2025-06-01T00:00:00Z");
    fuzzing::refusalsAllowed<app::PublishedOfferCatalogFailure, platform::JsonReadError>([&] {
        const auto catalog = PublishedOfferCatalog::decode<PublishedOfferCatalog>(bytes);
        catalog.validate(now);
        std::set<std::string> ids;
        for (const auto& offer : catalog.offers) {
            if (!ids.insert(offer.id).second) std::abort();
            if (!app::FreeOfferNotificationRoute::isValidOfferID(offer.id)) std::abort();
        }
        const auto text = catalog.encoded().dump();
        const auto tree = platform::parseStrictJson(text, {.maximumBytes = 8'388'608});
        const auto again = PublishedOfferCatalog::decodeValue(platform::JsonValueReader(tree),
                                                              app::OfferInstantForm::referenceSeconds);
        if (!(again == catalog)) std::abort();
        again.validate(now);
    });
    fuzzing::refusalsAllowed<app::PublishedOfferCatalogFailure, platform::JsonReadError>([&] {
        const auto status = PublishedOfferCatalog::decode<app::PublishedOfferStatus>(bytes);
        status.validate(now);
        if (status.sources.size() > 15) std::abort();
    });
    return 0;
}
