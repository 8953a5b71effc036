// The Secret Service's replies on arbitrary bytes, as the daemon (another
// program) could send them: the first byte picks the reply (a search, an
// item's Attributes property, a GetSecrets answer) and the rest is its body in
// D-Bus's serialised form, taken untrusted as GDBus takes a message's body.
// Nothing may crash or leak; every path read is an object path, readable
// attributes keep a generic value that writes back to the same hex, and a
// value of another type reads as nothing.

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/keychain/KeychainSecretServiceReplies.hpp"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace tessory::platform;

void checkPaths(GVariant* array) {
    for (const auto& path : secretServiceObjectPaths(array)) {
        if (!g_variant_is_object_path(path.c_str())) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const types[] = {"(aoao)", "(v)", "(a{o(oayays)})"};
    const char* type = types[data[0] % 3];
    GBytes* body = g_bytes_new(data + 1, size - 1);
    GVariant* reply = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(type), body, FALSE));
    g_bytes_unref(body);
    switch (data[0] % 3) {
    case 0:
        for (gsize index = 0; index < 2; ++index) {
            GVariant* paths = g_variant_get_child_value(reply, index);
            checkPaths(paths);
            g_variant_unref(paths);
        }
        // Not an "ao" itself: nothing.
        if (!secretServiceObjectPaths(reply).empty()) std::abort();
        break;
    case 1: {
        GVariant* boxed = g_variant_get_child_value(reply, 0);
        GVariant* attributes = g_variant_get_variant(boxed);
        const auto read = secretServiceItemAttributes(attributes);
        if (read.has_value() != g_variant_is_of_type(attributes, G_VARIANT_TYPE("a{ss}"))) std::abort();
        if (read && read->generic && !hexDecode(hexLower(*read->generic))) std::abort();
        g_variant_unref(attributes);
        g_variant_unref(boxed);
        break;
    }
    default:
        for (auto& [path, encoded] : secretServiceSecretEntries(reply)) {
            if (!g_variant_is_object_path(path.c_str())) std::abort();
            if (!g_variant_is_of_type(encoded, G_VARIANT_TYPE("(oayays)"))) std::abort();
            g_variant_unref(encoded);
        }
        break;
    }
    g_variant_unref(reply);
    return 0;
}
