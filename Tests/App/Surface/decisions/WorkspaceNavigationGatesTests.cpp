// The workspace's guards: what blocks departure, which card transitions the
// overlays, notes work, room and updates allow, what holds a pointer exit,
// and the order in which quitting is refused.

#include "Surface/decisions/WorkspaceNavigationGates.hpp"
#include "Surface/decisions/WorkspaceArrangementProtection.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::app {
namespace {

using M = WorkspaceModule;
using WorkspaceNavigationGatesG = WorkspaceNavigationGates;
using WorkspaceNavigationGatesFacts = WorkspaceNavigationFacts;

TEST(WorkspaceNavigationGatesTests, CardsLeaveOutTheDockAndThePluginsUnderAccounts) {
    // The applications are left out in both calls, but the plugins only when accounts is in the
    // set: {apps, accounts, plugins, notes} becomes {accounts, notes}, while {apps, plugins} keeps
    // plugins.
    EXPECT_EQ(WorkspaceNavigationGatesG::cardModules({M::apps, M::accounts, M::plugins, M::notes}), (std::set<M>{M::accounts, M::notes}));
    EXPECT_EQ(WorkspaceNavigationGatesG::cardModules({M::apps, M::plugins}), (std::set<M>{M::plugins}));
}

TEST(WorkspaceNavigationGatesTests, CardTransitions) {
    // Starts from default facts, applies one change and returns the result by value, so each row
    // below owns its facts and no row can affect another.
    auto facts = [](auto change) {
        WorkspaceNavigationGatesFacts value;
        change(value);
        return value;
    };
    const auto nothing = [](WorkspaceNavigationGatesFacts&) {};
    const auto notesExpanded = [](WorkspaceNavigationGatesFacts& f) { f.expandedModule = M::notes; };
    // Music is expanded under the overlay so that the rows can tell the card already open, which
    // stays permitted, from another card such as weather, which is refused.
    const auto overlay = [](WorkspaceNavigationGatesFacts& f) {
        f.expandedModule = M::music;
        f.accountAddPresented = true;
    };
    const auto editingNotes = [](WorkspaceNavigationGatesFacts& f) {
        f.expandedModule = M::notes;
        f.notesDraftPresent = true;
    };
    // A notes draft by itself still permits the step into notes. Setting the drag together with
    // notes work and then asking for notes shows that the drag refuses even that step.
    const auto draggingWithNotes = [](WorkspaceNavigationGatesFacts& f) {
        f.moduleDragInFlight = true;
        f.notesEditing = true;
    };
    const auto updating = [](WorkspaceNavigationGatesFacts& f) { f.updateInstallationLocked = true; };
    struct Row {
        const char* name;
        WorkspaceNavigationGatesFacts facts;
        // No value asks for the expanded card to collapse; a value names the card to expand.
        std::optional<M> target;
        // fits counts only when room is required. Expanding music with fits false is refused when
        // requiresRoom is true and permitted when it is false.
        bool requiresRoom, fits, permitted;
    };
    // The first two rows have fits false with room required and are still permitted, as neither
    // collapsing nor staying on the open card needs new room. The applications are refused
    // although they fit and no room is asked for, so that refusal comes from the target itself.
    const Row rows[] = {
        {"collapse nothing", facts(nothing), std::nullopt, true, false, true},
        {"expand the expanded card", facts(notesExpanded), M::notes, true, false, true},
        {"expand without room", facts(nothing), M::music, true, false, false},
        {"expand without room, room not required", facts(nothing), M::music, false, false, true},
        {"expand the dock's applications", facts(nothing), M::apps, false, true, false},
        {"overlay: collapse", facts(overlay), std::nullopt, true, true, false},
        {"overlay: the expanded card", facts(overlay), M::music, true, true, true},
        {"overlay: accounts", facts(overlay), M::accounts, true, true, true},
        {"overlay: another card", facts(overlay), M::weather, true, true, false},
        {"notes draft: into notes", facts(editingNotes), M::notes, true, true, true},
        {"notes draft: another card", facts(editingNotes), M::music, true, true, false},
        {"notes draft: accounts", facts(editingNotes), M::accounts, true, true, false},
        {"notes draft: collapse", facts(editingNotes), std::nullopt, true, true, false},
        {"drag: even notes", facts(draggingWithNotes), M::notes, true, true, false},
        {"update installing: accounts", facts(updating), M::accounts, true, true, false},
        {"update installing: collapse", facts([](WorkspaceNavigationGatesFacts& f) {
             // An update stops cards from opening, as the row above shows for accounts, but not
             // from closing. Music is expanded here so that there is a card to close.
             f.updateInstallationLocked = true;
             f.expandedModule = M::music;
         }),
         std::nullopt, true, true, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(WorkspaceNavigationGatesG::permitsCardTransition(row.facts, row.target, row.requiresRoom, row.fits), row.permitted)
            << row.name;
    }
}

// The home's offer leaves for the market only when nothing holds the panel,
// first match wins; a blocked departure is the one refusal told.
TEST(WorkspaceNavigationGatesTests, TheHomeOfferChecksUpdateQuitDepartureAndCard) {
    using Change = WorkspaceNavigationGates::HomePageChange;
    // The row with both an update and an unlocked arrangement fixes the order. The arrangement
    // alone gives refusedByDeparture, but the update is found first and gives refusedSilently. In
    // the last row nothing holds and the target alone causes the refusal.
    const struct {
        const char* name;
        std::function<void(WorkspaceNavigationFacts&)> change;
        // This is passed beside the facts, and true means that no quit question is open.
        bool quitInactive;
        const char* target;
        Change result;
    } rows[] = {
        {"nothing holds", [](auto&) {}, true, "marketCalvessa", Change::permitted},
        {"update installing", [](auto& f) { f.updateInstallationLocked = true; }, true, "marketCalvessa", Change::refusedSilently},
        {"quit dialog open", [](auto&) {}, false, "marketCalvessa", Change::refusedSilently},
        {"update before departure", [](auto& f) { f.updateInstallationLocked = true; f.arrangementUnlocked = true; }, true,
         "marketCalvessa", Change::refusedSilently},
        {"arrangement unlocked", [](auto& f) { f.arrangementUnlocked = true; }, true, "marketCalvessa", Change::refusedByDeparture},
        {"import form open", [](auto& f) { f.accountImportPresented = true; f.expandedModule = M::accounts; }, true,
         "marketCalvessa", Change::refusedSilently},
        {"the queue", [](auto&) {}, true, "accountQueue", Change::refusedSilently},
    };
    for (const auto& row : rows) {
        WorkspaceNavigationFacts facts;
        row.change(facts);
        EXPECT_EQ(WorkspaceNavigationGates::homePageChange(facts, row.quitInactive, row.target), row.result) << row.name;
    }
}

TEST(WorkspaceNavigationGatesTests, EachProtectedOperationHoldsTheArrangement) {
    // Default facts without a quit question protect nothing, so each row below must reach true
    // through its single change.
    EXPECT_FALSE(workspaceArrangementHasProtectedOperation({}, false));
    struct Row {
        const char* name;
        void (*change)(WorkspaceNavigationGatesFacts&);
        // The sense is the reverse of quitInactive in the test above: here true means that the
        // quit question is open. Mixing up the two would turn the answer round.
        bool quitActive;
    };
    const Row rows[] = {
        {"notes hold the departure", [](WorkspaceNavigationGatesFacts& f) { f.notesBlocksDeparture = true; }, false},
        {"a notes draft", [](WorkspaceNavigationGatesFacts& f) { f.notesDraftPresent = true; }, false},
        {"an account operation running", [](WorkspaceNavigationGatesFacts& f) { f.accountControllerEngaged = true; }, false},
        {"the import form", [](WorkspaceNavigationGatesFacts& f) { f.accountImportPresented = true; }, false},
        {"the add choice", [](WorkspaceNavigationGatesFacts& f) { f.accountAddPresented = true; }, false},
        {"a removal to confirm", [](WorkspaceNavigationGatesFacts& f) { f.accountRemovalPending = true; }, false},
        {"an update installing", [](WorkspaceNavigationGatesFacts& f) { f.updateInstallationLocked = true; }, false},
        {"the quit question", [](WorkspaceNavigationGatesFacts&) {}, true},
        {"the launch-at-login question", [](WorkspaceNavigationGatesFacts& f) { f.loginItemOffersFirstChoice = true; }, false},
    };
    for (const auto& row : rows) {
        WorkspaceNavigationGatesFacts facts;
        row.change(facts);
        EXPECT_TRUE(workspaceArrangementHasProtectedOperation(facts, row.quitActive)) << row.name;
    }
    // Both facts are set at once and still must not count. An unlocked arrangement does hold a
    // departure elsewhere, so the two rules must not be merged into one.
    WorkspaceNavigationGatesFacts unrelated;
    unrelated.arrangementUnlocked = true;
    unrelated.expandedModule = M::notes;
    EXPECT_FALSE(workspaceArrangementHasProtectedOperation(unrelated, false))
        << "the arrangement itself and an open card are no protected work";
}

TEST(WorkspaceNavigationGatesTests, EachHoldOfAPointerExit) {
    EXPECT_FALSE(WorkspaceNavigationGatesG::hoverExitTransactionInFlight({}));
    struct Row {
        const char* name;
        void (*change)(WorkspaceNavigationGatesFacts&);
        // Several facts hold the pointer only in company, so those come as pairs of rows that
        // differ in one fact and expect opposite answers.
        bool holds;
    };
    const Row rows[] = {
        {"module drag", [](WorkspaceNavigationGatesFacts& f) { f.moduleDragInFlight = true; }, true},
        {"file reception", [](WorkspaceNavigationGatesFacts& f) { f.fileReceptionBusy = true; }, true},
        {"picker add on home", [](WorkspaceNavigationGatesFacts& f) { f.appPickerAddRequestsActive = true; }, true},
        {"picker add off home",
         [](WorkspaceNavigationGatesFacts& f) {
             // The row above sets the same request and holds, because homePage is true by default.
             // Leaving the home releases it.
             f.appPickerAddRequestsActive = true;
             f.homePage = false;
         },
         false},
        {"add overlay, controller idle", [](WorkspaceNavigationGatesFacts& f) { f.accountAddPresented = true; }, false},
        {"add overlay, controller engaged",
         [](WorkspaceNavigationGatesFacts& f) {
             // The overlay alone does not hold the pointer, as the row above shows; it takes an
             // engaged controller as well.
             f.accountAddPresented = true;
             f.accountControllerEngaged = true;
         },
         true},
        {"notes reading the overview",
         [](WorkspaceNavigationGatesFacts& f) {
             // notesBusy alone holds, as the next row shows. A read of the overview in flight
             // lifts that hold, so both flags are set here and the answer is false.
             f.notesBusy = true;
             f.notesOverviewReadInFlight = true;
         },
         false},
        {"notes writing", [](WorkspaceNavigationGatesFacts& f) { f.notesBusy = true; }, true},
        {"AI notifications on the AI page",
         [](WorkspaceNavigationGatesFacts& f) {
             // Both facts are needed: the same request with aiWorkspacePage left at its default
             // does not hold.
             f.aiWorkspacePage = true;
             f.aiRequestingNotifications = true;
         },
         true},
        {"AI notifications elsewhere", [](WorkspaceNavigationGatesFacts& f) { f.aiRequestingNotifications = true; }, false},
        {"profile open, may collapse", [](WorkspaceNavigationGatesFacts& f) { f.userProfilePresented = true; }, false},
        {"profile open, editing",
         [](WorkspaceNavigationGatesFacts& f) {
             // An open profile holds only once userProfileAllowsHoverCollapse is false. The flag
             // is true by default, which is why the row above passes without setting it.
             f.userProfilePresented = true;
             f.userProfileAllowsHoverCollapse = false;
         },
         true},
    };
    for (const auto& row : rows) {
        WorkspaceNavigationGatesFacts facts;
        row.change(facts);
        EXPECT_EQ(WorkspaceNavigationGatesG::hoverExitTransactionInFlight(facts), row.holds) << row.name;
    }
}

// All the causes are set at the start and then cleared from the first in rank to the last. Each
// verdict therefore shows which cause is found next, and clearing them in another order would not
// prove the ranking.
TEST(WorkspaceNavigationGatesTests, TerminationRefusalsInOrder) {
    using V = WorkspaceNavigationGatesG::TerminationVerdict;
    WorkspaceNavigationGatesFacts all;
    all.permissionRequestInFlight = true;
    all.notesQuickSaveInFlight = true;
    all.arrangementUnlocked = true;
    EXPECT_EQ(WorkspaceNavigationGatesG::termination(all, true), V::refusedSilently);
    all.permissionRequestInFlight = false;
    // The second argument is still true here, yet the notes give the verdict, so a quick save in
    // flight is looked at before that argument.
    EXPECT_EQ(WorkspaceNavigationGatesG::termination(all, true), V::refusedByNotes);
    all.notesQuickSaveInFlight = false;
    // Only the unlocked arrangement is left in the facts. With the second argument true the
    // refusal is silent, and with false the same facts give refusedByDeparture, so the argument is
    // looked at before the departure.
    EXPECT_EQ(WorkspaceNavigationGatesG::termination(all, true), V::refusedSilently);
    EXPECT_EQ(WorkspaceNavigationGatesG::termination(all, false), V::refusedByDeparture);
    all.arrangementUnlocked = false;
    EXPECT_EQ(WorkspaceNavigationGatesG::termination(all, false), V::permitted);
}

// The dock follows the pointer and opens its picker only on the wholly open
// home with the applications on, and while nothing holds the user or keeps a
// card from closing: each row takes one fact away from a permitting start.
TEST(WorkspaceNavigationGatesTests, EachFactTheDockWaitsFor) {
    // workspaceFullyExpanded is the only fact that has to be set; the defaults of both structures
    // otherwise permit the dock. A new fact whose default holds the dock back would fail the first
    // expectation.
    const WorkspaceDockInteractionFacts open{.workspaceFullyExpanded = true};
    EXPECT_TRUE(WorkspaceNavigationGatesG::permitsDockInteraction({}, open));
    struct Row {
        const char* name;
        // The change takes both structures because the facts the dock waits for are split between
        // them. Each row leaves the one it does not use unnamed.
        void (*change)(WorkspaceNavigationGatesFacts&, WorkspaceDockInteractionFacts&);
    };
    // The row for the applications erases a module instead of setting a flag, which works because
    // apps is in enabledModules by default. In the row for the import form, the dock is held
    // because no card may close.
    const Row rows[] = {
        {"another page", [](auto& f, auto&) { f.homePage = false; }},
        {"the workspace still opening", [](auto&, auto& d) { d.workspaceFullyExpanded = false; }},
        {"the applications switched off", [](auto& f, auto&) { f.enabledModules.erase(M::apps); }},
        {"the arrangement unlocked", [](auto& f, auto&) { f.arrangementUnlocked = true; }},
        {"a modal of natural size", [](auto&, auto& d) { d.naturalModalShown = true; }},
        {"the quit question", [](auto&, auto& d) { d.quitConfirmationInactive = false; }},
        {"an update installing", [](auto& f, auto&) { f.updateInstallationLocked = true; }},
        {"a text entry", [](auto&, auto& d) { d.surfaceTextEntry = true; }},
        {"the add-account choice", [](auto& f, auto&) { f.accountAddPresented = true; }},
        {"the import form (no card may close)", [](auto& f, auto&) { f.accountImportPresented = true; }},
        {"a removal asked", [](auto& f, auto&) { f.accountRemovalPending = true; }},
        {"a module drag", [](auto& f, auto&) { f.moduleDragInFlight = true; }},
        {"a notes draft", [](auto& f, auto&) { f.notesDraftPresent = true; }},
    };
    for (const auto& row : rows) {
        WorkspaceNavigationGatesFacts facts;
        // Both structures start afresh for each row, so a change made by one row never reaches the
        // next.
        auto dock = open;
        row.change(facts, dock);
        EXPECT_FALSE(WorkspaceNavigationGatesG::permitsDockInteraction(facts, dock)) << row.name;
    }
    // An expanded card does not stop the dock itself (it stops its picker).
    WorkspaceNavigationGatesFacts expanded;
    // An expanded card is the counterpart to the rows above: it is a changed fact that must not
    // refuse, as long as the card could still be closed.
    expanded.expandedModule = M::music;
    EXPECT_TRUE(WorkspaceNavigationGatesG::permitsDockInteraction(expanded, open));
}

} // namespace
} // namespace tessory::app
