/*
 * Checks how heartbeat records become recovery actions and how display metadata is screened. The
 * planner receives the current time as an argument, so a fixed instant makes the ages exact and
 * independent of the real clock. Rows are planned singly and then as one batch, which must give
 * the same actions in the same order. The validator tests compare full issue lists, so order
 * matters there as well.
 */
#include "CollaborationRuntime/reports/CollaborationWatchdogPlanner.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessory::collaboration::collaborationWatchdogPlannerTests {
namespace {

using Kind = CollaborationRecoveryActionKind;
using Status = CollaborationTaskStatus;
using std::chrono::seconds;

const platform::SystemTime kNow{seconds(1'800'000'000)};

CollaborationHeartbeatRecord heartbeat(Status status, std::optional<seconds> ago, double threshold) {
    // Taken in whole seconds before the clock's own ticks, so that a
    // heartbeat centuries old is made without overflowing them.
    return {"item", status,
            ago ? std::optional(platform::SystemTime(std::chrono::duration_cast<platform::SystemTime::duration>(
                      seconds(1'800'000'000) - *ago)))
                : std::nullopt,
            threshold};
}

// A terminal status is settled first, so a missing or old heartbeat does not matter there. Next
// comes a missing heartbeat, then the age, which must exceed the threshold: 301 against 300 is
// stale, 300 is fresh. Only the stale actions carry a handoff key, built from the item and the
// reason.
TEST(CollaborationWatchdogPlannerTest, EachRecordGetsTheFirstActionThatApplies) {
    // Ordered comparisons with NaN are false. Writing the staleness test as a negated "age <=
    // threshold" would therefore turn the fresh NaN row stale.
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        CollaborationHeartbeatRecord record;
        CollaborationRecoveryAction expected;
    } cases[]{
        {"terminal without heartbeat", heartbeat(Status::failed, std::nullopt, 300),
         {"item", Kind::noAction, "terminal_status", std::nullopt}},
        {"cancelled and old", heartbeat(Status::cancelled, seconds(9999), 1),
         {"item", Kind::noAction, "terminal_status", std::nullopt}},
        {"missing heartbeat", heartbeat(Status::active, std::nullopt, 300),
         {"item", Kind::markStale, "missing_heartbeat", "handoff:item:missing_heartbeat"}},
        {"one second past", heartbeat(Status::blocked, seconds(301), 300),
         {"item", Kind::markStale, "heartbeat_stale", "handoff:item:heartbeat_stale"}},
        {"exactly the threshold", heartbeat(Status::blocked, seconds(300), 300),
         {"item", Kind::keepFresh, "heartbeat_fresh", std::nullopt}},
        // Three centuries apart: further than the clock's nanoseconds reach.
        {"a heartbeat centuries old", heartbeat(Status::active, seconds(10'000'000'000), 300),
         {"item", Kind::markStale, "heartbeat_stale", "handoff:item:heartbeat_stale"}},
        {"in the future", heartbeat(Status::stale, seconds(-60), 0),
         {"item", Kind::keepFresh, "heartbeat_fresh", std::nullopt}},
        // Fails open: no age is greater than a threshold that is not a number.
        {"NaN threshold, ancient heartbeat", heartbeat(Status::active, seconds(1'000'000'000), notANumber),
         {"item", Kind::keepFresh, "heartbeat_fresh", std::nullopt}},
        {"NaN threshold, no heartbeat", heartbeat(Status::active, std::nullopt, notANumber),
         {"item", Kind::markStale, "missing_heartbeat", "handoff:item:missing_heartbeat"}},
    };
    // The rows share the ID "item", so the batch also shows that records with equal IDs are
    // neither merged nor dropped.
    std::vector<CollaborationHeartbeatRecord> records;
    std::vector<CollaborationRecoveryAction> expected;
    for (const auto& testCase : cases) {
        EXPECT_EQ(CollaborationWatchdogPlanner::plan({testCase.record}, kNow), std::vector{testCase.expected})
            << testCase.name;
        records.push_back(testCase.record);
        expected.push_back(testCase.expected);
    }
    EXPECT_EQ(CollaborationWatchdogPlanner::plan(records, kNow), expected);
    EXPECT_TRUE(CollaborationWatchdogPlanner::plan({}, kNow).empty());
}

// The remaining fields keep their defaults, which raise no issue, as the "safe" row shows.
CollaborationHandoffMetadata handoffOf(std::string label, std::string source) {
    CollaborationHandoffMetadata handoff;
    handoff.safeDisplayLabel = std::move(label);
    handoff.source = std::move(source);
    return handoff;
}

TEST(CollaborationSafeMetadataValidatorTest, EachUnsafeTraitOfALabelOrSourceIsNamed) {
    using Issues = std::vector<std::string>;
    // Label issues come before source issues, and one text can raise several: "/tmp/x.log" is both
    // path-like and log-like. A line break at the end passes while a tab inside does not. Markers
    // are found regardless of capitals and across dots, dashes, spaces and colons, so "refresh :
    // token" still counts. An empty label reports just that.
    const struct {
        const char* name;
        std::string label;
        std::string source;
        Issues expected;
    } cases[]{
        {"safe", "Weekly summary", "controller", {}},
        {"only spaces", "    ", "controller", {"label_empty"}},
        {"160 characters", std::string(160, 'a'), "controller", {}},
        {"161 characters", std::string(161, 'a'), "controller", {"label_too_long"}},
        {"161 characters, multi-byte", "é" + std::string(160, 'a'), "controller", {"label_too_long"}},
        {"trailing line break", "summary\n", "controller", {}},
        {"tab inside", "a\tb", "controller", {"label_control_character"}},
        {"zero-width joiner", "a\u200Db", "controller", {"label_control_character"}},
        {"a Windows path", "summary", "C:\\Temp", {"source_path_like"}},
        {"a home path", "~/notes", "controller", {"label_path_like"}},
        {"a log file", "see build.LOG", "controller", {"label_log_like"}},
        {"a marker split by dots", "the access.token here", "controller", {"label_unsafe_marker"}},
        {"a marker split by dashes and capitals", "Client-Secret", "controller", {"label_unsafe_marker"}},
        {"a marker split by spaces and colons", "refresh : token", "controller", {"label_unsafe_marker"}},
        {"a plain marker", "has a password", "controller", {"label_unsafe_marker"}},
        {"empty label, path-like source", "", "a/b", {"label_empty", "source_path_like"}},
        {"several at once", "/tmp/x.log", "", {"label_path_like", "label_log_like", "source_empty"}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(CollaborationSafeMetadataValidator::validate(handoffOf(testCase.label, testCase.source)),
                  testCase.expected)
            << testCase.name;
    }
}

TEST(CollaborationSafeMetadataValidatorTest, AnArtefactIsJudgedByItsOwnValidation) {
    CollaborationArtifactMetadata artifact;
    artifact.safeDisplayLabel = "a/b";
    artifact.sha256 = "short";
    EXPECT_EQ(CollaborationSafeMetadataValidator::validate(artifact), artifact.validationIssues());
    // Without this line the comparison above would also hold for two empty lists and prove
    // nothing.
    EXPECT_FALSE(artifact.validationIssues().empty());
}

} // namespace
} // namespace tessory::collaboration::collaborationWatchdogPlannerTests
