// The notes records' rules: raw values, the page checks, the notices and the
// mapping of backend failures.

#include "Notes/records/WorkspaceNotesError.hpp"
#include "Notes/records/WorkspaceNotesRecords.hpp"
#include "Notes/provider/NotesProtectionDigest.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <gtest/gtest.h>

namespace tessory::notes {
namespace {

using Code = WorkspaceNotesError::Case;

// Text values must match exactly: a shortened word or a different capital gives nothing, not the
// nearest case. For the numbered protection, 5 is the last valid value, and 6 and -1 are its
// neighbours outside the range.
TEST(WorkspaceNotesRecordsTest, RawValuesDecodeOnlyTheirCases) {
    EXPECT_EQ(platform::fromRaw<WorkspaceNoteContentState>("oversized"), WorkspaceNoteContentState::oversized);
    EXPECT_FALSE(platform::fromRaw<WorkspaceNoteContentState>("oversize"));
    EXPECT_FALSE(platform::fromRaw<WorkspaceNoteContentState>("Locked"));
    EXPECT_EQ(platform::fromRaw<WorkspaceNoteSummaryState>("pendingDeletion"), WorkspaceNoteSummaryState::pendingDeletion);
    EXPECT_EQ(mutationProtectionFromRaw(5), WorkspaceNoteMutationProtection::deletionUnqualified);
    EXPECT_FALSE(mutationProtectionFromRaw(6));
    EXPECT_FALSE(mutationProtectionFromRaw(-1));
}

TEST(WorkspaceNotesRecordsTest, NotesDifferingOnlyInFolderDigestAreUnequal) {
    WorkspaceNote left;
    left.id = "a";
    WorkspaceNote right = left;
    // Only this digest is set after the copy, so the inequality can come from no other field. An
    // equality that left the digest out would treat a note seen in another folder as unchanged.
    right.currentFolderDigest = deletionDigest(kFolderDomain, "f");
    EXPECT_NE(left, right);
}

// Builds a page from the given numbers without checking that they fit together, so that the cases
// below can make pages that break a single rule. Row ids count up from "0" and are therefore
// distinct within a page.
WorkspaceNotesPage pageOf(std::size_t rows, std::int64_t nextOffset, bool hasMore, std::int64_t unreadable = 0) {
    WorkspaceNotesPage page;
    for (std::size_t index = 0; index < rows; ++index) page.rows.push_back({std::to_string(index), "t", {}, {}});
    page.nextOffset = nextOffset;
    page.hasMore = hasMore;
    page.unreadableCount = unreadable;
    return page;
}

TEST(WorkspaceNotesRecordsTest, PageChecks) {
    struct Case {
        const char* name;
        WorkspaceNotesPage page;
        std::int64_t offset;
        bool passes;
    };
    // With offset 100 and pages of 25, the next offset must lie from 100 to 125, and it must be
    // above 100 when more is promised, or a caller would ask for the same page again. An empty
    // last page may stay at 100. Rows and unreadable notes may each be at most 25, and the
    // unreadable count may not be negative. The case with 26 rows breaks two rules, since its next
    // offset of 126 is out of range as well.
    const Case cases[] = {
        {"full page moving on", pageOf(25, 125, true), 100, true},
        {"more without moving", pageOf(25, 100, true), 100, false},
        {"empty last page", pageOf(0, 100, false), 100, true},
        {"26 rows", pageOf(26, 126, true), 100, false},
        {"26 unreadable", pageOf(0, 125, false, 26), 100, false},
        {"negative unreadable", pageOf(0, 125, false, -1), 100, false},
        {"next before offset", pageOf(0, 99, false), 100, false},
        {"next beyond a page", pageOf(0, 126, false), 100, false},
    };
    for (const auto& c : cases) EXPECT_EQ(pagePassesChecks(c.page, c.offset), c.passes) << c.name;
}

TEST(WorkspaceNotesRecordsTest, NoticesOfErrors) {
    // A failure that carries a number shows it in the notice. The other cases below have fixed
    // texts.
    EXPECT_EQ(noticeFor(WorkspaceNotesError(Code::automationFailure, -1712)),
              "备忘录文件夹操作失败（错误 -1712），请重新读取；已有内容保持。");
    EXPECT_EQ(noticeFor(WorkspaceNotesError(Code::unknownWriteResult)), "写入结果尚未确认，请重新读取；不会重复提交。");
    // A cancelled operation has no text of its own: it gets the same general notice as the foreign
    // exception in the last check.
    EXPECT_EQ(noticeFor(WorkspaceNotesError(Code::cancelled)), "备忘录文件夹暂不可用，已有内容保持。");
    EXPECT_EQ(noticeFor(std::make_exception_ptr(std::runtime_error("x"))), "备忘录文件夹暂不可用，已有内容保持。");
}

TEST(WorkspaceNotesRecordsTest, MappingOfFailures) {
    using Failure = WorkspaceNotesPIDFailure::Case;
    struct Case {
        std::exception_ptr failure;
        WorkspaceNotesError expected;
    };
    // An error already of the notes' own type passes unchanged. Of the remote numbers, -1743 and
    // -1744 both become permissionDenied without a number, while -10000 stays visible in an
    // automationFailure. A target that has gone, a deadline and a malformed reply all end in
    // unavailable, and so does a foreign exception; only cancellation keeps a case of its own.
    const Case cases[] = {
        {std::make_exception_ptr(WorkspaceNotesError(Code::contentTooLarge)), WorkspaceNotesError(Code::contentTooLarge)},
        {std::make_exception_ptr(WorkspaceNotesPIDFailure(Failure::remote, -1743)), WorkspaceNotesError(Code::permissionDenied)},
        {std::make_exception_ptr(WorkspaceNotesPIDFailure(Failure::remote, -1744)), WorkspaceNotesError(Code::permissionDenied)},
        {std::make_exception_ptr(WorkspaceNotesPIDFailure(Failure::remote, -10000)),
         WorkspaceNotesError(Code::automationFailure, -10000)},
        {std::make_exception_ptr(WorkspaceNotesPIDFailure(Failure::targetGone)), WorkspaceNotesError(Code::unavailable)},
        {std::make_exception_ptr(WorkspaceNotesPIDFailure(Failure::deadline)), WorkspaceNotesError(Code::unavailable)},
        {std::make_exception_ptr(WorkspaceNotesPIDFailure(Failure::malformed)), WorkspaceNotesError(Code::unavailable)},
        {std::make_exception_ptr(platform::CancellationError()), WorkspaceNotesError(Code::cancelled)},
        {std::make_exception_ptr(std::logic_error("x")), WorkspaceNotesError(Code::unavailable)},
    };
    // Whole errors are compared, so a mapping that finds the right case but loses or adds a number
    // fails too. The printed case tells which row it was.
    for (const auto& c : cases) EXPECT_EQ(mapped(c.failure), c.expected) << toString(c.expected.errorCase());
}

TEST(WorkspaceNotesRecordsTest, ProtectionDigestsSeparateDomainsAndValues) {
    const std::string target = deletionDigest(kTargetDomain, "note-1");
    // A SHA-256 digest has 32 bytes, written as two hexadecimal digits each.
    EXPECT_EQ(target.size(), 64u);
    EXPECT_NE(target, deletionDigest(kFolderDomain, "note-1"));
    EXPECT_NE(target, deletionDigest(kAccountDomain, "note-1"));
    EXPECT_NE(target, deletionDigest(kTargetDomain, "note-2"));
    // The value is taken byte for byte: a trailing space is not trimmed and gives another digest.
    EXPECT_NE(target, deletionDigest(kTargetDomain, "note-1 "));
    // SHA-256 of the tag line, the domain line and the value, computed apart.
    EXPECT_EQ(deletionDigest(kTargetDomain, "x"), "18a61f0add364bbc4378d35542bcf0ad7467d7ca7c2fa70fc22191a3db4f91aa");
}

} // namespace
} // namespace tessory::notes
