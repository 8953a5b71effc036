#pragma once
// The catalogue data of the product's icons as system symbols: for each of the
// ninety-seven icon roles its symbol name, its colour and its own animation; and the
// decisions a symbol view makes before it draws: whether motion is permitted,
// which animation plays, which symbol name an outlined appearance uses and the
// opacities of the palette rendering. The views only draw what these say.
// Constant data and pure functions; any thread.

#include "TessoryAppBoundary/icons/TessoryIconCatalog.hpp"
#include "TessoryProductModel/icons/ProductSymbolAppearance.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::product {

// The platform's standard named colours the roles use.
enum class ProductNamedColor { blue, red, orange, green, indigo, purple, cyan, yellow };

} // namespace tessory::product

namespace tessory::platform {

template <>
struct RawValueTable<product::ProductNamedColor> {
    static constexpr std::array<std::pair<product::ProductNamedColor, std::string_view>, 8> entries{{
        {product::ProductNamedColor::blue, "blue"},
        {product::ProductNamedColor::red, "red"},
        {product::ProductNamedColor::orange, "orange"},
        {product::ProductNamedColor::green, "green"},
        {product::ProductNamedColor::indigo, "indigo"},
        {product::ProductNamedColor::purple, "purple"},
        {product::ProductNamedColor::cyan, "cyan"},
        {product::ProductNamedColor::yellow, "yellow"},
    }};
};

} // namespace tessory::platform

namespace tessory::product {

// The symbol name that draws the role ("gearshape" for `settings`).
std::string_view systemSymbolName(boundary::TessoryIconRole role) noexcept;
// The colour an icon of the role has when the user chose none.
ProductNamedColor roleColor(boundary::TessoryIconRole role) noexcept;
// The animation an icon of the role plays when the user's choice is `automatic`.
ProductSymbolAnimation automaticAnimation(boundary::TessoryIconRole role) noexcept;

// The discrete symbol effects; each plays once per trigger, never repeating.
enum class TessorySymbolEffect { bounce, pulse, wiggle, rotate, breathe };

// The user's animation unless it is `automatic`, else the symbol's own.
ProductSymbolAnimation effectiveSymbolAnimation(ProductSymbolAnimation chosen,
                                                ProductSymbolAnimation automaticAnimation) noexcept;
// The effect of an effective animation: none for `none`; `automatic` (a symbol
// whose own animation is automatic) bounces.
std::optional<TessorySymbolEffect> symbolEffect(ProductSymbolAnimation effectiveAnimation) noexcept;

// What decides whether a symbol may play its effect.
struct TessorySymbolMotionInputs {
    bool interactive = false;
    bool enabled = true;
    // The surface that hosts the symbol is visible.
    bool rootVisible = true;
    // Icon motion is switched on for the subtree.
    bool contentVisible = true;
    bool windowVisible = true;
    bool systemReduceMotion = false;
    bool productReduceMotion = false;
    ProductSymbolAnimation chosenAnimation = ProductSymbolAnimation::automatic;
    ProductSymbolAnimation automaticAnimation = ProductSymbolAnimation::bounce;
};

// Interactive, enabled, on a visible surface, subtree and window, with
// neither the system nor the product reducing motion, and an effective
// animation other than `none`.
bool permitsMotion(const TessorySymbolMotionInputs& inputs) noexcept;

// The name to draw: for an outlined appearance, `name` with every ".fill"
// removed when the platform has a symbol of that name, else `name` unchanged;
// a filled appearance draws `name` as it is.
std::string symbolImageName(std::string_view name, ProductSymbolFill fill,
                            const std::function<bool(std::string_view)>& platformHasSymbol);

// The palette rendering's three levels: the paint colour at these opacities.
inline constexpr std::array<double, 3> kSymbolPaletteOpacities = {1.0, 0.65, 0.35};

} // namespace tessory::product
