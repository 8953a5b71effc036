#include "TessoryFoundation/FoundationOperationalHealthClock.hpp"

#include "TessoryPlatform/Clock.hpp"

namespace tessory::foundation {

FoundationDate SystemFoundationOperationalHealthClock::now() const {
    return dateFromWallTime(platform::SystemClock::shared().wallNow());
}

} // namespace tessory::foundation
