// The account readers' hot paths: the canonical bytes and digest of one saved
// account and of one recovery record, the worker search over a host with 100
// children holding 2,000 descriptors, and the displayed-account matcher over
// 128 saved accounts.

#include "BenchSupport.hpp"

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/ZudoRerazRecovery430.hpp"
#include "CodexAccounts/accounts/ChatGPTDisplayMatcher.hpp"
#include "CodexAccounts/readers/CodexDesktopWorkerProbe.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace tessory {
namespace {

using app::ZudoRerazAccount;
using app::ZudoRerazRecovery430;
namespace Protected = app::ZudoRerazProtectedValue;

platform::Uuid uuid(int number) { return bench::numberedUuid(number); }

// Tokens of the sizes the service issues.
ZudoRerazAccount account(int number, const std::string& refreshToken) {
    ZudoRerazAccount account;
    account.accountID = "acct-" + std::to_string(number);
    account.userID = "user-" + std::to_string(number);
    account.name = "Account " + std::to_string(number);
    account.plan = "plus";
    account.accessToken = "eyJ" + std::string(1600, 'a');
    account.idToken = "eyJ" + std::string(1200, 'b');
    account.refreshToken = refreshToken;
    account.sourceLastRefreshAt = platform::SwiftDate{799'996'400.125};
    account.refreshAt = platform::SwiftDate{800'000'000};
    account.queueBindingID = uuid(0x100 + number);
    account.requiresGrantVerification = false;
    account.oauthProvenance = storage::DesktopOAuthProvenance{"https://auth.openai.com", "app_x"};
    return account;
}

void ProtectedAccountBytesAndDigest(benchmark::State& state) {
    const auto saved = account(1, "rt_" + std::string(40, 'r'));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Protected::bytes(saved));
        benchmark::DoNotOptimize(Protected::digest(saved));
    }
}
BENCHMARK(ProtectedAccountBytesAndDigest)->Unit(benchmark::kMicrosecond);

void ProtectedRecoveryBytesAndDigest(benchmark::State& state) {
    ZudoRerazRecovery430 recovery;
    recovery.mode = ZudoRerazRecovery430::Mode::refresh;
    recovery.owner = recovery.channel = "tessory.mac.stable";
    recovery.namespace_ = "primary";
    recovery.expected = account(1, "rt_old_" + std::string(40, 'r'));
    recovery.proposed = account(1, "rt_new_" + std::string(40, 'n'));
    recovery.proposed.queueBindingID = uuid(0x200);
    recovery.operation = {uuid(1), *recovery.proposed.queueBindingID, recovery.expected.accountID,
                          recovery.expected.userID};
    storage::DesktopAccountUpdateSource source;
    source.owner = source.channel = recovery.owner;
    source.configurationGeneration = "generation";
    source.authDigest = std::string(64, 'd');
    recovery.source = source;
    for (int number = 0; number < 8; ++number)
        recovery.referencedRecords[uuid(0x300 + number).uuidString()] = std::string(64, 'e');
    recovery.preparedAt = platform::SwiftDate{787'000'000.5};
    recovery.dispatchArmedAt = platform::SwiftDate{787'000'001.25};
    recovery.stage = ZudoRerazRecovery430::Stage::dispatchArmed;
    recovery.accessVerified = ZudoRerazRecovery430::AccessProof{uuid(1),
                                                                std::string(64, 'a'),
                                                                std::string(64, 'b'),
                                                                platform::SwiftDate{787'000'010.5},
                                                                platform::SwiftDate{787'000'070},
                                                                platform::SwiftDate{787'003'600}};
    recovery.retainedHostExpected = recovery.expected;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Protected::bytes(recovery));
        benchmark::DoNotOptimize(Protected::digest(recovery));
    }
}
BENCHMARK(ProtectedRecoveryBytesAndDigest)->Unit(benchmark::kMicrosecond);

// This process as the desktop application: 100 children running its command
// line (a copy of sleep), each with 20 descriptors open, one of them the worker
// with a session log and the state database of the Codex home.
void WorkerProbeOverOneHundredChildren(benchmark::State& state) {
    const auto base = std::filesystem::canonical(bench::scratchFolder("tessory-probe-bench"));
    const auto cli = base / "ChatGPT" / "codex";
    const auto home = base / ".codex";
    std::filesystem::create_directories(cli.parent_path());
    std::filesystem::create_directories(home / "sessions" / "2026");
    std::filesystem::copy_file(std::filesystem::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep", cli);
    std::filesystem::permissions(cli, std::filesystem::perms::owner_all);

    std::vector<pid_t> children;
    for (int child = 0; child < 100; ++child) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int descriptor = 3; descriptor < 3 + 17; ++descriptor) {
            const auto file = child == 0 && descriptor == 3 ? home / "sessions" / "2026" / "rollout.jsonl"
                : child == 0 && descriptor == 4             ? home / "state_5.sqlite"
                                                            : base / "other.log";
            posix_spawn_file_actions_addopen(&actions, descriptor, file.c_str(), O_RDWR | O_CREAT, 0600);
        }
        std::string program = cli.string();
        std::string seconds = "600";
        char* argv[] = {program.data(), seconds.data(), nullptr};
        pid_t pid = -1;
        if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&actions);
        children.push_back(pid);
    }
    const app::CodexDesktopWorkerProbe probe;
    if (!probe.defaultHomeWorker(::getpid(), cli, home)) state.SkipWithError("no worker found");
    for (auto _ : state) benchmark::DoNotOptimize(probe.defaultHomeWorker(::getpid(), cli, home));
    for (const auto pid : children) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    state.counters["children"] = 100;
    state.counters["descriptors"] = 100 * 20; // 0, 1, 2 and 17 more each
}
BENCHMARK(WorkerProbeOverOneHundredChildren)->Unit(benchmark::kMillisecond);

void MatcherOverOneHundredTwentyEightSubjects(benchmark::State& state) {
    const platform::WallTime now{std::chrono::seconds(1'800'000'000)};
    const app::ChatGPTDisplayInstance instance{4242, now - std::chrono::hours(1), "/opt/ChatGPT",
                                               "/opt/ChatGPT/chatgpt"};
    const auto revision = uuid(7);
    std::vector<app::ChatGPTDisplaySubject> subjects;
    std::map<std::string, app::ChatGPTDisplayProfile> profiles;
    for (int number = 0; number < 128; ++number) {
        app::ChatGPTDisplaySubject subject{"seat-" + std::to_string(number), "primary", uuid(number), 1, "ws-1",
                                           "user-" + std::to_string(number)};
        profiles[subject.seatID] = {subject, std::nullopt, "user" + std::to_string(number) + "@example.com",
                                    now - std::chrono::minutes(5)};
        subjects.push_back(std::move(subject));
    }
    const app::ChatGPTDisplayObservation observation{instance,
                                                     revision,
                                                     now - std::chrono::seconds(1),
                                                     app::ChatGPTDisplayObservation::Field::email,
                                                     "user127@example.com",
                                                     std::nullopt,
                                                     app::ChatGPTDisplayObservation::Region::profileMenu};
    if (!app::ChatGPTDisplayMatcher::match(observation, instance, revision, subjects, profiles, now, false).seatID()) {
        state.SkipWithError("no match");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            app::ChatGPTDisplayMatcher::match(observation, instance, revision, subjects, profiles, now, false));
    }
}
BENCHMARK(MatcherOverOneHundredTwentyEightSubjects)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tessory

BENCHMARK_MAIN();
