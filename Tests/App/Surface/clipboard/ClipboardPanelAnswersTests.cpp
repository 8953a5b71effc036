// What the panel answers the clipboard history: when the user may work with
// it, when the home tile may list its rows, what counts as sensitive, and
// when the tile keeps its rows while the history pauses.

#include "Surface/clipboard/ClipboardPanelAnswers.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::app {
namespace {

using Phase = ZudoRerazSurfaceState::Phase;
using Change = std::function<void(ClipboardPanelFacts&)>;

// The panel open on the home, its window holding the keyboard, nothing over it.
ClipboardPanelFacts openOnHome() {
    // Fields not set here keep the defaults of ClipboardPanelFacts, and the tables lean on them.
    // The "clipboard card off" cases erase a module that has to be enabled to begin with, and the
    // "quit confirmation" cases clear a flag that has to start as true. A changed default can
    // therefore break rows that never mention that field.
    ClipboardPanelFacts facts;
    facts.profile.productPage = "home";
    facts.profile.controlCenter = true;
    facts.surfaceVisible = true;
    facts.notchVisible = true;
    // Needed for the baseline to pass canInteract. canPreviewHome is expected to ignore it, which
    // the "panel not key" rows of the two tables show with opposite results.
    facts.panelWindowKey = true;
    return facts;
}

// Builds a fresh baseline on every call, so a change made for one case cannot leak into the next
// and the order of the rows does not matter.
ClipboardPanelFacts with(const Change& change) {
    auto facts = openOnHome();
    change(facts);
    return facts;
}

// One row of a table. The expected value belongs to the gate called in the loop under that table,
// so the same change may carry different answers: "account to remove" is false for canInteract and
// true for sensitiveInteraction.
struct PanelAnswerCase {
    const char* name;
    // Edits the baseline in place and returns nothing. An empty body, as in the "home" and
    // "nothing open" rows, tests the baseline itself.
    Change change;
    bool expected;
};

// The baseline answers true, and every false row but the last departs from it by a single fact, so
// each of those facts is shown to be enough to block interaction.
TEST(ClipboardPanelAnswersTest, TheHistoryIsWorkedWithOnlyFromTheOpenPanelsHomeOrClipboardPage) {
    const PanelAnswerCase cases[] = {
        {"home", [](auto&) {}, true},
        {"clipboard page", [](auto& f) { f.profile.productPage = "clipboard"; }, true},
        {"settings page", [](auto& f) { f.profile.productPage = "settings"; }, false},
        {"notch hidden", [](auto& f) { f.notchVisible = false; }, false},
        {"compact stage", [](auto& f) { f.profile.controlCenter = false; }, false},
        {"surface not visible", [](auto& f) { f.surfaceVisible = false; }, false},
        {"quit confirmation", [](auto& f) { f.profile.quitConfirmationInactive = false; }, false},
        {"account to remove", [](auto& f) { f.profile.navigation.accountRemovalPending = true; }, false},
        // Another window of the application has the keyboard.
        {"panel not key", [](auto& f) { f.panelWindowKey = false; }, false},
        {"clipboard page, panel not key",
         [](auto& f) {
             // Two facts change here: the clipboard page is accepted on its own, but it does not
             // lift the need for the keyboard.
             f.profile.productPage = "clipboard";
             f.panelWindowKey = false;
         },
         false},
    };
    // EXPECT_EQ carries on after a mismatch, so one run reports every wrong row, and the streamed
    // name tells which one it was.
    for (const auto& c : cases) EXPECT_EQ(ClipboardPanelGates::canInteract(with(c.change)), c.expected) << c.name;
}

// Neither this answer nor canInteract implies the other. On the clipboard page canInteract is true
// and this is false; with the panel not key it is the other way round.
TEST(ClipboardPanelAnswersTest, TheHomeTileListsRowsOnlyOnTheOpenHome) {
    const PanelAnswerCase cases[] = {
        {"home", [](auto&) {}, true},
        // The tile is seen whichever window has the keyboard.
        {"panel not key", [](auto& f) { f.panelWindowKey = false; }, true},
        {"clipboard page", [](auto& f) { f.profile.productPage = "clipboard"; }, false},
        {"notch hidden", [](auto& f) { f.notchVisible = false; }, false},
        {"compact stage", [](auto& f) { f.profile.controlCenter = false; }, false},
        {"surface not visible", [](auto& f) { f.surfaceVisible = false; }, false},
        {"quit confirmation", [](auto& f) { f.profile.quitConfirmationInactive = false; }, false},
        {"account to remove", [](auto& f) { f.profile.navigation.accountRemovalPending = true; }, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ClipboardPanelGates::canPreviewHome(with(c.change)), c.expected) << c.name;
}

// The baseline is false here, so a row with one change and a true result proves that fact
// sufficient alone. The false rows keep the rule from growing too wide: refreshing is a phase that
// does not count, and notes is an expanded module that does not count.
TEST(ClipboardPanelAnswersTest, SecretsAndTextFieldsOfThePanelAreSensitiveButANoteIsNot) {
    const PanelAnswerCase cases[] = {
        {"nothing open", [](auto&) {}, false},
        {"own account page", [](auto& f) { f.profile.productPage = "myTessory"; }, true},
        {"own account page, compact",
         [](auto& f) {
             // The page stays sensitive with controlCenter off, unlike the open profile further
             // down, which stops counting once compact.
             f.profile.productPage = "myTessory";
             f.profile.controlCenter = false;
         },
         true},
        {"friends page", [](auto& f) { f.profile.productPage = "friends"; }, true},
        {"AI services page", [](auto& f) { f.profile.productPage = "aiServices"; }, true},
        {"clipboard page", [](auto& f) { f.profile.productPage = "clipboard"; }, false},
        {"arrangement", [](auto& f) { f.profile.navigation.arrangementUnlocked = true; }, true},
        {"module drag", [](auto& f) { f.profile.navigation.moduleDragInFlight = true; }, true},
        {"icon colour editor", [](auto& f) { f.profile.iconColorEditorPresented = true; }, true},
        {"first launch choice", [](auto& f) { f.profile.navigation.loginItemOffersFirstChoice = true; }, true},
        {"permission request", [](auto& f) { f.profile.navigation.permissionRequestInFlight = true; }, true},
        {"user card expanded", [](auto& f) { f.profile.navigation.expandedModule = WorkspaceModule::user; }, true},
        {"configuration picker", [](auto& f) { f.profile.navigation.externalConfigurationPickerInFlight = true; }, true},
        {"diagnostic export", [](auto& f) { f.profile.navigation.diagnosticExportInFlight = true; }, true},
        // Typing a note only pauses automatic capture.
        {"note being typed", [](auto& f) { f.profile.notesTextEntryPresented = true; }, false},
        {"notes card expanded", [](auto& f) { f.profile.navigation.expandedModule = WorkspaceModule::notes; }, false},
        {"profile with its fields",
         [](auto& f) {
             // The profile counts only when three facts hold together: it is presented, accounts
             // are present and controlCenter is on. The two rows after this one each take one of
             // them away and expect false.
             f.profile.navigation.userProfilePresented = true;
             f.profile.userAccountsPresent = true;
         },
         true},
        {"profile without an account controller", [](auto& f) { f.profile.navigation.userProfilePresented = true; },
         false},
        {"profile while compact",
         [](auto& f) {
             f.profile.navigation.userProfilePresented = true;
             f.profile.userAccountsPresent = true;
             f.profile.controlCenter = false;
         },
         false},
        {"add-account choice", [](auto& f) { f.profile.navigation.accountAddPresented = true; }, true},
        {"credential import form", [](auto& f) { f.profile.accountJSONPresented = true; }, true},
        {"account to remove", [](auto& f) { f.profile.navigation.accountRemovalPending = true; }, true},
        {"AI key being typed", [](auto& f) { f.aiCredentialEditorActive = true; }, true},
        {"clipboard card off", [](auto& f) { f.profile.navigation.enabledModules.erase(WorkspaceModule::clipboard); },
         true},
        {"update installing", [](auto& f) { f.profile.navigation.updateInstallationLocked = true; }, true},
        {"signing an account in", [](auto& f) { f.accountPhase = Phase::authorizing; }, true},
        {"importing accounts", [](auto& f) { f.accountPhase = Phase::importing; }, true},
        {"switching accounts", [](auto& f) { f.accountPhase = Phase::switching; }, true},
        {"refreshing usage", [](auto& f) { f.accountPhase = Phase::refreshing; }, false},
        // Sensitivity does not depend on the panel being seen.
        {"import form, panel hidden",
         [](auto& f) {
             f.profile.accountJSONPresented = true;
             f.surfaceVisible = false;
             f.profile.controlCenter = false;
         },
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClipboardPanelGates::sensitiveInteraction(with(c.change)), c.expected) << c.name;
    }
}

// Narrower than sensitiveInteraction: each true row here is also true in that table, while the
// add-account choice and the arrangement are true there and false here.
TEST(ClipboardPanelAnswersTest, TheHomeHidesItsRowsForCredentialsUpdatesAndAccountWork) {
    const PanelAnswerCase cases[] = {
        {"nothing open", [](auto&) {}, false},
        {"AI key being typed", [](auto& f) { f.aiCredentialEditorActive = true; }, true},
        {"clipboard card off", [](auto& f) { f.profile.navigation.enabledModules.erase(WorkspaceModule::clipboard); },
         true},
        {"update installing", [](auto& f) { f.profile.navigation.updateInstallationLocked = true; }, true},
        {"credential import form", [](auto& f) { f.profile.accountJSONPresented = true; }, true},
        {"account to remove", [](auto& f) { f.profile.navigation.accountRemovalPending = true; }, true},
        {"signing an account in", [](auto& f) { f.accountPhase = Phase::authorizing; }, true},
        {"refreshing usage", [](auto& f) { f.accountPhase = Phase::refreshing; }, false},
        // Sensitive, but the rows need not be hidden for it.
        {"add-account choice", [](auto& f) { f.profile.navigation.accountAddPresented = true; }, false},
        {"arrangement", [](auto& f) { f.profile.navigation.arrangementUnlocked = true; }, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClipboardPanelGates::requiresHiddenHomePreview(with(c.change)), c.expected) << c.name;
    }
}

// Two things must hold: cards are being arranged or dragged, and nothing that forbids keeping the
// rows is open. The baseline is false for want of the first, although nothing secret is open.
TEST(ClipboardPanelAnswersTest, PausedRowsStayWhileTheCardsAreArrangedUnlessSomethingSecretIsOpen) {
    const auto arranging = [](const Change& also) {
        // The inner change is captured by copy because the parameter refers to a temporary that is
        // gone by the time the loop runs the stored function. Capturing it by reference would
        // leave it dangling.
        return Change([also](ClipboardPanelFacts& f) {
            f.profile.navigation.arrangementUnlocked = true;
            also(f);
        });
    };
    // The exclusions go beyond requiresHiddenHomePreview: the add-account choice does not hide the
    // rows there, yet it ends retention here. The open profile also ends it without
    // userAccountsPresent, although sensitiveInteraction is false for that state alone.
    const PanelAnswerCase cases[] = {
        {"nothing open", [](auto&) {}, false},
        {"arrangement", arranging([](auto&) {}), true},
        {"module drag", [](auto& f) { f.profile.navigation.moduleDragInFlight = true; }, true},
        // A note is no secret: the rows may stay.
        {"arrangement, note being typed", arranging([](auto& f) { f.profile.notesTextEntryPresented = true; }), true},
        {"arrangement, import form", arranging([](auto& f) { f.profile.accountJSONPresented = true; }), false},
        {"arrangement, AI key", arranging([](auto& f) { f.aiCredentialEditorActive = true; }), false},
        {"arrangement, switching accounts", arranging([](auto& f) { f.accountPhase = Phase::switching; }), false},
        {"arrangement, protected page", arranging([](auto& f) { f.profile.productPage = "friends"; }), false},
        {"arrangement, add-account choice",
         arranging([](auto& f) { f.profile.navigation.accountAddPresented = true; }), false},
        {"arrangement, profile open", arranging([](auto& f) { f.profile.navigation.userProfilePresented = true; }),
         false},
        {"drag, account to remove",
         [](auto& f) {
             // The drag alone would give true, as in the "module drag" row; the pending removal
             // turns it to false.
             f.profile.navigation.moduleDragInFlight = true;
             f.profile.navigation.accountRemovalPending = true;
         },
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClipboardPanelGates::canRetainPausedHomePreview(with(c.change)), c.expected) << c.name;
    }
}

TEST(ClipboardPanelAnswersTest, AllFourAnswersComeTogetherAndNoPanelShowsNothing) {
    // Compares the whole struct, so one wrong field fails the check. The designated initializers
    // have to follow the order in which the fields are declared.
    EXPECT_EQ(ClipboardPanelGates::answers(openOnHome()),
              (ClipboardPanelAnswers{.canInteract = true,
                                     .canPreviewHome = true,
                                     .sensitiveInteraction = false,
                                     .canRetainPausedHomePreview = false}));
    // Arranging the cards: the history pauses, the tile keeps its rows.
    EXPECT_EQ(ClipboardPanelGates::answers(with([](auto& f) { f.profile.navigation.arrangementUnlocked = true; })),
              (ClipboardPanelAnswers{.canInteract = true,
                                     .canPreviewHome = true,
                                     .sensitiveInteraction = true,
                                     .canRetainPausedHomePreview = true}));
    // Takes no facts, as there is no panel to read them from. The answer is the restrictive one:
    // sensitiveInteraction is true and the three permissions are false, so a default of all false
    // would not do.
    const auto gone = ClipboardPanelAnswers::withoutPanel();
    EXPECT_FALSE(gone.canInteract);
    EXPECT_FALSE(gone.canPreviewHome);
    EXPECT_TRUE(gone.sensitiveInteraction);
    EXPECT_FALSE(gone.canRetainPausedHomePreview);
}

} // namespace
} // namespace tessory::app
