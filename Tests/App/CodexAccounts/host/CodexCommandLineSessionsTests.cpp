// The census's listing rule over a scripted process table: which processes
// count as a session on our Codex home. A session whose home cannot be told
// counts, a helper goes with its session's home, another user's process and
// one on another home never count, and a process caught inside its exec is
// read again until its environment shows. Nothing here reads the machine's
// processes.

#include "CodexAccounts/host/CodexCommandLineSessions.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/process/ProcessError.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <variant>

namespace tessory::app {
namespace {

constexpr uid_t kUser = 1000;
constexpr pid_t kSelf = 50;

// One reading: the value, or the errno it failed with.
template <class Value>
using Reading = std::variant<Value, int>;
using Entries = std::vector<std::string>;

struct ScriptedProcess {
    pid_t pid = 0;
    std::string executable = "/opt/codex/bin/codex";
    pid_t parent = 1;
    uid_t realUser = kUser;
    uid_t effectiveUser = kUser;
    char state = 'S';
    std::uint64_t startTicks = 100;
    // What the second status reading shows (a reused pid), when it differs.
    std::optional<std::uint64_t> laterStartTicks;
    // The environment and arguments, reading by reading; the last repeats.
    std::vector<Reading<Entries>> environments;
    std::vector<Reading<Entries>> arguments{Entries{"codex"}};
    // How many readings show the executable before it is gone (an ending process).
    int executableReadings = 1'000;
};

// The table as scripted; every reading past its script repeats the last.
class ScriptedProcessTable final : public CodexCommandLineSessions::ProcessTableReader {
public:
    explicit ScriptedProcessTable(std::vector<ScriptedProcess> processes, bool listable = true) : listable_(listable) {
        for (auto& process : processes) processes_.emplace(process.pid, Seen{std::move(process)});
    }

    std::vector<pid_t> processIds() override {
        if (!listable_) throw platform::ProcessError(platform::ProcessErrorCase::ioFailed, "listing", EMFILE);
        std::vector<pid_t> pids;
        for (const auto& [pid, seen] : processes_) pids.push_back(pid);
        return pids;
    }
    platform::Expected<platform::ProcessExecutable, int> executable(pid_t pid) override {
        auto& seen = processes_.at(pid);
        if (seen.executableReads++ >= seen.process.executableReadings) return platform::unexpected(ENOENT);
        return platform::ProcessExecutable{seen.process.executable, false, seen.process.executable};
    }
    platform::Expected<platform::ProcessStatus, int> status(pid_t pid) override {
        auto& seen = processes_.at(pid);
        platform::ProcessStatus status;
        status.pid = pid;
        status.parentPid = seen.process.parent;
        status.state = seen.process.state;
        status.realUserId = seen.process.realUser;
        status.effectiveUserId = seen.process.effectiveUser;
        status.startTicks = seen.statusReads++ > 0 && seen.process.laterStartTicks ? *seen.process.laterStartTicks
                                                                                  : seen.process.startTicks;
        return status;
    }
    platform::Expected<Entries, int> environment(pid_t pid) override {
        auto& seen = processes_.at(pid);
        return next(seen.process.environments, seen.environmentReads);
    }
    platform::Expected<Entries, int> arguments(pid_t pid) override {
        auto& seen = processes_.at(pid);
        return next(seen.process.arguments, seen.argumentReads);
    }
    void settle() override { ++settles; }

    int settles = 0;

private:
    struct Seen {
        ScriptedProcess process;
        int executableReads = 0;
        int statusReads = 0;
        std::size_t environmentReads = 0;
        std::size_t argumentReads = 0;
    };

    static platform::Expected<Entries, int> next(const std::vector<Reading<Entries>>& script, std::size_t& read) {
        const auto& reading = script.empty() ? Reading<Entries>(Entries{}) : script[std::min(read, script.size() - 1)];
        ++read;
        if (const int* error = std::get_if<int>(&reading)) return platform::unexpected(*error);
        return std::get<Entries>(reading);
    }

