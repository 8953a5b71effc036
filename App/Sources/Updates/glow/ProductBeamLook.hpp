#pragma once
// The beam look: the JSON document that describes the update glow's look,
// and the one set of values the glow draws with. All or nothing: either
// every selected value is present and within its range and a complete
// ProductBeamRenderSpec comes back, or nothing does (and the glow draws its
// fixed contour). Nothing is logged or shown.
//
// Read from the document: "sizePresets"."md"."borderWidth";
// "sizeThemePresets"."md"."dark"; "palettes"."border"."colorful"."border" (1
// to 64 blobs); "rotate" (derivation, "dark" white and bloom stops, mask
// stops, bloom blur); "defaults". Every listed key is required (a theme's
// "brightness" may be absent or null); other keys are ignored.
// Pure values and functions; any thread.

#include "TessoryPlatform/base/Bytes.hpp"

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::updates {

using BeamStop = std::vector<double>; // [position in percent, value 0...1]
using BeamStopList = std::vector<BeamStop>;

struct BeamRGBA {
    double red = 0, green = 0, blue = 0, alpha = 0;
    friend bool operator==(const BeamRGBA&, const BeamRGBA&) = default;
};

struct ProductBeamSpec {
    static constexpr std::size_t kMaximumBytes = 262'144;
    static constexpr std::size_t kMaximumBlobs = 64;
    static constexpr std::size_t kMaximumStops = 128;

    struct Theme {
        double strokeOpacity = 0, innerOpacity = 0, bloomOpacity = 0, saturation = 0;
        std::optional<double> brightness;
        friend bool operator==(const Theme&, const Theme&) = default;
    };
    struct Blob {
        std::string color, pos, size;
    };
    struct Derivation {
        double sizeScale = 0, alpha = 0;
        friend bool operator==(const Derivation&, const Derivation&) = default;
    };
    struct Rotate {
        Derivation innerGradientDerivation;
        std::map<std::string, BeamStopList> whiteGradientStops;
        std::map<std::string, BeamStopList> bloomGradientStops;
        BeamStopList beamMaskStops;
        double bloomBlurPx = 0;
        friend bool operator==(const Rotate&, const Rotate&) = default;
    };
    struct Defaults {
        double durationRotate = 0; // "duration"."rotate"
        double brightnessFallback = 0;
        double rotateHueShiftPeriod = 0;
        friend bool operator==(const Defaults&, const Defaults&) = default;
    };

    std::map<std::string, double> sizePresets; // preset -> borderWidth
    std::map<std::string, std::map<std::string, Theme>> sizeThemePresets;
    std::map<std::string, std::vector<Blob>> palettes; // "border" -> name -> blobs
    Rotate rotate;
    Defaults defaults;

    // Nothing for a document over kMaximumBytes, malformed JSON, a missing key
    // or a value of the wrong type, or a failed selection or range test.
    static std::optional<struct ProductBeamRenderSpec> decode(platform::ByteView document);
    // Reads at most kMaximumBytes + 1 bytes in one read, then decodes.
    static std::optional<struct ProductBeamRenderSpec> load(const std::optional<std::filesystem::path>& file);

    std::optional<struct ProductBeamRenderSpec> resolved() const;

    // The document the application ships (":/tessory/updates/beam-look.json"),
    // resolved on first use and kept for the process; nothing when the
    // resource is missing or fails a test. Defined beside the glow, which
    // carries the resource (Surface/updates/ProductUpdateGlow.cpp).
    static const std::optional<struct ProductBeamRenderSpec>& shared();

    // "rgb(r, g, b)", "rgba(r, g, b, a)" (0...255, alpha 0...1) or "transparent".
    static std::optional<BeamRGBA> strictColor(std::string_view text);
    // Two blank-separated numbers, each ending in `suffix` ("50% 0%", "120px 40px").
    static std::optional<std::pair<double, double>> pair(std::string_view text, std::string_view suffix);
};

struct ProductBeamRenderSpec {
    ProductBeamSpec::Theme theme;
    ProductBeamSpec::Defaults defaults;
    ProductBeamSpec::Rotate rotate;
    double borderWidth = 0;
    BeamStopList whiteGradientStops;
    BeamStopList bloomGradientStops;
    std::vector<BeamRGBA> colors; // opacity 1
    std::vector<float> outerBlobs; // 8 a blob: W, H, x, y, r, g, b, a
    std::vector<float> innerBlobs;

    friend bool operator==(const ProductBeamRenderSpec&, const ProductBeamRenderSpec&) = default;
};

// 3 x 3 colour matrices, row-major (row i makes output channel i).
namespace BeamColorMatrix {
std::array<double, 9> hueRotate(double degrees);
std::array<double, 9> saturate(double value);
std::array<double, 9> multiply(const std::array<double, 9>& left, const std::array<double, 9>& right);
// Hue rotated, then scaled by the brightness, then saturated.
std::array<float, 9> composed(double hueDegrees, double brightness, double saturation);
} // namespace BeamColorMatrix

} // namespace tessory::updates
