#include "CodexAccounts/host/DesktopCopySignal.hpp"

#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tessory::app {
namespace {

using Outcome = DesktopCopySignalOutcome;

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

int sendThroughPidfd(int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#else
    (void)pidfd;
    (void)signal;
    errno = ENOSYS;
    return -1;
#endif
}

// A fresh reading of the process at the copy's pid: is it still the copy?
// nullopt when the pid is gone.
std::optional<bool> stillTheCopy(const DesktopRunningCopy& copy) {
    const auto pid = static_cast<pid_t>(copy.pid);
    const auto status = platform::readProcessStatus(pid);
    if (!status) return status.error() == ENOENT || status.error() == ESRCH ? std::nullopt : std::optional(false);
    if (status->isZombie()) return std::nullopt;
    const auto executable = platform::readProcessExecutable(pid);
    if (!executable) {
        return executable.error() == ENOENT || executable.error() == ESRCH ? std::nullopt : std::optional(false);
    }
    const auto boot = platform::readBootTime();
    if (!boot) return false;
    return status->effectiveUserId == static_cast<uid_t>(platform::currentUserId()) &&
        executable->path == copy.executable && platform::processStartTime(*status, *boot) == copy.launchedAt;
}

Outcome fromErrno(int error) { return error == ESRCH ? Outcome::gone : Outcome::refused; }

} // namespace

DesktopCopySignalOutcome signalRunningCopy(const DesktopRunningCopy& copy, int signal) {
    const auto pid = static_cast<pid_t>(copy.pid);
    if (pid <= 0) return Outcome::changed;
    const platform::UniqueFd pidfd(openPidfd(pid));
    if (!pidfd && errno == ESRCH) return Outcome::gone;
    // Without a pidfd (an old kernel, or a sandbox that refuses the call) the
    // confirmation still comes first, then a plain kill.
    const bool withPidfd = static_cast<bool>(pidfd);

    // Read after the pidfd was taken: if the held process still lives after
    // the reading, the reading was of it.
    const auto same = stillTheCopy(copy);
    if (!same) return Outcome::gone;
    if (!*same) {
        if (withPidfd && sendThroughPidfd(pidfd.get(), 0) != 0 && errno == ESRCH) return Outcome::gone;
        return Outcome::changed;
    }
    if (withPidfd) return sendThroughPidfd(pidfd.get(), signal) == 0 ? Outcome::delivered : fromErrno(errno);
    return ::kill(pid, signal) == 0 ? Outcome::delivered : fromErrno(errno);
}

} // namespace tessory::app
