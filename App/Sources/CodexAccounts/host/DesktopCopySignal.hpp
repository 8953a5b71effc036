#pragma once
// A signal to exactly the running copy the census saw, never to a process
// that took its pid since.
//
// The process is held by a pidfd first; its executable link and start time
// are then read afresh and must be the copy's, and the signal goes through
// the pidfd. A pidfd names one process for good: if that process ended
// meanwhile (and its pid went to another), the signal is refused as "gone"
// rather than delivered to the newcomer. Where the kernel gives no pidfd
// (before Linux 5.3, or a sandbox refusing the call), the same confirmation
// precedes a plain kill(), which leaves only the window between that reading
// and the signal.
// Thread-safe: no state; blocking (a few reads of /proc).

#include "CodexAccounts/host/DesktopProcessCensus.hpp"

namespace tessory::app {

enum class DesktopCopySignalOutcome {
    delivered,
    // The copy had already ended: nothing left to signal.
    gone,
    // The process at that pid is no longer the copy (another executable, another
    // start time, another owner): nothing was sent.
    changed,
    // The kernel refused the signal.
    refused,
};

DesktopCopySignalOutcome signalRunningCopy(const DesktopRunningCopy& copy, int signal);

} // namespace tessory::app
