// The expansion gate: each refusal in its order with what it leaves the
// panel, the effects of an accepted change, the tile locks and where a tile
// click leads (the files open their page, never expand in place).

#include "Dashboard/expansion/WorkspaceExpansionGate.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using foundation::WorkspaceModule;
using Outcome = WorkspaceExpansionDecision::Outcome;

// Hands plain facts to the expansion decision and the tile functions and compares what comes back,
// with no panel involved. The helper sets the module in force, the module asked for and whether
// the request may read notes; the other facts keep defaults that let a change through. Each test
// then turns on only the obstacles it is about. The decision is a value that lists effects to
// carry out, so the tests read its flags and have no state to reset between cases.
WorkspaceExpansionFacts request(std::optional<WorkspaceModule> accepted, std::optional<WorkspaceModule> requested,
                                bool explicitRead = true) {
    WorkspaceExpansionFacts facts;
    facts.accepted = accepted;
    facts.requested = requested;
    facts.explicitNotesRead = explicitRead;
    return facts;
}

TEST(WorkspaceExpansionGateTests, RefusalsComeInTheirOrderAndPutThePanelBackOnTheExpansionInForce) {
    struct Case {
        const char* name;
        WorkspaceExpansionFacts facts;
        Outcome outcome;
        bool needsMoreSpace;
        bool reportsNotes;
        bool detailPresented;
    };
    // Three obstacles at once: the unlocked arrangement, a drag and no room. The expected outcome
    // names only the unlocked arrangement, which shows that it is tested before the other two.
    auto unlocked = request(WorkspaceModule::music, WorkspaceModule::weather);
    unlocked.arrangementUnlocked = true;
    unlocked.dragActive = true;
    unlocked.viewportPermits = false;
    // Dragging and no room together; the drag is the one reported, so it is tested before the
    // room.
    auto dragging = request(std::nullopt, WorkspaceModule::weather);
    dragging.dragActive = true;
    dragging.viewportPermits = false;
    auto noRoom = request(std::nullopt, WorkspaceModule::weather);
    noRoom.viewportPermits = false;
    // The panel's veto is added to the missing room, and the outcome must still be the missing
    // room. That places the room test before the veto.
    noRoom.canExpand = false;
    auto noRoomImplicit = noRoom;
    // The refusal stays the same, but the request for more space is raised only for an explicit
    // request. An implicit one is turned down silently.
    noRoomImplicit.explicitNotesRead = false;
    auto vetoed = request(WorkspaceModule::music, WorkspaceModule::weather);
    vetoed.canExpand = false;
    // The panel's veto while notes hold: the notes say why.
    auto vetoedWhileNotesHold = vetoed;
    // Both the panel and the notes object here, and weather is asked for. The notes are the reason
    // reported, so the blocked departure is announced and not hidden behind the veto.
    vetoedWhileNotesHold.notesBlocksDeparture = true;
    // The same two obstacles, but the notes themselves are asked for. Going to the notes is no
    // departure from them, so the plain veto is the reason left.
    auto vetoedNotes = request(WorkspaceModule::music, WorkspaceModule::notes);
    vetoedNotes.canExpand = false;
    vetoedNotes.notesBlocksDeparture = true;
    // No module requested means a collapse. Held notes refuse that as well as a switch to another
    // module.
    auto notesHold = request(WorkspaceModule::notes, std::nullopt);
    notesHold.notesBlocksDeparture = true;
    auto notesHoldOther = request(WorkspaceModule::notes, WorkspaceModule::music);
    notesHoldOther.notesBlocksDeparture = true;
    // The module in force skips the room test.
    auto sameWithoutRoom = request(WorkspaceModule::weather, WorkspaceModule::weather);
    // Weather is already expanded, so asking for it again needs no new room and is accepted
    // although the viewport would not permit it.
    sameWithoutRoom.viewportPermits = false;
    // After a refusal the last column follows the module in force, not the one asked for. The
    // unlocked case has music expanded, so the detail stays presented; the dragging case has
    // nothing expanded, so it stays closed although weather was requested.
    const std::vector<Case> cases{
        {"unlocked", unlocked, Outcome::refusedUnlocked, false, false, true},
        {"dragging", dragging, Outcome::refusedDragging, false, false, false},
        {"no room, explicit", noRoom, Outcome::refusedNoRoom, true, false, false},
        {"no room, implicit", noRoomImplicit, Outcome::refusedNoRoom, false, false, false},
        {"panel veto", vetoed, Outcome::refusedByPanel, false, false, true},
        {"panel veto while notes hold", vetoedWhileNotesHold, Outcome::refusedByNotes, false, true, true},
        {"panel veto of the notes", vetoedNotes, Outcome::refusedByPanel, false, false, true},
        {"collapse while notes hold", notesHold, Outcome::refusedByNotes, false, true, true},
        {"other module while notes hold", notesHoldOther, Outcome::refusedByNotes, false, true, true},
        {"same module without room", sameWithoutRoom, Outcome::accepted, false, false, true},
    };
    for (const auto& c : cases) {
        const auto decision = workspaceExpansionDecision(c.facts);
        EXPECT_EQ(decision.outcome, c.outcome) << c.name;
        EXPECT_EQ(decision.setsNeedsMoreSpace, c.needsMoreSpace) << c.name;
        EXPECT_EQ(decision.reportsBlockedDeparture, c.reportsNotes) << c.name;
        EXPECT_EQ(decision.detailPresented, c.detailPresented) << c.name;
        // A refused request must leave the workspace as it was. An effect set here would, for
        // example, drop a pending deletion for a change that never took place.
        if (!decision.accepted()) {
            EXPECT_FALSE(decision.cancelsMusicBrowsing || decision.resetsDeleteCandidate || decision.refreshesNotes ||
                         decision.clearsNeedsMoreSpace)
                << c.name << ": a refusal has no effect of a change";
        }
    }
}

