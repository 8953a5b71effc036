// The tray's operations as the panel window and the file views call them:
// when a drop is permitted, what a drag shows, what a drop leaves behind
// (including removals and clearings while it resolves, and an update
// installation starting meanwhile), and that each change is announced.

#include "FileTray/tray/SurfaceFileTray.hpp"

#include "TessoryPlatform/runtime/MainExecutorManual.hpp"
#include "TessoryPlatform/runtime/WorkerPoolManual.hpp"

#include <gtest/gtest.h>

namespace tessory::filetray {
namespace {

namespace fs = std::filesystem;
using Case = SurfaceTrayDropState::Case;

// Matches a prefix, so that one drop can hold several different unreadable files such as "bad1"
// and "bad2".
std::optional<SurfaceTrayItem> fakeResolveSurfaceFileTray(const fs::path& path) {
    if (path.filename().string().starts_with("bad")) return std::nullopt;
    return SurfaceTrayItem{"file://" + path.string(), path.filename().string(), "doc", path};
}

// The tray works on the reception by reference and its callbacks read `facts` and `changes`, so
// all three are declared before it.
struct SurfaceFileTrayHarness {
    platform::ManualExecutor main;
    platform::ManualWorkerPool workers;
    SurfaceFileReception reception{main, workers, fakeResolveSurfaceFileTray};
    SurfaceFileTrayFacts facts;
    int changes = 0;
    // The facts are fetched through a callback and not stored in the tray, so a test can change
    // them between two calls and the next call sees the new values.
    SurfaceFileTray tray{reception, {.facts = [this] { return facts; }, .changed = [this] { ++changes; }, .diagnostics = nullptr}};
    // Worker first, then the main queue, where the finished batch joins the tray.
    void drain() {
        workers.runAll();
        main.runUntilIdle();
    }
    void drop(std::vector<fs::path> paths) {
        // A fatal assertion leaves this helper only. The calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(tray.receiveTrayDrop(paths));
        drain();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& item : tray.items()) out.push_back(item.name);
        return out;
    }
};

TEST(SurfaceFileTrayPermission, EachFactCanRefuseADrop) {
    struct Row {
        const char* what;
        // Changes one circumstance of facts that otherwise permit a drop; the first row shows that
        // the defaults do.
        std::function<void(SurfaceFileTrayFacts&)> change;
        bool permits;
    } rows[] = {
        {"nothing in the way", [](SurfaceFileTrayFacts&) {}, true},
        {"notch hidden", [](SurfaceFileTrayFacts& f) { f.notchVisible = false; }, false},
        {"update installing", [](SurfaceFileTrayFacts& f) { f.updateInstallationLocked = true; }, false},
        {"isolated runtime", [](SurfaceFileTrayFacts& f) { f.isolatedClipboard = true; }, false},
        {"home without the files module", [](SurfaceFileTrayFacts& f) { f.filesModuleEnabled = false; }, false},
        {"files page without the files module",
         [](SurfaceFileTrayFacts& f) {
             // The files page takes drops even when the module is off; the row above has the same
             // fact without that page and is refused.
             f.filesModuleEnabled = false;
             f.productPage = "files";
         },
         true},
        {"arrangement unlocked", [](SurfaceFileTrayFacts& f) { f.arrangementUnlocked = true; }, false},
        {"module drag in flight", [](SurfaceFileTrayFacts& f) { f.moduleDragInFlight = true; }, false},
        {"departure blocked", [](SurfaceFileTrayFacts& f) { f.departureBlocked = true; }, false},
    };
    for (const auto& row : rows) {
        SurfaceFileTrayHarness harness;
        row.change(harness.facts);
        // Asked before the drop is made, because an accepted drop makes the reception busy and
        // would itself turn the answer to false.
        EXPECT_EQ(harness.tray.permitsFileTrayDrop(), row.permits) << row.what;
        EXPECT_EQ(harness.tray.receiveTrayDrop({"/f/a"}), row.permits) << row.what;
    }
    SurfaceFileTrayHarness busy;
    ASSERT_TRUE(busy.tray.receiveTrayDrop({"/f/a"}));
    EXPECT_FALSE(busy.tray.permitsFileTrayDrop()) << "while a reception runs";
    // Once drained, the reception is no longer busy, so the refusal that follows comes from the
    // stop alone.
    busy.reception.stop();
    busy.drain();
    EXPECT_FALSE(busy.tray.permitsFileTrayDrop()) << "after stop, for good";
}

TEST(SurfaceFileTrayDrag, ShowsHoveringOrLockedAndKeepsAnOutcomeWhenTheDragLeaves) {
    SurfaceFileTrayHarness harness;
    harness.tray.setTrayDropTargeted(true);
    EXPECT_TRUE(harness.tray.dropState().is(Case::hovering));
    harness.tray.setTrayDropTargeted(false);
    EXPECT_TRUE(harness.tray.dropState().is(Case::idle));
    // The lock is looked at when the drag enters: the same call that showed hovering before now
    // shows locked.
    harness.facts.updateInstallationLocked = true;
    harness.tray.setTrayDropTargeted(true);
    EXPECT_TRUE(harness.tray.dropState().is(Case::locked));
    harness.tray.setTrayDropTargeted(false);
    EXPECT_TRUE(harness.tray.dropState().is(Case::locked)) << "only hovering returns to idle";
    harness.facts.updateInstallationLocked = false;

    // The state still says locked here, yet the drop is taken: permission follows the facts, not
    // the state on show.
    harness.drop({"/f/a"});
    // Hovering replaces the outcome of the last drop, so when the drag leaves, the tray returns to
    // idle and not to that outcome.
    harness.tray.setTrayDropTargeted(true);
    harness.tray.setTrayDropTargeted(false);
    EXPECT_TRUE(harness.tray.dropState().is(Case::idle));

    ASSERT_TRUE(harness.tray.receiveTrayDrop({"/f/b"}));
    harness.tray.setTrayDropTargeted(true);
    EXPECT_TRUE(harness.tray.dropState().is(Case::processing)) << "a drag during a reception changes nothing";
    harness.drain();
    // The batch arrived while the drag was still over the tray. Leaving resets hovering alone, so
    // the accepted state stays.
    harness.tray.setTrayDropTargeted(false);
    EXPECT_EQ(harness.tray.dropState(), SurfaceTrayDropState::accepted(SurfaceTrayDropKind::fileURL));
}

TEST(SurfaceFileTrayDrop, EndsInTheStateOfWhatItAdded) {
    struct Row {
        const char* what;
        // `first` is staged beforehand, `second` is the drop under test.
        std::vector<fs::path> first, second;
        std::vector<std::string> names;
        SurfaceTrayDropState state;
    } rows[] = {
        {"one readable, two unreadable", {}, {"/f/a", "/f/bad1", "/f/bad2"}, {"a"}, SurfaceTrayDropState::partial(2)},
        {"only staged files", {"/f/a"}, {"/f/a"}, {"a"}, SurfaceTrayDropState::of(Case::duplicate)},
        {"a staged file and a new one", {"/f/a"}, {"/f/a", "/f/b"}, {"a", "b"},
         SurfaceTrayDropState::accepted(SurfaceTrayDropKind::fileURL)},
        {"the same file twice", {}, {"/f/a", "/f/a"}, {"a"}, SurfaceTrayDropState::accepted(SurfaceTrayDropKind::fileURL)},
        {"nothing readable", {}, {"/f/bad"}, {}, SurfaceTrayDropState::of(Case::invalid)},
    };
    for (const auto& row : rows) {
        SurfaceFileTrayHarness harness;
        // An empty first drop has to be skipped: it would be rejected and fail the helper's
        // assertion.
        if (!row.first.empty()) harness.drop(row.first);
        ASSERT_TRUE(harness.tray.receiveTrayDrop(row.second)) << row.what;
        // The state changes as soon as the drop is taken, before any path has been resolved.
        EXPECT_TRUE(harness.tray.dropState().is(Case::processing)) << row.what;
        harness.drain();
        EXPECT_EQ(harness.names(), row.names) << row.what;
        EXPECT_EQ(harness.tray.dropState(), row.state) << row.what << ": " << caseName(harness.tray.dropState().value());
    }
}

// What each end of a drop records: added items are counted only when the
// drop added some; a drop without a readable file is an invalid answer and
// one held by an update installation is busy.
TEST(SurfaceFileTrayDrop, EachEndRecordsItsOutcomeFailureAndCount) {
    using storage::DiagnosticFailure;
    using storage::DiagnosticOutcome;
    const struct {
        SurfaceTrayDropState state;
        // The number of items the drop added, which is separate from the state's own number:
        // partial(2) with one added item records 1, not the two unreadable files. Where nothing
        // was added the record holds no count at all, not a zero.
        std::int64_t added;
        SurfaceTrayDropRecord record;
    } rows[] = {
        {SurfaceTrayDropState::accepted(SurfaceTrayDropKind::fileURL), 2, {DiagnosticOutcome::succeeded, DiagnosticFailure::none, 2}},
        {SurfaceTrayDropState::partial(2), 1, {DiagnosticOutcome::partial, DiagnosticFailure::none, 1}},
        {SurfaceTrayDropState::of(Case::idle), 0, {DiagnosticOutcome::unknown, DiagnosticFailure::none, std::nullopt}},
        {SurfaceTrayDropState::of(Case::hovering), 0, {DiagnosticOutcome::unknown, DiagnosticFailure::none, std::nullopt}},
        {SurfaceTrayDropState::of(Case::processing), 0, {DiagnosticOutcome::unknown, DiagnosticFailure::none, std::nullopt}},
        {SurfaceTrayDropState::of(Case::rejected), 0, {DiagnosticOutcome::rejected, DiagnosticFailure::none, std::nullopt}},
        {SurfaceTrayDropState::of(Case::duplicate), 0, {DiagnosticOutcome::skipped, DiagnosticFailure::none, std::nullopt}},
        {SurfaceTrayDropState::of(Case::invalid), 0, {DiagnosticOutcome::rejected, DiagnosticFailure::invalidResponse, std::nullopt}},
        {SurfaceTrayDropState::of(Case::locked), 0, {DiagnosticOutcome::rejected, DiagnosticFailure::busy, std::nullopt}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(surfaceTrayDropRecord(row.state, row.added), row.record) << caseName(row.state.value());
    }
}

TEST(SurfaceFileTrayDrop, ADropWithoutFilesIsRejectedAndNotTaken) {
    SurfaceFileTrayHarness harness;
    // Rejected without starting a reception, so the tray is free for the next drop at once, but
    // the state does change to tell the user.
    EXPECT_FALSE(harness.tray.receiveTrayDrop({}));
    EXPECT_TRUE(harness.tray.dropState().is(Case::rejected));
    EXPECT_FALSE(harness.reception.busy());
}

TEST(SurfaceFileTrayDrop, WorkDuringAReceptionWins) {
    SurfaceFileTrayHarness removing;
    removing.drop({"/f/a"});
    // "a" is both staged and part of the running drop, so its removal has to act twice: on the
    // list now and on the batch when it arrives.
    ASSERT_TRUE(removing.tray.receiveTrayDrop({"/f/a", "/f/b"}));
    removing.tray.removeTrayItem("file:///f/a");
    EXPECT_TRUE(removing.tray.dropState().is(Case::processing)) << "an emptied tray stays processing while busy";
    removing.drain();
    EXPECT_EQ(removing.names(), (std::vector<std::string>{"b"})) << "the removed file does not come back";

    SurfaceFileTrayHarness clearing;
    clearing.drop({"/f/a"});
    ASSERT_TRUE(clearing.tray.receiveTrayDrop({"/f/b"}));
    // Clearing gives up the running batch as well as the staged items, but the worker's job is
    // still queued. Until it winds up a further drop is refused; afterwards the tray takes one
    // again.
    clearing.tray.clearTrayItems();
    EXPECT_FALSE(clearing.tray.receiveTrayDrop({"/f/c"})) << "refused until the cleared reception winds up";
    clearing.drain();
    EXPECT_TRUE(clearing.tray.items().empty());
    EXPECT_TRUE(clearing.tray.dropState().is(Case::idle));
    EXPECT_TRUE(clearing.tray.receiveTrayDrop({"/f/c"}));

    SurfaceFileTrayHarness installing;
    ASSERT_TRUE(installing.tray.receiveTrayDrop({"/f/a"}));
    // The installation begins after the drop was permitted, so the facts must be looked at again
    // when the result arrives.
    installing.facts.updateInstallationLocked = true;
    installing.drain();
    EXPECT_TRUE(installing.tray.items().empty()) << "a result completing during an installation is discarded";
    EXPECT_TRUE(installing.tray.dropState().is(Case::processing));
}

TEST(SurfaceFileTrayEditing, RemovesAndClearsUnlessAnUpdateInstalls) {
    SurfaceFileTrayHarness harness;
    harness.drop({"/f/a", "/f/b"});
    // While an update installs, removing and clearing do nothing, and both files stay.
    harness.facts.updateInstallationLocked = true;
    harness.tray.removeTrayItem("file:///f/a");
    harness.tray.clearTrayItems();
    EXPECT_EQ(harness.names(), (std::vector<std::string>{"a", "b"}));
    harness.facts.updateInstallationLocked = false;

    // An unknown id is ignored; the next removal leaves just "b".
    harness.tray.removeTrayItem("file:///f/missing");
    harness.tray.removeTrayItem("file:///f/a");
    EXPECT_EQ(harness.names(), (std::vector<std::string>{"b"}));
    EXPECT_FALSE(harness.tray.dropState().is(Case::idle)) << "the drop's outcome stays while items remain";
    harness.tray.removeTrayItem("file:///f/b");
    EXPECT_TRUE(harness.tray.dropState().is(Case::idle)) << "the last removal returns to idle";

    harness.drop({"/f/c"});
    // The drops before have been announced too, so the difference is taken and not the total.
    const int before = harness.changes;
    harness.tray.clearTrayItems();
    EXPECT_TRUE(harness.tray.items().empty());
    EXPECT_TRUE(harness.tray.dropState().is(Case::idle));
    EXPECT_EQ(harness.changes - before, 2) << "one announcement for the items, one for the state";
}

TEST(SurfaceFileTrayReception, TellsWhenAReceptionStartsAndWindsUpEvenWhenItsResultIsDropped) {
    platform::ManualExecutor main;
    platform::ManualWorkerPool workers;
    SurfaceFileReception reception(main, workers, fakeResolveSurfaceFileTray);
    // Records what `busy()` answers at the moment of the call, so the flag must already be up to
    // date when the tray tells of a change.
    std::vector<bool> busy;
    // With no facts callback the tray still takes the drop asserted below, and an empty `changed`
    // is allowed as well.
    SurfaceFileTray tray(reception, {.facts = {}, .changed = {}, .diagnostics = nullptr,
                                     .receptionChanged = [&] { busy.push_back(reception.busy()); }});
    ASSERT_TRUE(tray.receiveTrayDrop({"/f/a"}));
    // Makes the running batch obsolete. The end of the reception must be told all the same, or a
    // listener would take it for busy for good.
    tray.clearTrayItems();
    workers.runAll();
    main.runUntilIdle();
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
}

TEST(SurfaceFileTrayLifetime, AReceptionCompletingAfterTheTrayIsGoneChangesNothing) {
    platform::ManualExecutor main;
    platform::ManualWorkerPool workers;
    // Declared outside the inner scope, so it outlives the tray and its queued job still winds up.
    SurfaceFileReception reception(main, workers, fakeResolveSurfaceFileTray);
    int changes = 0;
    {
        SurfaceFileTray tray(reception, {.facts = {}, .changed = [&] { ++changes; }, .diagnostics = nullptr});
        ASSERT_TRUE(tray.receiveTrayDrop({"/f/a"}));
    }
    // Taken after the tray is gone, so that what the accepted drop announced is not counted
    // against the late result.
    const int before = changes;
    workers.runAll();
    main.runUntilIdle();
    EXPECT_EQ(changes, before);
    EXPECT_FALSE(reception.busy());
    // The reception object still exists and is idle, so the refusal shows that destroying the tray
    // has ended it for further drops.
    EXPECT_FALSE(reception.receive({"/f/b"}, {})) << "the model's teardown cancels reception for good";
}

} // namespace
} // namespace tessory::filetray
