/*
 * Builds console values in memory and checks what comes out: enum raw values and labels, the
 * tidying done by constructors, the choice of the most urgent state, and whole projections made
 * from an input or from a status board. Inputs come from boundaryInput and board, and single
 * metrics are read back by id through metric. Texts are compared exactly, so a change in wording,
 * spacing or ellipsis fails here. No state is shared between the tests.
 */
#include "CollaborationControlCenter/console/CollaborationConsoleProjection.hpp"

#include <gtest/gtest.h>

namespace tessory::collaboration::consoleProjectionTests {
namespace {

using State = CollaborationConsoleState;
using Freshness = CollaborationMetadataFreshness;

TEST(CollaborationConsoleStateTest, RawValuesLabelsAndSymbols) {
    // Raw values are snake_case and matched with case: the enumerator's own spelling
    // "manualFallback" and a capitalised "Fresh" both give an empty optional.
    EXPECT_EQ(platform::fromRaw<State>("manual_fallback"), State::manualFallback);
    EXPECT_FALSE(platform::fromRaw<State>("manualFallback"));
    EXPECT_FALSE(platform::fromRaw<Freshness>("Fresh"));
    EXPECT_EQ(platform::fromRaw<Freshness>("unknown"), Freshness::unknown);
    // The two enums share a symbol for degraded but not a label, so their labels cannot be swapped
    // for one another.
    EXPECT_EQ(symbolName(State::degraded), symbolName(Freshness::degraded));
    EXPECT_EQ(label(State::degraded), "受限");
    EXPECT_EQ(label(Freshness::degraded), "部分状态不可用");
    EXPECT_EQ(symbolName(State::unavailable), "questionmark.circle");
}

TEST(CollaborationConsoleProjectionTest, CountsObjectsAndTextsAreNormalised) {
    // The cap applies to the displayed text, 100 becoming "99+" while 99 stays as it is. A
    // negative count is raised to 0 in the stored field itself.
    EXPECT_EQ(CollaborationConsoleStatusCount(State::active, 100).displayCount(), "99+");
    EXPECT_EQ(CollaborationConsoleStatusCount(State::active, 99).displayCount(), "99");
    EXPECT_EQ(CollaborationConsoleStatusCount(State::active, -3).count, 0);
    // The limit is 48 characters with the ellipsis included: 48 pass unchanged, while 49 are cut
    // to 47 plus "…".
    const std::string title48(48, 't');
    EXPECT_EQ(CollaborationConsoleObject("o", title48, "", State::active).title, title48);
    EXPECT_EQ(CollaborationConsoleObject("o", title48 + "x", "", State::active).title, std::string(47, 't') + "…");
    // Runs of spaces, tabs and newlines collapse to one space and the ends are trimmed, so a title
    // of whitespace alone ends up empty.
    EXPECT_EQ(CollaborationConsoleObject("o", " \n \t", "", State::active).title, "");
    EXPECT_EQ(CollaborationConsoleObject("o", "  fix \n parser ", "", State::active).title, "fix parser");

    CollaborationConsoleInput input;
    // Six objects go in and make keeps the first four in their order, so index 3 is still "o3".
    // Fields set directly on the struct, such as the -5 below, are corrected by make.
    for (int index = 0; index < 6; ++index)
        input.objects.emplace_back("o" + std::to_string(index), "t", "s", State::active);
    input.blockedCount = -5;
    const auto made = CollaborationConsoleInput::make(input);
    // ASSERT ends the test here on a wrong size, before objects[3] is read.
    ASSERT_EQ(made.objects.size(), 4u);
    EXPECT_EQ(made.objects[3].id, "o3");
    EXPECT_EQ(made.blockedCount, 0);
}

TEST(CollaborationConsoleProjectionTest, TheMostUrgentCountDecides) {
    namespace Priority = CollaborationConsolePriority;
    const auto counts = [](std::int64_t active, std::int64_t awaiting, std::int64_t blocked, std::int64_t stale) {
        return std::vector<CollaborationConsoleStatusCount>{
            {State::active, active}, {State::awaiting, awaiting}, {State::blocked, blocked}, {State::stale, stale}};
    };
    EXPECT_EQ(Priority::highestPriorityState(counts(0, 0, 0, 0)), State::empty);
    EXPECT_EQ(Priority::highestPriorityNotice(counts(0, 0, 0, 0)), "暂无协作对象");
    // Urgency beats quantity: two awaiting items lose to a single blocked one, and the notice then
    // gives the blocked count.
    EXPECT_EQ(Priority::highestPriorityState(counts(0, 2, 1, 0)), State::blocked);
    EXPECT_EQ(Priority::highestPriorityNotice(counts(0, 2, 1, 0)), "阻塞 · 1 项");
    EXPECT_EQ(Priority::highestPriorityNotice(counts(0, 0, 0, 150)), "陈旧 · 99+ 项");
    EXPECT_EQ(Priority::highestPriorityState({}), State::empty);
    // An empty entry with count 0 still gives a counted notice here, whereas highestPriorityNotice
    // answers four zero counts with a plain sentence.
    EXPECT_EQ(Priority::localHighestNotice({{State::empty, 0}}), "空 · 0 项");
}

CollaborationConsoleInput boundaryInput(bool readOnly, std::int64_t issues) {
    CollaborationConsoleInput input;
    input.isReadOnlyBoundary = readOnly;
    input.validationIssueCount = issues;
    input.activitySummary = "  one\n two ";
    return input;
}

// The id must exist in the projection, because the search result is dereferenced directly. The
// reference points into projection.metrics and is valid only while that vector is unchanged.
const CollaborationConsoleMetric& metric(const CollaborationConsoleProjection& projection, std::string_view id) {
    return *std::ranges::find(projection.metrics, id, &CollaborationConsoleMetric::id);
}

TEST(CollaborationConsoleProjectionTest, TheReducerWeighsTheBoundaryDeliveryAndInstaller) {
    struct Case {
        bool readOnly;
        std::int64_t issues;
        State state;
    };
    // Degraded needs both a read-only boundary and zero issues. One issue, or a boundary that is
    // not read-only, gives blocked, even with no issues.
    for (const auto& [readOnly, issues, state] : {Case{true, 0, State::degraded}, Case{true, 1, State::blocked},
                                                  Case{false, 0, State::blocked}, Case{false, 3, State::blocked}}) {
        const auto projection = CollaborationConsoleProjection::make(CollaborationConsoleSource::localPreview,
                                                                     boundaryInput(readOnly, issues));
        EXPECT_EQ(projection.state, state);
        EXPECT_EQ(metric(projection, "boundary").state, state);
        EXPECT_EQ(projection.quickSummary, "one two");
    }
    // The bridge text follows the manual fallback count, while the delivery summary does not: it
    // still reports nothing to send.
    auto input = boundaryInput(true, 0);
    input.installerStatus = HostIntegrationInstallerStatus::staged;
    input.manualFallbackCount = 1;
    auto projection = CollaborationConsoleProjection::make(CollaborationConsoleSource::localPreview, input);
    EXPECT_EQ(metric(projection, "host").value, "staged");
    EXPECT_EQ(metric(projection, "host").state, State::degraded);
    EXPECT_EQ(metric(projection, "bridge").value, "需手动接力");
    EXPECT_EQ(metric(projection, "bridge").state, State::degraded);
    EXPECT_EQ(projection.deliverySummary, "无待发送");

    // The input is reused, so the read-only boundary carries over. With three pending actions the
    // bridge state becomes awaiting although its value still says nothing is to be sent; the wait
    // for a receipt appears in deliverySummary.
    input.installerStatus = HostIntegrationInstallerStatus::gated;
    input.manualFallbackCount = 0;
    input.pendingActionCount = 3;
    input.includedResourceCount = 120;
    projection = CollaborationConsoleProjection::make(CollaborationConsoleSource::localPreview, input);
    EXPECT_EQ(metric(projection, "host").state, State::blocked);
    EXPECT_EQ(metric(projection, "bridge").value, "无待发送");
    EXPECT_EQ(metric(projection, "bridge").state, State::awaiting);
    EXPECT_EQ(metric(projection, "actions").state, State::awaiting);
    EXPECT_EQ(metric(projection, "resources").value, "99+");
    EXPECT_EQ(projection.deliverySummary, "等待 Host 回执");
    EXPECT_EQ(metric(projection, "bridge").symbolName, "clock.fill");

    auto synthetic = CollaborationConsoleProjection::synthetic(input);
    EXPECT_EQ(synthetic.presenceSummary, "协作只读 · Preview 示例");
    EXPECT_EQ(synthetic.statusCountQualifier, "Preview 示例");
    // Once these four fields are copied over, whole-object equality shows that synthetic differs
    // from the local preview in nothing else that the comparison covers.
    synthetic.source = projection.source;
    synthetic.presenceSummary = projection.presenceSummary;
    synthetic.detailSummary = projection.detailSummary;
    synthetic.statusCountQualifier = projection.statusCountQualifier;
    EXPECT_EQ(synthetic, projection);
}

TEST(CollaborationConsoleProjectionTest, TheUnavailableProjectionIsFixed) {
    const auto projection = CollaborationConsoleProjection::unavailable();
    EXPECT_EQ(projection.state, State::unavailable);
    EXPECT_EQ(projection.freshness, Freshness::unknown);
    EXPECT_EQ(projection.metrics.size(), 4u);
    for (const auto& metric : projection.metrics) EXPECT_EQ(metric.symbolName, "questionmark.circle");
    const auto text = projection.userFacingText();
    // The two spaces before 本地资源 are part of the expected text, so collapsing them would fail the
    // search.
    EXPECT_NE(text.find("当前无法确认协作对象  本地资源 — 需处理 — Delivery — Live 操作 未启用"), std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("Live 操作 未启用"));
}

// Each lane is titled by its position in the input, which lets a test see where a lane came from
// after sorting.
CollaborationLocalStatusBoardMetadata board(Freshness freshness, std::vector<State> states) {
    CollaborationLocalStatusBoardMetadata metadata{"Proj", freshness, "5 分钟内", {}};
    for (std::size_t index = 0; index < states.size(); ++index)
        metadata.lanes.push_back({"lane " + std::to_string(index), states[index]});
    return metadata;
}

TEST(CollaborationConsoleProjectionTest, AStatusBoardIsListedByUrgency) {
    // Lanes 1 (blocked), 2 (awaiting) and 3 (stale) come before lane 0 (active). Ids are numbered
    // after sorting, and lane 4, the second active one, falls past the limit of four and becomes
    // "另有 1 项".
    const auto projection = CollaborationConsoleProjection::localStatusBoard(
        board(Freshness::fresh, {State::active, State::blocked, State::awaiting, State::stale, State::active}));
    std::vector<std::string> titles;
    for (const auto& object : projection.objects) titles.push_back(object.id + "=" + object.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"local-metadata-0=lane 1", "local-metadata-1=lane 2",
                                                "local-metadata-2=lane 3", "local-metadata-3=lane 0"}));
    EXPECT_EQ(projection.additionalObjectSummary, "另有 1 项");
    // Counts are taken over the full board, not the four listed objects: both active lanes count
    // though one is shown.
    EXPECT_EQ(projection.statusCounts[0].count, 2);
    // The overall state follows the board's freshness and not its lanes, so a blocked lane leaves
    // a fresh board active.
    EXPECT_EQ(projection.state, State::active);
    EXPECT_EQ(projection.quickSummary, "Proj · 状态已更新");
    EXPECT_EQ(projection.detailSummary, "数据质量：状态已更新；5 分钟内");
    EXPECT_EQ(projection.objects[0].subtitle, "阻塞");
    EXPECT_TRUE(projection.metrics.empty());

