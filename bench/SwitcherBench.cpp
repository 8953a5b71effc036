// The account switcher's own work: the configuration policy's scan of a
// 1 MiB "config.toml" (target under 10 ms), and one ordinary switch with a
// host that quits and launches at once (target under 50 ms, fsyncs included).

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopCLIConfigurationPolicy.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Realistic content repeated up to just under 1 MiB: tables, quoted and
// dotted keys, inline tables, arrays, multi-line strings and comments.
std::string megabyteConfiguration() {
    const std::string block =
        "[mcp_servers.server]\ncommand = \"npx\" # launcher\nargs = [\"-y\", '@scope/pkg', \"--x\"]\n"
        "env = { \"API_KEY\" = \"value\", MODE = 'fast', nested = { a = [1, 2, 3] } }\n"
        "[projects.\"/home/me/src/app\"]\ntrust_level = \"trusted\"\n"
        "notes = \"\"\"\nmulti-line text with \\\"escapes\\\" and \\u00e9\n\"\"\"\n"
        "features.web_search = true\nwhen = 2025-08-06 16:41:36\n\n";
    std::string text = "model = \"gpt-5-codex\"\ncli_auth_credentials_store = \"file\"\n";
    while (text.size() + block.size() <= tessory::storage::DesktopCLIConfigurationPolicy::kMaximumBytes) text += block;
    return text;
}

void BM_ConfigurationPolicyScan(benchmark::State& state) {
    const std::string text = megabyteConfiguration();
    for (auto _ : state) {
        tessory::storage::DesktopCLIConfigurationPolicy scanner(text);
        scanner.validate();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ConfigurationPolicyScan)->Unit(benchmark::kMillisecond);

void BM_ConfigurationLineCheck(benchmark::State& state) {
    const std::string text = megabyteConfiguration();
    const tessory::platform::Bytes bytes(text.begin(), text.end());
    for (auto _ : state) tessory::storage::DesktopAccountSwitcher::checkConfiguration(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ConfigurationLineCheck)->Unit(benchmark::kMillisecond);

// ---- one ordinary switch with a host that answers at once ----

class InstantHost final : public tessory::storage::DesktopSwitchHost {
public:
    void preflight() override {}
    bool isRunning() const override { return running; }
    tessory::platform::Task<void> quitNormally() override {
        running = false;
        co_return;
    }
    tessory::platform::Task<void> launch() override {
        running = true;
        co_return;
    }
    bool running = true;
};

std::string fakeToken(const std::string& account) {
    const std::string payload = R"({"https://api.openai.com/auth":{"chatgpt_account_id":")" + account +
        R"(","chatgpt_user_id":"user-1"},"exp":4102444800})";
    return "eyJhbGciOiJSUzI1NiJ9." + tessory::platform::base64UrlEncode(tessory::platform::asBytes(payload)) + ".c2ln";
}

tessory::storage::DesktopLoginGrant benchGrant(const std::string& account) {
    return {account, "user-1", fakeToken(account), "rt_" + account, fakeToken(account), {}, {}};
}

// Includes every fsync of the journal stages, "previous.auth" and "auth.json".
void BM_OrdinarySwitch(benchmark::State& state) {
    char pattern[] = "/var/tmp/tessory-switch-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    const std::filesystem::path home = std::filesystem::path(pattern) / ".codex";
    std::filesystem::create_directory(home);
    std::filesystem::permissions(home, std::filesystem::perms::owner_all);
    std::filesystem::permissions(pattern, std::filesystem::perms::owner_all);
    tessory::platform::ManualTaskRuntime runtime;
    auto host = std::make_shared<InstantHost>();
    tessory::storage::DesktopAccountSwitcher::Configuration configuration;
    configuration.home = home;
    configuration.host = host;
    configuration.ownerIdentifier = "tessory.mac.stable";
    configuration.configurationUserHome = pattern;
    tessory::storage::DesktopAccountSwitcher switcher(configuration);
    const auto first = benchGrant("acct-a");
    const auto second = benchGrant("acct-b");
    bool toSecond = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(home / ".tessory-switch" / "journal.json");
        state.ResumeTiming();
        bool failed = false;
        auto task = [](tessory::storage::DesktopAccountSwitcher& s, tessory::storage::DesktopLoginGrant target,
                       bool& failure) -> tessory::platform::Task<void> {
            try {
                co_await s.switchAccount(
                    std::move(target), false, nullptr, [](const tessory::storage::DesktopLoginGrant&) { return false; },
                    [](const tessory::storage::DesktopLoginGrant&) {});
            } catch (...) {
                failure = true;
            }
        }(switcher, toSecond ? second : first, failed);
        tessory::platform::spawnDetached(runtime.runtime, std::move(task));
        runtime.runUntilIdle();
        if (failed) state.SkipWithError("switch failed");
        toSecond = !toSecond;
    }
    std::filesystem::remove_all(pattern);
}
BENCHMARK(BM_OrdinarySwitch)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
