#pragma once
// The values the panel model hands down the view tree for the lookup and the
// icon views, with the defaults a view sees when no ancestor sets them.
// Plain value; any thread.

#include "TessoryProductModel/icons/ProductIconSRGB.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"
#include "TessoryProductModel/icons/ProductSymbolAppearance.hpp"

#include <optional>

namespace tessory::product {

struct ProductEnvironmentValues {
    ProductLanguage productLanguage = ProductLanguage::system;
    // Views reduce motion (the product's preference, apart from the system's).
    bool productReduceMotion = false;
    // Nothing: no custom colour.
    std::optional<ProductIconSRGB> productIconColor;
    ProductSymbolAppearance productSymbolAppearance;

    friend bool operator==(const ProductEnvironmentValues&, const ProductEnvironmentValues&) = default;
};

} // namespace tessory::product
