// The home's clipboard opening and music connection: where the clipboard
// opens, and that a second press, or one during an update installation,
// starts no connection while the end of one always tells the coordinator.

#include "Surface/decisions/WorkspaceHomeUtilityActions.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Actions = WorkspaceHomeUtilityActions;

TEST(WorkspaceHomeUtilityActions, OpensTheClipboardInPlaceOnlyOnTheHome) {
    EXPECT_EQ(Actions::clipboardOpening("home"), Actions::ClipboardOpening::expandCardInPlace);
    // The empty page name is treated like a page other than the home and leads to the clipboard
    // page.
    for (const char* page : {"settings", "files", "aiWorkspace", ""}) {
        EXPECT_EQ(Actions::clipboardOpening(page), Actions::ClipboardOpening::openClipboardPage) << page;
    }
}

TEST(WorkspaceHomeUtilityActions, OnlyTheExpandedClipboardCardOfTheOpenHomeTakesTheKeyboard) {
    using Facts = Actions::ClipboardFocusFacts;
    // These six facts must be true for the keyboard to be taken. The remaining ones keep their
    // defaults, which must hold nothing back, or the first expectation below would fail.
    const Facts open{.clipboardExpanded = true, .homePage = true, .controlCenter = true, .clipboardEnabled = true,
                     .notchVisible = true, .surfaceVisible = true};
    EXPECT_TRUE(Actions::clipboardFocusAllowed(open));
    const struct {
        const char* name;
        void (*change)(Facts&);
    } holds[] = {
        {"another card expanded", [](Facts& f) { f.clipboardExpanded = false; }},
        {"another page", [](Facts& f) { f.homePage = false; }},
        {"not the control centre", [](Facts& f) { f.controlCenter = false; }},
        {"the module off", [](Facts& f) { f.clipboardEnabled = false; }},
        {"the strip hidden", [](Facts& f) { f.notchVisible = false; }},
        {"the surface hidden", [](Facts& f) { f.surfaceVisible = false; }},
        {"an update installing", [](Facts& f) { f.updateInstallationLocked = true; }},
        {"a text being typed", [](Facts& f) { f.textEntryActive = true; }},
        {"the add-account choice", [](Facts& f) { f.addPresented = true; }},
        {"the quit question", [](Facts& f) { f.quitConfirmationInactive = false; }},
    };
    for (const auto& hold : holds) {
        // A fresh copy of the permitting facts for each row keeps the holds apart, so each one
        // must be enough to refuse by itself.
        Facts facts = open;
        hold.change(facts);
        EXPECT_FALSE(Actions::clipboardFocusAllowed(facts)) << hold.name;
    }
}

TEST(WorkspaceHomeUtilityActions, ConnectsMusicOnceAtATime) {
    // The callback refers to this counter, so it is declared before the connection and outlives
    // it.
    int ended = 0;
    Actions::MusicConnection connection([&ended] { ++ended; });
    // A refusal leaves nothing in flight; otherwise the begin(false) on the next line would be
    // refused too.
    EXPECT_FALSE(connection.begin(true)) << "not while an update installs";
    EXPECT_TRUE(connection.begin(false));
    EXPECT_FALSE(connection.begin(false)) << "a second quick press starts nothing";
    EXPECT_TRUE(connection.inFlight());
    connection.end();
    // The second end() finds no request in flight and does not call the callback, which keeps
    // ended at 1 instead of 2.
    connection.end();
    EXPECT_EQ(ended, 1) << "the coordinator hears each finished request once";
    // Ending a request frees the connection, so a later press may start another one.
    EXPECT_TRUE(connection.begin(false));
}

} // namespace
} // namespace tessory::app
