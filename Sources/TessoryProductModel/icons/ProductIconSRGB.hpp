#pragma once
// The user's custom icon colour and how icon views tint their symbols.
//
// A colour is three 8-bit sRGB channels. Its text form is "#RRGGBB" with
// upper-case digits. It parses from hexadecimal text ("#1a2B3c" or "1A2B3C",
// white space and line breaks around it ignored) and from three decimal
// channel texts ("0" to "255", one to three ASCII digits, no sign). "No custom
// colour" is an empty optional, never a special colour.
// Pure values and functions; any thread.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tessory::product {

struct ProductIconSRGB {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    // Nothing unless, after trimming and dropping one leading "#", exactly six
    // ASCII hexadecimal digits remain.
    static std::optional<ProductIconSRGB> fromHex(std::string_view text);
    // Nothing unless all three channels parse (red first, then green, blue).
    static std::optional<ProductIconSRGB> fromChannelTexts(std::string_view redText, std::string_view greenText,
                                                           std::string_view blueText);
    // Components on the scale 0 to 1: negative gives 0, above 1 gives 255,
    // otherwise rounded to the nearest step with halves away from zero.
    // Nothing when any component is infinite or not a number.
    static std::optional<ProductIconSRGB> fromSRGBComponents(double red, double green, double blue) noexcept;

    // "#RRGGBB".
    std::string hexText() const;

    friend bool operator==(const ProductIconSRGB&, const ProductIconSRGB&) = default;
};

std::ostream& operator<<(std::ostream& stream, const ProductIconSRGB& color);

// How an icon view colours its symbol.
enum class ProductIconTint {
    functional, // the user's icon colour, else the colour of the icon's role
    preserveForeground, // the foreground style of its surroundings
};

} // namespace tessory::product
