#pragma once
// A login together with the time it was last refreshed (the credential file's
// "last_refresh"). Plain value; equal when the grants are equal and the times
// are the same instant. Its description is redacted like the grant's.

#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginGrant.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

namespace tessory::storage {

struct DesktopCachedLoginGrant {
    DesktopLoginGrant grant;
    platform::WallTime lastRefreshAt;

    bool operator==(const DesktopCachedLoginGrant&) const = default;
};

} // namespace tessory::storage
