#pragma once
// What the system knows about running processes, read from /proc.
//
// A process is identified by its executable as /proc/<pid>/exe reports it: the
// resolved absolute path of the file the process runs, never the short command
// name (which is 15 bytes at most and set by the process itself). Every reading
// is a snapshot: a process may exit or a pid be reused right after it. Callers
// that must know it is the same process compare the start time as well.
// Processes of other users may be unreadable (EACCES) unless running as root.
// Paths are the kernel's bytes, never decoded: a name that is not UTF-8 or holds
// odd characters is passed on as it is and compared as bytes.
// Every reading is bounded (a listing, a link, a map, a descriptor table); past
// its bound it fails with EFBIG or ENAMETOOLONG instead of growing.
// Thread-safe: no state.

#include <sys/types.h>

#include "TessoryPlatform/base/Expected.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::platform {

struct ProcessExecutable {
    // Without the kernel's " (deleted)" suffix.
    std::filesystem::path path;
    // The file was removed or replaced since the process started it.
    bool deleted = false;
    // The link exactly as readlink returned it, the kernel's suffix included.
    std::string linkBytes;

    bool operator==(const ProcessExecutable&) const = default;
};

struct ProcessStatus {
    pid_t pid = 0;
    pid_t parentPid = 0;
    // The state letter of /proc/<pid>/stat: R, S, D, Z (zombie), T, ...
    char state = '?';
    uid_t realUserId = 0;
    uid_t effectiveUserId = 0;
    // When the process started, on the boot-time clock (Clock::continuous()).
    // Its launch date is clock.wallNow() - (clock.continuous() - startedSinceBoot).
    std::chrono::nanoseconds startedSinceBoot{0};
    // The same in the kernel's clock ticks, exactly as /proc/<pid>/stat has it:
    // with the pid, the identity of one process across pid reuse.
    std::uint64_t startTicks = 0;

    bool isZombie() const noexcept { return state == 'Z' || state == 'X' || state == 'x'; }
};

struct RunningExecutable {
    pid_t pid = 0;
    ProcessExecutable executable;
};

// "/proc". The readings that take a root read the same files below another
// folder laid out as the process table (tests build one of their own).
const std::filesystem::path& processTableRoot();

// The executable of a process, or the errno: ENOENT for a zombie, a kernel thread
// or a vanished process; EACCES for another user's process.
Expected<ProcessExecutable, int> readProcessExecutable(pid_t pid);
Expected<ProcessExecutable, int> readProcessExecutable(pid_t pid, const std::filesystem::path& root);

// The status of a process, or the errno (ENOENT once it is gone).
Expected<ProcessStatus, int> readProcessStatus(pid_t pid);
Expected<ProcessStatus, int> readProcessStatus(pid_t pid, const std::filesystem::path& root);

// Every pid in /proc, ascending. Throws ProcessError when /proc cannot be read
// or lists more than `maximum` processes.
inline constexpr std::size_t kProcessListLimit = 65'536;
std::vector<pid_t> listProcessIds(std::size_t maximum = kProcessListLimit);
std::vector<pid_t> listProcessIds(const std::filesystem::path& root, std::size_t maximum = kProcessListLimit);

// When the system booted, whole seconds since 1970 ("btime" of /proc/stat), or
// the errno. It moves only when the calendar clock is set.
Expected<std::chrono::seconds, int> readBootTime();
Expected<std::chrono::seconds, int> readBootTime(const std::filesystem::path& root);

// The process's start on the calendar clock: boot time plus the start since
// boot. Unlike clock.wallNow() - (clock.continuous() - startedSinceBoot), two
// readings of the same process give the same value.
WallTime processStartTime(const ProcessStatus& status, std::chrono::seconds bootTime);

// One region of a process's address space, a line of /proc/<pid>/maps.
struct ProcessMapping {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t offset = 0;
    // "r", "w", "x" and "p" (private) or "s" (shared).
    bool readable = false;
    bool writable = false;
    bool executable = false;
    bool shared = false;
    // The backing file's device (makedev(major, minor)) and inode; 0 for
    // anonymous memory.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The kernel's bytes, empty for anonymous memory; pseudo names such as
    // "[heap]" as they are. The kernel writes a newline in a name as "\012",
    // so a path holding that text is ambiguous and callers should refuse it.
    std::string path;
    // The path ended in " (deleted)", which is removed from `path`. A file may
    // be named so: callers that must know compare the inode with the file's.
    bool deletedMark = false;

