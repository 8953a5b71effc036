#pragma once
// Enumerations of the surface model that have text raw values. A type opts in
// by specialising SurfaceRawValueTable with its cases in declaration order;
// toRaw, fromRaw and allCases then work for it. fromRaw matches the whole text,
// case-sensitively, and gives nothing for a text that is no case name.
// Constant tables only: safe from any thread.

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::boundary {

template <class Enum>
struct SurfaceRawValueTable; // static constexpr std::array<std::pair<Enum, std::string_view>, N> entries;

template <class Enum>
concept SurfaceRawValued = requires { SurfaceRawValueTable<Enum>::entries; };

template <SurfaceRawValued Enum>
constexpr std::string_view toRaw(Enum value) noexcept {
    for (const auto& [candidate, raw] : SurfaceRawValueTable<Enum>::entries) {
        if (candidate == value) return raw;
    }
    return {};
}

template <SurfaceRawValued Enum>
constexpr std::optional<Enum> fromRaw(std::string_view raw) noexcept {
    for (const auto& [candidate, text] : SurfaceRawValueTable<Enum>::entries) {
        if (text == raw) return candidate;
    }
    return std::nullopt;
}

template <SurfaceRawValued Enum>
std::vector<Enum> allCases() {
    std::vector<Enum> cases;
    cases.reserve(SurfaceRawValueTable<Enum>::entries.size());
    for (const auto& entry : SurfaceRawValueTable<Enum>::entries) cases.push_back(entry.first);
    return cases;
}

} // namespace tessory::boundary
