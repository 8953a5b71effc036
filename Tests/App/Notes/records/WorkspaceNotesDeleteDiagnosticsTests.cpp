// The deletion counters: sessions silence old sinks, counters saturate, the
// generations can run out, and failures fall into their categories.

#include "../support/NotesFolderFixture.hpp"

#include "Notes/diagnostics/WorkspaceNotesDeleteDiagnostics.hpp"
#include "Notes/provider/NotesProtectionDigest.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessory::notes {
namespace {

using Diagnostics = WorkspaceNotesDeleteDiagnostics;
using Phase = Diagnostics::Phase;
using Category = Diagnostics::Category;
using Code = WorkspaceNotesError::Case;

// Two recorders are used: the first for activity, saturation and the change of session, the second
// for the end of the generation numbers.
TEST(WorkspaceNotesDeleteDiagnosticsTest, SessionsAndSaturation) {
    auto recorder = Diagnostics::create();
    recorder->record(Phase::deleteStarted, Category::none, 0);
    EXPECT_EQ(recorder->count(Phase::deleteStarted, Category::none), 0) << "inactive before its first session";
    const auto first = recorder->beginSession();
    ASSERT_TRUE(first);
    // 70,000 records overrun a 16-bit counter. It must stop at 65,535; one that wrapped would show
    // 70,000 - 65,536 = 4,464.
    for (int index = 0; index < 70'000; ++index) first->record(Phase::deleteStarted);
    EXPECT_EQ(recorder->count(Phase::deleteStarted, Category::none), 65'535);
    const auto second = recorder->beginSession();
    // The old sink is still held and may still be called. It must have no effect on the new
    // session's counts, so a late caller from an earlier session cannot spoil them.
    first->record(Phase::contentVerified);
    EXPECT_EQ(recorder->count(Phase::contentVerified, Category::none), 0) << "an old sink is silent";
    EXPECT_EQ(recorder->count(Phase::deleteStarted, Category::none), 0) << "a new session starts at zero";
    second->record(Phase::deleteSendFailed, Category::timeout);
    EXPECT_EQ(recorder->count(Phase::deleteSendFailed, Category::timeout), 1);

    // Starting one below the largest 64-bit value leaves room for a single session, so the second
    // beginSession() has no generation to hand out and returns nothing.
    auto spent = Diagnostics::create(std::numeric_limits<std::uint64_t>::max() - 1);
    const auto last = spent->beginSession();
    ASSERT_TRUE(last);
    EXPECT_FALSE(spent->beginSession());
    // The refused beginSession() has also silenced the sink given out before it. The record must
    // therefore come after that refusal; made earlier, it would have been counted.
    last->record(Phase::deleteStarted);
    EXPECT_EQ(spent->count(Phase::deleteStarted, Category::none), 0) << "counting stopped for good";
}

// The categories are listed in the order of their numbers, and a number
// outside 0 to 11 names none.
TEST(WorkspaceNotesDeleteDiagnosticsTest, CategoriesAreListedAndRebuiltFromTheirNumbers) {
    const auto& all = Diagnostics::allCategories;
    // Each position is compared with the enumerator's number and then turned back into the
    // enumerator. Moving an entry in the list without renumbering the enumeration, or the reverse,
    // fails here.
    for (std::size_t raw = 0; raw < all.size(); ++raw) {
        EXPECT_EQ(static_cast<std::size_t>(all[raw]), raw);
        EXPECT_EQ(Diagnostics::categoryFromRaw(static_cast<std::int64_t>(raw)), all[raw]);
    }
    EXPECT_EQ(all.back(), Category::unknownOther);
    // -1 and 12 lie just outside the range on either side. 255 is far outside and has the same low
    // byte as -1, so a number must be checked at full width and not cut down first.
    for (const std::int64_t raw : {-1LL, 12LL, 255LL}) {
        EXPECT_FALSE(Diagnostics::categoryFromRaw(raw)) << raw;
    }
}

// Failures are handed over as exception pointers, so the sorting has to work from the exception's
// type, its case and, for some cases, its number.
TEST(WorkspaceNotesDeleteDiagnosticsTest, Categories) {
    using Failure = WorkspaceNotesPIDFailure::Case;
    struct Case {
        std::exception_ptr error;
        Category category;
    };
    // For automationFailure the number decides: -1712 is a timeout, -600 a target that has gone,
    // and -1, which has no category of its own, ends in remoteOther. A remote PID failure is
    // sorted by its number too, as -1713 shows. An exception of a foreign type still gets a
    // category, unknownOther, the same one as a write whose result is unknown.
    const Case cases[] = {
        {std::make_exception_ptr(platform::CancellationError()), Category::cancelled},
        {std::make_exception_ptr(WorkspaceNotesPIDFailure(Failure::targetGone)), Category::targetGoneOrChanged},
        {std::make_exception_ptr(WorkspaceNotesPIDFailure(Failure::deadline)), Category::timeout},
        {std::make_exception_ptr(WorkspaceNotesPIDFailure(Failure::malformed)), Category::malformedReply},
        {std::make_exception_ptr(WorkspaceNotesPIDFailure(Failure::remote, -1713)), Category::noUserInteractionAllowed},
        {std::make_exception_ptr(WorkspaceNotesError(Code::automationFailure, -1712)), Category::timeout},
        {std::make_exception_ptr(WorkspaceNotesError(Code::automationFailure, -1)), Category::remoteOther},
        {std::make_exception_ptr(WorkspaceNotesError(Code::automationFailure, -600)), Category::targetGoneOrChanged},
        {std::make_exception_ptr(WorkspaceNotesError(Code::permissionDenied)), Category::automationDenied},
        {std::make_exception_ptr(WorkspaceNotesError(Code::changedElsewhere)), Category::revisionConflict},
        {std::make_exception_ptr(WorkspaceNotesError(Code::contentTooLarge)), Category::unsupportedContent},
        {std::make_exception_ptr(WorkspaceNotesError(Code::deletionBlocked)), Category::localUnavailable},
        {std::make_exception_ptr(WorkspaceNotesError(Code::notRunning)), Category::targetGoneOrChanged},
        {std::make_exception_ptr(WorkspaceNotesError(Code::unknownWriteResult)), Category::unknownOther},
        {std::make_exception_ptr(std::runtime_error("another domain")), Category::unknownOther},
    };
    for (const auto& c : cases) EXPECT_EQ(Diagnostics::category(c.error), c.category);
}

TEST(WorkspaceNotesDeleteDiagnosticsTest, DeletionRecordsItsPhases) {
    // The same platform value goes to the fixture, to the provider's configuration and to the
    // qualification below, so that all three agree.
    const storage::NotesDeletionPlatform platform{"1.0", 15};
    testing::NotesFolderFixture fixture(true, platform);
    auto recorder = Diagnostics::create();
    const auto sink = recorder->beginSession();
    // The fixture's own provider has no sink, so a second one is built over the same folder, clock
    // and deletion store. The values are given by position and must follow the order of the
    // configuration's fields.
    auto configuration = NotesFolderProvider::Configuration{fixture.folder, &fixture.clock, fixture.deletionStore,
                                                            platform, sink};
    NotesFolderProvider provider(configuration);
    const std::string folder = fixture.folder.string();
    // The qualification is stored before the note is read and deleted. Its account and folder
    // digests are made from this folder's path with the prefixes "account:" and "folder:", which
    // ties it to this one folder.
    fixture.deletionStore->qualify(deletionDigest(kAccountDomain, "account:" + folder),
                                   deletionDigest(kFolderDomain, "folder:" + folder), platform,
                                   deletionDigest(kTargetDomain, "observed"), deletionDigest(kFolderDomain, "x"));
    fixture.writeNote("n", "text");
    // The note returned by read() is what deleteNote() is given as the shown state, so nothing has
    // changed between the two and the deletion can run to its end.
    provider.deleteNote(provider.read("n", {}), {});
    // One successful deletion passes through each of these phases exactly once. A count of 2 would
    // mean a repeated step, a count of 0 a skipped one.
    for (Phase phase : {Phase::deleteStarted, Phase::contentVerified, Phase::deleteSending, Phase::deleteReplied,
                        Phase::verificationBegan, Phase::noteLeftFolder, Phase::notePresentAfterDelete,
                        Phase::deletionRetained}) {
        EXPECT_EQ(recorder->count(phase, Category::none), 1) << static_cast<int>(phase);
    }
    // This is the opposite outcome to noteLeftFolder, so it must stay at zero when the note has
    // left.
    EXPECT_EQ(recorder->count(Phase::noteStillInFolder, Category::none), 0);

    // Refused before any record: counted with the failure's category.
    fixture.writeNote("m", "text");
    // The order matters: the note is read first and rewritten afterwards, so `shown` is out of
    // date by the time deletion is asked for.
    const auto shown = provider.read("m", {});
    fixture.writeNote("m", "changed", 0);
    EXPECT_THROW(provider.deleteNote(shown, {}), WorkspaceNotesError);
    // The recorder is still in the same session, so the counts of the first deletion are kept. The
    // conflict has a phase of its own and is filed under a category, not under none.
    EXPECT_EQ(recorder->count(Phase::conflictDetected, Category::revisionConflict), 1);
}

} // namespace
} // namespace tessory::notes