    bool operator==(const ProcessMapping&) const = default;
};

inline constexpr std::size_t kProcessMappingLimit = 32'767;
// The process's regions in address order, or the errno: EFBIG past `maximum`
// regions, EPROTO for a line that does not parse, ENOENT once it is gone.
Expected<std::vector<ProcessMapping>, int> readProcessMappings(pid_t pid, std::size_t maximum = kProcessMappingLimit);

// One open descriptor of a process and its /proc/<pid>/fd link: a path (with
// the kernel's " (deleted)" suffix when the file went), or a pseudo target
// such as "socket:[1234]", "pipe:[1234]", "anon_inode:[eventfd]".
struct ProcessDescriptorLink {
    int descriptor = 0;
    // Exactly the bytes readlink returned.
    std::string target;

    bool operator==(const ProcessDescriptorLink&) const = default;
};

inline constexpr std::size_t kProcessDescriptorLimit = 4'096;
// The process's descriptors in ascending order, or the errno: EFBIG past
// `maximum` descriptors, ENAMETOOLONG for a target of 4,096 bytes or more,
// EACCES for another user's process, ENOENT once it is gone. A descriptor
// closed while the table is read is left out.
Expected<std::vector<ProcessDescriptorLink>, int>
readProcessDescriptorLinks(pid_t pid, std::size_t maximum = kProcessDescriptorLimit);
// The same below `root`; with `skip`, a descriptor whose target cannot be read
// whole (4,096 bytes or more) is left out instead of failing the table.
enum class UnreadableDescriptorTarget { fail, skip };
Expected<std::vector<ProcessDescriptorLink>, int> readProcessDescriptorLinks(pid_t pid, std::size_t maximum,
                                                                             const std::filesystem::path& root,
                                                                             UnreadableDescriptorTarget unreadable);

// The direct children of a process (those that name it their parent), from
// every thread's "children" list: thread by thread in ascending order, each
// list in the kernel's order, never sorted. The errno: EFBIG past `maximum`
// children, ENOENT once the process is gone, EPROTO for a list that does not
// parse. A child that ends while the lists are read may be missing or listed.
Expected<std::vector<pid_t>, int> readChildProcessIds(pid_t pid, std::size_t maximum,
                                                      const std::filesystem::path& root = processTableRoot());

// Every process whose executable could be read, ascending by pid.
std::vector<RunningExecutable> listProcessExecutables();

// The live processes running exactly this file. The path is resolved first
// (symbolic links, "..") as the kernel reports it; a deleted executable never
// matches. Ascending by pid.
std::vector<pid_t> processesWithExecutable(const std::filesystem::path& executable);

// The SHA-256 (lower-case hex) of the code a process runs, read through
// /proc/<pid>/exe, which reaches the file even after it was removed; nothing
// when it cannot be read.
std::optional<std::string> readProcessCodeDigest(pid_t pid);

// The environment a process started with (/proc/<pid>/environ: what it was
// given at exec, not later changes) as its "NAME=value" entries, the kernel's
// bytes; the errno: EACCES for another user's process, EFBIG past `maximum`
// bytes, ENOENT once it is gone. A process caught inside exec may show none.
inline constexpr std::size_t kProcessEnvironmentLimit = 4 * 1024 * 1024;
Expected<std::vector<std::string>, int> readProcessEnvironment(pid_t pid,
                                                               std::size_t maximum = kProcessEnvironmentLimit);
// The arguments a process was started with (/proc/<pid>/cmdline), empty ones
// kept; the errno as for the environment. A process caught inside exec shows
// none, like its environment; one started bare still shows its arguments.
Expected<std::vector<std::string>, int> readProcessArguments(pid_t pid, std::size_t maximum = kProcessEnvironmentLimit);
// The value of the first entry named `name`, as getenv finds it.
std::optional<std::string> environmentValue(const std::vector<std::string>& entries, std::string_view name);

// True when the process exists and is not a zombie.
bool isProcessAlive(pid_t pid);

} // namespace tessory::platform
