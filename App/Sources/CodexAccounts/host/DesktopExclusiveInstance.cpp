#include "CodexAccounts/host/DesktopExclusiveInstance.hpp"

#include "TessoryAppStorageRuntime/switcher/DesktopSwitchError.hpp"

namespace tessory::app {

void DesktopExclusiveInstance::ensureExclusive() {
    if (!lock_.tryHold()) throw storage::DesktopSwitchError(storage::DesktopSwitchError::Code::busy);
}

} // namespace tessory::app
