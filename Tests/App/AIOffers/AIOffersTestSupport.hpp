#pragma once
// Fixtures of the offer tests: a valid catalogue, status and change set as
// JSON trees that a test bends one rule at a time, and their decoding.

#include "AIOffers/catalog/PublishedOfferCatalog.hpp"
#include "TessoryPlatform/base/Bytes.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace tessory::testing {

// 2025-06-01T00:00:00Z, the moment the fixtures are validated at.
inline const app::OfferInstant kOfferNow = *app::catalogueUtcDate("2025-06-01T00:00:00Z");

inline app::OfferInstant offerInstant(const char* text) { return *app::catalogueUtcDate(text); }

inline nlohmann::json sourceJson(const std::string& id) {
    static const std::map<std::string, std::string> hosts{
        {"tencent", "cloud.tencent.com"},     {"alibaba", "help.aliyun.com"},    {"volcengine", "www.volcengine.com"},
        {"siliconflow", "docs.siliconflow.cn"}, {"openrouter", "openrouter.ai"}, {"gemini", "ai.google.dev"},
        {"kimi", "platform.moonshot.cn"},
    };
    const auto host = hosts.at(id);
    return {
        {"id", id},
        {"name", id + " source"},
        {"mode", "reviewed_page"},
        {"ttlSeconds", 86'400},
        {"allowedHosts", {host}},
        {"evidenceUrl", "https://" + host + "/evidence"},
        {"coverage", "Free tiers"},
        {"health", "fresh"},
        {"lastVerifiedAt", "2025-05-31T12:00:00Z"},
        {"reviewStatus", "offer_verified"},
    };
}

inline std::string contentHash(char digit = 'a') { return std::string(64, digit); }

inline nlohmann::json offerJson(const std::string& slug = "tokenhub-trial", char hashDigit = 'a') {
    return {
        {"id", "tencent:" + slug},
        {"sourceId", "tencent"},
        {"activityId", "tencent:activity-1"},
        {"modelId", "tencent:model/hunyuan"},
        {"title", "TokenHub trial " + slug},
        {"kind", "new_user"},
        {"regions", "China site"},
        {"eligibility", {{"status", "unknown"}, {"requirements", {"Primary account"}}}},
        {"quota", {{"amount", 1'000'000}, {"unit", "tokens"}, {"scope", "language models"}}},
        {"terms", "Stops when the quota runs out."},
        {"validity", {{"deadline", "2025-12-31"}, {"deadlinePrecision", "date"}, {"timeZone", "Asia/Shanghai"}}},
        {"evidenceLevel", "official_page_reviewed"},
        {"evidenceUrls", {"https://cloud.tencent.com/document/1", "https://cloud.tencent.com/document/2"}},
        {"officialUrl", "https://cloud.tencent.com/product/tokenhub"},
        {"discoveredAt", "2025-05-01T00:00:00Z"},
        {"verifiedAt", "2025-05-30T00:00:00Z"},
        {"balance", nullptr},
        {"action", "official_guide"},
        {"listingStatus", "listed"},
        {"availability", "listed"},
        {"contentHash", contentHash(hashDigit)},
        {"publishedAt", "2025-05-30T00:00:00Z"},
    };
}

inline nlohmann::json openRouterOfferJson(const std::string& model = "vendor/model:free") {
    auto offer = offerJson();
    offer["id"] = "openrouter:" + model;
    offer["sourceId"] = "openrouter";
    offer["activityId"] = "openrouter:free-models";
    offer["modelId"] = "openrouter:model:" + model;
    offer["evidenceUrls"] = {"https://openrouter.ai/docs/models"};
    offer["officialUrl"] = "https://openrouter.ai/" + model;
    offer["validity"] = nlohmann::json::object();
    return offer;
}

inline nlohmann::json catalogJson() {
    nlohmann::json sources = nlohmann::json::array();
    for (const char* id : {"tencent", "alibaba", "volcengine", "siliconflow", "openrouter", "gemini"}) {
        sources.push_back(sourceJson(id));
    }
    return {
        {"schemaVersion", 1},
        {"revision", 7},
        {"publishedAt", "2025-05-31T00:00:00Z"},
        {"sources", sources},
        {"offers", {offerJson()}},
    };
}

inline nlohmann::json statusJson() {
    return {
        {"schemaVersion", 1},
        {"observedAt", "2025-05-31T23:00:00Z"},
        {"sources",
         {{"tencent", {{"at", "2025-05-31T23:00:00Z"}, {"lastSuccessAt", "2025-05-31T22:00:00Z"}, {"failed", false}}}}},
    };
}

// A change set from the fixture catalogue's revision 7 to `revision`.
inline nlohmann::json deltaJson(std::int64_t revision = 8) {
    auto catalog = catalogJson();
    return {
        {"schemaVersion", 1},     {"resetRequired", false},       {"revision", revision},
        {"fromRevision", 7},      {"publishedAt", "2025-05-31T06:00:00Z"}, {"sources", catalog["sources"]},
        {"upserts", nlohmann::json::array()}, {"removedIds", nlohmann::json::array()},
    };
}

template <class Document = app::PublishedOfferCatalog>
Document decodeDocument(const nlohmann::json& json) {
    const auto text = json.dump();
    return app::PublishedOfferCatalog::decode<Document>(platform::asBytes(text));
}

} // namespace tessory::testing
