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
// raw value. Constant tables only: safe from any thread.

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

template <RawValued Enum>
constexpr std::string_view toRaw(Enum value) noexcept {
    for (const auto& [candidate, raw] : RawValueTable<Enum>::entries) {
        if (candidate == value) return raw;
    }
    return {};
}

template <RawValued Enum>
constexpr std::optional<Enum> fromRaw(std::string_view raw) noexcept {
    for (const auto& [candidate, text] : RawValueTable<Enum>::entries) {
        if (text == raw) return candidate;
    }
    return std::nullopt;
}

// Every case in declaration order.
template <RawValued Enum>
constexpr auto allCases() noexcept {
    std::array<Enum, RawValueTable<Enum>::entries.size()> cases{};
    for (std::size_t index = 0; index < cases.size(); ++index) cases[index] = RawValueTable<Enum>::entries[index].first;
    return cases;
}

} // namespace tessory::platform
