#pragma once
// The desktop application's processes as the process table shows them: its
// running copies and the Codex command-line workers it started from its
// bundled command line.
//
// Everything is read from /proc by raw bytes (the executable link, never
// decoded text) and every decision rests on two readings that agree: the
// executable link twice, the status (owner, start time) twice, the memory map
// twice. A disagreement, an unreadable process of this user, or a process
// table past its bound is DesktopSwitchError::busy: the census is not trusted.
// Processes that end during the census and zombies are skipped; processes of
// other users are never counted.
//
// A worker whose executable file was removed or replaced since it started
// (the application was updated under it) still counts: its link reads
// "<path> (deleted)", confirmed by the file's link count, and it is a worker
// when its mapped executable lies in a bundled command-line folder (or in any
// ".../resources/codex-cli/" folder) and the running code's SHA-256, read
// through /proc/<pid>/exe, is one of the pinned command-line digests.
// Thread-safe: no state; blocking.

#include "CodexAccounts/host/DesktopBundleQualification.hpp"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TessoryPlatform/process/ProcessTable.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

namespace tessory::app {

// One worker, identified across pid reuse by its start time.
struct CLIWorker {
    std::int32_t pid = 0;
    std::uint64_t startedSeconds = 0;
    std::uint64_t startedMicroseconds = 0;

    auto operator<=>(const CLIWorker&) const = default;
};

// One running copy of the application: its main process (a process running
// the installation's executable whose parent does not run it too).
struct DesktopRunningCopy {
    std::int32_t pid = 0;
    platform::WallTime launchedAt;
    std::filesystem::path executable;
    bool executableDeleted = false;

    bool operator==(const DesktopRunningCopy&) const = default;
};

namespace DesktopProcessCensus {

// One pass over the process table: every pid with its executable link as it
// read then (or the errno). The running copies and the workers of one host
// check are both taken from the same pass; each still confirms the processes
// it counts with readings of their own.
struct ProcessTableReading {
    struct Entry {
        pid_t pid = 0;
        platform::Expected<platform::ProcessExecutable, int> executable;
    };
    std::vector<Entry> processes;
};

// Busy when the table cannot be listed or is past its bound.
ProcessTableReading readProcessTable();

// The running copies of any of these executables (raw path bytes), in pid order.
std::vector<DesktopRunningCopy> runningCopies(const std::set<std::string>& executables);
std::vector<DesktopRunningCopy> runningCopies(const std::set<std::string>& executables,
                                              const ProcessTableReading& table);

// The workers of this user that run one of the bundled command lines.
std::set<CLIWorker> bundledCLIWorkers(const std::set<std::string>& bundledCLIPaths,
                                      const std::set<std::string>& pinnedCLIHashes);
std::set<CLIWorker> bundledCLIWorkers(const std::set<std::string>& bundledCLIPaths,
                                      const std::set<std::string>& pinnedCLIHashes, const ProcessTableReading& table);

// The file name of the command line's code-mode host, the one worker whose
// code may run from anonymous memory.
inline constexpr std::string_view kCodeModeHostName = "codex-code-mode-host";

// Whether the census trusts a captured memory map of a worker whose
// executable is gone; busy when it does not. Every executable file-backed
// region must name its file by a canonical absolute UTF-8 path (no ".", "..",
// doubled or trailing separator, nor the kernel's ambiguous "\012"). An
// executable anonymous region is allowed only in the code-mode host, and
// only private and readable, writable and executable; the kernel's own code
// pages ("[vdso]", "[vsyscall]") are in every process and pass.
void checkCapturedRegions(const std::vector<platform::ProcessMapping>& mappings, bool codeModeHost);

} // namespace DesktopProcessCensus
} // namespace tessory::app
