// The stored pinned-application list and its application reference on
// arbitrary bytes. Properties: nothing but JsonReadError escapes either
// decoder; an accepted list encodes to bytes that decode to the same list and
// encode to the same bytes again (the controller compares those bytes); an
// accepted reference round-trips the same way.

#include "NativeModules/pinned/WorkspaceApplicationReference.hpp"
#include "NativeModules/pinned/WorkspacePinnedApp.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"

#include "FuzzRefusals.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory;
    const platform::ByteView bytes(data, size);
    fuzzing::refusalsAllowed<platform::JsonReadError>([&] {
        const auto apps = app::decodeWorkspacePinnedApps(bytes);
        const auto encoded = app::encodeWorkspacePinnedApps(apps);
        if (app::decodeWorkspacePinnedApps(encoded) != apps) std::abort();
        if (app::encodeWorkspacePinnedApps(app::decodeWorkspacePinnedApps(encoded)) != encoded) std::abort();
    });
    fuzzing::refusalsAllowed<platform::JsonReadError>([&] {
        const auto reference = app::decodeWorkspaceApplicationReference(bytes);
        const auto encoded = app::encodeWorkspaceApplicationReference(reference);
        if (app::decodeWorkspaceApplicationReference(encoded) != reference) std::abort();
    });
    return 0;
}
