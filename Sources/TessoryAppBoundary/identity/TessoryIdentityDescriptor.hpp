#pragma once
// The identity namespace of one build channel: bundle identifier, the folder
// name under the application data root, cache namespace, log label, defaults
// suite and the reserved keychain service. Keeping them in one table per channel
// is what keeps two channels installed side by side from ever sharing a folder,
// a defaults suite or a keychain item. Other modules take their names from here.
//
// On Linux the application data root is $XDG_DATA_HOME (default ~/.local/share):
// `applicationSupportLabel` is the channel's folder directly below it. The
// defaults suite names the suite file of the defaults layer, and the keychain
// service is the service attribute of the keychain items.
//
// Immutable values; the three canonical descriptors are built once,
// thread-safely, and may be read from any thread.

#include "TessoryAppBoundary/identity/TessoryIdentityChannel.hpp"

#include <string>

namespace tessory::boundary {

struct TessoryIdentityDescriptor {
    TessoryIdentityChannel channel;
    std::string bundleIdentifier;
    std::string applicationSupportLabel;
    std::string cacheNamespace;
    std::string logLabel;
    std::string userDefaultsSuite;
    std::string reservedKeychainService;

    static const TessoryIdentityDescriptor& final();
    static const TessoryIdentityDescriptor& preview();
    static const TessoryIdentityDescriptor& stable();

    // A copy of the channel's canonical descriptor.
    static TessoryIdentityDescriptor canonical(TessoryIdentityChannel channel);

    friend bool operator==(const TessoryIdentityDescriptor&, const TessoryIdentityDescriptor&) = default;
};

} // namespace tessory::boundary
