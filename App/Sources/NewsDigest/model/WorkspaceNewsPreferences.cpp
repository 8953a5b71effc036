/*
 * Turns the digest's preferences into stored JSON bytes and back, and limits them before they are
 * saved. encoded() writes the sources through the raw-value table and decoded() looks them up in
 * the same table, so the names there are part of the stored format. Neither of the two clamps, so
 * a caller that wants bounded values calls clamped() before encoded().
 */
#include "NewsDigest/model/WorkspaceNewsPreferences.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>

namespace tessory::app {

using Source = WorkspaceNewsPreferences::Source;

std::string_view displayName(Source source) noexcept {
    switch (source) {
    case Source::nasa: return "NASA";
    case Source::guardian: return "The Guardian";
    }
    return {};
}

WorkspaceNewsPreferences WorkspaceNewsPreferences::clamped() const {
    auto copy = *this;
    // 27 becomes 23 and -1 becomes 0. The explicit type is needed because the literals are int
    // while `hour` is 64 bits wide, and the template takes one type.
    copy.hour = std::clamp<std::int64_t>(hour, 0, 23);
    copy.topic = std::string(platform::characterPrefix(topic, kTopicCharacters));
    copy.region = std::string(platform::characterPrefix(region, kRegionCharacters));
    return copy;
}

platform::Bytes WorkspaceNewsPreferences::encoded() const {
    nlohmann::json sourceList = nlohmann::json::array();
    // Walking the table gives the list a fixed order and each source its stored name; an empty set
    // writes an empty list.
    for (const auto& [source, raw] : platform::RawValueTable<Source>::entries) {
        if (sources.contains(source)) sourceList.push_back(std::string(raw));
    }
    const nlohmann::json document{
        {"showsNews", showsNews}, {"automaticallyRefreshes", automaticallyRefreshes},
        {"hour", hour},           {"topic", topic},
        {"language", language},   {"region", region},
        {"sources", sourceList},
    };
    return platform::canonicalJsonBytes(document);
}

std::optional<WorkspaceNewsPreferences> WorkspaceNewsPreferences::decoded(platform::ByteView bytes) {
    try {
        const auto document = platform::parseStrictJson(platform::asText(bytes));
        platform::JsonValueReader root(document);
        auto object = root.object();
        WorkspaceNewsPreferences preferences;
        preferences.showsNews = object.required("showsNews").readBool();
        preferences.automaticallyRefreshes = object.required("automaticallyRefreshes").readBool();
        preferences.hour = object.required("hour").readInt64();
        preferences.topic = object.required("topic").readString();
        preferences.language = object.required("language").readString();
        preferences.region = object.required("region").readString();
        // The default value already holds both sources; without this, a stored list of only "nasa"
        // would come back with both. An empty list stays empty, and a repeated name collapses in
        // the set.
        preferences.sources.clear();
        const auto list = object.required("sources").array();
        for (std::size_t index = 0; index < list.size(); ++index) {
            const auto entry = list[index];
            const auto source = platform::fromRaw<Source>(entry.stringRef());
            if (!source) return std::nullopt;
            preferences.sources.insert(*source);
        }
        return preferences;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace tessory::app
