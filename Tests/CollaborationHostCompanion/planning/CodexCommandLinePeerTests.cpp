// The previews and the parser against the pinned Codex command line, run in
// a private Codex home: that it has every previewed command and carries each
// out as previewed, that it takes exactly the plugin selectors a preview
// accepts (and refuses a git or npm source, which no preview names), and
// that its real JSON documents are refused by the fixture-shaped parser,
// edited or not, without a crash.

#include "CollaborationHostCompanion/planning/CodexCLISnapshots.hpp"
#include "CollaborationHostCompanion/planning/OfficialInstallCommandPlan.hpp"

#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#if defined(TESSORY_CODEX_CLI) && defined(TESSORY_NODE)

namespace tessory::hostcompanion {
namespace {

namespace fs = std::filesystem;
using Action = OfficialInstallCommandAction;

std::string outcomeOfPreview(const Action& action) {
    try {
        OfficialInstallCommandPlan::preview(action);
        return "";
    } catch (const OfficialInstallValidationError& error) {
        return error.what();
    }
}

class CodexCommandLinePeer : public ::testing::Test {
protected:
    tessory::testing::TemporaryDirectory folder{"codex-peer"};
    fs::path home = folder / "home";
    fs::path codexHome = folder / "codex-home";

    void SetUp() override {
        fs::create_directories(home);
        fs::create_directories(codexHome);
    }

