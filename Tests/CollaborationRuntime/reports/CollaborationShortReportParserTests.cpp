/*
 * Feeds report texts to parse and compares whole results: either a record of title, status,
 * conclusion, next step and form, or an outcome with a kind, an optional format and a message. Two
 * tables cover accepted and refused texts, each row carrying its expected value. Separate tests
 * fix the size limit, the handling of invalid bytes and the receipt built from a parsed report.
 * One receipt is parsed again, which ties the two functions together.
 */
#include "CollaborationRuntime/reports/CollaborationShortReportParser.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <gtest/gtest.h>

namespace tessory::collaboration::collaborationShortReportParserTests {
namespace {

using Format = CollaborationParserFormat;
using Kind = CollaborationParserOutcomeKind;
using Status = CollaborationTaskStatus;
namespace Parser = CollaborationShortReportParser;

struct Accepted {
    const char* name;
    std::string text;
    CollaborationParsedShortReport expected;
};

// Defaults depend on the form. A labelled report without a title gets "labeled_short_report" and
// keeps a missing conclusion or next step empty, while a legacy report falls back to "completed"
// and "controller_reads_receipt". Where two conclusion lines occur the result is z, the value of
// the later one.
TEST(CollaborationShortReportParserTest, TheThreeFormsAreReadWithTheirDefaults) {
    const std::vector<Accepted> cases{
        {"labelled, all fields",
         "【短回传】\n任务：Fix the login\n状态：完成\n结论：done\n下一步：merge",
         {"Fix the login", Status::completed, "done", "merge", Format::labeledShortReport}},
        {"labelled, capital status with spaces", "任务：t\n状态：  Completed  ",
         {"t", Status::completed, "", "", Format::labeledShortReport}},
        {"labelled, no title", "状态：阻塞", {"labeled_short_report", Status::blocked, "", "", Format::labeledShortReport}},
        {"labelled, ASCII status label", "任务：t\nstatus: needs_confirmation",
         {"t", Status::needsConfirmation, "", "", Format::labeledShortReport}},
        {"labelled, later colons stay in the value", "状态：失败\n结论：a: b",
         {"labeled_short_report", Status::failed, "a: b", "", Format::labeledShortReport}},
        {"labelled, the first colon of either kind splits", "状态：完成\n结论:x：y\n结论：z",
         {"labeled_short_report", Status::completed, "z", "", Format::labeledShortReport}},
        {"labelled, the ASCII colon first", "状态：完成\n结论: x：y",
         {"labeled_short_report", Status::completed, "x：y", "", Format::labeledShortReport}},
        {"labelled, markers redacted but not in the title", "任务：password\n状态：完成\n结论：my password\n下一步：Bearer",
         {"password", Status::completed, "my [redacted-marker]", "[redacted-marker]", Format::labeledShortReport}},
        {"legacy, the bare header", "completion_report",
         {"legacy_completion_report", Status::completed, "completed", "controller_reads_receipt",
          Format::legacyCompletionReport}},
        {"legacy, English wins over Chinese",
         "  completion_report\r\ntask: T\n任务：中\nstatus: blocked\nconclusion: c\n结论：中\nnext: n",
         {"T", Status::blocked, "c", "n", Format::legacyCompletionReport}},
        {"legacy, Chinese labels", "completion_report\n任务：中\n状态：已失败\n下一步：再试",
         {"中", Status::failed, "completed", "再试", Format::legacyCompletionReport}},
        {"minimal receipt with blank lines and spaces", "【短回传】\n\n   任务已完成  \r\n",
         {"short_report", Status::completed, "任务已完成", "controller_reads_receipt", Format::receiptFirstMinimal}},
    };
    for (const auto& testCase : cases) {
        const auto parsed = Parser::parse(testCase.text);
        // The streamed message is evaluated only when the assertion fails, so error() is not read
        // after a successful parse. ASSERT also leaves the test before the next line could
        // dereference a missing value.
        ASSERT_TRUE(parsed.has_value()) << testCase.name << ": " << parsed.error().message;
        EXPECT_EQ(*parsed, testCase.expected) << testCase.name;
    }
}

struct Refused {
    const char* name;
    std::string text;
    CollaborationParserOutcome expected;
};

TEST(CollaborationShortReportParserTest, EveryOtherTextIsAnsweredWithItsReason) {
    const CollaborationParserOutcome oversized{Kind::oversized, std::nullopt, "payload_oversized"};
    const CollaborationParserOutcome unsupported{Kind::unsupported, std::nullopt, "unsupported_short_report_format"};
    const CollaborationParserOutcome empty{Kind::malformed, std::nullopt, "empty_report"};
    // An unknown word, a missing status line and two status lines share this outcome. Repeated
    // lines are refused even when they agree. The format is filled in because the text was
    // recognised and only its status is unsettled.
    const CollaborationParserOutcome labelled{Kind::needsReview, Format::labeledShortReport, "unknown_labeled_status"};
    const CollaborationParserOutcome legacy{Kind::needsReview, Format::legacyCompletionReport, "unknown_legacy_status"};
    // The loop measures bytes. No character here takes more than three in UTF-8, so 4097 * 3 bytes
    // guarantee at least 4097 characters.
    std::string longReport = "状态：完成\n结论：";
    while (longReport.size() < 4097 * 3) longReport += "长";
    const std::vector<Refused> cases{
        {"4097 characters of a valid report", longReport, oversized},
        {"a third line after the receipt", "【短回传】\n任务已完成\nmore", unsupported},
        {"free text", "all done", unsupported},
        {"a labelled report with ASCII colons only", "状态: 完成\n结论: x", unsupported},
        {"a capitalised legacy header", "Completion_Report\nstatus: completed", unsupported},
        {"only white space", "  \n\t\r\n ", empty},
        {"nothing", "", empty},
        {"an unknown word", "状态：done", labelled},
        {"no status line", "任务：t\n结论：c", labelled},
        {"two agreeing status lines", "状态：完成\n状态：完成", labelled},
        {"status and 状态 in a legacy report", "completion_report\nstatus: completed\n状态：完成", legacy},
        {"an unknown legacy word", "completion_report\nstatus: ok", legacy},
    };
    for (const auto& testCase : cases) {
        const auto parsed = Parser::parse(testCase.text);
        ASSERT_FALSE(parsed.has_value()) << testCase.name;
        EXPECT_EQ(parsed.error(), testCase.expected) << testCase.name;
    }
}

TEST(CollaborationShortReportParserTest, TheLimitCountsCharactersNotBytes) {
    std::string report = "状态：完成\n结论：";
    // The prefix has 9 characters, counting the line break, so the loop adds maxPayloadLength - 9
    // letters. Each é takes two bytes, so the report is exactly at the limit in characters while
    // its byte count is beyond it.
    const auto prefix = platform::characterCount(report);
    for (std::size_t count = prefix; count < Parser::maxPayloadLength; ++count) report += "é";
    ASSERT_EQ(platform::characterCount(report), Parser::maxPayloadLength);
    EXPECT_TRUE(Parser::parse(report).has_value());
    report += "x";
    EXPECT_EQ(Parser::parse(report).error().message, "payload_oversized");
}

TEST(CollaborationShortReportParserTest, BytesThatAreNotUtf8AreReadAsReplacementCharacters) {
    // The byte FF cannot occur in UTF-8. It becomes U+FFFD, encoded as EF BF BD, and the report is
    // still accepted.
    const auto parsed = Parser::parse("任务：a\xFF\n状态：完成");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->taskTitle, "a\xEF\xBF\xBD");
}

TEST(CollaborationShortReportParserTest, TheTinyReceiptSaysCompletedOnlyForACompletedTask) {
    using Delivery = CollaborationShortReportDeliveryState;
    const CollaborationParsedShortReport blocked{"t", Status::blocked, "waiting", "ask", Format::labeledShortReport};
    // The receipt takes its ID from the argument, not from the title "t".
    const auto receipt = Parser::receipt(blocked, "task-1", Delivery::sent);
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(*receipt, (CollaborationReceiptPreview{"task-1", Status::blocked, Delivery::sent, "【短回传】\n任务已记录"}));

    const auto minimal = Parser::parse("【短回传】\n任务已完成");
    const auto completed = Parser::receipt(*minimal, "task-2", Delivery::pending);
    EXPECT_EQ(completed->tinyControllerReceipt, "【短回传】\n任务已完成");
    // The minimal form survives this round trip because its title and next step are fixed values.
    // A labelled report's own title would be lost, since the receipt text does not carry it.
    EXPECT_EQ(*Parser::parse(completed->tinyControllerReceipt), *minimal);

    auto risky = blocked;
    risky.nextStep = "read ~/notes/password";
    EXPECT_EQ(Parser::receipt(risky, "t", Delivery::sent).error().issues,
              (std::vector<std::string>{"unsafe_marker_present", "path_like_content_present"}));
    // Length is judged over the fields together: 1990 + 11 = 2001 is refused and 1990 + 10 = 2000
    // passes, although the 21-character next step above raised no size issue. Replacing that step
    // also removes its marker and path, leaving size as the sole issue.
    risky.conclusion = std::string(1990, 'a');
    risky.nextStep = std::string(11, 'b');
    EXPECT_EQ(Parser::receipt(risky, "t", Delivery::sent).error().issues, std::vector<std::string>{"payload_oversized"});
    risky.nextStep = std::string(10, 'b');
    EXPECT_TRUE(Parser::receipt(risky, "t", Delivery::sent).has_value());
}

} // namespace
} // namespace tessory::collaboration::collaborationShortReportParserTests
