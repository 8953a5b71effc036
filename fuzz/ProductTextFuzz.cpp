// Fuzzes the text lookup and the icon colour parsers with arbitrary bytes:
// neither may throw or read out of bounds, Chinese must come back byte for
// byte, and a parsed colour must print as text that parses to itself.

#include "TessoryProductModel/icons/ProductIconSRGB.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory::product;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    require(ProductStrings::text(text, ProductLanguage::simplifiedChinese).view() == text);
    const auto english = ProductStrings::text(text, ProductLanguage::english);
    require(english.view().size() <= text.size() * 4 + 64);

    if (const auto color = ProductIconSRGB::fromHex(text)) require(ProductIconSRGB::fromHex(color->hexText()) == color);
    const std::size_t third = size / 3;
    const auto channels =
        ProductIconSRGB::fromChannelTexts(text.substr(0, third), text.substr(third, third), text.substr(2 * third));
    if (channels) require(ProductIconSRGB::fromHex(channels->hexText()) == channels);
    return 0;
}
