// The host companion's manifest decoder on arbitrary bytes: it decodes or
// refuses with malformed_manifest only, and a decoded manifest survives its
// own JSON unchanged.

#include "CollaborationHostCompanion/bundle/HostCompanionManifest.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace tessory::hostcompanion;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto manifest = HostCompanionManifest::decode(text);
        if (HostCompanionManifest::decode(manifest.encode()) != manifest) std::abort();
    } catch (const HostCompanionValidationError& error) {
        if (error.errorCase() != HostCompanionValidationError::Case::malformedManifest) std::abort();
    }
    return 0;
}
