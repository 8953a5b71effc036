#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"

namespace tessory::boundary {

// Three values break their row's pattern on purpose and are kept as they are:
// the stable log label is "Tessory", the stable folder has no space, and the
// stable keychain service puts the channel after ".auth".

const TessoryIdentityDescriptor& TessoryIdentityDescriptor::final() {
    static const TessoryIdentityDescriptor descriptor{TessoryIdentityChannel::final,
                                                      "tessory.mac",
                                                      "Tessory",
                                                      "tessory.mac",
                                                      "Tessory",
                                                      "tessory.mac",
                                                      "tessory.mac.auth"};
    return descriptor;
}

const TessoryIdentityDescriptor& TessoryIdentityDescriptor::preview() {
    static const TessoryIdentityDescriptor descriptor{
        TessoryIdentityChannel::preview, "tessory.mac.preview", "Tessory Preview",
        "tessory.mac.preview",           "Tessory Preview",     "tessory.mac.preview",
        "tessory.mac.preview.auth"};
    return descriptor;
}

const TessoryIdentityDescriptor& TessoryIdentityDescriptor::stable() {
    static const TessoryIdentityDescriptor descriptor{
        TessoryIdentityChannel::stable, "tessory.mac.stable",     "TessoryStable", "tessory.mac.stable", "Tessory",
        "tessory.mac.stable",           "tessory.mac.auth.stable"};
    return descriptor;
}

TessoryIdentityDescriptor TessoryIdentityDescriptor::canonical(TessoryIdentityChannel channel) {
    switch (channel) {
    case TessoryIdentityChannel::final: return final();
    case TessoryIdentityChannel::preview: return preview();
    case TessoryIdentityChannel::stable: return stable();
    }
    return final();
}

} // namespace tessory::boundary
