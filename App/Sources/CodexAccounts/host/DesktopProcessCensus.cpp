#include "CodexAccounts/host/DesktopProcessCensus.hpp"

#include "CodexAccounts/host/DesktopApplicationResolver.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/process/ProcessError.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <unistd.h>

namespace tessory::app::DesktopProcessCensus {

namespace {

using storage::DesktopSwitchError;
[[noreturn]] void busy() { throw DesktopSwitchError(DesktopSwitchError::Case::busy); }

std::vector<pid_t> processIds() {
    try {
        return platform::listProcessIds();
    } catch (const platform::ProcessError&) {
        busy();
    }
}

CLIWorker workerOf(const platform::ProcessStatus& status) {
    const auto since = status.startedSinceBoot;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(since - seconds);
    return {static_cast<std::int32_t>(status.pid), static_cast<std::uint64_t>(seconds.count()),
            static_cast<std::uint64_t>(micro.count())};
}

bool sameInstance(const platform::ProcessStatus& a, const platform::ProcessStatus& b) {
    return a.pid == b.pid && a.effectiveUserId == b.effectiveUserId && a.startTicks == b.startTicks;
}

bool inBundledCLIFolder(const std::string& path, const std::set<std::string>& paths) {
    return DesktopApplicationResolver::isPotentialWorker(path, paths) ||
        path.find("/resources/codex-cli/") != std::string::npos;
}

// Absolute, valid UTF-8, and no empty, "." or ".." segment (so no doubled or
// trailing separator either).
bool canonicalAbsolutePath(std::string_view path) {
    if (path.size() < 2 || path.front() != '/' || !platform::isValidUtf8(path)) return false;
    if (path.find("\\012") != std::string_view::npos) return false;
    for (std::size_t start = 1; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

// A process of this user whose executable file is gone: a worker when its code
// is a pinned command line and it maps it from a command-line folder.
bool unlinkedCLIWorker(pid_t pid, const platform::ProcessStatus& before, const std::set<std::string>& paths,
                       const std::set<std::string>& pinnedCLIHashes, bool codeModeHost) {
    auto checkInstance = [&] {
        const auto now = platform::readProcessStatus(pid);
        if (!now || now->isZombie() || !sameInstance(*now, before)) busy();
    };
    auto capture = [&] {
        auto mappings = platform::readProcessMappings(pid);
        if (!mappings) busy();
        checkCapturedRegions(*mappings, codeModeHost);
        return std::move(*mappings);
    };
    // The code the process runs, through its own link (which reaches the
    // removed file).
    const auto digest = platform::readProcessCodeDigest(pid);
    if (!digest || !pinnedCLIHashes.contains(*digest)) busy();
    checkInstance();
    const auto first = capture();
    checkInstance();
    if (capture() != first) busy();
    checkInstance();
    bool anyExecutable = false;
    for (const auto& mapping : first) {
        if (mapping.executable && mapping.inode != 0) anyExecutable = true;
    }
    if (!anyExecutable) busy();
    for (const auto& mapping : first) {
        if (mapping.inode == 0 || mapping.path.empty() || !mapping.executable) continue;
        if (inBundledCLIFolder(mapping.path, paths)) return true;
    }
    return false;
}

} // namespace

void checkCapturedRegions(const std::vector<platform::ProcessMapping>& mappings, bool codeModeHost) {
    for (const auto& mapping : mappings) {
        if (!mapping.executable) continue;
        if (mapping.inode != 0) {
            // A newline in a name is written "\012": ambiguous, never trusted.
            if (!canonicalAbsolutePath(mapping.path)) busy();
            continue;
        }
        if (mapping.path == "[vdso]" || mapping.path == "[vsyscall]") continue;
        // Code generated at run time: only the code-mode host makes it, in
        // private memory it may write and run.
        if (!codeModeHost || mapping.shared || !mapping.readable || !mapping.writable) busy();
    }
}

ProcessTableReading readProcessTable() {
    ProcessTableReading table;
    const auto pids = processIds();
    table.processes.reserve(pids.size());
    for (const pid_t pid : pids) table.processes.push_back({pid, platform::readProcessExecutable(pid)});
    return table;
}

std::vector<DesktopRunningCopy> runningCopies(const std::set<std::string>& executables) {
    if (executables.empty()) return {};
    return runningCopies(executables, readProcessTable());
}

std::vector<DesktopRunningCopy> runningCopies(const std::set<std::string>& executables,
                                              const ProcessTableReading& table) {
    std::vector<DesktopRunningCopy> copies;
    if (executables.empty()) return copies;
    const uid_t self = static_cast<uid_t>(platform::currentUserId());
    std::map<pid_t, std::pair<DesktopRunningCopy, pid_t>> matches;
    std::optional<std::chrono::seconds> boot;
    for (const auto& [pid, executable] : table.processes) {
        if (!executable || !executables.contains(executable->path.native())) continue;
        const auto status = platform::readProcessStatus(pid);
        if (!status || status->isZombie() || status->effectiveUserId != self) continue;
        if (!boot) {
            const auto read = platform::readBootTime();
            if (!read) busy();
            boot = *read;
        }
        DesktopRunningCopy copy;
        copy.pid = static_cast<std::int32_t>(pid);
        copy.launchedAt = platform::processStartTime(*status, *boot);
        copy.executable = executable->path;
        copy.executableDeleted = executable->deleted;
        matches.emplace(pid, std::pair{std::move(copy), status->parentPid});
    }
    for (auto& [pid, entry] : matches) {
        // Helper processes of the application run its executable too; the copy
        // is the process whose parent does not.
        if (!matches.contains(entry.second)) copies.push_back(std::move(entry.first));
    }
    return copies;
}

std::set<CLIWorker> bundledCLIWorkers(const std::set<std::string>& paths,
                                      const std::set<std::string>& pinnedCLIHashes) {
    return bundledCLIWorkers(paths, pinnedCLIHashes, readProcessTable());
}

std::set<CLIWorker> bundledCLIWorkers(const std::set<std::string>& paths, const std::set<std::string>& pinnedCLIHashes,
                                      const ProcessTableReading& table) {
    std::set<CLIWorker> workers;
    const uid_t self = static_cast<uid_t>(platform::currentUserId());
    for (const auto& [pid, executable] : table.processes) {
        if (!executable) {
            // ENOENT: a kernel thread, a zombie or a process that just ended.
            // EACCES/EPERM: another user's process, or one of ours that made
            // itself non-dumpable (a key agent, a set-user-id program): its
            // link is closed to us, and a command-line worker never does that.
            const int error = executable.error();
            if (error == ENOENT || error == EACCES || error == EPERM) continue;
            const auto status = platform::readProcessStatus(pid);
            if (!status) {
                if (status.error() == ENOENT) continue;
                busy();
            }
            if (status->isZombie() || status->effectiveUserId != self) continue;
            busy();
        }
        if (executable->linkBytes.size() >= 4096) busy();
        const std::string& path = executable->path.native();
        if (!executable->deleted) {
            if (!DesktopApplicationResolver::isPotentialWorker(path, paths)) continue;
            const auto first = platform::readProcessStatus(pid);
            if (!first) {
                if (first.error() == ENOENT) continue;
                busy();
            }
            if (first->isZombie()) continue;
            if (first->effectiveUserId != self) busy();
            const auto again = platform::readProcessExecutable(pid);
            const auto second = platform::readProcessStatus(pid);
            // A worker that ended between the readings is gone, not a doubt.
            if ((!again && again.error() == ENOENT) || (!second && second.error() == ENOENT) ||
                (second && second->isZombie())) {
                continue;
            }
            if (!again || again->linkBytes != executable->linkBytes || !second || !sameInstance(*first, *second)) {
                busy();
            }
            workers.insert(workerOf(*first));
            continue;
        }
        // The executable file is gone.
        const auto status = platform::readProcessStatus(pid);
        if (!status) {
            if (status.error() == ENOENT) continue;
            busy();
        }
        if (status->isZombie() || status->effectiveUserId != self) continue;
        if (!inBundledCLIFolder(path, paths)) continue;
        const bool codeModeHost = executable->path.filename().native() == kCodeModeHostName;
        if (unlinkedCLIWorker(pid, *status, paths, pinnedCLIHashes, codeModeHost)) workers.insert(workerOf(*status));
    }
    return workers;
}

} // namespace tessory::app::DesktopProcessCensus
