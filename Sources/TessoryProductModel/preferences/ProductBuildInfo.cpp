/*
 * Fills the three display texts once, in the constructor, from a bundle description, and keeps no
 * link to it afterwards.
 */
#include "TessoryProductModel/preferences/ProductBuildInfo.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

namespace tessory::product {

namespace {

std::string textValue(const ProductBundle& bundle, std::string_view key) {
    const auto found = bundle.infoDictionary.find(key);
    if (found != bundle.infoDictionary.end()) {
        // An empty text counts as present and is returned as it is; only an absent key or a value
        // of another type gives the dash.
        if (const std::string* text = found->second.asString()) return *text;
    }
    return std::string(ProductBuildInfo::missingValue);
}

} // namespace

ProductBuildInfo::ProductBuildInfo(const ProductBundle& bundle)
    : channelLabel(bundle.bundleIdentifier == stableBundleIdentifier ? ProductStrings::source("正式版")
                                                                     : ProductStrings::source("开发版")),
      version(textValue(bundle, "CFBundleShortVersionString")), build(textValue(bundle, "CFBundleVersion")) {}

} // namespace tessory::product
