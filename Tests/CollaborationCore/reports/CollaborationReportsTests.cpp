// The status board's lanes and patch previews, the task card and the
// redactor: merge keys that collide on "|", equality that is Unicode's, the
// exact raw values on decoding, the card's checks and rendering, and the
// redactor's search, replacement and rejection.

#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"
#include "CollaborationCore/reports/CollaborationTaskCard.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessory::collaboration {
namespace {

using Issues = std::vector<std::string>;
using Status = CollaborationTaskStatus;

// A lane with every field it sets given a value of its own, so a field lost or swapped on the way
// through JSON shows up as an inequality. Each call builds a new one, which the tests then alter
// freely. The time ends in 123 ms, so the round trip must keep milliseconds.
CollaborationStatusBoardLane lane() {
    CollaborationStatusBoardLane lane;
    lane.laneID = "lane-1";
    lane.title = "Read the notes";
    lane.worker = "worker-a";
    lane.taskID = "task-1";
    lane.dispatchBatchID = "batch-1";
    lane.sourceThreadID = "thread-1";
    lane.taskStatus = Status::awaitingReport;
    lane.deliveryState = CollaborationShortReportDeliveryState::pending;
    lane.conclusion = "none yet";
    lane.evidence = {"one", "two"};
    lane.risks = {"slow"};
    lane.nextStep = "wait";
    lane.updatedAt = platform::fromUnixMilliseconds(1'800'000'000'123);
    return lane;
}

// The loop takes its statuses from allCases, so a status added later is checked as well and is
// expected not to be terminal until it is listed here.
TEST(CollaborationReportsTests, OnlyTheFourEndsAreTerminal) {
    for (const auto status : platform::allCases<Status>()) {
        const bool terminal = status == Status::completed || status == Status::failed || status == Status::timedOut ||
                              status == Status::cancelled;
        EXPECT_EQ(isTerminal(status), terminal) << platform::toRaw(status);
    }
}

TEST(CollaborationReportsTests, TheMergeKeyJoinsThreeIdentifiersUnescaped) {
    // With all three identifiers empty the two separators remain, so the key of an empty lane is
    // not an empty text.
    CollaborationStatusBoardLane empty;
    EXPECT_EQ(empty.stableMergeKey(), "||");
    // Task a|b with batch c, and task a with batch b|c, both join to a|b|c, and the third
    // identifier is alike in both. Lanes with different identifiers can therefore share a key.
    auto first = lane();
    first.taskID = "a|b";
    first.dispatchBatchID = "c";
    auto second = lane();
    second.taskID = "a";
    second.dispatchBatchID = "b|c";
    EXPECT_EQ(first.stableMergeKey(), second.stableMergeKey());
    // The lane's own identifier takes no part in the key but does take part in equality: these two
    // lanes merge as one and still compare as different.
    auto renamed = lane();
    renamed.laneID = "lane-2";
    EXPECT_EQ(renamed.stableMergeKey(), lane().stableMergeKey());
    EXPECT_NE(renamed, lane());
}

TEST(CollaborationReportsTests, LanesCompareTextsAsUnicodeDoesAndListsInOrder) {
    // The accented letter is written as bytes: C3 A9 is one code point, while e followed by CC 81
    // is a letter and a combining accent. The two titles differ in length and must still be equal.
    auto composed = lane();
    composed.title = "caf\xC3\xA9";
    auto decomposed = lane();
    decomposed.title = "cafe\xCC\x81";
    EXPECT_EQ(composed, decomposed);
    auto reordered = lane();
    // The same two texts in the other order make a different lane, so the list is not compared as
    // a set.
    reordered.evidence = {"two", "one"};
    EXPECT_NE(reordered, lane());
    auto renamed = lane();
    renamed.laneID = "lane-2";
    // The lanes of a board are ordered as well: the same two lanes swapped give another board.
    const CollaborationStatusBoardSnapshot board{{lane(), renamed}};
    const CollaborationStatusBoardSnapshot swapped{{renamed, lane()}};
    EXPECT_NE(board, swapped);
}

TEST(CollaborationReportsTests, RecordsSurviveTheirJsonAndRefuseRawValuesOutsideTheTable) {
    const CollaborationStatusBoardSnapshot board{{lane()}};
    EXPECT_EQ(decodeStatusBoardSnapshot(toJson(board).dump()), board);
    // This one document is edited step after step, so each expectation rests on the edits before
    // it. The unknown key stays in place throughout and must be ignored.
    auto document = toJson(lane());
    document["unknown"] = 1;
    EXPECT_EQ(decodeStatusBoardLane(document.dump()), lane());
    document["taskStatus"] = "timedOut";
    EXPECT_THROW(decodeStatusBoardLane(document.dump()), CollaborationRecordError);
    // The accepted raw value is put back before the next step; otherwise the refusal that follows
    // could come from the status and not from the erased key.
    document["taskStatus"] = "timed_out";
    EXPECT_EQ(decodeStatusBoardLane(document.dump()).taskStatus, Status::timedOut);
    // A lane without its next step is refused, so this text has no default, unlike the optionals
    // of other records that may be left out.
    document.erase("nextStep");
    EXPECT_THROW(decodeStatusBoardLane(document.dump()), CollaborationRecordError);

    const CollaborationStatusBoardPatchPreview preview{CollaborationStatusBoardPatchAction::noOp,
                                                       lane().stableMergeKey(), "lane-1", "Read the notes",
                                                       Status::active, CollaborationShortReportDeliveryState::sent,
                                                       true};
    EXPECT_EQ(decodeStatusBoardPatchPreview(toJson(preview).dump()), preview);
    // The preview has just decoded as encoded, which leaves the C++ spelling of the action as the
    // sole cause of the refusal.
    auto action = toJson(preview);
    action["action"] = "noOp";
    EXPECT_THROW(decodeStatusBoardPatchPreview(action.dump()), CollaborationRecordError);

    const CollaborationReceiptPreview receipt{"task-1", Status::completed,
                                              CollaborationShortReportDeliveryState::manualFallback, "done"};
    EXPECT_EQ(decodeReceiptPreview(toJson(receipt).dump()), receipt);
    const CollaborationTaskCard card{"t", "b", "c", "title", true, {"x"}, {"y"}, "report"};
    EXPECT_EQ(decodeTaskCard(toJson(card).dump()), card);
}

TEST(CollaborationReportsTests, TheCardsChecksRunInTheirOrder) {
    // White space counts as missing, whether a space with a newline, a tab or two spaces. The
    // title is empty too and raises no issue.
    CollaborationTaskCard card{" \n", "", "\t", "", true, {}, {}, "  "};
    EXPECT_EQ(card.validationIssues(),
              (Issues{"missing_task_id", "missing_dispatch_batch_id", "missing_controller_thread_id",
                      "missing_expected_report", "missing_boundaries", "missing_stop_lines"}));
    // The expected report is still blank, but its check applies while a report is required. The
    // other five issues keep their order.
    card.reportRequired = false;
    EXPECT_EQ(card.validationIssues(), (Issues{"missing_task_id", "missing_dispatch_batch_id",
                                               "missing_controller_thread_id", "missing_boundaries",
                                               "missing_stop_lines"}));
    // The checks on the two lists ask whether they have items, not what the items say: a list with
    // one blank text passes.
    const CollaborationTaskCard blankItems{"t", "b", "c", "", true, {" "}, {""}, "r"};
    EXPECT_EQ(blankItems.validationIssues(), Issues{});
}

TEST(CollaborationReportsTests, TheCardRendersItsBlockRedactingOnlyTheFreeTexts) {
    // The title keeps its marker word, since the redaction covers the boundaries, the stop lines
    // and the expected report. Empty lists leave out their headings as well as their items.
    const CollaborationTaskCard bare{"t-1", "b-1", "c-1", "the password title", false, {}, {}, "short"};
    EXPECT_EQ(bare.safeMarkdown(), "<TaskCard>\ntaskId: t-1\ndispatchBatchId: b-1\ncontrollerThreadId: c-1\n"
                                   "title: the password title\nreportRequired: false\nexpectedReport: short\n"
                                   "</TaskCard>");
    // A marker is found whatever its case and replaced inside its line, with the words around it
    // kept. The lists stand between the report flag and the expected report, so the order of the
    // lines is part of the rendered text.
    const CollaborationTaskCard full{"t", "b", "c", "x", true, {"do not print STDOUT", "stay"}, {"no password"},
                                     "a Bearer line"};
    EXPECT_EQ(full.safeMarkdown(), "<TaskCard>\ntaskId: t\ndispatchBatchId: b\ncontrollerThreadId: c\ntitle: x\n"
                                   "reportRequired: true\nboundaries:\n- do not print [redacted-marker]\n- stay\n"
                                   "stopLines:\n- no [redacted-marker]\nexpectedReport: a [redacted-marker] line\n"
                                   "</TaskCard>");
}

TEST(CollaborationReportsTests, TheRedactorFindsReplacesAndRejects) {
    using namespace CollaborationRedactor;
    // The search ignores case and finds a marker inside a longer word, as stdout in stdout_log.
    for (const char* text : {"COOKIE", "a Cookie jar", "stdout_log", "the api key", "AUTH.JSON"}) {
        EXPECT_TRUE(containsUnsafeMarker(text)) << text;
    }
    // The expected answer is worked out for each text: true for the one that contains cookie,
    // false for the other two. The key marker matches when written with a space, but not with an
    // underscore or run together.
    for (const char* text : {"api_key", "apikey", "cookies are nice"}) {
        EXPECT_EQ(containsUnsafeMarker(text), std::string_view(text).find("cookie") != std::string_view::npos)
            << text;
    }
    // Each of the three markers is replaced by itself, and the punctuation between them stays as
    // it was.
    EXPECT_EQ(redact("Authorization: Bearer abc; refresh_token=xyz"),
              "[redacted-marker]: [redacted-marker] abc; [redacted-marker]=xyz");
    // The added text has nine characters, which makes 2,010 against a limit of 2,000. It also
    // brings a marker and a tilde, so all three issues appear at once and their order is fixed.
    const auto long_ = std::string(2001, 'x') + " Bearer ~";
    EXPECT_EQ(rejectIfUnsafe(long_, 2000),
              (Issues{"payload_oversized", "unsafe_marker_present", "path_like_content_present"}));
    // A length equal to the limit is not too long, and here both are zero.
    EXPECT_EQ(rejectIfUnsafe("", 0), Issues{});
    // The slashes of a date are enough to count as a path.
    EXPECT_EQ(rejectIfUnsafe("due 12/28/2026", 100), Issues{"path_like_content_present"});
    // Characters, not bytes: three of them in nine bytes.
    EXPECT_EQ(rejectIfUnsafe("\xE5\x8D\x8F\xE4\xBD\x9C\xE5\x8F\xB0", 3), Issues{});
    EXPECT_EQ(syntheticMarkerPolicy().size(), 197U);
}

} // namespace
} // namespace tessory::collaboration
