// When the panel pauses automatic capture, hides the home tile's rows, and
// lets the tile keep its rows while the history is paused.

#include "Surface/clipboard/ClipboardPanelGates.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

// Runs three panel gates over tables of facts, where a row names only the facts that differ from
// the struct's defaults and puts the expected answer beside them. The empty row pins the defaults:
// no pause, nothing hidden, nothing retained. The first two tables change one fact at a time, so
// each must be enough by itself; the third also combines facts to fix which one wins.
TEST(ClipboardPanelGatesTest, TypingInANotePausesAutomaticCapture) {
    const struct {
        ClipboardPauseFacts facts;
        bool pauses;
    } cases[] = {
        {{}, false},
        {{.notesTextEntryPresented = true}, true},
        {{.quickEditorFocused = true}, true},
        // The quick note on its way to the notes is not captured either.
        {{.quickSaveInFlight = true}, true},
    };
    for (const auto& c : cases) {
        // A failure prints the three facts run together in this order, so the quick editor's row
        // reads falsetruefalse.
        EXPECT_EQ(ClipboardPanelGates::pausesAutomaticCapture(c.facts), c.pauses)
            << c.facts.notesTextEntryPresented << c.facts.quickEditorFocused << c.facts.quickSaveInFlight;
    }
}

TEST(ClipboardPanelGatesTest, TheHomeHidesItsRowsWhileSecretsOrAccountsAreAtWork) {
    const struct {
        // The module's flag works the other way round: the empty row expects visible rows, so it
        // has to be true by default.
        ClipboardHiddenPreviewFacts facts;
        bool hidden;
    } cases[] = {
        {{}, false},
        {{.aiCredentialEditorActive = true}, true},
        {{.clipboardModuleEnabled = false}, true},
        {{.updateInstallationLocked = true}, true},
        {{.accountImportPresented = true}, true},
        {{.accountRemovalPending = true}, true},
        {{.accountOperationRunning = true}, true},
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        EXPECT_EQ(ClipboardPanelGates::requiresHiddenHomePreview(cases[index].facts), cases[index].hidden) << index;
    }
}

TEST(ClipboardPanelGatesTest, PausedRowsStayOnlyWhileTheCardsAreArranged) {
    const struct {
        // Arranging or dragging is enough alone, but any one of the other four facts overrides it.
        // Designated initializers must follow the members' declaration order.
        ClipboardRetainFacts facts;
        bool retains;
    } cases[] = {
        {{}, false},
        {{.arrangementUnlocked = true}, true},
        {{.moduleDragInFlight = true}, true},
        {{.hiddenPreviewRequired = true, .arrangementUnlocked = true}, false},
        {{.protectedTextEntry = true, .moduleDragInFlight = true}, false},
        {{.accountAddPresented = true, .arrangementUnlocked = true}, false},
        {{.userProfilePresented = true, .arrangementUnlocked = true}, false},
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        EXPECT_EQ(ClipboardPanelGates::canRetainPausedHomePreview(cases[index].facts), cases[index].retains) << index;
    }
}

} // namespace
} // namespace tessory::app
