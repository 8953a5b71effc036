// Reads arbitrary bytes as the Codex credential file "auth.json", through the
// grant codec and the command line's observation. Neither may crash or throw
// anything but DesktopSwitchError; a login the codec reads and validates must
// write back to bytes that read as the same login, and its JSON-coded form
// must read back equal. The strict token readers of the handoff run on the
// same bytes (as a token and as a payload) and never throw.

#include "TessoryAppStorageRuntime/codexhome/DesktopCLIObservationGrant.hpp"
#include "TessoryAppStorageRuntime/switcher/records/DesktopCurrentAccessRecords.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginGrant.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory::storage;
    const tessory::platform::ByteView bytes(data, size);
    const tessory::platform::WallTime now{std::chrono::seconds(1'754'500'000)};
    try {
        DesktopCLIObservationGrant::decode(bytes, now, true);
    } catch (const DesktopSwitchError&) {}
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    DesktopCurrentAccessTokens::payload(text);
    DesktopCurrentAccessTokens::identityClaimsValid(text);
    DesktopCurrentAccessTokens::expiry(text);
    std::optional<DesktopLoginGrant> grant;
    try {
        grant = DesktopLoginGrant::decodeAuth(bytes, false, true);
    } catch (const DesktopSwitchError&) {
        return 0;
    }
    if (!(DesktopLoginGrant::decodeJson(grant->encodeJson()) == *grant)) std::abort();
    try {
        DesktopCurrentAccessTarget(*grant, now).authData(now, true);
    } catch (const DesktopSwitchError&) {}
    tessory::platform::Bytes written;
    try {
        written = grant->authData(now, false, true);
    } catch (const DesktopSwitchError&) {
        return 0; // read, but not a login this system would write
    }
    try {
        if (!(DesktopLoginGrant::decodeAuth(written, true, true) == *grant)) std::abort();
    } catch (const DesktopSwitchError&) {
        std::abort();
    }
    return 0;
}
