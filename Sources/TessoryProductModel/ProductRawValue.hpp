#pragma once
// Enumerations of the product model that are stored by a text raw value. A type
// opts in by specialising ProductRawValueTable with its cases in declaration
// order; toRaw, fromRaw and allCases then work for it. fromRaw matches the
// whole text exactly (case-sensitive) and gives nothing for any other text.
// Constant tables only: safe from any thread.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tessory::product {

template <class Enum>
struct ProductRawValueTable; // static constexpr std::array<std::pair<Enum, std::string_view>, N> entries;

template <class Enum>
concept ProductRawValued = requires { ProductRawValueTable<Enum>::entries; };

template <ProductRawValued Enum>
constexpr std::string_view toRaw(Enum value) noexcept {
    for (const auto& [candidate, raw] : ProductRawValueTable<Enum>::entries) {
        if (candidate == value) return raw;
    }
    return {};
}

template <ProductRawValued Enum>
constexpr std::optional<Enum> fromRaw(std::string_view raw) noexcept {
    for (const auto& [candidate, text] : ProductRawValueTable<Enum>::entries) {
        if (text == raw) return candidate;
    }
    return std::nullopt;
}

// Every case in declaration order.
template <ProductRawValued Enum>
constexpr auto allCases() noexcept {
    constexpr auto& entries = ProductRawValueTable<Enum>::entries;
    std::array<Enum, entries.size()> cases{};
    for (std::size_t index = 0; index < entries.size(); ++index) cases[index] = entries[index].first;
    return cases;
}

} // namespace tessory::product
