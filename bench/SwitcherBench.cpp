// The account switcher's own work: the configuration policy's scan of a
// 1 MiB "config.toml" (target under 10 ms).

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopCLIConfigurationPolicy.hpp"

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
