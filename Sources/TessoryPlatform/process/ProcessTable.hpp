#pragma once
// What the system knows about running processes, read from /proc.
//
// A process is identified by its executable as /proc/<pid>/exe reports it: the
// resolved absolute path of the file the process runs, never the short command
// name (which is 15 bytes at most and set by the process itself). Every reading
// is a snapshot: a process may exit or a pid be reused right after it. Callers
// that must know it is the same process compare the start time as well.
// Processes of other users may be unreadable (EACCES) unless running as root.
// Thread-safe: no state.

#include <sys/types.h>

#include <chrono>
#include "TessoryPlatform/base/Expected.hpp"
#include <filesystem>
#include <vector>

namespace tessory::platform {

struct ProcessExecutable {
    // Without the kernel's " (deleted)" suffix.
    std::filesystem::path path;
    // The file was removed or replaced since the process started it.
    bool deleted = false;

    bool operator==(const ProcessExecutable&) const = default;
};

struct ProcessStatus {
    pid_t pid = 0;
    // The state letter of /proc/<pid>/stat: R, S, D, Z (zombie), T, ...
    char state = '?';
    uid_t realUserId = 0;
    uid_t effectiveUserId = 0;
    // When the process started, on the boot-time clock (Clock::continuous()).
    // Its launch date is clock.wallNow() - (clock.continuous() - startedSinceBoot).
    std::chrono::nanoseconds startedSinceBoot{0};

    bool isZombie() const noexcept { return state == 'Z' || state == 'X' || state == 'x'; }
};

struct RunningExecutable {
    pid_t pid = 0;
    ProcessExecutable executable;
};

// The executable of a process, or the errno: ENOENT for a zombie, a kernel thread
// or a vanished process; EACCES for another user's process.
Expected<ProcessExecutable, int> readProcessExecutable(pid_t pid);

// The status of a process, or the errno (ENOENT once it is gone).
Expected<ProcessStatus, int> readProcessStatus(pid_t pid);

// Every pid in /proc, ascending. Throws ProcessError when /proc cannot be read.
std::vector<pid_t> listProcessIds();

// Every process whose executable could be read, ascending by pid.
std::vector<RunningExecutable> listProcessExecutables();

// The live processes running exactly this file. The path is resolved first
// (symbolic links, "..") as the kernel reports it; a deleted executable never
// matches. Ascending by pid.
std::vector<pid_t> processesWithExecutable(const std::filesystem::path& executable);

// True when the process exists and is not a zombie.
bool isProcessAlive(pid_t pid);

} // namespace tessory::platform
