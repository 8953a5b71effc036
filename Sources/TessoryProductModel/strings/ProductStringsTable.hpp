#pragma once
// The constant rows of the English table: each Simplified Chinese source text,
// exactly as the views pass it, with its English text. The data lives in
// ProductStringsTable.cpp, the one place to add a text: append a row there
// (keys are unique, compared byte for byte) and raise kProductStringRowCount.

#include <cstddef>
#include <span>
#include <string_view>

namespace tessory::product {

struct ProductStringRow {
    std::string_view chinese;
    std::string_view english;
};

inline constexpr std::size_t kProductStringRowCount = 1198;

// In their listed order; static storage.
std::span<const ProductStringRow, kProductStringRowCount> productStringRows() noexcept;

} // namespace tessory::product
