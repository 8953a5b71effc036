#pragma once
// Enumerations with text raw values. A type opts in by specialising
// RawValueTable with its cases in declaration order:
//
//   template <>
//   struct tessory::platform::RawValueTable<foundation::Colour> {
//       static constexpr std::array<std::pair<foundation::Colour, std::string_view>, 2> entries{{
//           {foundation::Colour::red, "red"},
//           {foundation::Colour::blue, "blue"},
//       }};
//   };
//
// (an explicit specialisation must sit in this namespace or one enclosing it,
// so modules close their own namespace around it). toRaw, fromRaw and allCases
// then work for the type, in constant expressions too. fromRaw matches the
// whole text, case-sensitively, and gives nothing for a text that is no case's
// raw value. Every use checks, at compile time, that each case appears once
// with a non-empty raw value of its own. Constant tables only: safe from any
// thread.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace tessory::platform {

template <class Enum>
struct RawValueTable; // static constexpr std::array<std::pair<Enum, std::string_view>, N> entries;

template <class Enum>
concept RawValued = requires {
    RawValueTable<Enum>::entries;
};

namespace detail {

// Catches a case listed twice, or two cases sharing a text, which would make
// fromRaw answer with the wrong case; empty texts would read as "no case".
template <RawValued Enum>
consteval bool hasDistinctRawValues() {
    const auto& entries = RawValueTable<Enum>::entries;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (entries[index].second.empty()) return false;
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            if (entries[earlier].first == entries[index].first) return false;
            if (entries[earlier].second == entries[index].second) return false;
        }
    }
    return true;
}

} // namespace detail

template <RawValued Enum>
constexpr std::string_view toRaw(Enum value) noexcept {
    static_assert(detail::hasDistinctRawValues<Enum>(), "each case needs one distinct, non-empty raw value");
    for (const auto& [candidate, raw] : RawValueTable<Enum>::entries) {
        if (candidate == value) return raw;
    }
    return {};
}

template <RawValued Enum>
constexpr std::optional<Enum> fromRaw(std::string_view raw) noexcept {
    static_assert(detail::hasDistinctRawValues<Enum>(), "each case needs one distinct, non-empty raw value");
    for (const auto& [candidate, text] : RawValueTable<Enum>::entries) {
        if (text == raw) return candidate;
    }
    return std::nullopt;
}

// The raw value as a C string, for what(): a table's raw values are string
// literals, so each view ends in a NUL. fallback for a value that is no case.
template <RawValued Enum>
constexpr const char* rawText(Enum value, const char* fallback) noexcept {
    const std::string_view raw = toRaw(value);
    return raw.empty() ? fallback : raw.data();
}

// Every case in declaration order.
template <RawValued Enum>
constexpr auto allCases() noexcept {
    std::array<Enum, RawValueTable<Enum>::entries.size()> cases{};
    for (std::size_t index = 0; index < cases.size(); ++index) cases[index] = RawValueTable<Enum>::entries[index].first;
    return cases;
}

} // namespace tessory::platform
