#pragma once
// Versions of three numbers ("0.2.7") and half-open ranges of them, as the
// compatibility manifest names the adapter contract and the companion plugin.
//
// A version has no pre-release or build part. Text and JSON read only
// components from 0 to 999999; the constructor takes any non-negative number
// (the program passes built-in constants). Ordering is numeric, major first:
// 0.2.4 < 0.2.10. A range contains v when minimumInclusive <= v < maximumExclusive.
//
// JSON: {"major":0,"minor":2,"patch":7} and
// {"minimumInclusive":{...},"maximumExclusive":{...}}, integers only, unknown
// keys refused (CodexWireValidation). Immutable values; any thread.

#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::codexintegration {

class CodexSemanticVersion {
public:
    static constexpr std::int64_t maximumComponent = 999'999;

    // Requires: no component is negative (std::invalid_argument otherwise).
    CodexSemanticVersion(std::int64_t major, std::int64_t minor, std::int64_t patch);

    // Exactly three non-empty pieces of ASCII digits joined by ".", each at
    // most 999999; leading zeros are accepted and dropped, nothing is trimmed.
    // Nothing for any other text.
    static std::optional<CodexSemanticVersion> parsing(std::string_view text);

    std::int64_t major() const noexcept { return major_; }
    std::int64_t minor() const noexcept { return minor_; }
    std::int64_t patch() const noexcept { return patch_; }

    // "1.2.3": decimal, no sign, no leading zeros, no prefix.
    std::string description() const;

    friend auto operator<=>(const CodexSemanticVersion&, const CodexSemanticVersion&) = default;
    friend bool operator==(const CodexSemanticVersion&, const CodexSemanticVersion&) = default;

    nlohmann::ordered_json toJson() const;
    // Throws CodexDataCorruptedError ("Unknown compatibility field", "Invalid
    // semantic version") or platform::JsonReadError (missing, null, not an integer).
    static CodexSemanticVersion fromJson(const platform::JsonValueReader& reader);

private:
    std::int64_t major_;
    std::int64_t minor_;
    std::int64_t patch_;
};

class CodexVersionRange {
public:
    // Requires: minimumInclusive < maximumExclusive (std::invalid_argument otherwise).
    CodexVersionRange(CodexSemanticVersion minimumInclusive, CodexSemanticVersion maximumExclusive);

    const CodexSemanticVersion& minimumInclusive() const noexcept { return minimumInclusive_; }
    const CodexSemanticVersion& maximumExclusive() const noexcept { return maximumExclusive_; }

    bool contains(const CodexSemanticVersion& version) const noexcept {
        return minimumInclusive_ <= version && version < maximumExclusive_;
    }

    friend bool operator==(const CodexVersionRange&, const CodexVersionRange&) = default;

    nlohmann::ordered_json toJson() const;
    // Throws as a version does, and "Invalid version range" when the minimum is
    // not strictly below the maximum.
    static CodexVersionRange fromJson(const platform::JsonValueReader& reader);

private:
    CodexSemanticVersion minimumInclusive_;
    CodexSemanticVersion maximumExclusive_;
};

} // namespace tessory::codexintegration

template <>
struct std::hash<tessory::codexintegration::CodexSemanticVersion> {
    std::size_t operator()(const tessory::codexintegration::CodexSemanticVersion& version) const noexcept {
        const std::hash<std::int64_t> hash;
        return (hash(version.major()) * 31u + hash(version.minor())) * 31u + hash(version.patch());
    }
};

template <>
struct std::hash<tessory::codexintegration::CodexVersionRange> {
    std::size_t operator()(const tessory::codexintegration::CodexVersionRange& range) const noexcept {
        const std::hash<tessory::codexintegration::CodexSemanticVersion> hash;
        return hash(range.minimumInclusive()) * 31u + hash(range.maximumExclusive());
    }
};
