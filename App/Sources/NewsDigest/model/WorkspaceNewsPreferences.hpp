#pragma once
// What the user chose for the daily digest, and the sources that exist.
//
// A plain value, stored whole as a JSON document under kStorageKey. Decoding
// takes a stored record as it is (no clamping); a document with a missing
// member, a wrong type or an unknown source fails whole, and the reader then
// uses every default. The bounds on `hour`, `topic` and `region` are the
// settings view's to apply when it writes (`clamped()`).

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tessory::app {

struct WorkspaceNewsPreferences {
    enum class Source { nasa, guardian };

    static constexpr std::string_view kStorageKey = "workspace.daily-news.preferences.v1";
    static constexpr std::size_t kTopicCharacters = 100;
    static constexpr std::size_t kRegionCharacters = 40;

    bool showsNews = false;
    bool automaticallyRefreshes = true;
    std::int64_t hour = 8;
    std::string topic;
    std::string language = "zh-Hans";
    std::string region;
    std::set<Source> sources{Source::nasa, Source::guardian};

    // The record as the settings view writes it: hour into 0 to 23, the first
    // 100 characters of the topic and 40 of the region. Requires valid UTF-8.
    WorkspaceNewsPreferences clamped() const;

    platform::Bytes encoded() const;
    // Nothing for bytes that do not decode whole.
    static std::optional<WorkspaceNewsPreferences> decoded(platform::ByteView bytes);

    friend bool operator==(const WorkspaceNewsPreferences&, const WorkspaceNewsPreferences&) = default;
};

// "NASA", "The Guardian": the publisher the model is told and the views show.
std::string_view displayName(WorkspaceNewsPreferences::Source source) noexcept;

} // namespace tessory::app

namespace tessory::platform {
template <>
struct RawValueTable<app::WorkspaceNewsPreferences::Source> {
    static constexpr std::array<std::pair<app::WorkspaceNewsPreferences::Source, std::string_view>, 2> entries{{
        {app::WorkspaceNewsPreferences::Source::nasa, "nasa"},
        {app::WorkspaceNewsPreferences::Source::guardian, "guardian"},
    }};
};
} // namespace tessory::platform
