/*
 * Closes several ways by which memory or TLS keys could leave the process; a step that fails is
 * reported and does not stop the next.
 */
#include "TessoryPlatform/process/ProcessHardening.hpp"

#include "TessoryPlatform/base/SecretMemory.hpp"

#include <cstdlib>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace tessory::platform {

ProcessHardeningResult hardenProcess() noexcept {
    ProcessHardeningResult result;
    result.dumpingDisabled = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    const rlimit noCore{0, 0};
    result.coreLimitZero = ::setrlimit(RLIMIT_CORE, &noCore) == 0;
    // unsetenv also succeeds when the variable was not set.
    result.keyLogVariableRemoved = ::unsetenv("SSLKEYLOGFILE") == 0;
    result.freedMemoryWiped = wipeFreedHeapMemory();
    return result;
}

} // namespace tessory::platform
