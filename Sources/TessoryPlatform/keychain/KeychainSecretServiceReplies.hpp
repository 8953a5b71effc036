#pragma once
// Reading what the Secret Service answers: the daemon is another program, so
// every reply is outside input, read by its declared type alone. The paths of
// a search ("ao"), an item's attributes ("a{ss}", the value of its Attributes
// property) and the entries of a GetSecrets reply ("(a{o(oayays)})"); a value
// of another type reads as nothing. Pure; any thread.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/keychain/Keychain.hpp"

#include <glib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessory::platform {

// What an item's attributes say of it; `intact` is false when one of the
// optional attributes is there but unreadable.
struct SecretServiceItemAttributes {
    std::string service;
    std::string account;
    bool intact = true;
    std::optional<KeychainAccessibility> accessibility;
    std::optional<Bytes> generic;
};

// The paths of an "ao", in order.
std::vector<std::string> secretServiceObjectPaths(GVariant* array);

// The attributes of an "a{ss}"; nothing for a value of another type.
std::optional<SecretServiceItemAttributes> secretServiceItemAttributes(GVariant* attributes);

// Each entry of a GetSecrets reply: the item's path and its encoded secret
// "(oayays)", which the caller owns (g_variant_unref). Nothing for a reply of
// another type.
std::vector<std::pair<std::string, GVariant*>> secretServiceSecretEntries(GVariant* reply);

} // namespace tessory::platform
