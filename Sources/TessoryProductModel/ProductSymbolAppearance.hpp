#pragma once
// How the interface's system symbols are drawn: filled or outlined, the
// rendering mode, the stroke weight and the animation, with the dictionary
// form kept in the user's defaults ("fill", "rendering", "weight",
// "animation", each the raw value of its option). Reading a stored form never
// fails: an unreadable part falls back to its field's default.
// Pure values and functions; any thread.

#include "TessoryPlatform/UserDefaultsValue.hpp"
#include "TessoryProductModel/ProductRawValue.hpp"

#include <optional>
#include <ostream>

namespace tessory::product {

enum class ProductSymbolFill { filled, outline };
enum class ProductSymbolRendering { multicolor, palette, hierarchical, monochrome };
enum class ProductSymbolWeight { ultralight, thin, light, regular, medium, semibold, bold, heavy, black };
// `automatic`: each icon plays its own animation; `none`: no symbol animation.
enum class ProductSymbolAnimation { automatic, none, bounce, pulse, wiggle, rotate, breathe };

template <>
struct ProductRawValueTable<ProductSymbolFill> {
    static constexpr std::array<std::pair<ProductSymbolFill, std::string_view>, 2> entries{{
        {ProductSymbolFill::filled, "filled"},
        {ProductSymbolFill::outline, "outline"},
    }};
};

template <>
struct ProductRawValueTable<ProductSymbolRendering> {
    static constexpr std::array<std::pair<ProductSymbolRendering, std::string_view>, 4> entries{{
        {ProductSymbolRendering::multicolor, "multicolor"},
        {ProductSymbolRendering::palette, "palette"},
        {ProductSymbolRendering::hierarchical, "hierarchical"},
        {ProductSymbolRendering::monochrome, "monochrome"},
    }};
};

template <>
struct ProductRawValueTable<ProductSymbolWeight> {
    static constexpr std::array<std::pair<ProductSymbolWeight, std::string_view>, 9> entries{{
        {ProductSymbolWeight::ultralight, "ultralight"},
        {ProductSymbolWeight::thin, "thin"},
        {ProductSymbolWeight::light, "light"},
        {ProductSymbolWeight::regular, "regular"},
        {ProductSymbolWeight::medium, "medium"},
        {ProductSymbolWeight::semibold, "semibold"},
        {ProductSymbolWeight::bold, "bold"},
        {ProductSymbolWeight::heavy, "heavy"},
        {ProductSymbolWeight::black, "black"},
    }};
};

template <>
struct ProductRawValueTable<ProductSymbolAnimation> {
    static constexpr std::array<std::pair<ProductSymbolAnimation, std::string_view>, 7> entries{{
        {ProductSymbolAnimation::automatic, "automatic"},
        {ProductSymbolAnimation::none, "none"},
        {ProductSymbolAnimation::bounce, "bounce"},
        {ProductSymbolAnimation::pulse, "pulse"},
        {ProductSymbolAnimation::wiggle, "wiggle"},
        {ProductSymbolAnimation::rotate, "rotate"},
        {ProductSymbolAnimation::breathe, "breathe"},
    }};
};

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
