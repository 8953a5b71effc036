// Reads arbitrary bytes as a collaboration manifest: decoding either refuses
// the text with the manifest's own error or gives a manifest whose JSON reads
// back equal, and whose validation, run twice, gives the same issues.

#include "CollaborationCore/manifest/CollaborationManifest.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tessory::collaboration::CollaborationManifest;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto manifest = CollaborationManifest::decode(text);
        if (CollaborationManifest::decode(manifest.encode()) != manifest) std::abort();
        if (manifest.validationIssues() != manifest.validationIssues()) std::abort();
        (void)manifest.includedResources();
        (void)manifest.containsExecutableResource();
    } catch (const tessory::collaboration::CollaborationManifestError&) {
    }
    return 0;
}
