#include "AccountController/core/DisplayCacheRecords.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

namespace tessory::app {

nlohmann::json DisplaySnapshot::toJson() const {
    nlohmann::json object = {{"namespace", namespace_}, {"epoch", epoch}, {"facts", facts.toJson()}};
    platform::setOptional(object, "bindingID", bindingID, platform::uuidJson);
    return object;
}

DisplaySnapshot DisplaySnapshot::fromJson(const platform::JsonValueReader& value) {
    auto object = value.object();
    DisplaySnapshot snapshot;
    snapshot.namespace_ = object.required("namespace").readString();
    if (const auto binding = object.optional("bindingID")) snapshot.bindingID = binding->readUuid();
    snapshot.epoch = object.required("epoch").readUInt64();
    snapshot.facts = boundary::CodexAccountFacts::fromJson(object.required("facts"));
    return snapshot;
}

nlohmann::json DisplayCache::toJson() const {
    nlohmann::json list = nlohmann::json::array();
    for (const DisplaySnapshot& entry : entries) list.push_back(entry.toJson());
    return {{"schema", schema}, {"entries", std::move(list)}};
}

DisplayCache DisplayCache::fromJson(const platform::JsonValueReader& value) {
    auto object = value.object();
    DisplayCache cache;
    cache.schema = object.required("schema").readInt64();
    object.required("entries").array().forEach(
        [&](const platform::JsonValueReader& entry) { cache.entries.push_back(DisplaySnapshot::fromJson(entry)); });
    return cache;
}

StoredDisplayCache readStoredDisplayCache(const std::optional<std::string_view>& stored) {
    if (!stored) return {};
    const StoredDisplayCache refused{StoredDisplayCache::Kind::refused, std::nullopt};
    if (stored->size() > DisplayCache::kMaximumBytes) return refused;
    DisplayCache cache;
    try {
        platform::StrictJsonOptions options;
        options.maximumBytes = DisplayCache::kMaximumBytes;
        const nlohmann::json document = platform::parseStrictJson(*stored, options);
        cache = DisplayCache::fromJson(platform::JsonValueReader(document));
    } catch (const platform::JsonReadError&) {
        return refused;
    }
    if (cache.schema < DisplayCache::kLegacySchema || cache.schema > DisplayCache::kCurrentSchema) return refused;
    if (cache.entries.size() > DisplayCache::kMaximumEntries) return refused;
    return {StoredDisplayCache::Kind::accepted, std::move(cache)};
}

namespace {

// The written form keeps the members in their declared order, the facts' too
// (the coder's defaults: no sorted keys).
nlohmann::ordered_json writtenForm(const DisplayCache& cache) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const DisplaySnapshot& entry : cache.entries) {
        nlohmann::ordered_json object = {{"namespace", entry.namespace_}};
        if (entry.bindingID) object["bindingID"] = entry.bindingID->uuidString();
        object["epoch"] = entry.epoch;
        object["facts"] = entry.facts.toOrderedJson();
        list.push_back(std::move(object));
    }
    return {{"schema", cache.schema}, {"entries", std::move(list)}};
}

} // namespace

std::optional<std::string> encodeDisplayCache(const std::vector<DisplaySnapshot>& entries) {
    const DisplayCache cache{DisplayCache::kCurrentSchema, entries};
    std::string bytes;
    try {
        bytes = platform::canonicalJson(writtenForm(cache), {.keyOrder = platform::JsonKeyOrder::asGiven});
    } catch (const platform::CanonicalJsonError&) {
        return std::nullopt;
    }
    if (bytes.size() > DisplayCache::kMaximumBytes) return std::nullopt;
    return bytes;
}

} // namespace tessory::app
