// The previews and the parser against the pinned Codex command line, run in
// a private Codex home: which previewed commands it has (its --help), that
// it refuses a git or npm source for plugin add, and that its real JSON
// documents are refused by the fixture-shaped parser, edited or not,
// without a crash.

#include "CollaborationHostCompanion/planning/CodexCLISnapshots.hpp"
#include "CollaborationHostCompanion/planning/OfficialInstallCommandPlan.hpp"

#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <random>

#if defined(TESSORY_CODEX_CLI) && defined(TESSORY_NODE)

namespace tessory::hostcompanion {
namespace {

namespace fs = std::filesystem;
using Action = OfficialInstallCommandAction;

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

TEST_F(CodexCommandLinePeer, ThePreviewsNameCommandsItHasButForTheFourMarketplaceOnes) {
    const auto source = OfficialInstallSource::git("https://github.com/tessory/companion.git");
    const struct {
        Action action;
        std::size_t commandWords; // the argv's leading words that name the command
        bool realCommandHasIt;
    } previews[] = {
        {Action::pluginAdd(source), 2, true},
        {Action::withTarget(Action::Case::pluginRemove, "tessory.companion"), 2, true},
        {Action::withoutPayload(Action::Case::pluginListJSON), 2, true},
        {Action::withoutPayload(Action::Case::doctorJSON), 1, true},
        // The real command line keeps these below "codex plugin marketplace".
        {Action::withTarget(Action::Case::marketplaceAdd, "owner/repo"), 2, false},
        {Action::withTarget(Action::Case::marketplaceRemove, "owner/repo"), 2, false},
        {Action::withTarget(Action::Case::marketplaceUpgrade, "owner/repo"), 2, false},
        {Action::withoutPayload(Action::Case::marketplaceListJSON), 2, false},
    };
    for (const auto& test : previews) {
        const auto plan = OfficialInstallCommandPlan::preview(test.action);
        std::vector<std::string> command(plan.argv.begin(), plan.argv.begin() + static_cast<long>(test.commandWords));
        command.push_back("--help");
        EXPECT_EQ(codex(command).exitCode == 0, test.realCommandHasIt) << plan.actionName;
        if (!test.realCommandHasIt) {
            command.insert(command.begin(), "plugin");
            EXPECT_EQ(codex(command).exitCode, 0) << plan.actionName << " below plugin";
        }
    }
    // The list previews' --json is an option the real commands have.
    EXPECT_NE(platform::toString(codex({"plugin", "list", "--help"}).standardOutput).find("--json"), std::string::npos);
    EXPECT_NE(platform::toString(codex({"doctor", "--help"}).standardOutput).find("--json"), std::string::npos);
}

TEST_F(CodexCommandLinePeer, ItRefusesPluginAddOfAGitOrAnNpmSourceAndWritesNothing) {
    for (const auto& source : {OfficialInstallSource::git("https://github.com/tessory/companion.git"),
                               OfficialInstallSource::npm("@tessory/companion", "1.0.0")}) {
        const auto plan = OfficialInstallCommandPlan::preview(Action::pluginAdd(source));
        const auto result = codex(plan.argv);
        EXPECT_NE(result.exitCode, 0) << source.identifier;
        EXPECT_NE(platform::toString(result.standardError).find("--marketplace"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_empty(codexHome));
}

TEST_F(CodexCommandLinePeer, ItsRealDocumentsAreRefusedAndNoEditOfThemCrashesTheParser) {
    const auto plugins = standardOutputOf({"plugin", "list", "--json"});
    const auto marketplaces = standardOutputOf({"plugin", "marketplace", "list", "--json"});
    const auto doctor = codex({"doctor", "--json"}); // reports failures: no configuration here
    const auto doctorText = platform::toString(doctor.standardOutput);
    ASSERT_FALSE(doctorText.empty());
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
