#include "CodexAccounts/host/CodexCommandLineSessions.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/files/CodexHome.hpp"
#include "TessoryPlatform/process/ProcessError.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace tessory::app::CodexCommandLineSessions {

namespace {

// Up to half a second for a process inside its exec: a loaded machine can
// hold one there for longer than a few milliseconds.
constexpr int kExecSettleAttempts = 250;
constexpr std::chrono::milliseconds kExecSettleWait{2};

struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};

std::optional<FolderIdentity> identityOf(const std::filesystem::path& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    return FolderIdentity{status.st_dev, status.st_ino};
}

} // namespace

SessionHome sessionHome(const std::vector<std::string>& environment, const std::filesystem::path& codexHome) {
    // No environment at all: caught inside its exec, or started bare; either
    // way nothing says which home it uses.
    const auto ours = identityOf(codexHome);
    if (environment.empty() || !ours) return SessionHome::unknown;
    platform::CodexHomeEnvironment variables;
    variables.home = platform::environmentValue(environment, "HOME");
    variables.codexHome = platform::environmentValue(environment, "CODEX_HOME");
    std::filesystem::path home;
    try {
        home = platform::resolveCodexHome(variables).codexHome;
    } catch (const platform::CodexHomeError&) {
        // A relative or missing home: it may well be ours.
        return SessionHome::unknown;
    }
    // A home that cannot be reached now is not this one: it holds no login of ours.
    return identityOf(home) == ours ? SessionHome::ours : SessionHome::other;
}

bool isCommandLineExecutable(std::string_view fileName) noexcept {
    if (fileName == "codex") return true;
    // The release binaries: "codex-x86_64-unknown-linux-musl" and the like.
    return fileName.starts_with("codex-") && fileName.find("-unknown-linux-") != std::string_view::npos;
}

namespace {

class SystemProcessTable final : public ProcessTableReader {
public:
    std::vector<pid_t> processIds() override { return platform::listProcessIds(); }
    platform::Expected<platform::ProcessExecutable, int> executable(pid_t pid) override {
        return platform::readProcessExecutable(pid);
    }
    platform::Expected<platform::ProcessStatus, int> status(pid_t pid) override { return platform::readProcessStatus(pid); }
    platform::Expected<std::vector<std::string>, int> environment(pid_t pid) override {
        return platform::readProcessEnvironment(pid);
    }
    platform::Expected<std::vector<std::string>, int> arguments(pid_t pid) override {
        return platform::readProcessArguments(pid);
    }
    void settle() override { std::this_thread::sleep_for(kExecSettleWait); }
};

} // namespace

ProcessTableReader& systemProcessTable() {
    static SystemProcessTable table;
    return table;
}

std::vector<CodexCommandLineSession> running(const std::filesystem::path& codexHome) {
    return running(systemProcessTable(), codexHome, {static_cast<uid_t>(platform::currentUserId()), ::getpid()});
}

std::vector<CodexCommandLineSession> running(ProcessTableReader& table, const std::filesystem::path& codexHome,
                                             CensusReader reader) {
    std::vector<pid_t> pids;
    try {
        pids = table.processIds();
    } catch (const platform::ProcessError&) {
        throw storage::DesktopSwitchError(storage::DesktopSwitchError::Case::busy);
    }
    const uid_t user = reader.user;
    const pid_t self = reader.self;
    struct Candidate {
        CodexCommandLineSession session;
        pid_t parent = 0;
        SessionHome home = SessionHome::unknown;
    };
    std::map<pid_t, Candidate> candidates;
    for (const pid_t pid : pids) {
        if (pid == self) continue;
        const auto executable = table.executable(pid);
        // Gone, a kernel thread, or another user's: none of ours.
        if (!executable) continue;
        if (!isCommandLineExecutable(executable->path.filename().native())) continue;
        const auto status = table.status(pid);
        if (!status || status->isZombie()) continue;
        if (status->realUserId != user && status->effectiveUserId != user) continue;
        auto environment = table.environment(pid);
        // A process inside its exec shows its new executable before its new
        // arguments and environment, which the kernel lays out once the new
        // program is mapped: look again until they show, before counting it
        // as unknown. One started bare shows its arguments, and one ending
        // its executable no more; neither is waited for.
        for (int attempt = 0; attempt < kExecSettleAttempts && environment && environment->empty(); ++attempt) {
            const auto arguments = table.arguments(pid);
            if (!arguments || !arguments->empty() || !table.executable(pid)) break;
            table.settle();
            environment = table.environment(pid);
        }
        if (!environment && environment.error() == ENOENT) continue;
        // An ending process shows no environment either once its memory is
        // gone, and then no executable: it holds no login any more.
        if (environment && environment->empty() && !table.executable(pid)) continue;
        // An environment that cannot be read says nothing: the session may be ours.
        const auto home = environment ? sessionHome(*environment, codexHome) : SessionHome::unknown;
        // The same process still: its start did not change while it was read.
        const auto again = table.status(pid);
        if (!again || again->isZombie() || again->startTicks != status->startTicks) continue;
        candidates.emplace(pid, Candidate{{pid, status->startTicks, executable->path}, status->parentPid, home});
    }
    // A session starts helpers of its own executable with a cleared
    // environment: such a helper runs on its session's home.
    const auto homeOf = [&](const Candidate& candidate) {
        const Candidate* at = &candidate;
        for (std::size_t depth = 0; at->home == SessionHome::unknown && depth < candidates.size(); ++depth) {
            const auto parent = candidates.find(at->parent);
            if (parent == candidates.end()) break;
            at = &parent->second;
        }
        return at->home;
    };
    std::vector<CodexCommandLineSession> sessions;
    for (const auto& [pid, candidate] : candidates) {
        if (homeOf(candidate) != SessionHome::other) sessions.push_back(candidate.session);
    }
    return sessions;
}

} // namespace tessory::app::CodexCommandLineSessions