TEST(WorkspaceExpansionGateTests, AnAcceptedChangeLeavesMusicBrowsingAndAPendingDeletionBehind) {
    // Leaving music for another module sets the three effects together: its browsing ends, the
    // deletion candidate is reset and the call for more space is cleared.
    const auto fromMusic = workspaceExpansionDecision(request(WorkspaceModule::music, WorkspaceModule::weather));
    EXPECT_TRUE(fromMusic.accepted());
    EXPECT_TRUE(fromMusic.cancelsMusicBrowsing);
    EXPECT_TRUE(fromMusic.resetsDeleteCandidate);
    EXPECT_TRUE(fromMusic.clearsNeedsMoreSpace);

    // A collapse counts as a change, so the deletion candidate is reset. Music was not in force,
    // so there is no browsing to cancel, and with no module accepted the detail closes.
    const auto collapse = workspaceExpansionDecision(request(WorkspaceModule::weather, std::nullopt));
    EXPECT_TRUE(collapse.accepted());
    EXPECT_FALSE(collapse.cancelsMusicBrowsing);
    EXPECT_TRUE(collapse.resetsDeleteCandidate);
    EXPECT_FALSE(collapse.detailPresented);

    // The request is accepted, but music to music is no switch. Cancelling here would end the
    // browsing of a user who never left.
    const auto again = workspaceExpansionDecision(request(WorkspaceModule::music, WorkspaceModule::music));
    EXPECT_TRUE(again.accepted());
    EXPECT_FALSE(again.cancelsMusicBrowsing || again.resetsDeleteCandidate) << "no switch effects for the same module";

    // Notes hold the workspace but the notes themselves may be asked for.
    auto toNotes = request(WorkspaceModule::music, WorkspaceModule::notes);
    // The block concerns departures only. With music in force and the notes holding, a switch to
    // weather would be refused, while the way to the notes stays open.
    toNotes.notesBlocksDeparture = true;
    EXPECT_TRUE(workspaceExpansionDecision(toNotes).accepted());
}

