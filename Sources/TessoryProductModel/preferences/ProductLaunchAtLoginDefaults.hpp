#pragma once
// The login item's remembered first choice, kept in the product's defaults
// suite beside the other preferences. Main thread, like its callers.

#include "TessoryAppBoundary/identity/LaunchAtLoginPolicy.hpp"

#include <memory>

namespace tessory::product {

class ProductPreferenceStore;

class ProductLaunchAtLoginDefaults final : public boundary::LaunchAtLoginDefaults {
public:
    explicit ProductLaunchAtLoginDefaults(std::shared_ptr<ProductPreferenceStore> preferences);

    std::optional<std::string> string(std::string_view key) const override;
    void setString(std::string_view key, std::string_view value) override;

private:
    std::shared_ptr<ProductPreferenceStore> preferences_;
};

} // namespace tessory::product