    bool listable_;
    std::map<pid_t, Seen> processes_;
};

struct Homes {
    tessory::testing::TemporaryDirectory root{"tessory-cli-census"};
    std::filesystem::path ours = root / "user/.codex";
    std::filesystem::path other = root / "other/.codex";
    Homes() {
        std::filesystem::create_directories(ours);
        std::filesystem::create_directories(other);
    }
    Entries on(const std::filesystem::path& home) const {
        return {"PATH=/bin", "HOME=" + (root / "elsewhere").native(), "CODEX_HOME=" + home.native()};
    }
};

std::vector<pid_t> listed(ScriptedProcessTable& table, const Homes& homes) {
    std::vector<pid_t> pids;
    for (const auto& session : CodexCommandLineSessions::running(table, homes.ours, {kUser, kSelf})) {
        pids.push_back(session.pid);
    }
    return pids;
}

TEST(CodexCommandLineSessionsTests, TheListingRuleOverAProcessTable) {
    const Homes homes;
    const auto process = [](pid_t pid, std::vector<Reading<Entries>> environments) {
        ScriptedProcess scripted;
        scripted.pid = pid;
        scripted.environments = std::move(environments);
        return scripted;
    };
    const auto with = [](ScriptedProcess scripted, auto change) {
        change(scripted);
        return scripted;
    };
    // A helper started bare from its session's executable: no environment, its arguments shown.
    const auto helperOf = [&](pid_t pid, pid_t session) {
        return with(process(pid, {Entries{}}), [&](ScriptedProcess& p) { p.parent = session; });
    };
    struct Case {
        const char* what;
        std::vector<ScriptedProcess> processes;
        std::vector<pid_t> expected;
    };
    const std::vector<Case> cases{
        {"a session on our home", {process(10, {homes.on(homes.ours)})}, {10}},
        {"a session on another home", {process(10, {homes.on(homes.other)})}, {}},
        {"a session through HOME", {process(10, {Entries{"HOME=" + (homes.root / "user").native()}})}, {10}},
        {"an environment that cannot be read: unknown home", {process(10, {EACCES})}, {10}},
        {"no HOME and no CODEX_HOME: unknown home", {process(10, {Entries{"PATH=/bin"}})}, {10}},
        {"a relative CODEX_HOME: unknown home", {process(10, {Entries{"CODEX_HOME=.codex"}})}, {10}},
        {"started bare, not a helper: unknown home", {process(10, {Entries{}})}, {10}},
        {"a helper of a session on another home", {process(10, {homes.on(homes.other)}), helperOf(11, 10)}, {}},
        {"a helper of a session on our home", {process(10, {homes.on(homes.ours)}), helperOf(11, 10)}, {10, 11}},
        {"a helper's helper of a session on another home",
         {process(10, {homes.on(homes.other)}), helperOf(11, 10), helperOf(12, 11)},
         {}},
        {"a bare process whose parent is no session",
         {helperOf(11, 7)},
         {11}},
        {"another user's session", {with(process(10, {EACCES}), [](ScriptedProcess& p) {
             p.realUser = 0;
             p.effectiveUser = 0;
         })},
         {}},
        {"a session set to our user only effectively", {with(process(10, {homes.on(homes.ours)}), [](ScriptedProcess& p) {
             p.realUser = 0;
         })},
         {10}},
        {"inside its exec, then on another home",
         {with(process(10, {Entries{}, Entries{}, homes.on(homes.other)}),
               [](ScriptedProcess& p) { p.arguments = {Entries{}, Entries{}, Entries{"codex"}}; })},
         {}},
        {"inside its exec, then on our home",
         {with(process(10, {Entries{}, homes.on(homes.ours)}),
               [](ScriptedProcess& p) { p.arguments = {Entries{}, Entries{"codex"}}; })},
         {10}},
        {"inside its exec for longer than the census waits: unknown home",
         {with(process(10, {Entries{}}), [](ScriptedProcess& p) { p.arguments = {Entries{}}; })},
         {10}},
        {"ending: no environment, then no executable",
         {with(process(10, {Entries{}}), [](ScriptedProcess& p) {
             p.arguments = {Entries{}};
             p.executableReadings = 1;
         })},
         {}},
        {"gone while read", {process(10, {ENOENT})}, {}},
        {"a zombie", {with(process(10, {homes.on(homes.ours)}), [](ScriptedProcess& p) { p.state = 'Z'; })}, {}},
        {"its pid reused while read", {with(process(10, {EACCES}), [](ScriptedProcess& p) { p.laterStartTicks = 101; })},
         {}},
        {"the census's own process", {process(kSelf, {EACCES})}, {}},
        {"another program on our home",
         {with(process(10, {homes.on(homes.ours)}), [](ScriptedProcess& p) { p.executable = "/opt/bin/codexify"; })},
         {}},
        {"a release binary on our home",
         {with(process(10, {homes.on(homes.ours)}),
               [](ScriptedProcess& p) { p.executable = "/opt/bin/codex-x86_64-unknown-linux-musl"; })},
         {10}},
        {"an executable that cannot be read", {with(process(10, {EACCES}), [](ScriptedProcess& p) {
             p.executableReadings = 0;
         })},
         {}},
    };
    for (const auto& c : cases) {
        ScriptedProcessTable table(c.processes);
        EXPECT_EQ(listed(table, homes), c.expected) << c.what;
    }
}

TEST(CodexCommandLineSessionsTests, AProcessInsideItsExecIsReadAgainAndATableThatCannotBeListedIsBusy) {
    const Homes homes;
    ScriptedProcess exec;
    exec.pid = 10;
    exec.environments = {Entries{}, Entries{}, Entries{}, homes.on(homes.other)};
    exec.arguments = {Entries{}};
    ScriptedProcessTable table({exec});
    EXPECT_EQ(listed(table, homes), std::vector<pid_t>{});
    EXPECT_EQ(table.settles, 3) << "one pause before each new reading";

    ScriptedProcessTable unlisted({}, false);
    try {
        listed(unlisted, homes);
        ADD_FAILURE() << "an unreadable table must refuse";
    } catch (const storage::DesktopSwitchError& error) {
        EXPECT_EQ(error.errorCase(), storage::DesktopSwitchError::Case::busy);
    }
}

} // namespace
} // namespace tessory::app
