/*
 * Checks how a JSON look document becomes the flat numbers of a beam rendering, and how the
 * colour, pair and matrix helpers behave by themselves. Most cases start from one valid document,
 * change it, turn it back into text and decode that. Decoding is all or nothing: a flaw in a
 * required part gives an empty optional, not a rendering with gaps. Limits are tested on both
 * sides where the accepted edge matters, as with 64 and 65 blobs.
 */
#include "Updates/glow/ProductBeamLook.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

namespace tessory::updates {
namespace {

using Json = nlohmann::json;

// Returns a new document on each call, so a caller may change it freely. It also carries parts the
// decoder must pass over, such as "extra" and the "lg" preset. The mask has two stops at 50, which
// shows that equal positions are allowed and only a step backwards is refused.
Json goodDocument() {
    return Json::parse(R"json({
      "sizePresets": {"md": {"borderWidth": 2}, "lg": {"borderWidth": 4}},
      "sizeThemePresets": {"md": {"dark": {"strokeOpacity": 0.9, "innerOpacity": 0.5, "bloomOpacity": 0.4,
                                            "saturation": 1.2, "brightness": 1.1}}},
      "palettes": {"border": {"colorful": {"border": [
          {"color": "rgb(255,0,0)", "pos": "50% 0%", "size": "120px 40px"},
          {"color": "rgba(0, 255, 0, 0.5)", "pos": "0% 50%", "size": "6px 10px"}]}}},
      "rotate": {"innerGradientDerivation": {"sizeScale": 0.25, "alpha": 0.6},
                 "whiteGradientStops": {"dark": [[0, 0], [50, 1], [100, 0]]},
                 "bloomGradientStops": {"dark": [[0, 0.2], [100, 0.2]]},
                 "beamMaskStops": [[0, 1], [50, 0], [50, 0], [100, 1]],
                 "bloomBlurPx": 8},
      "defaults": {"duration": {"rotate": 4}, "brightnessFallback": 1, "rotateHueShiftPeriod": 8},
      "extra": "ignored"
    })json");
}

// Goes through text so that the decoder sees bytes, as it would from a file. The view points into
// the local string, which lives until decode has returned.
std::optional<ProductBeamRenderSpec> decoded(const Json& document) {
    const std::string text = document.dump();
    return ProductBeamSpec::decode(platform::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(ProductBeamSpec, aValidDocumentResolvesIntoFlatBlobs) {
    const auto rendering = decoded(goodDocument());
    ASSERT_TRUE(rendering);
    // The width is 2 from the "md" preset, not 4 from "lg".
    EXPECT_EQ(rendering->borderWidth, 2);
    EXPECT_EQ(rendering->theme.brightness, 1.1);
    EXPECT_EQ(rendering->colors.size(), 2u);
    EXPECT_EQ(rendering->colors[1], (BeamRGBA{0, 1, 0, 1})); // the parsed alpha stays out
    // Each blob takes eight floats: width, height, x and y as fractions, then red, green, blue and
    // alpha. "120px 40px" at "50% 0%" in pure red becomes 120, 40, 0.5, 0, 1, 0, 0, 1. The second
    // colour's alpha of 0.5 is kept here.
    EXPECT_EQ(rendering->outerBlobs, (std::vector<float>{120, 40, 0.5f, 0, 1, 0, 0, 1, 6, 10, 0, 0.5f, 0, 1, 0, 0.5f}));
    // 6 x 0.25 = 1.5 and 10 x 0.25 = 2.5 round half away from zero.
    EXPECT_EQ(rendering->innerBlobs, (std::vector<float>{30, 10, 0.5f, 0, 1, 0, 0, 0.6f, 2, 3, 0, 0.5f, 0, 1, 0, 0.6f}));
}

TEST(ProductBeamSpec, anyFlawRefusesTheWholeDocument) {
    using Change = std::function<void(Json&)>;
    // Each row puts its flaw into an otherwise valid document, so the refusal can be traced to
    // that flaw.
    const std::pair<const char*, Change> refused[] = {
        {"no defaults", [](Json& d) { d.erase("defaults"); }},
        {"no md preset", [](Json& d) { d["sizePresets"].erase("md"); }},
        {"no dark theme", [](Json& d) { d["sizeThemePresets"]["md"].erase("dark"); }},
        {"no colorful palette", [](Json& d) { d["palettes"]["border"].erase("colorful"); }},
        {"no dark white stops", [](Json& d) { d["rotate"]["whiteGradientStops"].erase("dark"); }},
        {"a number as text", [](Json& d) { d["sizePresets"]["md"]["borderWidth"] = "2"; }},
        {"a Boolean number", [](Json& d) { d["rotate"]["bloomBlurPx"] = true; }},
        {"border too wide", [](Json& d) { d["sizePresets"]["md"]["borderWidth"] = 128.5; }},
        {"fallback out of range", [](Json& d) { d["defaults"]["brightnessFallback"] = 20; }},
        {"empty palette", [](Json& d) { d["palettes"]["border"]["colorful"]["border"] = Json::array(); }},
        {"65 blobs",
         [](Json& d) {
             auto& blobs = d["palettes"]["border"]["colorful"]["border"];
             while (blobs.size() < 65) blobs.push_back(blobs[0]);
         }},
        {"stops going back", [](Json& d) { d["rotate"]["beamMaskStops"] = Json::parse("[[0,1],[60,0],[50,1]]"); }},
        {"a stop of three numbers", [](Json& d) { d["rotate"]["beamMaskStops"] = Json::parse("[[10,0.5,1]]"); }},
        {"129 stops",
         [](Json& d) {
             Json list = Json::array();
             // All the stops are equal, which the order rule permits, so only their number can
             // cause the refusal.
             for (int i = 0; i < 129; ++i) list.push_back({0, 0});
             d["rotate"]["beamMaskStops"] = list;
         }},
        {"radius below 0.01", [](Json& d) { d["palettes"]["border"]["colorful"]["border"][0]["size"] = "0.005px 40px"; }},
        {"inner radius rounds to 0",
         [](Json& d) {
             // 4 x 0.1 = 0.4 rounds to 0. The first blob still gives 12 x 4, so one vanished
             // radius is enough to refuse the document.
             d["rotate"]["innerGradientDerivation"]["sizeScale"] = 0.1;
             d["palettes"]["border"]["colorful"]["border"][1]["size"] = "4px 4px";
         }},
        {"position past 1000%", [](Json& d) { d["palettes"]["border"]["colorful"]["border"][0]["pos"] = "1000.5% 0%"; }},
        {"a hexadecimal colour", [](Json& d) { d["palettes"]["border"]["colorful"]["border"][0]["color"] = "#ff0000"; }},
    };
    for (const auto& [name, change] : refused) {
        // A new copy for each row keeps the flaws from adding up.
        auto document = goodDocument();
        change(document);
        EXPECT_EQ(decoded(document), std::nullopt) << name;
    }
    // From here the changes do add up: the last check still has the null brightness, along with
    // the extreme position and the full palette.
    auto accepted = goodDocument();
    accepted["sizeThemePresets"]["md"]["dark"].erase("brightness");
    EXPECT_TRUE(decoded(accepted)) << "brightness is optional";
    accepted["sizeThemePresets"]["md"]["dark"]["brightness"] = nullptr;
    EXPECT_TRUE(decoded(accepted)) << "and may be null";
    accepted["palettes"]["border"]["colorful"]["border"][0]["pos"] = "1000% -1000%";
    // Copies of the first blob fill the palette up to 64, so 63 of the blobs carry the 1000%
    // position.
    auto& blobs = accepted["palettes"]["border"]["colorful"]["border"];
    while (blobs.size() < 64) blobs.push_back(blobs[0]);
    EXPECT_TRUE(decoded(accepted)) << "64 blobs and positions of 1000%";
}

TEST(ProductBeamSpec, theDocumentIsBoundedTo256KiB) {
    std::string text = goodDocument().dump();
    // JSON allows white space after the document, so the padding brings the text to exactly the
    // limit without changing its meaning.
    text.resize(ProductBeamSpec::kMaximumBytes, ' ');
    const auto view = [](const std::string& bytes) {
        return platform::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    };
    EXPECT_TRUE(ProductBeamSpec::decode(view(text)));
    tessory::testing::TemporaryDirectory folder{"beam-look"};
    // The temporary stream closes at the end of the statement, so load reads the complete file;
    // the later write to the same name replaces the content.
    std::ofstream(folder / "beam-look.json", std::ios::binary) << text;
    EXPECT_TRUE(ProductBeamSpec::load(folder / "beam-look.json"));
    // One more space is still valid JSON, so the refusal can only come from the size. The file
    // route has to keep the same limit as the bytes route.
    text.push_back(' ');
    EXPECT_FALSE(ProductBeamSpec::decode(view(text)));
    std::ofstream(folder / "beam-look.json", std::ios::binary) << text;
    EXPECT_FALSE(ProductBeamSpec::load(folder / "beam-look.json"));
    // A file that does not exist and a path that was not given both yield an empty result, so
    // callers need not tell them apart.
    EXPECT_FALSE(ProductBeamSpec::load(folder / "missing.json"));
    EXPECT_FALSE(ProductBeamSpec::load(std::nullopt));
}

TEST(ProductBeamSpec, colourGrammar) {
    // Channels are divided by 255, so 127.5 gives 0.5 and +1e2 gives 100/255. Alpha is taken as it
    // stands, and is 1 for rgb. Outer spaces are ignored, but the name must be lower case and
    // touch its bracket, rgb takes three values and rgba four, and out-of-range values are
    // refused, not clamped.
    const std::pair<const char*, std::optional<BeamRGBA>> rows[] = {
        {" rgba(255, 120, 40, 0.5) ", BeamRGBA{1, 120.0 / 255, 40.0 / 255, 0.5}},
        {"rgb(0,0,0)", BeamRGBA{0, 0, 0, 1}},
        {"transparent", BeamRGBA{0, 0, 0, 0}},
        {"rgb(127.5, +1e2, 0)", BeamRGBA{0.5, 100.0 / 255, 0, 1}},
        {"RGB(0,0,0)", std::nullopt},  {"rgb (0,0,0)", std::nullopt}, {"rgb(0,0)", std::nullopt},
        {"rgb(1,,2)", std::nullopt},   {"rgb(300,0,0)", std::nullopt}, {"rgba(0,0,0,2)", std::nullopt},
        {"#ff0000", std::nullopt},     {"rgb(0,0,0", std::nullopt},    {"rgb(50%,0,0)", std::nullopt},
        {"rgb(nan,0,0)", std::nullopt}, {"rgb(inf,0,0)", std::nullopt}, {"rgba(0,0,0)", std::nullopt},
    };
    for (const auto& [input, expected] : rows) EXPECT_EQ(ProductBeamSpec::strictColor(input), expected) << input;
}

TEST(ProductBeamSpec, pairGrammar) {
    using Pair = std::optional<std::pair<double, double>>;
    // Exactly two numbers separated by white space, each with the suffix attached. "50 % 0%" fails
    // because the first number stands without its suffix, and "120 40" because neither has one.
    // Signs and extra spaces are accepted.
    const std::tuple<const char*, const char*, Pair> rows[] = {
        {"50% 0%", "%", std::pair(50.0, 0.0)},   {"  -20%   110%  ", "%", std::pair(-20.0, 110.0)},
        {"120px 40px", "px", std::pair(120.0, 40.0)}, {"50%", "%", std::nullopt},
        {"50 % 0%", "%", std::nullopt},          {"50% 0% 1%", "%", std::nullopt},
        {"120 40", "px", std::nullopt},          {"x% 0%", "%", std::nullopt},
    };
    for (const auto& [input, suffix, expected] : rows) EXPECT_EQ(ProductBeamSpec::pair(input, suffix), expected) << input;
}

TEST(ProductBeamSpec, colourMatrices) {
    // Hue 0, brightness 1 and saturation 1 are the neutral values, so the result must be the
    // identity.
    const auto identity = BeamColorMatrix::composed(0, 1, 1);
    const std::array<float, 9> unit{1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (std::size_t index = 0; index < 9; ++index) EXPECT_NEAR(identity[index], unit[index], 1e-6) << index;
    // Brightness 2 doubles a colour (the glow then clamps it).
    const auto bright = BeamColorMatrix::composed(0, 2, 1);
    // The first element is red's weight in the red output: 2 x 0.6 = 1.2, so the matrix itself
    // does not clamp.
    EXPECT_NEAR(bright[0] * 0.6, 1.2, 1e-6);
    // A full turn of hue is the identity again; saturation 0 makes grey rows.
    const auto turned = BeamColorMatrix::hueRotate(360);
    for (std::size_t index = 0; index < 9; ++index) EXPECT_NEAR(turned[index], unit[index], 1e-9);
    const auto grey = BeamColorMatrix::saturate(0);
    // Elements 0 and 3 are the first column in rows one and two, and 1 and 7 the second column in
    // rows one and three. Equal weights down a column give all three output channels the same
    // value, which is grey.
    EXPECT_EQ(grey[0], grey[3]);
    EXPECT_EQ(grey[1], grey[7]);
    // Hue first, then brightness, then saturation: saturate(s) . (b . hue(h)).
    auto hue = BeamColorMatrix::hueRotate(90);
    // Brightness is a plain factor on all nine elements.
    for (double& element : hue) element *= 1.5;
    // In a matrix product the right-hand factor acts on the colour first, so hue stands on the
    // right and saturation on the left.
    const auto expected = BeamColorMatrix::multiply(BeamColorMatrix::saturate(0.5), hue);
    const auto actual = BeamColorMatrix::composed(90, 1.5, 0.5);
    for (std::size_t index = 0; index < 9; ++index) EXPECT_NEAR(actual[index], expected[index], 1e-6) << index;
    // The W3C hue matrix at 90 degrees, first row.
    const auto quarter = BeamColorMatrix::hueRotate(90);
    // At 90 degrees the cosine is 0 and the sine 1, so the row becomes 0.213 - 0.213 = 0, 0.715 -
    // 0.715 = 0 and 0.072 + 0.928 = 1. The sum stays 1, which leaves grey unchanged.
    EXPECT_NEAR(quarter[0], 0.0, 1e-9);
    EXPECT_NEAR(quarter[1], 0.0, 1e-9);
    EXPECT_NEAR(quarter[2], 1.0, 1e-9);
}

} // namespace
} // namespace tessory::updates
