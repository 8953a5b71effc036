// The scanner against Python's tomllib: for every real "config.toml" text the
// scanner accepts, the key paths it reads are exactly the paths tomllib finds
// (every prefix of every key, through tables, inline tables and arrays).

#include "TessoryAppStorageRuntime/vocabulary/DesktopCLIConfigurationPolicy.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace tessory::storage {
namespace {

using Paths = std::set<std::vector<std::string>>;

// Flattens what tomllib parsed into every key path, one JSON array per line.
constexpr const char* kOracle = R"PY(
import json, sys, tomllib
def walk(value, path, out):
    if isinstance(value, dict):
        for key, inner in value.items():
            out.add(tuple(path + [key]))
            walk(inner, path + [key], out)
    elif isinstance(value, list):
        for inner in value:
            walk(inner, path, out)
for name in sys.argv[1:]:
    with open(name, "rb") as handle:
        try:
            document = tomllib.load(handle)
        except tomllib.TOMLDecodeError:
            print("INVALID")
            continue
    out = set()
    walk(document, [], out)
    print(json.dumps(sorted(list(p) for p in out)))
)PY";

struct Text {
    std::string name;
    std::string toml;
};

// Real shapes of the Codex command line's configuration.
const std::vector<Text>& texts() {
    static const std::vector<Text> cases{
        {"empty", ""},
        {"defaults",
         "model = \"gpt-5-codex\"\nmodel_reasoning_effort = \"high\"\napproval_policy = \"on-request\"\n"
         "sandbox_mode = \"workspace-write\"\n"},
        {"file store", "cli_auth_credentials_store = \"file\"\n"},
        {"tables",
         "[sandbox_workspace_write]\nnetwork_access = true\nwritable_roots = [\"/srv/data\", '/opt/x']\n\n"
         "[shell_environment_policy]\ninherit = \"core\"\nexclude = [\"AWS_*\", \"AZURE_*\"]\n"},
        {"projects quoted",
         "[projects.\"/home/me/src/app\"]\ntrust_level = \"trusted\"\n\n"
         "[projects.'/home/me/other']\ntrust_level = \"untrusted\"\n"},
        {"mcp servers",
         "[mcp_servers.docs]\ncommand = \"npx\"\nargs = [\"-y\", \"@upstash/context7-mcp\"]\n"
         "env = { \"API_KEY\" = \"value\", MODE = 'x' }\nstartup_timeout_sec = 20.5\n"},
        {"inline nested", "tui = { notifications = [\"agent-turn-complete\"], theme = { name = \"dark\" } }\n"},
        {"arrays of tables", "[[hooks]]\nname = \"a\"\n[hooks.when]\nevent = \"start\"\n[[hooks]]\nname = \"b\"\n"},
        {"dotted keys",
         "features.web_search = true\n features . \"view image\" = false\n[history]\npersistence = "
         "\"save-all\"\nmax_bytes = 1_000_000\n"},
        {"multi-line strings",
         "instructions = \"\"\"\nBe brief.\n  Use \"quotes\" freely.\\\n   Joined.\"\"\"\n"
         "notes = '''\nraw \\n text\n'''\nafter = 1\n"},
        {"comments and crlf",
         "# codex settings\r\nmodel = \"o3\" # inline\r\n\r\n[otel]\r\n# nothing\r\n"
         "environment = \"dev\"\r\n"},
        {"dates and numbers",
         "when = 2025-08-06T16:41:36Z\nlocal = 2025-08-06 16:41:36\nday = 2025-08-06\n"
         "hex = 0xDEAD_beef\nneg = -0.5e-3\ninf = inf\n"},
        {"escapes in keys", "\"caf\\u00e9\" = 1\n\"tab\\tkey\" = 2\n'lit\\eral' = 3\n\"a.b\" = 4\n"},
        {"empty containers", "a = []\nb = {}\nc = [[], [{}], [{ d = 1 }]]\n"},
        {"profiles of other keys", "[profiles.fast]\nmodel = \"gpt-5-mini\"\napproval_policy = \"never\"\n"},
        {"unicode values", "greeting = \"你好, world\" # 注释\npath = 'C:\\Users\\me'\n"},
    };
    return cases;
}

std::vector<std::string> runOracle(const std::vector<std::filesystem::path>& files) {
    std::string command = "python3 -c '" + std::string(kOracle) + "'";
    for (const auto& file : files) command += " '" + file.native() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string output;
    char buffer[4096];
    while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, count);
    EXPECT_EQ(::pclose(pipe), 0);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(output.substr(start, end - start));
    }
    return lines;
}

TEST(DesktopCLIConfigurationPolicyOracleTests, KeysTheScannerReadsAreTheKeysTomllibFinds) {
    tessory::testing::TemporaryDirectory folder("tessory-toml");
    std::vector<std::filesystem::path> files;
    for (std::size_t index = 0; index < texts().size(); ++index) {
        files.push_back(folder.path() / ("config-" + std::to_string(index) + ".toml"));
        std::ofstream(files.back(), std::ios::binary) << texts()[index].toml;
    }
    const auto oracle = runOracle(files);
    ASSERT_EQ(oracle.size(), texts().size());

    for (std::size_t index = 0; index < texts().size(); ++index) {
        SCOPED_TRACE(texts()[index].name);
        Paths scanned;
        DesktopCLIConfigurationPolicy scanner(texts()[index].toml);
        scanner.setKeyObserverForTesting([&](const std::vector<std::string>& path) {
            for (std::size_t length = 1; length <= path.size(); ++length) {
                scanned.emplace(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(length));
            }
        });
        ASSERT_NO_THROW(scanner.validate());
        ASSERT_NE(oracle[index], "INVALID");
        Paths expected;
        for (const auto& path : nlohmann::json::parse(oracle[index])) {
            expected.insert(path.get<std::vector<std::string>>());
        }
        EXPECT_EQ(scanned, expected);
    }
}

} // namespace
} // namespace tessory::storage
