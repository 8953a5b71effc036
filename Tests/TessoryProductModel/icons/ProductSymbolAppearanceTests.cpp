// The symbol appearance's stored dictionary: its exact form, reading damaged
// or foreign values back, and the round trip of every combination.

#include "TessoryProductModel/icons/ProductSymbolAppearance.hpp"

#include <gtest/gtest.h>

namespace tessory::product {
namespace {

using Value = platform::UserDefaultsValue;

// Turns plain key and value texts into stored dictionaries, which the tests compare with what
// storedValue writes and feed to fromStoredValue. Reading is lenient in two steps: an unknown text
// costs only its own field, which takes its default, while an entry that is not text makes the
// whole dictionary read as the default appearance. The enum raw values are the texts that get
// stored, so the exact spelling checked in the last test is also what keeps saved appearances
// readable.
Value texts(std::initializer_list<std::pair<const char*, const char*>> entries) {
    Value::Dictionary dictionary;
    for (const auto& [key, value] : entries) dictionary.emplace(key, Value::string(value));
    return Value::dictionary(std::move(dictionary));
}

TEST(ProductSymbolAppearanceTests, DefaultStoresExactlyFourEntries) {
    // Whole dictionaries are compared, so an additional entry fails the test just as a missing or
    // misspelt one does.
    EXPECT_EQ(
        Value::dictionary(ProductSymbolAppearance{}.storedValue()),
        texts({{"fill", "filled"}, {"rendering", "multicolor"}, {"weight", "regular"}, {"animation", "automatic"}}));
}

TEST(ProductSymbolAppearanceTests, ReadingFallsBackFieldByField) {
    using Fill = ProductSymbolFill;
    using Rendering = ProductSymbolRendering;
    using Weight = ProductSymbolWeight;
    using Animation = ProductSymbolAnimation;
    struct Case {
        const char* name;
        // Empty means that nothing was stored, which reads as the default just like a value that
        // is no dictionary.
        std::optional<Value> stored;
        ProductSymbolAppearance expected;
    };
    // The outline text would be valid by itself. The integer under weight discards it too, so the
    // expected fill is the default, filled.
    Value::Dictionary mixed{{"fill", Value::string("outline")}, {"weight", Value::integer(3)}};
    const Case cases[] = {
        {"partial",
         texts({{"fill", "outline"}, {"weight", "heavy"}}),
         {Fill::outline, Rendering::multicolor, Weight::heavy, Animation::automatic}},
        {"case matters", texts({{"fill", "Outline"}, {"rendering", "Palette"}}), {}},
        {"unknown values", texts({{"fill", "solid"}, {"animation", "spin"}}), {}},
        {"other keys ignored",
         texts({{"animation", "pulse"}, {"colour", "red"}}),
         {Fill::filled, Rendering::multicolor, Weight::regular, Animation::pulse}},
        {"one non-text value voids all", Value::dictionary(mixed), {}},
        {"nothing", std::nullopt, {}},
        {"not a dictionary", Value::string("outline"), {}},
        {"array", Value::stringArray({"outline"}), {}},
        {"full",
         texts({{"fill", "outline"}, {"rendering", "palette"}, {"weight", "black"}, {"animation", "none"}}),
         {Fill::outline, Rendering::palette, Weight::black, Animation::none}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(ProductSymbolAppearance::fromStoredValue(testCase.stored), testCase.expected) << testCase.name;
    }
}

TEST(ProductSymbolAppearanceTests, EveryCombinationRoundTrips) {
    // Without the count, a list of cases that came back short or empty would let the loops pass
    // while checking little or nothing.
    std::size_t combinations = 0;
    for (const auto fill : platform::allCases<ProductSymbolFill>()) {
        for (const auto rendering : platform::allCases<ProductSymbolRendering>()) {
            for (const auto weight : platform::allCases<ProductSymbolWeight>()) {
                for (const auto animation : platform::allCases<ProductSymbolAnimation>()) {
                    const ProductSymbolAppearance appearance{fill, rendering, weight, animation};
                    // storedValue returns the bare dictionary, so it is wrapped in a Value before
                    // being read back.
                    EXPECT_EQ(ProductSymbolAppearance::fromStoredValue(Value::dictionary(appearance.storedValue())),
                              appearance);
                    ++combinations;
                }
            }
        }
    }
    // 2 fills, 4 renderings, 9 weights and 7 animations make 504 combinations; adding an enum case
    // means changing its factor here.
    EXPECT_EQ(combinations, 2u * 4u * 9u * 7u);
}

TEST(ProductSymbolAppearanceTests, RawValuesAreTheCaseNames) {
    EXPECT_EQ(platform::toRaw(ProductSymbolWeight::ultralight), "ultralight");
    EXPECT_EQ(platform::toRaw(ProductSymbolRendering::hierarchical), "hierarchical");
    EXPECT_EQ(platform::toRaw(ProductSymbolAnimation::breathe), "breathe");
    // Raw values match by exact case, so the capital B yields no weight.
    EXPECT_EQ(platform::fromRaw<ProductSymbolWeight>("Bold"), std::nullopt);
    // The text none names a real case, so the result is an optional holding that case and not an
    // empty one.
    EXPECT_EQ(platform::fromRaw<ProductSymbolAnimation>("none"), ProductSymbolAnimation::none);
}

} // namespace
} // namespace tessory::product