    // A receipt lane sorts after an active one and is not added to the active count.
    const auto receiptLast =
        CollaborationConsoleProjection::localStatusBoard(board(Freshness::fresh, {State::receipt, State::active}));
    EXPECT_EQ(receiptLast.objects[1].state, State::receipt);
    EXPECT_EQ(receiptLast.statusCounts[0].count, 1);

    const auto stale = CollaborationConsoleProjection::localStatusBoard(
        board(Freshness::stale, {State::stale, State::blocked}));
    // On a stale board the lane titles are withheld and replaced by texts numbered from 1.
    EXPECT_EQ(stale.objects[0].title, "过期协作项 1");
    EXPECT_EQ(stale.objects[1].title, "过期协作项 2");
    EXPECT_EQ(stale.presenceSummary, "协作只读 · 状态已过期");
    EXPECT_EQ(stale.statusCountQualifier, "过期快照");
    EXPECT_EQ(stale.state, State::stale);

    // Of 105 lanes four are listed, and the remaining 101 are shown through the same cap as "99+".
    EXPECT_EQ(CollaborationConsoleProjection::localStatusBoard(board(Freshness::fresh, std::vector(105, State::active)))
                  .additionalObjectSummary,
              "另有 99+ 项");
    EXPECT_EQ(CollaborationConsoleProjection::localStatusBoard(board(Freshness::fresh, {})).emptyStateTitle,
              "暂无协作对象");
    // Without lanes, a fresh board may say there are no objects, but a degraded one says it cannot
    // confirm that. The notice comes from the counts and reads the same for both.
    const auto degraded = CollaborationConsoleProjection::localStatusBoard(board(Freshness::degraded, {}));
    EXPECT_EQ(degraded.emptyStateTitle, "当前无法确认协作对象");
    EXPECT_EQ(degraded.highestPriorityNotice, "暂无协作对象");
    EXPECT_FALSE(degraded.additionalObjectSummary);
    const auto oneBlocked = CollaborationConsoleProjection::localStatusBoard(
        board(Freshness::fresh, {State::active, State::blocked, State::active, State::active}));
    EXPECT_EQ(oneBlocked.highestPriorityNotice, "阻塞 · 1 项");
}

} // namespace
} // namespace tessory::collaboration::consoleProjectionTests
