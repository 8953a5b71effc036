#pragma once
// Enumerations with text raw values. A type opts in by specialising
// RawValueTable with its cases in declaration order; toRaw, fromRaw and
// allCases then work for it. fromRaw matches exactly (case-sensitive).

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::foundation {

template <class Enum>
struct RawValueTable; // static constexpr std::array<std::pair<Enum, std::string_view>, N> entries;

template <class Enum>
constexpr std::string_view toRaw(Enum value) {
    for (const auto& [candidate, raw] : RawValueTable<Enum>::entries) {
        if (candidate == value) return raw;
    }
    return {};
}

template <class Enum>
constexpr std::optional<Enum> fromRaw(std::string_view raw) {
    for (const auto& [candidate, text] : RawValueTable<Enum>::entries) {
        if (text == raw) return candidate;
    }
    return std::nullopt;
}

template <class Enum>
std::vector<Enum> allCases() {
    std::vector<Enum> cases;
    for (const auto& entry : RawValueTable<Enum>::entries) cases.push_back(entry.first);
    return cases;
}

} // namespace tessory::foundation
