/*
 * Forwards text reads and writes to the defaults behind the shared preference store, adding no key
 * prefix, check or cache of its own.
 */
#include "TessoryProductModel/preferences/ProductLaunchAtLoginDefaults.hpp"

#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryProductModel/preferences/ProductPreferences.hpp"

namespace tessory::product {

// Shares ownership, so the store lives as long as this object. The pointer must not be null, since
// both methods dereference it directly.
ProductLaunchAtLoginDefaults::ProductLaunchAtLoginDefaults(std::shared_ptr<ProductPreferenceStore> preferences)
    : preferences_(std::move(preferences)) {}

std::optional<std::string> ProductLaunchAtLoginDefaults::string(std::string_view key) const {
    return preferences_->defaults().string(key);
}

void ProductLaunchAtLoginDefaults::setString(std::string_view key, std::string_view value) {
    preferences_->defaults().set(key, platform::UserDefaultsValue::string(std::string(value)));
}

} // namespace tessory::product
