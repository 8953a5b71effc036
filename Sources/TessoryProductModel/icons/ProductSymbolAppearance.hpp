#pragma once
// How the interface's system symbols are drawn: filled or outlined, the
// rendering mode, the stroke weight and the animation, with the dictionary
// form kept in the user's defaults ("fill", "rendering", "weight",
// "animation", each the raw value of its option). Reading a stored form never
// fails: an unreadable part falls back to its field's default.
// Pure values and functions; any thread.

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/defaults/UserDefaultsValue.hpp"

#include <optional>
#include <ostream>

namespace tessory::product {

enum class ProductSymbolFill { filled, outline };
enum class ProductSymbolRendering { multicolor, palette, hierarchical, monochrome };
enum class ProductSymbolWeight { ultralight, thin, light, regular, medium, semibold, bold, heavy, black };
// `automatic`: each icon plays its own animation; `none`: no symbol animation.
enum class ProductSymbolAnimation { automatic, none, bounce, pulse, wiggle, rotate, breathe };

} // namespace tessory::product

namespace tessory::platform {

template <>
struct RawValueTable<product::ProductSymbolFill> {
    static constexpr std::array<std::pair<product::ProductSymbolFill, std::string_view>, 2> entries{{
        {product::ProductSymbolFill::filled, "filled"},
        {product::ProductSymbolFill::outline, "outline"},
    }};
};

template <>
struct RawValueTable<product::ProductSymbolRendering> {
    static constexpr std::array<std::pair<product::ProductSymbolRendering, std::string_view>, 4> entries{{
        {product::ProductSymbolRendering::multicolor, "multicolor"},
        {product::ProductSymbolRendering::palette, "palette"},
        {product::ProductSymbolRendering::hierarchical, "hierarchical"},
        {product::ProductSymbolRendering::monochrome, "monochrome"},
    }};
};

template <>
struct RawValueTable<product::ProductSymbolWeight> {
    static constexpr std::array<std::pair<product::ProductSymbolWeight, std::string_view>, 9> entries{{
        {product::ProductSymbolWeight::ultralight, "ultralight"},
        {product::ProductSymbolWeight::thin, "thin"},
        {product::ProductSymbolWeight::light, "light"},
        {product::ProductSymbolWeight::regular, "regular"},
        {product::ProductSymbolWeight::medium, "medium"},
        {product::ProductSymbolWeight::semibold, "semibold"},
        {product::ProductSymbolWeight::bold, "bold"},
        {product::ProductSymbolWeight::heavy, "heavy"},
        {product::ProductSymbolWeight::black, "black"},
    }};
};

template <>
struct RawValueTable<product::ProductSymbolAnimation> {
    static constexpr std::array<std::pair<product::ProductSymbolAnimation, std::string_view>, 7> entries{{
        {product::ProductSymbolAnimation::automatic, "automatic"},
        {product::ProductSymbolAnimation::none, "none"},
        {product::ProductSymbolAnimation::bounce, "bounce"},
        {product::ProductSymbolAnimation::pulse, "pulse"},
        {product::ProductSymbolAnimation::wiggle, "wiggle"},
        {product::ProductSymbolAnimation::rotate, "rotate"},
        {product::ProductSymbolAnimation::breathe, "breathe"},
    }};
};

} // namespace tessory::platform

namespace tessory::product {

struct ProductSymbolAppearance {
    ProductSymbolFill fill = ProductSymbolFill::filled;
    ProductSymbolRendering rendering = ProductSymbolRendering::multicolor;
    ProductSymbolWeight weight = ProductSymbolWeight::regular;
    ProductSymbolAnimation animation = ProductSymbolAnimation::automatic;

    // Exactly the four entries, text to text.
    platform::UserDefaultsValue::Dictionary storedValue() const;

    // From the stored object, or nothing. Only a dictionary whose keys and
    // values are all texts is read (any other object reads as an empty one);
    // "fill" is `outline` only for exactly "outline"; a missing or unknown
    // entry gives its field's default; other keys are ignored.
    static ProductSymbolAppearance fromStoredValue(const std::optional<platform::UserDefaultsValue>& stored);

    friend bool operator==(const ProductSymbolAppearance&, const ProductSymbolAppearance&) = default;
};

std::ostream& operator<<(std::ostream& stream, const ProductSymbolAppearance& appearance);

} // namespace tessory::product
