// Reads arbitrary bytes as a change set and applies it to a small valid
// catalogue. Applying may give none or be refused (PublishedOfferCatalogFailure,
// JsonReadError); a result is valid, never lowers the revision, keeps its
// offers in id order, and its events name each offer at most once.

#include "AIOffers/catalog/PublishedOfferCatalog.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"

#include "FuzzRefusals.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <set>

namespace {

tessory::app::PublishedOfferCatalog baseCatalog() {
    nlohmann::json sources = nlohmann::json::array();
    const std::map<std::string, std::string> hosts{{"tencent", "cloud.tencent.com"},   {"alibaba", "help.aliyun.com"},
                                                   {"volcengine", "www.volcengine.com"}, {"siliconflow", "siliconflow.cn"},
                                                   {"openrouter", "openrouter.ai"},    {"gemini", "ai.google.dev"}};
    for (const auto& [id, host] : hosts) {
        sources.push_back({{"id", id}, {"name", id}, {"mode", "public_json"}, {"ttlSeconds", 3600},
                           {"allowedHosts", {host}}, {"evidenceUrl", "https://" + host + "/e"}, {"coverage", "c"},
                           {"health", "fresh"}});
    }
    const nlohmann::json offer{
        {"id", "tencent:a"}, {"sourceId", "tencent"}, {"activityId", "tencent:a"}, {"title", "A"}, {"regions", "r"},
        {"eligibility", {{"status", "unknown"}, {"requirements", nlohmann::json::array()}}},
        {"quota", {{"unit", "u"}, {"scope", "s"}}}, {"terms", "t"}, {"validity", nlohmann::json::object()},
        {"evidenceLevel", "machine_read"}, {"evidenceUrls", {"https://cloud.tencent.com/a"}},
        {"officialUrl", "https://cloud.tencent.com/a"}, {"discoveredAt", "2025-01-01T00:00:00Z"},
        {"verifiedAt", "2025-01-01T00:00:00Z"}, {"balance", nullptr}, {"action", "official_guide"},
        {"listingStatus", "listed"}, {"availability", "listed"}, {"contentHash", std::string(64, '0')},
        {"publishedAt", "2025-01-01T00:00:00Z"}};
    const nlohmann::json catalog{{"schemaVersion", 1}, {"revision", 3}, {"publishedAt", "2025-01-01T00:00:00Z"},
                                 {"sources", sources}, {"offers", {offer}}};
    const auto text = catalog.dump();
    return tessory::app::PublishedOfferCatalog::decode<tessory::app::PublishedOfferCatalog>(tessory::platform::asBytes(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory;
    static const auto current = baseCatalog();
    const auto now = *app::catalogueUtcDate("2025-06-01T00:00:00Z");
    fuzzing::refusalsAllowed<app::PublishedOfferCatalogFailure, platform::JsonReadError>([&] {
        const auto delta = app::PublishedOfferCatalog::decode<app::PublishedOfferDelta>(platform::ByteView(data, size));
        const auto next = current.applying(delta, now);
        if (!next) return;
        next->validate(now);
        if (next->revision < current.revision) std::abort();
        for (std::size_t index = 1; index < next->offers.size(); ++index) {
            if (!(next->offers[index - 1].id < next->offers[index].id)) std::abort();
        }
        std::set<std::string> named;
        for (const auto& event : next->events(current, delta.notificationIds)) {
            if (!named.insert(event.offer.id).second) std::abort();
        }
    });
    return 0;
}