TEST(WorkspaceExpansionGateTests, OnlyAnExplicitNotesRequestReadsNotesNeverReadAndIdle) {
    struct Case {
        bool explicitRead;
        bool requiresRead;
        bool busy;
        bool editing;
        bool recovered;
        bool reads;
    };
    // The first row meets the conditions for a read: explicit, never read, not busy, not editing,
    // no recovered draft. Each later row changes exactly one of these, so each condition is shown
    // to stop the read by itself.
    const std::vector<Case> cases{
        {true, true, false, false, false, true},  {false, true, false, false, false, false},
        {true, false, false, false, false, false}, {true, true, true, false, false, false},
        {true, true, false, true, false, false},  {true, true, false, false, true, false},
    };
    for (const auto& c : cases) {
        // The notes are both in force and asked for. A read therefore does not depend on a change
        // of module, unlike the cancel and reset effects above.
        auto facts = request(WorkspaceModule::notes, WorkspaceModule::notes, c.explicitRead);
        facts.notesRequiresInitialRead = c.requiresRead;
        facts.notesBusy = c.busy;
        facts.notesEditing = c.editing;
        facts.notesRecoveredDraft = c.recovered;
        EXPECT_EQ(workspaceExpansionDecision(facts).refreshesNotes, c.reads)
            << c.explicitRead << c.requiresRead << c.busy << c.editing << c.recovered;
    }
    EXPECT_FALSE(workspaceExpansionDecision(request(std::nullopt, WorkspaceModule::music)).refreshesNotes);
}

