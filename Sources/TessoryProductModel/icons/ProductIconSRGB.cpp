/*
 * Builds a colour from hexadecimal text, decimal channel texts or fractional components, and
 * writes it back as hexadecimal text. Both text readers trim through the same helper, and input
 * they cannot use gives an empty optional rather than a partial colour. What hexText writes,
 * fromHex reads back as the same colour.
 */
#include "TessoryProductModel/icons/ProductIconSRGB.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::product {

namespace {

// Foundation's trimming of white space and line breaks; text that is not
// UTF-8 is no colour at all.
std::optional<std::string_view> trimmed(std::string_view text) {
    if (!platform::isValidUtf8(text)) return std::nullopt;
    return platform::trimWhitespaceAndNewlines(text);
}

int hexDigitValue(char character) noexcept {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    return -1;
}

// Leading zeros are accepted within the three digits: " 007 " gives 7, while "256", "+5" and
// "0007" give nothing.
std::optional<std::uint8_t> channel(std::string_view text) {
    const auto digits = trimmed(text);
    // At most three digits means the value cannot pass 999, so the sum below cannot overflow.
    if (!digits || digits->empty() || digits->size() > 3) return std::nullopt;
    unsigned value = 0;
    for (const char character : *digits) {
        if (character < '0' || character > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(character - '0');
    }
    if (value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// Requires a component that is not NaN, which the caller has checked. Capping at 1 before scaling
// keeps the result in range for the cast; 0.5 gives 127.5, which rounds to 128.
std::uint8_t componentChannel(double component) noexcept {
    if (component < 0) return 0;
    return static_cast<std::uint8_t>(std::round(std::min(component, 1.0) * 255));
}

} // namespace

std::optional<ProductIconSRGB> ProductIconSRGB::fromHex(std::string_view text) {
    auto digits = trimmed(text);
    if (!digits) return std::nullopt;
    // Trimming came first, so a space after the "#" stays and fails as a digit. Only one "#" is
    // dropped: "##1A2B3C" leaves seven characters and is refused.
    if (digits->starts_with('#')) digits->remove_prefix(1);
    if (digits->size() != 6) return std::nullopt;
    int values[6];
    for (std::size_t index = 0; index < 6; ++index) {
        values[index] = hexDigitValue((*digits)[index]);
        if (values[index] < 0) return std::nullopt;
    }
    // Each pair is high digit first: "1A" gives 1 * 16 + 10 = 26.
    return ProductIconSRGB{static_cast<std::uint8_t>(values[0] * 16 + values[1]),
                           static_cast<std::uint8_t>(values[2] * 16 + values[3]),
                           static_cast<std::uint8_t>(values[4] * 16 + values[5])};
}

std::optional<ProductIconSRGB> ProductIconSRGB::fromChannelTexts(std::string_view redText, std::string_view greenText,
                                                                 std::string_view blueText) {
    const auto red = channel(redText);
    if (!red) return std::nullopt;
    const auto green = channel(greenText);
    if (!green) return std::nullopt;
    const auto blue = channel(blueText);
    if (!blue) return std::nullopt;
    return ProductIconSRGB{*red, *green, *blue};
}

std::optional<ProductIconSRGB> ProductIconSRGB::fromSRGBComponents(double red, double green, double blue) noexcept {
    // This must precede the conversion, which would otherwise clamp an infinity to 0 or 255 as if
    // it were an ordinary component.
    if (!std::isfinite(red) || !std::isfinite(green) || !std::isfinite(blue)) return std::nullopt;
    return ProductIconSRGB{componentChannel(red), componentChannel(green), componentChannel(blue)};
}

std::string ProductIconSRGB::hexText() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "#";
    // Each channel gives two digits, zero-padded: 5 becomes "05" and 26 becomes "1A".
    for (const std::uint8_t value : {red, green, blue}) {
        text += kDigits[value >> 4];
        text += kDigits[value & 0x0F];
    }
    return text;
}

std::ostream& operator<<(std::ostream& stream, const ProductIconSRGB& color) { return stream << color.hexText(); }

} // namespace tessory::product
