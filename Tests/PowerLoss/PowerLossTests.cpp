// Every durable format through the power-loss simulation: each state a power
// loss could leave during or after the scenario's operation is rebuilt and
// recovered, and the format's promise must hold in every one. The deliberately
// wrong writers show that the simulation catches the faults it is for.

#include "PowerLossScenario.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

namespace fs = std::filesystem;

PowerLossReport simulate(const PowerLossScenario& scenario, std::string* trace = nullptr) {
    TemporaryDirectory folder("tessory-powerloss", scenario.backing);
    const fs::path root = folder / "state";
    fs::create_directory(root);
    fs::permissions(root, fs::perms::owner_all);
    scenario.setup(root);
    PowerLossSimulation simulation(root);
    simulation.record({TESSORY_POWERLOSS_SCENARIO_PROGRAM, scenario.name, root.string()});
    PowerLossReport report = simulation.replay(scenario.check);
    if (trace) *trace = report.trace;
    return report;
}

bool isWrongWriter(const std::string& name) { return name.starts_with("wrong"); }

std::vector<std::string> scenarioNames(bool wrong) {
    std::vector<std::string> names;
    for (const auto& scenario : powerLossScenarios()) {
        if (isWrongWriter(scenario.name) == wrong) names.push_back(scenario.name);
    }
    return names;
}

class PowerLossFormatTest : public ::testing::TestWithParam<std::string> {};

TEST_P(PowerLossFormatTest, PromiseHoldsAfterEveryPowerLoss) {
    const PowerLossReport report = simulate(powerLossScenario(GetParam()));
    ::testing::Test::RecordProperty("operations", static_cast<int>(report.operations));
    ::testing::Test::RecordProperty("states", static_cast<int>(report.statesChecked));
    if (std::getenv("TESSORY_POWERLOSS_TRACE")) std::cout << report.summary() << report.trace;
    EXPECT_GT(report.operations, 0u) << "nothing was recorded";
    EXPECT_TRUE(report.passed()) << report.summary() << "trace:\n" << report.trace;
}

INSTANTIATE_TEST_SUITE_P(Formats, PowerLossFormatTest, ::testing::ValuesIn(scenarioNames(false)),
                         [](const auto& info) { return info.param; });

class PowerLossWrongWriterTest : public ::testing::TestWithParam<std::string> {};

TEST_P(PowerLossWrongWriterTest, IsCaught) {
    const PowerLossReport report = simulate(powerLossScenario(GetParam()));
    EXPECT_FALSE(report.passed()) << "trace:\n" << report.trace;
}

INSTANTIATE_TEST_SUITE_P(Writers, PowerLossWrongWriterTest, ::testing::ValuesIn(scenarioNames(true)),
                         [](const auto& info) { return info.param; });

TEST(PowerLossRecorderTest, LogsEveryKindOfChangeAndFlush) {
    std::string trace;
    const PowerLossReport report = simulate(powerLossScenario("recorderEveryKind"), &trace);
    for (const char* expected : {"mkdir sub", "create sub/a", "write sub/a @0 +10", "truncate sub/a to 4",
                                 "fdatasync sub/a", "link sub/a as b", "exchange b -> existing", "unlink b",
                                 "rename existing -> c", "chmod c 640", "fsync sub", "fsync ."}) {
        EXPECT_NE(trace.find(expected), std::string::npos) << expected << " missing from:\n" << trace;
    }
    EXPECT_TRUE(report.passed()) << report.summary();
}

TEST(PowerLossRecorderTest, RenameBeforeFlushLosesTheRecordsBytes) {
    const PowerLossReport report = simulate(powerLossScenario("wrongRecordRenamedBeforeFlush"));
    ASSERT_FALSE(report.findings.empty());
    const bool emptyRecordFound = std::any_of(report.findings.begin(), report.findings.end(), [](const auto& finding) {
        return finding.failure.find("record is \"\"") != std::string::npos;
    });
    EXPECT_TRUE(emptyRecordFound) << report.summary();
}

} // namespace
} // namespace tessory::testing
