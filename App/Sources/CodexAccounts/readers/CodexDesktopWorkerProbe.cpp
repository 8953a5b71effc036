#include "CodexAccounts/readers/CodexDesktopWorkerProbe.hpp"

#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"

#include <algorithm>
#include <string_view>

namespace tessory::app {

namespace {

bool isStateDatabaseName(std::string_view name) {
    constexpr std::string_view prefix = "state_";
    constexpr std::string_view suffix = ".sqlite";
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size()) {
        return false;
    }
    const auto digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

enum class OpenFile { other, sessionLog, stateDatabase, foreignStateDatabase };

// What one open file's path (raw bytes) is to the Codex home `root`.
OpenFile classify(std::string_view path, std::string_view root) {
    if (path.ends_with(".jsonl") && path.size() > root.size() && path.starts_with(root) &&
        path.substr(root.size()).starts_with("/sessions/")) {
        return OpenFile::sessionLog;
    }
    if (!path.ends_with(".sqlite")) return OpenFile::other;
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!isStateDatabaseName(name)) return OpenFile::other;
    const auto folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    return folder == root ? OpenFile::stateDatabase : OpenFile::foreignStateDatabase;
}

} // namespace

CodexDesktopWorkerProbe::CodexDesktopWorkerProbe(std::filesystem::path processRoot)
    : processRoot_(std::move(processRoot)) {}

std::optional<CodexDesktopWorker> CodexDesktopWorkerProbe::worker(pid_t pid, pid_t parent) const {
    if (parent < 0 || pid <= 0) return std::nullopt;
    const auto status = platform::readProcessStatus(pid, processRoot_);
    if (!status || status->isZombie() || status->parentPid != parent) return std::nullopt;
    const auto user = platform::currentUserId();
    if (status->realUserId != user || status->effectiveUserId != user) return std::nullopt;
    const auto boot = platform::readBootTime(processRoot_);
    if (!boot) return std::nullopt;
    const auto started = std::chrono::duration_cast<std::chrono::nanoseconds>(*boot) + status->startedSinceBoot;
    if (started.count() < 0) return std::nullopt;
    const auto nanoseconds = static_cast<std::uint64_t>(started.count());
    return CodexDesktopWorker{pid, nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000 / 1'000};
}

std::optional<CodexDesktopWorker> CodexDesktopWorkerProbe::defaultHomeWorker(pid_t hostPID,
                                                                             const std::filesystem::path& cli,
                                                                             const std::filesystem::path& root) const {
    if (hostPID <= 0) return std::nullopt;
    // Past the bound the list is not trusted to be whole.
    const auto children = platform::readChildProcessIds(hostPID, kMaximumChildren, processRoot_);
    if (!children || children->empty()) return std::nullopt;

    const std::string_view cliBytes = cli.native();
    const std::string_view rootBytes = root.native();
    std::optional<CodexDesktopWorker> candidate;
    for (const auto child : *children) {
        const auto executable = platform::readProcessExecutable(child, processRoot_);
        if (!executable || executable->linkBytes != cliBytes) continue;

        const auto descriptors = platform::readProcessDescriptorLinks(child, kMaximumDescriptors, processRoot_,
                                                                      platform::UnreadableDescriptorTarget::skip);
        if (!descriptors || descriptors->empty()) return std::nullopt;
        bool sessionLog = false;
        bool stateDatabase = false;
        for (const auto& descriptor : *descriptors) {
            // Files only: pipes, sockets and anonymous inodes read "type:[inode]".
            if (!descriptor.target.starts_with('/')) continue;
            switch (classify(descriptor.target, rootBytes)) {
            case OpenFile::sessionLog: sessionLog = true; break;
            case OpenFile::stateDatabase: stateDatabase = true; break;
            case OpenFile::foreignStateDatabase: return std::nullopt;
            case OpenFile::other: break;
            }
        }
        if (!sessionLog || !stateDatabase) continue;
        const auto found = worker(child, hostPID);
        if (!found) return std::nullopt;
        if (candidate && *candidate != *found) return std::nullopt;
        candidate = found;
    }
    return candidate;
}

} // namespace tessory::app
