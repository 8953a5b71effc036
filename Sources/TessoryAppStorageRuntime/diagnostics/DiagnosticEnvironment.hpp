#pragma once
// What a diagnostics session records about the product and its surroundings:
// version numbers as lists of integers (never the version text itself) and the
// release channel.
//
// DiagnosticVersion::parse turns a version text into at most 6 components, each
// below 10^14, or the empty version; it never fails. Decoding a stored version
// applies no range check: valid() does, and the recorder refuses to start with
// an environment that is not valid. Plain values; thread-compatible.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessory::platform {
class JsonValueReader;
}

namespace tessory::storage {

struct DiagnosticVersion {
    static constexpr std::size_t kMaximumComponents = 6;
    static constexpr std::uint64_t kComponentLimit = 100'000'000'000'000; // 10^14, exclusive
    static constexpr std::size_t kMaximumTextBytes = 80;

    // Empty: the version is not known.
    std::vector<std::uint64_t> components;

    // Dot-separated ASCII decimal parts (leading zeros allowed); anything else,
    // an absent text or one longer than 80 bytes gives the empty version.
    static DiagnosticVersion parse(std::optional<std::string_view> text);

    bool valid() const noexcept;

    bool operator==(const DiagnosticVersion&) const = default;
};

struct DiagnosticEnvironment {
    enum class Channel : std::uint8_t { development, stable, fixture };

    DiagnosticVersion appVersion;
    DiagnosticVersion appBuild;
    Channel channel = Channel::stable;
    DiagnosticVersion operatingSystem;
    DiagnosticVersion hostVersion;
    DiagnosticVersion cliVersion;

    // Every version valid; the channel is not checked.
    bool valid() const noexcept;

    bool operator==(const DiagnosticEnvironment&) const = default;
};

} // namespace tessory::storage

namespace tessory::platform {

template <>
struct RawValueTable<storage::DiagnosticEnvironment::Channel> {
    static constexpr std::array<std::pair<storage::DiagnosticEnvironment::Channel, std::string_view>, 3> entries{{
        {storage::DiagnosticEnvironment::Channel::development, "development"},
        {storage::DiagnosticEnvironment::Channel::stable, "stable"},
        {storage::DiagnosticEnvironment::Channel::fixture, "fixture"},
    }};
};

} // namespace tessory::platform

namespace tessory::storage {

// JSON: {"components":[...]} and the six environment keys, always all written.
nlohmann::json toJson(const DiagnosticVersion& version);
nlohmann::json toJson(const DiagnosticEnvironment& environment);
// Throw platform::JsonReadError; no range checks.
DiagnosticVersion decodeDiagnosticVersion(const platform::JsonValueReader& reader);
DiagnosticEnvironment decodeDiagnosticEnvironment(const platform::JsonValueReader& reader);

} // namespace tessory::storage