    platform::ProcessResult codex(const std::vector<std::string>& arguments) {
        platform::ProcessRequest request;
        request.executable = TESSORY_NODE;
        request.arguments = {TESSORY_CODEX_CLI};
        request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
        request.environment = {{"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}, {"CODEX_HOME", codexHome.string()},
                               {"NO_COLOR", "1"}};
        request.workingDirectory = folder.path();
        request.timeout = std::chrono::seconds(60);
        return platform::runProcess(request, {}, platform::SystemClock::shared());
    }

    std::string standardOutputOf(const std::vector<std::string>& arguments) {
        const auto result = codex(arguments);
        EXPECT_EQ(result.exitCode, 0) << platform::asText(result.standardError);
        return platform::toString(result.standardOutput);
    }
};

TEST_F(CodexCommandLinePeer, EveryPreviewNamesACommandItHas) {
    const auto source = OfficialInstallSource::curatedMarketplace("companion@curated");
    const struct {
        Action action;
        std::size_t commandWords; // the argv's leading words that name the command
    } previews[] = {
        {Action::pluginAdd(source), 2},
        {Action::withTarget(Action::Case::pluginRemove, "tessory.companion@curated"), 2},
        {Action::withoutPayload(Action::Case::pluginListJSON), 2},
        {Action::withoutPayload(Action::Case::doctorJSON), 1},
        {Action::withTarget(Action::Case::marketplaceAdd, "owner/repo"), 3},
        {Action::withTarget(Action::Case::marketplaceRemove, "owner/repo"), 3},
        {Action::withTarget(Action::Case::marketplaceUpgrade, "owner/repo"), 3},
        {Action::withoutPayload(Action::Case::marketplaceListJSON), 3},
    };
    for (const auto& test : previews) {
        const auto plan = OfficialInstallCommandPlan::preview(test.action);
        std::vector<std::string> command(plan.argv.begin(), plan.argv.begin() + static_cast<long>(test.commandWords));
        command.push_back("--help");
        EXPECT_EQ(codex(command).exitCode, 0) << plan.actionName;
    }
    // The list previews' --json is an option the real commands have.
    EXPECT_NE(platform::toString(codex({"plugin", "list", "--help"}).standardOutput).find("--json"), std::string::npos);
    EXPECT_NE(platform::toString(codex({"doctor", "--help"}).standardOutput).find("--json"), std::string::npos);
}

// The previews run as they are, in the private home, on a local marketplace
// made here: each is a command line the real one carries out. (An added
// marketplace is a Git repository or a name like owner/repo, which the
// command line would fetch; the local one is added by its path directly.)
TEST_F(CodexCommandLinePeer, ThePreviewsRunAsTheyAre) {
    const auto marketplace = folder / "marketplace";
    fs::create_directories(marketplace / ".agents/plugins");
    fs::create_directories(marketplace / "plugins/brightloom/.codex-plugin");
    std::ofstream(marketplace / ".agents/plugins/marketplace.json")
        << R"({"name":"tessory-fixture","plugins":[{"name":"brightloom","source":{"source":"local","path":"./plugins/brightloom"}}]})";
    std::ofstream(marketplace / "plugins/brightloom/.codex-plugin/plugin.json") << R"({"name":"brightloom","version":"0.6.29"})";
    const auto run = [&](const Action& action) {
        return codex(OfficialInstallCommandPlan::preview(action).argv);
    };
    const auto added = codex({"plugin", "marketplace", "add", marketplace.string()});
    ASSERT_EQ(added.exitCode, 0) << platform::asText(added.standardError);
    const auto listed = run(Action::withoutPayload(Action::Case::marketplaceListJSON));
    EXPECT_EQ(listed.exitCode, 0) << platform::asText(listed.standardError);
    EXPECT_NE(platform::toString(listed.standardOutput).find("\"tessory-fixture\""), std::string::npos);
    const auto plugins = run(Action::withoutPayload(Action::Case::pluginListJSON));
    EXPECT_EQ(plugins.exitCode, 0) << platform::asText(plugins.standardError);
    // An upgrade refreshes Git marketplaces only; for this local one the
    // command line answers the marketplace by its name, not with a usage error.
    const auto upgraded = run(Action::withTarget(Action::Case::marketplaceUpgrade, "tessory-fixture"));
    EXPECT_EQ(upgraded.exitCode, 1);
    EXPECT_NE(platform::toString(upgraded.standardError).find("not configured as a Git marketplace"), std::string::npos)
        << platform::asText(upgraded.standardError);
    const auto removed = run(Action::withTarget(Action::Case::marketplaceRemove, "tessory-fixture"));
    EXPECT_EQ(removed.exitCode, 0) << platform::asText(removed.standardError);
}

// Each plugin argument, run as plugin add and plugin remove in the private
// home: one a preview accepts is taken by the command line (it looks for the
// plugin in the named marketplace, or removes it), one a preview refuses is
// refused by it with its usage error before it does anything; so is a git or
// an npm source, which the command line cannot install from.
TEST_F(CodexCommandLinePeer, ItTakesExactlyThePluginSelectorsAPreviewAccepts) {
    const std::string refusal = "plugin requires --marketplace unless passed as <plugin>@<marketplace>";
    const auto previewAccepts = [](const std::string& selector) {
        try {
            OfficialInstallCommandPlan::preview(Action::withTarget(Action::Case::pluginRemove, selector));
            OfficialInstallCommandPlan::preview(Action::pluginAdd(OfficialInstallSource::curatedMarketplace(selector)));
            return true;
        } catch (const OfficialInstallValidationError&) {
            return false;
        }
    };
    for (const std::string selector : {"companion@curated", "a.b-c_d@my-place_2", "A1@B2", "a-@b", "a_@b", "a@-b",
                                       "1a@2b", "tessory.companion", "a@c.d", "a.@b", "a+b@c", "a@c+d", "a/b@c",
                                       "a@b/c", "owner/repo", "a@b@c"}) {
        const bool accepted = previewAccepts(selector);
        for (const char* command : {"add", "remove"}) {
            const auto result = codex({"plugin", command, selector});
            const auto errors = platform::toString(result.standardError);
            EXPECT_EQ(errors.find(refusal) == std::string::npos, accepted) << command << " " << selector << ": " << errors;
            if (accepted && std::string_view(command) == "remove") {
                EXPECT_EQ(result.exitCode, 0) << selector << ": " << errors;
            }
        }
    }
    for (const std::string argument : {"git:https://github.com/tessory/companion.git", "npm:@tessory/companion@1.0.0"}) {
        const auto result = codex({"plugin", "add", argument});
        EXPECT_NE(result.exitCode, 0) << argument;
        EXPECT_NE(platform::toString(result.standardError).find(refusal), std::string::npos) << argument;
    }
    EXPECT_EQ(outcomeOfPreview(Action::pluginAdd(OfficialInstallSource::git("https://github.com/tessory/companion.git"))),
              "unsupported_source");
    EXPECT_EQ(outcomeOfPreview(Action::pluginAdd(OfficialInstallSource::npm("@tessory/companion", "1.0.0"))),
              "unsupported_source");
}

TEST_F(CodexCommandLinePeer, ItsRealDocumentsAreRefusedAndNoEditOfThemCrashesTheParser) {
    const auto plugins = standardOutputOf(OfficialInstallCommandPlan::preview(Action::withoutPayload(Action::Case::pluginListJSON)).argv);
    const auto marketplaces =
        standardOutputOf(OfficialInstallCommandPlan::preview(Action::withoutPayload(Action::Case::marketplaceListJSON)).argv);
    // The doctor's preview as it is: it prints its whole report and exits 1
    // when a check failed (here: no sign-in), 0 when none did.
    const auto doctor = codex(OfficialInstallCommandPlan::preview(Action::withoutPayload(Action::Case::doctorJSON)).argv);
    const auto doctorText = platform::toString(doctor.standardOutput);
    ASSERT_FALSE(doctorText.empty());
    EXPECT_EQ(doctor.exitCode, nlohmann::json::parse(doctorText).at("overallStatus") == "fail" ? 1 : 0);
    const auto caseOf = [](auto parse) -> std::optional<OfficialInstallValidationError::Case> {
        try {
            parse();
            return std::nullopt;
        } catch (const OfficialInstallValidationError& error) {
            return error.errorCase();
        }
    };
    using Case = OfficialInstallValidationError::Case;
    // Keys the fixtures do not have ("installed", "available").
    EXPECT_EQ(caseOf([&] { PluginListSnapshot::parse(plugins); }), Case::unknownField);
    // No schema version.
    EXPECT_EQ(caseOf([&] { MarketplaceListSnapshot::parse(marketplaces); }), Case::malformedJSON);
    // Keys the fixture does not have ("generatedAt", "overallStatus", ...).
    EXPECT_EQ(caseOf([&] { OfficialDoctorSnapshot::parse(doctorText); }), Case::unknownField);

    std::mt19937 random(87);
    const std::string alphabet = "{}[]\":,0123456789abcdefghijklmnopqrstuvwxyz \\\n\x01\xFF";
    for (const auto* document : {&plugins, &marketplaces, &doctorText}) {
        for (int round = 0; round < 400; ++round) {
            auto edited = *document;
            for (int edit = 0; edit < 1 + round % 4; ++edit) {
                if (edited.empty()) break;
                const auto at = random() % edited.size();
                switch (random() % 3) {
                case 0: edited[at] = alphabet[random() % alphabet.size()]; break;
                case 1: edited.erase(at, 1 + random() % 8); break;
                default: edited.insert(at, 1, alphabet[random() % alphabet.size()]);
                }
            }
            // Any outcome but a crash or an exception of another kind.
            caseOf([&] { PluginListSnapshot::parse(edited); });
            caseOf([&] { MarketplaceListSnapshot::parse(edited); });
            caseOf([&] { OfficialDoctorSnapshot::parse(edited); });
        }
    }
}

} // namespace
} // namespace tessory::hostcompanion

#endif