// Only the weather's compact tile carries the data credit, and only while a
// snapshot is there to credit.
TEST(WorkspaceExpansionGateTests, OnlyTheCompactWeatherTileWithASnapshotCarriesTheCredit) {
    using M = WorkspaceModule;
    using P = foundation::WorkspaceViewportPlan::Presentation;
    // The first row is the one that shows the credit. Each other row differs from it in the
    // snapshot, the presentation or the module alone, so no two of the three conditions are
    // enough.
    const struct {
        M module;
        P presentation;
        bool snapshot;
        bool credit;
    } rows[] = {
        {M::weather, P::compact, true, true},   {M::weather, P::compact, false, false},
        {M::weather, P::icon, true, false},     {M::weather, P::normal, true, false},
        {M::weather, P::expanded, true, false}, {M::music, P::compact, true, false},
        {M::notes, P::compact, true, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(workspaceTileShowsWeatherAttribution(row.module, row.presentation, row.snapshot), row.credit)
            << static_cast<int>(row.module) << " " << static_cast<int>(row.presentation) << " " << row.snapshot;
    }
}

TEST(WorkspaceExpansionGateTests, TilesLockAndTheFilesTileOpensItsPage) {
    using M = WorkspaceModule;
    // The three flags are matched by position: the first locks the notes, the second the music,
    // the third both the files and the clipboard. The false cases set flags that belong to other
    // modules, to show that one module's lock does not spread.
    EXPECT_TRUE(workspaceTileLocked(M::notes, {true, false, false}));
    EXPECT_FALSE(workspaceTileLocked(M::notes, {false, true, true}));
    EXPECT_TRUE(workspaceTileLocked(M::music, {false, true, false}));
    EXPECT_FALSE(workspaceTileLocked(M::music, {false, false, true}));
    EXPECT_TRUE(workspaceTileLocked(M::files, {false, false, true}));
    EXPECT_TRUE(workspaceTileLocked(M::clipboard, {false, false, true}));
    EXPECT_FALSE(workspaceTileLocked(M::clipboard, {false, false, false}));

    // A click on the files leads to their page only with the three flags clear. Each flag alone
    // stops it, including the two that belong to the notes and the music.
    EXPECT_EQ(workspaceDetailEntry(M::files, {}), WorkspaceDetailEntry::openFilesPage);
    EXPECT_EQ(workspaceDetailEntry(M::files, {true, false, false}), WorkspaceDetailEntry::nothing);
    EXPECT_EQ(workspaceDetailEntry(M::files, {false, true, false}), WorkspaceDetailEntry::nothing);
    EXPECT_EQ(workspaceDetailEntry(M::files, {false, false, true}), WorkspaceDetailEntry::nothing);
    // Even with the three flags set, the clipboard's click still asks for the expansion. This
    // function only chooses the way in; whether the change is allowed is for the expansion
    // decision.
    EXPECT_EQ(workspaceDetailEntry(M::clipboard, {true, true, true}), WorkspaceDetailEntry::requestExpansion);
    // No module is a valid argument and also leads to an expansion request, which the decision
    // treats as a collapse.
    EXPECT_EQ(workspaceDetailEntry(std::nullopt, {}), WorkspaceDetailEntry::requestExpansion);
}

// Which view draws a planned module: on the board the unified card holds the
// accounts until they are expanded and the plugins unless another module is;
// the plugins' own card (with its own show-all) only where that card is
// drawn; a reduced module is its tile unless it is the expansion in force.
TEST(WorkspaceExpansionGateTests, EachPlannedModuleIsDrawnByTheViewItsPresentationAndTheBoardGive) {
    using M = WorkspaceModule;
    using P = foundation::WorkspaceViewportPlan::Presentation;
    using V = WorkspaceModuleView;
    // The presentation and the accepted module are separate inputs and may disagree. Weather
    // planned as compact is a minimized tile while nothing is expanded, but its full card once
    // weather is the accepted module. The board flag changes the answer too: compact accounts with
    // nothing of their own expanded are the unified card's compact accounts on the board and a
    // minimized tile without it.
    struct Case {
        bool board;
        M module;
        P presentation;
        std::optional<M> accepted;
        V view;
    };
    const Case cases[] = {
        {true, M::user, P::compact, std::nullopt, V::moduleCard},
        {false, M::user, P::icon, M::music, V::moduleCard},
        // The plugins at their normal size are the unified card, whatever is expanded.
        {true, M::plugins, P::normal, std::nullopt, V::unifiedCard},
        {true, M::plugins, P::normal, M::music, V::unifiedCard},
        {true, M::plugins, P::expanded, M::plugins, V::unifiedCard},
        {true, M::plugins, P::compact, M::plugins, V::unifiedCard},
        {true, M::plugins, P::icon, M::plugins, V::unifiedCard},
        {true, M::plugins, P::compact, M::music, V::minimizedTile},
        {true, M::plugins, P::icon, std::nullopt, V::minimizedTile},
        {true, M::plugins, P::expanded, M::music, V::moduleCard},
        {true, M::accounts, P::normal, std::nullopt, V::unifiedCard},
        {true, M::accounts, P::compact, M::weather, V::unifiedCompactAccounts},
        {true, M::accounts, P::icon, M::weather, V::minimizedTile},
        {true, M::accounts, P::normal, M::accounts, V::moduleCard},
        {true, M::accounts, P::expanded, M::accounts, V::moduleCard},
        {true, M::accounts, P::compact, M::accounts, V::moduleCard},
        // Without a footer the plugins draw their own card and content.
        {false, M::plugins, P::normal, std::nullopt, V::moduleCard},
        {false, M::plugins, P::expanded, M::plugins, V::moduleCard},
        {false, M::plugins, P::compact, M::plugins, V::pluginCollapse},
        {false, M::plugins, P::icon, std::nullopt, V::pluginContent},
        {false, M::accounts, P::normal, std::nullopt, V::moduleCard},
        {false, M::accounts, P::compact, std::nullopt, V::minimizedTile},
        {true, M::weather, P::compact, std::nullopt, V::minimizedTile},
        {true, M::weather, P::compact, M::weather, V::moduleCard},
        {true, M::notes, P::normal, M::weather, V::moduleCard},
    };
    for (const auto& c : cases) {
        // The braces hold the accepted module first and the board flag second, the reverse of
        // their order in the table.
        EXPECT_EQ(workspaceModuleView(c.module, c.presentation, {c.accepted, c.board}), c.view)
            << "board " << c.board << " module " << foundation::workspaceModuleRaw(c.module) << " presentation "
            << static_cast<int>(c.presentation) << " accepted "
            << (c.accepted ? foundation::workspaceModuleRaw(*c.accepted) : "none");
    }
}

} // namespace
} // namespace tessory::app
