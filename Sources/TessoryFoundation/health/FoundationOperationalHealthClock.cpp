#include "TessoryFoundation/health/FoundationOperationalHealthClock.hpp"

#include "TessoryPlatform/runtime/Clock.hpp"

namespace tessory::foundation {

FoundationDate SystemFoundationOperationalHealthClock::now() const {
    return dateFromWallTime(platform::SystemClock::shared().wallNow());
}

} // namespace tessory::foundation
