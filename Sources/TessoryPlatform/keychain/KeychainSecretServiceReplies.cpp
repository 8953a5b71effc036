#include "TessoryPlatform/keychain/KeychainSecretServiceReplies.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <string_view>

namespace tessory::platform {

std::vector<std::string> secretServiceObjectPaths(GVariant* array) {
    std::vector<std::string> paths;
    if (array == nullptr || !g_variant_is_of_type(array, G_VARIANT_TYPE("ao"))) return paths;
    GVariantIter iterator;
    g_variant_iter_init(&iterator, array);
    const gchar* path = nullptr;
    while (g_variant_iter_next(&iterator, "&o", &path)) paths.emplace_back(path);
    return paths;
}

std::optional<SecretServiceItemAttributes> secretServiceItemAttributes(GVariant* attributes) {
    if (attributes == nullptr || !g_variant_is_of_type(attributes, G_VARIANT_TYPE("a{ss}"))) return std::nullopt;
    SecretServiceItemAttributes found;
    GVariantIter iterator;
    g_variant_iter_init(&iterator, attributes);
    const gchar* name = nullptr;
    const gchar* value = nullptr;
    while (g_variant_iter_next(&iterator, "{&s&s}", &name, &value)) {
        const std::string_view key(name);
        if (key == "service") {
            found.service = value;
        } else if (key == "account") {
            found.account = value;
        } else if (key == "accessibility") {
            found.accessibility = keychainAccessibilityFromRaw(value);
            if (!found.accessibility) found.intact = false;
        } else if (key == "generic") {
            found.generic = hexDecode(value);
            if (!found.generic) found.intact = false;
        }
    }
    return found;
}

std::vector<std::pair<std::string, GVariant*>> secretServiceSecretEntries(GVariant* reply) {
    std::vector<std::pair<std::string, GVariant*>> entries;
    if (reply == nullptr || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(a{o(oayays)})"))) return entries;
    GVariant* secrets = g_variant_get_child_value(reply, 0);
    GVariantIter iterator;
    g_variant_iter_init(&iterator, secrets);
    const gchar* path = nullptr;
    GVariant* encoded = nullptr;
    while (g_variant_iter_next(&iterator, "{&o@(oayays)}", &path, &encoded)) entries.emplace_back(path, encoded);
    g_variant_unref(secrets);
    return entries;
}

} // namespace tessory::platform
