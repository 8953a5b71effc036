/*
 * Exercises the status board's decoding and dry-run merge, then the task card renderer, the return
 * sweeper and the runtime error type. A merge takes a snapshot and incoming lanes and returns a
 * new snapshot together with one preview per incoming lane, in order. Lanes are matched by a key
 * joined from task, batch and thread, not by lane ID. The sweeper checks which controller a report
 * names before the report's own parse result counts.
 */
#include "CollaborationRuntime/reports/CollaborationStatusBoardRuntime.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tessory::collaboration::collaborationStatusBoardRuntimeTests {
namespace {

using Action = CollaborationStatusBoardPatchAction;
using Kind = CollaborationParserOutcomeKind;
using Format = CollaborationParserFormat;

// Batch and thread are fixed, so the merge key varies with the task alone. Changing laneID or
// second gives a different lane under the same key: laneOf("t", "a") and laneOf("t", "b", 5) both
// have the key "t|batch|thread".
CollaborationStatusBoardLane laneOf(std::string task, std::string laneID, int second = 0) {
    CollaborationStatusBoardLane lane;
    lane.laneID = std::move(laneID);
    // Reads the member because the laneID parameter has already been moved from.
    lane.title = "title " + lane.laneID;
    lane.taskID = std::move(task);
    lane.dispatchBatchID = "batch";
    lane.sourceThreadID = "thread";
    lane.updatedAt = platform::SystemTime(std::chrono::seconds(1'800'000'000 + second));
    return lane;
}

// Besides collecting the actions, this checks that each preview is marked as not writing the real
// board. EXPECT does not stop the loop, so the list stays complete after a failure.
std::vector<Action> actionsOf(const CollaborationStatusBoardMerge& merge) {
    std::vector<Action> actions;
    for (const auto& preview : merge.previews) {
        EXPECT_FALSE(preview.wouldWriteRealStatusBoard);
        actions.push_back(preview.action);
    }
    return actions;
}

TEST(CollaborationStatusBoardRuntimeTest, ASnapshotThatDoesNotDecodeIsMalformed) {
    const CollaborationStatusBoardRuntime runtime;
    const CollaborationParserOutcome malformed{Kind::malformed, Format::statusBoardJSON, "malformed_status_board_json"};
    // The inputs fail at different depths: syntax, a missing lanes key, a wrong type, a lane
    // without its fields, and bytes that are not UTF-8. The caller sees one outcome for them.
    for (const std::string_view data : {"not json", "{}", "{\"lanes\": 3}", "{\"lanes\": [{}]}", "\xFF\xFE"}) {
        const auto parsed = runtime.parseSnapshot(data);
        ASSERT_FALSE(parsed.has_value()) << data;
        EXPECT_EQ(parsed.error(), malformed) << data;
    }
    const CollaborationStatusBoardSnapshot board{{laneOf("t", "l")}};
    EXPECT_EQ(*runtime.parseSnapshot(platform::canonicalJson(toJson(board))), board);
}

TEST(CollaborationStatusBoardRuntimeTest, IncomingLanesCreateThenUpdateOrLeaveTheFirstLaneOfTheirKey) {
    const CollaborationStatusBoardRuntime runtime;
    const auto first = laneOf("t", "a", 0);
    const auto later = laneOf("t", "b", 5);

    // Lanes are applied one after another, so the second meets the lane the first has just
    // created. It replaces that lane entirely, including its ID, which goes from "a" to "b".
    const auto replaced = runtime.dryRunMerge({}, {first, later});
    EXPECT_EQ(actionsOf(replaced), (std::vector<Action>{Action::create, Action::update}));
    EXPECT_EQ(replaced.snapshot.lanes, std::vector{later});
    EXPECT_EQ(replaced.previews[1].mergeKey, "t|batch|thread");
    EXPECT_EQ(replaced.previews[1].laneID, "b");

    const auto repeated = runtime.dryRunMerge({}, {first, first});
    EXPECT_EQ(actionsOf(repeated), (std::vector<Action>{Action::create, Action::noOp}));
    EXPECT_EQ(repeated.snapshot.lanes.size(), 1u);

    // Lanes x and y share a key. Only x, the first, is replaced; y stays. The repeated incoming
    // lane then equals what is in place and does nothing, and w, with a new key, goes to the end.
    const CollaborationStatusBoardSnapshot twins{{laneOf("t", "x"), laneOf("t", "y"), laneOf("u", "z")}};
    const auto merged = runtime.dryRunMerge(twins, {later, later, laneOf("v", "w")});
    EXPECT_EQ(actionsOf(merged), (std::vector<Action>{Action::update, Action::noOp, Action::create}));
    EXPECT_EQ(merged.snapshot.lanes,
              (std::vector{later, laneOf("t", "y"), laneOf("u", "z"), laneOf("v", "w")}));

    const auto untouched = runtime.dryRunMerge(twins, {});
    EXPECT_EQ(untouched.snapshot, twins);
    EXPECT_TRUE(untouched.previews.empty());
}

TEST(CollaborationStatusBoardRuntimeTest, MergeKeysCompareAsUnicodeDoes) {
    const CollaborationStatusBoardRuntime runtime;
    // One spelling uses the single character U+00E9, the other an e followed by the combining
    // accent U+0301. A comparison of bytes would create a second lane here instead of updating.
    auto composed = laneOf("caf\xC3\xA9", "a");
    auto decomposed = laneOf("cafe\xCC\x81", "b");
    EXPECT_EQ(actionsOf(runtime.dryRunMerge({{composed}}, {decomposed})), std::vector<Action>{Action::update});
}

TEST(CollaborationTaskCardRuntimeTest, OnlyAValidCardIsRendered) {
    CollaborationTaskCard card{"task", "batch", "controller", "Title", true, {"stay in src"}, {"no pushes"}, "short"};
    EXPECT_EQ(*CollaborationTaskCardRuntime::render(card), card.safeMarkdown());
    // A task ID of blanks counts as missing. Both problems are returned together, so validation
    // does not stop at the first.
    card.taskID = " ";
    card.stopLines.clear();
    EXPECT_EQ(CollaborationTaskCardRuntime::render(card).error().issues,
              (std::vector<std::string>{"missing_task_id", "missing_stop_lines"}));
}

struct SweepCase {
    const char* name;
    std::string text;
    platform::Expected<CollaborationReturnSweepProposal, CollaborationParserOutcome> expected;
};

TEST(CollaborationReturnSweeperTest, OnlyAReportNamingThisControllerIsParsed) {
    using Status = CollaborationTaskStatus;
    const CollaborationParserOutcome missing{Kind::needsReview, Format::labeledShortReport, "missing_controller_id"};
    // Drift takes precedence over the parser: the row for controller B has a status word the
    // parser does not know, yet the drift is what gets reported.
    const CollaborationParserOutcome drift{Kind::controllerDrift, Format::labeledShortReport, "controller_id_drift"};
    const auto proposal = [](Status status) { return CollaborationReturnSweepProposal{true, "controller_match", status}; };
    const std::vector<SweepCase> cases{
        {"empty", "", platform::unexpected(missing)},
        {"no controller line", "任务：t\n状态：完成", platform::unexpected(missing)},
        {"capital C", "Controller: A\n状态：完成", platform::unexpected(missing)},
        {"controller before 回传给", "controller: A\n回传给：B\n状态：完成", proposal(Status::completed)},
        {"回传给 alone", "回传给：A\n状态：阻塞", proposal(Status::blocked)},
        {"spaces around the value", "controller:   A  \n状态：失败", proposal(Status::failed)},
        {"full-width colon wins", "controller:x：A\n状态：完成", platform::unexpected(missing)},
        {"no short-report labels", "controller: A\nall done",
         platform::unexpected(CollaborationParserOutcome{Kind::unsupported, std::nullopt, "unsupported_short_report_format"})},
        {"another controller, malformed report", "controller: B\n状态：whatever", platform::unexpected(drift)},
        {"the last controller line counts", "controller: B\ncontroller: A\n状态：完成", proposal(Status::completed)},
    };
    for (const auto& testCase : cases) {
        const auto result = CollaborationReturnSweeper::propose({"A", testCase.text});
        // Once both sides are known to agree, the branch below can read the value or the error of
        // each without touching the side that is absent.
        ASSERT_EQ(result.has_value(), testCase.expected.has_value()) << testCase.name;
        if (result.has_value()) {
            EXPECT_EQ(*result, *testCase.expected) << testCase.name;
        } else {
            EXPECT_EQ(result.error(), testCase.expected.error()) << testCase.name;
        }
    }
}

TEST(CollaborationRuntimeErrorTest, CarriesItsCaseAndDetail) {
    const auto error = CollaborationRuntimeError::malformedInput("lanes");
    EXPECT_EQ(error.errorCase(), CollaborationRuntimeError::Case::malformedInput);
    EXPECT_EQ(error, CollaborationRuntimeError::malformedInput("lanes"));
    // Equality includes the detail text, not just the case.
    EXPECT_FALSE(error == CollaborationRuntimeError::malformedInput("other"));
}

} // namespace
} // namespace tessory::collaboration::collaborationStatusBoardRuntimeTests
