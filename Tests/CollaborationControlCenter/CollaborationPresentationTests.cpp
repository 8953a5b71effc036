/*
 * Checks the texts, counts and choices that the compact collaboration surface shows: integration
 * labels, subagent receipts, the one signal that wins, and the synthetic fixtures used for
 * previews. Inputs are built in memory by small helpers that fix the values a test does not care
 * about. Time is passed in as a constant or through a counting clock, so age labels do not depend
 * on when the tests run. Receipt projections made in the receipt tests' manner are also handed to
 * the surface resolver, which weighs them against the console state and a selected integration.
 * The preview flags are read from argument lists built on the spot.
 */
#include "CollaborationControlCenter/integrations/SyntheticIntegrationFixtureAdapter.hpp"
#include "CollaborationControlCenter/presentation/IntegrationPresentation.hpp"
#include "CollaborationControlCenter/presentation/SurfacePriorityPresentation.hpp"
#include "CollaborationControlCenter/receipts/SubagentReceiptProjection.hpp"

#include <gtest/gtest.h>

namespace tessory::collaboration::presentationTests {
namespace {

using Condition = LocalIntegrationHostCondition;
using Display = SubagentReceiptDisplayState;
using State = CollaborationConsoleState;
using Freshness = CollaborationMetadataFreshness;
namespace Presentation = IntegrationSnapshotPresentation;

const platform::SystemTime kNow = platform::fromUnixMilliseconds(1'800'000'000'000);

// Only the condition and the name vary. The AI evidence stays not observed, which is why the
// summary checked below ends by calling the identity unverified.
LocalIntegrationRecord recordOf(Condition condition, std::string name = "Codex") {
    return LocalIntegrationRecord::make("id", std::move(name), LocalIntegrationAvailability::installed, condition, "1",
                                        "2", "s", IntegrationAIAvailabilityEvidence::notObserved(), {});
}

TEST(IntegrationPresentationTest, GeometryTextsAndCapabilities) {
    // Each row is 18 high and at most three count: 3 × 18 = 54, and ten rows still give 54. Zero
    // and negative counts give no height.
    for (const auto& [count, height] : std::vector<std::pair<int, double>>{{-2, 0}, {0, 0}, {1, 18}, {3, 54}, {10, 54}})
        EXPECT_EQ(IntegrationListLayout::stableHeight(count), height);
    EXPECT_EQ(Presentation::compactSummary(recordOf(Condition::installed)), "Codex · 宿主已检测 · AI 身份未验证");
    // An empty part and the exact lower-case word "unknown" both count as absent. The word is
    // matched with its case, so "Unknown" is printed as if it were a version.
    EXPECT_EQ(Presentation::versionBuildLabel("unknown", ""), "版本或构建未知");
    EXPECT_EQ(Presentation::versionBuildLabel("", "1234"), "构建 1234");
    EXPECT_EQ(Presentation::versionBuildLabel("Unknown", "unknown"), "版本 Unknown");
    EXPECT_EQ(Presentation::versionBuildLabel("1.0", "7"), "版本 1.0 · 构建 7");
    EXPECT_EQ(Presentation::hostConditionLabel(Condition::incompatible), "候选不兼容");
    EXPECT_EQ(Presentation::aiEvidenceSummary(IntegrationAIAvailabilityEvidence::notObserved()),
              "无可信身份来源 · 未观测 · 无置信度");
    using std::chrono::seconds;
    // Below 60 seconds counts as just checked, and from then on whole minutes are shown, so 3599
    // seconds give 59. At 3600 the label turns to a general "earlier". A time in the future is
    // treated like no time at all. The clock's minimum lies too far from kNow for a plain
    // subtraction, yet must still come out as earlier.
    const std::vector<std::pair<std::optional<platform::SystemTime>, std::string>> checks{
        {kNow - seconds(59), "刚刚检查"},    {kNow - seconds(60), "1 分钟前"},   {kNow - seconds(3599), "59 分钟前"},
        {kNow - seconds(3600), "较早检查"}, {kNow + seconds(1), "检查时间未知"}, {std::nullopt, "检查时间未知"},
        {platform::SystemTime::min(), "较早检查"},
    };
    for (const auto& [checkedAt, text] : checks) EXPECT_EQ(Presentation::checkedAtLabel(checkedAt, kNow), text);

    // Three of the five are listed and 5 − 3 = 2 go into the overflow, which the summary names at
    // its end. A planned capability must say that it can't be run and must not claim execution.
    std::vector<LocalIntegrationCapability> five;
    for (int index = 0; index < 5; ++index)
        five.push_back({"c" + std::to_string(index), "能力" + std::to_string(index), IntegrationCapabilityMaturity::planned});
    const auto detail = Presentation::capabilityDetail(five);
    EXPECT_EQ(detail.items.size(), 3u);
    EXPECT_EQ(detail.overflowCount, 2);
    EXPECT_EQ(detail.items[0].statusLabel, "计划中（不可执行）");
    EXPECT_FALSE(detail.items[0].claimsExecution);
    EXPECT_TRUE(detail.summary().ends_with("；另有 2 项"));
    EXPECT_EQ(Presentation::capabilityDetail({}).summary(), "暂无已声明能力");
}

// Name, text and attempt count are the same for all rows, so only the identifier and the state can
// decide their order.
SubagentReceiptRow row(std::string id, Display state) { return {std::move(id), "Child", "执行中", state, 1}; }

TEST(SubagentReceiptProjectionTest, RowsAreSortedCountedAndBounded) {
    // Recovery comes first, then delivered, then prepared, which gives "dec"; running b and
    // acknowledged a are cut. The counts are taken over all five rows before the cut, so a still
    // counts as acknowledged although it is not shown.
    const SubagentReceiptProjection five({row("a", Display::acknowledged), row("b", Display::running),
                                          row("c", Display::deliveryPrepared), row("d", Display::recoveryRequired),
                                          row("e", Display::delivered)},
                                         std::nullopt);
    ASSERT_EQ(five.rows.size(), 3u);
    EXPECT_EQ(five.rows[0].id + five.rows[1].id + five.rows[2].id, "dec");
    EXPECT_EQ(five.totalCount, 5);
    EXPECT_EQ(five.additionalCount, 2);
    EXPECT_EQ(five.acknowledgedCount, 1);
    EXPECT_EQ(five.pendingCount, 2);
    EXPECT_EQ(five.recoveryCount, 1);
    // Both states have the same rank, so the identifier decides and "m" comes before "z" against
    // the input order. With a stated total of 7 and two rows shown, 7 − 2 = 5 are additional.
    const SubagentReceiptProjection equalRank({row("z", Display::completed), row("m", Display::deliveryPending)}, 7);
    EXPECT_EQ(equalRank.rows[0].id, "m");
    EXPECT_EQ(equalRank.totalCount, 7);
    EXPECT_EQ(equalRank.additionalCount, 5);
    // A stated total below the number of rows is raised to that number.
    EXPECT_EQ(SubagentReceiptProjection({row("z", Display::completed), row("m", Display::completed)}, 1).totalCount, 2);
    // A negative attempt count becomes zero.
    EXPECT_EQ(SubagentReceiptRow("r", "Verifier", "x", Display::recoveryRequired, -4).deliveryAttemptCount, 0);
    EXPECT_EQ(SubagentReceiptRow("r", "Verifier", "x", Display::recoveryRequired, 1).compactSummary(), "Verifier · 需恢复");
    EXPECT_FALSE(SubagentReceiptProjection::empty().highestPriorityRow());
    EXPECT_EQ(SubagentReceiptProjection::empty().compactSummary(), "暂无 Subagent 回执");
    // A running row is neither in recovery nor pending, so the summary falls back to the
    // acknowledged count, here zero.
    EXPECT_EQ(SubagentReceiptProjection({row("r", Display::running)}, std::nullopt).compactSummary(), "0 项已确认");
}

TEST(SubagentReceiptProjectionTest, LabelsAreSafeTheSameWayInEveryLocale) {
    // 48 characters is the longest label kept. A longer one is replaced whole, not shortened as
    // lane titles are. Control characters, path prefixes and words such as "stdout" are refused in
    // upper, lower or mixed case.
    const std::vector<std::pair<std::string, bool>> cases{
        {std::string(48, 'a'), true},
        {std::string(49, 'a'), false},
        {"Build\tstep", false},
        {"say STDOUT", false},
        {"/users/me", false},
        {"Auth.Json", false},
        // Folded without a locale: "I" is "i" for every user, so a Turkish
        // locale cannot let "/PRIVATE/" through.
        {"/PRIVATE/x", false},
        {"Verifier", true},
        {"", false},
    };
    for (const auto& [label, kept] : cases)
        EXPECT_EQ(subagentReceiptSafeLabel(label, "Subagent"), kept ? label : "Subagent") << label;
    EXPECT_EQ(SubagentReceiptRow("r", "V", "", Display::running, 0).executionLabel, "状态未知");
}

TEST(SubagentReceiptProjectionTest, TheRuntimeSnapshotPairsLifecycleWithBridgeEntries) {
    SubagentLifecycleSupervisorSnapshot snapshot;
    // Both helpers use the parent "p", so the child identifier alone decides which bridge entry
    // belongs to which lifecycle entry.
    const auto bridgeEntry = [](std::string child, SubagentChildExecutionState execution,
                                SubagentCompletionDeliveryState delivery) {
        SubagentCompletionBridgeSnapshotEntry entry;
        entry.parentTaskID = "p";
        entry.childTaskID = std::move(child);
        entry.childExecutionState = execution;
        entry.deliveryState = delivery;
        entry.deliveryAttemptCount = 3;
        return entry;
    };
    const auto lifecycle = [](std::string child, SubagentParentWakeState wake) {
        SubagentLifecycleLedgerEntry entry;
        entry.reference = {"p", child};
        entry.childName = "Name " + child;
        entry.wakeState = wake;
        return entry;
    };
    using Execution = SubagentChildExecutionState;
    using Delivery = SubagentCompletionDeliveryState;
    using Wake = SubagentParentWakeState;
    // The bridge has no entry for c, so that child gives no row and the total is 3 and not 4.
    snapshot.completionBridge.entries = {bridgeEntry("a", Execution::completed, Delivery::delivered),
                                         bridgeEntry("b", Execution::failed, Delivery::none),
                                         bridgeEntry("d", Execution::completed, Delivery::acknowledged)};
    snapshot.entries = {lifecycle("a", Wake::recoveryRequired), lifecycle("b", Wake::none),
                        lifecycle("c", Wake::none), lifecycle("d", Wake::acknowledged)};
    const auto projection = SubagentReceiptProjection::runtime(snapshot);
    ASSERT_EQ(projection.rows.size(), 3u);
    // Row identifiers carry the position in the lifecycle list, not in the result: d stays number
    // 3 although c was skipped.
    EXPECT_EQ(projection.rows[0].id, "subagent-receipt-0");
    // The bridge says a was delivered, but the parent's wake state asks for recovery, and that
    // wins.
    EXPECT_EQ(projection.rows[0].state, Display::recoveryRequired);
    EXPECT_EQ(projection.rows[1].id, "subagent-receipt-1");
    // The child failed and nothing was prepared for delivery: the display state stays running, and
    // the failure is told by the execution label alone.
    EXPECT_EQ(projection.rows[1].state, Display::running);
    EXPECT_EQ(projection.rows[1].executionLabel, "执行失败");
    EXPECT_EQ(projection.rows[2].id, "subagent-receipt-3");
    EXPECT_EQ(projection.totalCount, 3);
}

TEST(SubagentReceiptProjectionTest, PreviewScenariosAndTheirFlag) {
    // The scenario has four receipts. Three are shown and the one left out, number 3, is the
    // additional one; the missing number shows that the rows were ranked and not just cut at the
    // end.
    const auto multiple = SubagentReceiptProjection::synthetic(PreviewSubagentReceiptScenario::multiple);
    EXPECT_EQ(multiple.rows[0].id + "," + multiple.rows[1].id + "," + multiple.rows[2].id,
              "preview-subagent-1,preview-subagent-2,preview-subagent-4");
    EXPECT_EQ(multiple.additionalCount, 1);
    EXPECT_EQ(multiple.compactSummary(), "1 项需恢复");
    EXPECT_EQ(multiple.rows[0].deliveryAttemptCount, 2);
    EXPECT_EQ(SubagentReceiptProjection::synthetic(PreviewSubagentReceiptScenario::single).compactSummary(),
              "1 项待主控确认");
    using Args = std::vector<std::string>;
    const auto resolve = [](Args arguments) { return PreviewSubagentReceiptLaunchSelection::resolve(arguments).scenario; };
    // The value follows this flag's text directly, whereas the integration flag in the last test
    // has "=" added to it.
    const std::string flag(PreviewSubagentReceiptLaunchSelection::flag);
    EXPECT_EQ(resolve({"tessory", flag + "ack-lost"}), PreviewSubagentReceiptScenario::ackLost);
    EXPECT_EQ(resolve({"tessory", flag + "empty"}), PreviewSubagentReceiptScenario::empty);
    // The value must match exactly, in case and in its hyphen. A repeated flag is refused even
    // when both values agree, so there is no first or last one that wins.
    for (const auto& refused : {Args{"tessory", flag + "ACK-LOST"}, Args{"tessory", flag + "ack_lost"},
                                Args{"tessory", flag}, Args{"tessory", flag + "ack-lost", flag + "ack-lost"},
                                Args{"tessory", flag + "émpty"}, Args{"tessory"}})
        EXPECT_FALSE(resolve(refused)) << refused.back();
}

TEST(SurfacePriorityPresentationTest, TheOneSignalOfTheCompactSurface) {
    // This one console is changed step by step, and each check builds on the values set before it,
    // so the steps can't be reordered freely.
    auto console = CollaborationConsoleProjection::unavailable();
    // Without a freshness value an active console is shown as a warning, and an unavailable one
    // reports its freshness as unknown.
    console.freshness.reset();
    console.state = State::active;
    EXPECT_EQ(CollaborationQualityPresentation::make(console).tone, CollaborationQualityTone::warning);
    console.state = State::unavailable;
    EXPECT_EQ(CollaborationQualityPresentation::make(console).freshness, Freshness::unknown);

    const auto recovery = SubagentReceiptProjection::synthetic(PreviewSubagentReceiptScenario::recovery);
    // The console is blocked as well, but the receipt that needs recovery supplies the text, while
    // the signal keeps the blocked state.
    console.highestPriorityState = State::blocked;
    EXPECT_EQ(SurfacePriorityPresentation::resolve(console, recovery, std::nullopt),
              (SurfacePrioritySignal{SurfacePrioritySignalKind::collaboration, "协作只读 · Subagent 需恢复 · 1 项",
                                     State::blocked}));
    // A console that waits for the user comes before the selected integration, and its notice
    // becomes the text.
    console.highestPriorityState = State::awaiting;
    console.highestPriorityNotice = "等待 · 2 项";
    EXPECT_EQ(SurfacePriorityPresentation::resolve(console, {}, recordOf(Condition::installed)),
              (SurfacePrioritySignal{SurfacePrioritySignalKind::collaboration, "协作只读 · 等待 · 2 项", State::awaiting}));
    // Active work does not outrank doubtful data: unknown freshness turns the signal into a
    // quality one and its state into unavailable.
    console.highestPriorityState = State::active;
    console.freshness = Freshness::unknown;
    EXPECT_EQ(SurfacePriorityPresentation::resolve(console, {}, std::nullopt),
              (SurfacePrioritySignal{SurfacePrioritySignalKind::quality, "协作只读 · 状态未知", State::unavailable}));
    console.freshness = Freshness::fresh;
    // With fresh data and nothing urgent the selected integration is shown, and one that is not
    // installed gives the empty state. Without a selection the signal falls back to the console's
    // presence summary, although the notice set earlier is still in place.
    console.highestPriorityState = State::receipt;
    EXPECT_EQ(SurfacePriorityPresentation::resolve(console, {}, recordOf(Condition::notInstalled)).state, State::empty);
    EXPECT_EQ(SurfacePriorityPresentation::resolve(console, {}, recordOf(Condition::notInstalled)).kind,
              SurfacePrioritySignalKind::selectedIntegration);
    EXPECT_EQ(SurfacePriorityPresentation::resolve(console, {}, std::nullopt),
              (SurfacePrioritySignal{SurfacePrioritySignalKind::collaboration, console.presenceSummary, State::receipt}));
}

TEST(SyntheticIntegrationFixtureTest, TheFlagChoosesUpToFiveFixtures) {
    using Args = std::vector<std::string>;
    const std::string flag = std::string(PreviewIntegrationLaunchSelection::fixtureFlag) + "=";
    const auto count = [](Args arguments) {
        return PreviewIntegrationLaunchSelection::resolve(arguments).syntheticRecordCount;
    };
    // Leading zeros are allowed, so "005" is 5, and "007" is refused for its value and not for its
    // zeros. Signs, spaces and trailing letters are refused, and a number too large for 64 bits
    // must be refused instead of wrapping round to a small one.
    EXPECT_EQ(count({"tessory", flag + "3"}), 3);
    EXPECT_EQ(count({"tessory", flag + "0"}), 0);
    EXPECT_EQ(count({"tessory", flag + "005"}), 5);
    for (const auto* value : {"6", "007", "+3", "-1", " 3", "3x", "", "99999999999999999999"})
        EXPECT_FALSE(count({"tessory", flag + value})) << value;
    EXPECT_FALSE(count({"tessory", std::string(PreviewIntegrationLaunchSelection::fixtureFlag)}));
    EXPECT_FALSE(count({"tessory", flag + "1", flag + "1"}));
    // The first argument is taken to be the program's name, so a flag in that place is not seen.
    EXPECT_FALSE(count({flag + "1"}));

    // The clock counts its calls. Two discoveries make exactly two reads, so creating the adapter
    // reads no time and each discovery gets its own check time.
    int reads = 0;
    SyntheticIntegrationFixtureAdapter three(3, [&] { return kNow + std::chrono::seconds(++reads); });
    const auto first = three.discover();
    const auto second = three.discover();
    EXPECT_EQ(reads, 2);
    EXPECT_NE(first.checkedAt, second.checkedAt);
    ASSERT_EQ(first.records.size(), 3u);
    EXPECT_EQ(first.records[2].displayName, "Synthetic Gamma");
    EXPECT_EQ(first.records[0].capabilities.at(0).displayName, "本地元数据");
    EXPECT_EQ(first.sourceLabel, "合成 Integration 示例");
    // Counts are brought into the range from 0 to 5, and no count at all means all five.
    EXPECT_TRUE(SyntheticIntegrationFixtureAdapter(-4, [] { return kNow; }).records().empty());
    EXPECT_EQ(SyntheticIntegrationFixtureAdapter(9, [] { return kNow; }).records().size(), 5u);
    EXPECT_EQ(SyntheticIntegrationFixtureAdapter(std::nullopt, [] { return kNow; }).records().size(), 5u);
    // A record that is not one of the synthetic fixtures must not be presented under the synthetic
    // source label.
    SyntheticIntegrationFixtureAdapter foreign(std::vector{recordOf(Condition::installed)}, [] { return kNow; });
    EXPECT_EQ(foreign.discover().sourceLabel, IntegrationRegistry::unavailableSourceLabel);
}

} // namespace
} // namespace tessory::collaboration::presentationTests
