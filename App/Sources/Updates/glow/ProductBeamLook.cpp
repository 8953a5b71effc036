/*
 * Turns a JSON design document into a range-checked render spec for a coloured border beam, and
 * builds the 3x3 colour matrices that shift its hue, brightness and saturation. load() reads the
 * bytes, decode() parses them, documentOf() copies the needed keys into a ProductBeamSpec, and
 * resolved() picks one size, theme and palette and flattens its blobs into floats. Wrong shapes
 * travel as an Undecodable exception that decode() catches, while values out of range come back as
 * an empty optional. A caller therefore gets a complete spec or nothing. The matrix functions at
 * the end are pure and use none of this.
 */
#include "Updates/glow/ProductBeamLook.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <numbers>

namespace tessory::updates {

namespace {

using Json = nlohmann::json;

// A decoding failure: a missing key or a value of the wrong type.
struct Undecodable {};

// The reference points into the parsed document, so it is good only while decode() holds the root.
// A key that is present but null passes here and is refused by the typed reader that receives it.
const Json& member(const Json& object, const char* key) {
    if (!object.is_object()) throw Undecodable{};
    const auto found = object.find(key);
    if (found == object.end()) throw Undecodable{};
    return *found;
}

// Integers and fractions both pass; a number written as a string, such as "12", does not.
double number(const Json& value) {
    if (!value.is_number()) throw Undecodable{};
    return value.get<double>();
}

std::string text(const Json& value) {
    if (!value.is_string()) throw Undecodable{};
    return value.get<std::string>();
}

// Reads all entries, not just those resolved() will pick, so one malformed entry refuses the whole
// document. A broken theme under an unused name is enough.
template <class Value, class Read>
std::map<std::string, Value> mapOf(const Json& object, Read read) {
    if (!object.is_object()) throw Undecodable{};
    std::map<std::string, Value> result;
    for (const auto& [key, value] : object.items()) result.insert_or_assign(key, read(value));
    return result;
}

// Checks the shape only. A stop with three numbers passes here and is refused by validStops(), if
// its list is one that gets used.
BeamStopList stops(const Json& value) {
    if (!value.is_array()) throw Undecodable{};
    BeamStopList list;
    for (const auto& stop : value) {
        if (!stop.is_array()) throw Undecodable{};
        BeamStop numbers;
        for (const auto& element : stop) numbers.push_back(number(element));
        list.push_back(std::move(numbers));
    }
    return list;
}

ProductBeamSpec::Theme theme(const Json& value) {
    ProductBeamSpec::Theme theme;
    theme.strokeOpacity = number(member(value, "strokeOpacity"));
    theme.innerOpacity = number(member(value, "innerOpacity"));
    theme.bloomOpacity = number(member(value, "bloomOpacity"));
    theme.saturation = number(member(value, "saturation"));
    // Brightness is the one optional key: missing or null leaves it unset, and resolved() then
    // range-checks the fallback in its place. A value of another type still refuses the document.
    if (const auto found = value.find("brightness"); found != value.end() && !found->is_null()) {
        theme.brightness = number(*found);
    }
    return theme;
}

// Copies without judging ranges; that is left to resolved(). Keys not named here are ignored.
ProductBeamSpec documentOf(const Json& root) {
    ProductBeamSpec design;
    design.sizePresets = mapOf<double>(member(root, "sizePresets"),
                                     [](const Json& preset) { return number(member(preset, "borderWidth")); });
    design.sizeThemePresets = mapOf<std::map<std::string, ProductBeamSpec::Theme>>(
        member(root, "sizeThemePresets"), [](const Json& themes) { return mapOf<ProductBeamSpec::Theme>(themes, theme); });
    // "border" occurs twice on the path: palettes, "border", the palette's name, then "border"
    // again for its list of blobs. Colours, positions and sizes stay text until resolved() parses
    // those of the chosen palette.
    design.palettes = mapOf<std::vector<ProductBeamSpec::Blob>>(member(member(root, "palettes"), "border"), [](const Json& palette) {
        const auto& blobs = member(palette, "border");
        if (!blobs.is_array()) throw Undecodable{};
        std::vector<ProductBeamSpec::Blob> list;
        for (const auto& blob : blobs) {
            list.push_back({text(member(blob, "color")), text(member(blob, "pos")), text(member(blob, "size"))});
        }
        return list;
    });
    const auto& rotate = member(root, "rotate");
    const auto& derivation = member(rotate, "innerGradientDerivation");
    design.rotate.innerGradientDerivation = {number(member(derivation, "sizeScale")), number(member(derivation, "alpha"))};
    design.rotate.whiteGradientStops = mapOf<BeamStopList>(member(rotate, "whiteGradientStops"), stops);
    design.rotate.bloomGradientStops = mapOf<BeamStopList>(member(rotate, "bloomGradientStops"), stops);
    design.rotate.beamMaskStops = stops(member(rotate, "beamMaskStops"));
    design.rotate.bloomBlurPx = number(member(rotate, "bloomBlurPx"));
    const auto& defaults = member(root, "defaults");
    design.defaults.durationRotate = number(member(member(defaults, "duration"), "rotate"));
    design.defaults.brightnessFallback = number(member(defaults, "brightnessFallback"));
    design.defaults.rotateHueShiftPeriod = number(member(defaults, "rotateHueShiftPeriod"));
    return design;
}

// Both ends are allowed; NaN and infinities are not.
bool within(double value, double low, double high) { return std::isfinite(value) && value >= low && value <= high; }

// A stop is a pair: a position from 0 to 100 and a strength from 0 to 1. Positions may repeat but
// not go back: 0, 40, 40 passes, while 40, 30 is refused.
bool validStops(const BeamStopList& list) {
    if (list.empty() || list.size() > ProductBeamSpec::kMaximumStops) return false;
    double previous = 0;
    for (std::size_t index = 0; index < list.size(); ++index) {
        const auto& stop = list[index];
        if (stop.size() != 2 || !within(stop[0], 0, 100) || !within(stop[1], 0, 1)) return false;
        if (index > 0 && stop[0] < previous) return false;
        previous = stop[0];
    }
    return true;
}

std::string_view trimmedProductBeamSpec(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto begin = text.find_first_not_of(blanks);
    // Text of blanks alone becomes empty, which finiteNumber() then refuses.
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// A whole decimal number (sign, digits, point, exponent), finite.
std::optional<double> finiteNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string_view digits = text;
    bool negative = false;
    // The sign is taken off by hand because std::from_chars does not accept a leading plus.
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Without this, "--5" would lose one minus here, parse as -5 and come out as 5.
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
    // Keeps out "inf" and "nan", which std::from_chars would accept.
    for (const char c : digits) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) {
            return std::nullopt;
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The parse must reach the last character: "1.5.2" stops after 1.5 and is refused. "1e999" is
    // refused through the range error.
    if (error != std::errc{} || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

} // namespace

// Accepts "transparent", "rgb(...)" with three numbers and "rgba(...)" with four, in lower case
// only. Channels run from 0 to 255 and are scaled to 0 to 1, alpha is taken as written: "rgba(255,
// 128, 0, 0.5)" gives about 1, 0.502, 0 and 0.5.
std::optional<BeamRGBA> ProductBeamSpec::strictColor(std::string_view input) {
    const auto text = trimmedProductBeamSpec(input);
    if (text == "transparent") return BeamRGBA{0, 0, 0, 0};
    std::size_t expected = 0;
    std::string_view inner;
    if (text.starts_with("rgba(")) {
        expected = 4;
        inner = text.substr(5);
    } else if (text.starts_with("rgb(")) {
        expected = 3;
        inner = text.substr(4);
    } else {
        return std::nullopt;
    }
    if (!inner.ends_with(")")) return std::nullopt;
    inner.remove_suffix(1);
    std::vector<double> values;
    std::size_t start = 0;
    while (true) {
        // The piece after the last comma is read as well, so an empty one refuses the colour:
        // "rgb(1,2,)" and "rgb()" both end here.
        const auto comma = inner.find(',', start);
        const auto piece = trimmedProductBeamSpec(inner.substr(start, comma == std::string_view::npos ? inner.npos : comma - start));
        const auto value = finiteNumber(piece);
        if (!value) return std::nullopt;
        values.push_back(*value);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Must come before the reads by index below, which rely on three or four values being there.
    if (values.size() != expected) return std::nullopt;
    for (std::size_t index = 0; index < 3; ++index) {
        if (!within(values[index], 0, 255)) return std::nullopt;
    }
    const double alpha = expected == 4 ? values[3] : 1.0;
    if (!within(alpha, 0, 1)) return std::nullopt;
    return BeamRGBA{values[0] / 255, values[1] / 255, values[2] / 255, alpha};
}

// Reads two numbers separated by blanks, each with the suffix attached: "50% 20%" with "%" gives
// 50 and 20. "50 % 20%" splits into three pieces and is refused.
std::optional<std::pair<double, double>> ProductBeamSpec::pair(std::string_view text, std::string_view suffix) {
    std::vector<std::string_view> pieces;
    std::size_t index = 0;
    while (index < text.size()) {
        while (index < text.size() && std::isspace(static_cast<unsigned char>(text[index]))) ++index;
        const std::size_t start = index;
        while (index < text.size() && !std::isspace(static_cast<unsigned char>(text[index]))) ++index;
        // Trailing blanks end the scan with nothing collected, and must not count as a piece.
        if (index > start) pieces.push_back(text.substr(start, index - start));
    }
    if (pieces.size() != 2) return std::nullopt;
    std::array<double, 2> values{};
    for (std::size_t piece = 0; piece < 2; ++piece) {
        // Also keeps the subtraction below from wrapping round on a piece shorter than the suffix.
        if (!pieces[piece].ends_with(suffix)) return std::nullopt;
        const auto value = finiteNumber(pieces[piece].substr(0, pieces[piece].size() - suffix.size()));
        if (!value) return std::nullopt;
        values[piece] = *value;
    }
    return std::pair(values[0], values[1]);
}

std::optional<ProductBeamRenderSpec> ProductBeamSpec::decode(platform::ByteView document) {
    if (document.size() > kMaximumBytes) return std::nullopt;
    // With exceptions turned off, a syntax error or an empty document yields a discarded value
    // instead of a throw.
    const Json root = Json::parse(document.begin(), document.end(), nullptr, false);
    if (root.is_discarded()) return std::nullopt;
    try {
        return documentOf(root).resolved();
    } catch (const Undecodable&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::optional<ProductBeamRenderSpec> ProductBeamSpec::load(const std::optional<std::filesystem::path>& file) {
    if (!file) return std::nullopt;
    // O_NONBLOCK keeps the open from hanging when the path is a FIFO without a writer.
    const int descriptor = ::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return std::nullopt;
    // The extra byte reveals an oversized file: it makes the buffer longer than the limit, so
    // decode() refuses it instead of parsing a cut-off document.
    platform::Bytes bytes(kMaximumBytes + 1);
    const ssize_t read = ::read(descriptor, bytes.data(), bytes.size());
    std::optional<ProductBeamRenderSpec> result;
    if (read > 0) {
        bytes.resize(static_cast<std::size_t>(read));
        result = decode(bytes);
    }
    ::close(descriptor);
    return result;
}

// Uses only the "md" size, the "dark" theme and stops, and the "colorful" palette; if one is
// absent there is no spec. Ranges of the entries not picked are never checked.
std::optional<ProductBeamRenderSpec> ProductBeamSpec::resolved() const {
    const auto size = sizePresets.find("md");
    if (size == sizePresets.end()) return std::nullopt;
    const auto themes = sizeThemePresets.find("md");
    if (themes == sizeThemePresets.end()) return std::nullopt;
    const auto dark = themes->second.find("dark");
    if (dark == themes->second.end()) return std::nullopt;
    const auto border = palettes.find("colorful");
    if (border == palettes.end()) return std::nullopt;
    const auto white = rotate.whiteGradientStops.find("dark");
    const auto bloom = rotate.bloomGradientStops.find("dark");
    if (white == rotate.whiteGradientStops.end() || bloom == rotate.bloomGradientStops.end()) return std::nullopt;
    const auto& blobs = border->second;
    if (blobs.empty() || blobs.size() > kMaximumBlobs) return std::nullopt;

    const Theme& theme = dark->second;
    const auto& derivation = rotate.innerGradientDerivation;
    // The fallback brightness is checked on its own even when the theme sets one, because the
    // defaults are copied into the render spec too.
    const bool inRange = within(size->second, 0.01, 128) && within(theme.strokeOpacity, 0, 1) &&
                         within(theme.innerOpacity, 0, 1) && within(theme.bloomOpacity, 0, 1) &&
                         within(theme.saturation, 0, 16) &&
                         within(theme.brightness.value_or(defaults.brightnessFallback), 0, 16) &&
                         within(defaults.brightnessFallback, 0, 16) && within(defaults.durationRotate, 0.01, 3600) &&
                         within(defaults.rotateHueShiftPeriod, 0.01, 3600) && within(rotate.bloomBlurPx, 0, 128) &&
                         within(derivation.sizeScale, 0.01, 16) && within(derivation.alpha, 0, 1);
    if (!inRange) return std::nullopt;
    if (!validStops(white->second) || !validStops(bloom->second) || !validStops(rotate.beamMaskStops)) {
        return std::nullopt;
    }

    ProductBeamRenderSpec render{theme, defaults, rotate, size->second, white->second, bloom->second, {}, {}, {}};
    for (const auto& blob : blobs) {
        const auto color = strictColor(blob.color);
        const auto position = pair(blob.pos, "%");
        const auto radii = pair(blob.size, "px");
        if (!color || !position || !radii) return std::nullopt;
        const auto [x, y] = *position;
        const auto [width, height] = *radii;
        // A blob's centre may lie outside the box, up to ten times its extent either way.
        if (std::abs(x) > 1000 || std::abs(y) > 1000) return std::nullopt;
        if (!within(width, 0.01, 4096) || !within(height, 0.01, 4096)) return std::nullopt;
        // Inner sizes are whole numbers, and rounding can bring a small blob to zero. A width of
        // 0.5 passes the check above, but at a scale of 0.9 it becomes 0.45, rounds to 0 and
        // refuses the document.
        const double innerWidth = std::round(width * derivation.sizeScale);
        const double innerHeight = std::round(height * derivation.sizeScale);
        if (!within(innerWidth, 1, 4096) || !within(innerHeight, 1, 4096)) return std::nullopt;
        // This list holds the opaque colour; the blob's own alpha goes only into the outer record.
        render.colors.push_back({color->red, color->green, color->blue, 1});
        // Each blob adds eight floats in this order to both lists, so a reader must step by eight.
        // Positions become fractions: "50% 20%" is stored as 0.5 and 0.2. The inner record takes
        // its alpha from the derivation, not from the colour.
        const std::array<double, 8> outer{width, height, x / 100, y / 100, color->red, color->green, color->blue, color->alpha};
        const std::array<double, 8> inner{innerWidth, innerHeight, x / 100, y / 100,
                                          color->red, color->green, color->blue, derivation.alpha};
        for (const auto* floats : {&outer, &inner}) {
            for (const double value : *floats) {
                if (!std::isfinite(static_cast<float>(value))) return std::nullopt;
            }
        }
        for (const double value : outer) render.outerBlobs.push_back(static_cast<float>(value));
        for (const double value : inner) render.innerBlobs.push_back(static_cast<float>(value));
    }
    return render;
}

namespace BeamColorMatrix {

// Row-major, with the coefficients of the standard hue-rotate filter. Each row sums to 1 at any
// angle, so greys keep their value; at 0 degrees the result is the identity.
std::array<double, 9> hueRotate(double degrees) {
    const double radians = degrees * 3.141592653589793 / 180;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    return {0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928,
            0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283,
            0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072};
}

// 1 leaves colours alone and values above 1 strengthen them. At 0 all three rows become 0.213,
// 0.715, 0.072, which turns a colour into its grey.
std::array<double, 9> saturate(double value) {
    return {0.213 + 0.787 * value, 0.715 - 0.715 * value, 0.072 - 0.072 * value,
            0.213 - 0.213 * value, 0.715 + 0.285 * value, 0.072 - 0.072 * value,
            0.213 - 0.213 * value, 0.715 - 0.715 * value, 0.072 + 0.928 * value};
}

// For column vectors the product applies `right` first and `left` second, so the order of the
// arguments matters.
std::array<double, 9> multiply(const std::array<double, 9>& left, const std::array<double, 9>& right) {
    std::array<double, 9> product{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += left[row * 3 + k] * right[k * 3 + column];
            product[row * 3 + column] = sum;
        }
    }
    return product;
}

// Rotates the hue, scales by brightness, then saturates, all in one matrix. Hue 0, brightness 2
// and saturation 0 give three rows of 0.426, 1.43, 0.144. Nothing is clamped between the steps,
// and the narrowing to float comes last.
std::array<float, 9> composed(double hueDegrees, double brightness, double saturation) {
    auto hue = hueRotate(hueDegrees);
    for (double& element : hue) element *= brightness;
    const auto product = multiply(saturate(saturation), hue);
    std::array<float, 9> result{};
    for (std::size_t index = 0; index < 9; ++index) result[index] = static_cast<float>(product[index]);
    return result;
}

} // namespace BeamColorMatrix

} // namespace tessory::updates
