// Page routing: refused pages are put back, the departure gate holds home, the
// clipboard-only redirect lands on home, and each accepted change lists the
// effects its pages call for.

#include "Surface/decisions/SurfacePageRouting.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Outcome = SurfacePageStep::Outcome;

// Sets just the two pages and leaves the other facts at their defaults, under which home may be
// left and the clipboard is not isolated. Tests that need a gate switch it on afterwards.
SurfacePageChange change(std::string from, std::string to) {
    SurfacePageChange value;
    value.oldPage = std::move(from);
    value.newPage = std::move(to);
    return value;
}

// Each refusal gives a single step naming the page to show, which is the old one. A departure is
// reported only when work blocks it, not when room alone does. Asking for home while home is held
// counts as unchanged, so the same-page test has to come before the gate or the repeat would be
// reported as a blocked departure.
TEST(SurfacePageRoutingTests, RefusalsAndRepeatsDoNothing) {
    struct Row {
        const char* name;
        SurfacePageChange change;
        Outcome outcome;
        std::string page;
        bool reported;
    };
    // Settings asked for from home in clipboard-only mode would be redirected to home, where the
    // user already is, so it is simply put back. The same request from the clipboard is accepted
    // in two steps, in a later test.
    auto isolated = [](SurfacePageChange value) {
        value.isolatedClipboard = true;
        return value;
    };
    // Closes the gate in both uses; the flag only says whether work is the reason, and that alone
    // decides the report.
    auto held = [](SurfacePageChange value, bool blocked) {
        value.permitsHomeDeparture = false;
        value.workspaceDepartureBlocked = blocked;
        return value;
    };
    const Row rows[] = {
        {"the account queue from home", change("home", "accountQueue"), Outcome::putBack, "home", false},
        {"the account queue from files", change("files", "accountQueue"), Outcome::putBack, "files", false},
        {"home held by work", held(change("home", "files"), true), Outcome::putBack, "home", true},
        {"home held by room alone", held(change("home", "files"), false), Outcome::putBack, "home", false},
        {"home held, home again", held(change("home", "home"), true), Outcome::unchanged, "home", false},
        {"clipboard-only to files", isolated(change("clipboard", "files")), Outcome::putBack, "clipboard", false},
        {"clipboard-only home to settings", isolated(change("home", "settings")), Outcome::putBack, "home", false},
        {"the same page", change("settings", "settings"), Outcome::unchanged, "settings", false},
    };
    for (const auto& row : rows) {
        const auto steps = SurfacePageRouting::route(row.change);
        // Fatal, because the checks below index the first step and would read past an empty list.
        ASSERT_EQ(steps.size(), 1u) << row.name;
        EXPECT_EQ(steps[0].outcome, row.outcome) << row.name;
        EXPECT_EQ(steps[0].page, row.page) << row.name;
        EXPECT_EQ(steps[0].reportBlockedDeparture, row.reported) << row.name;
        EXPECT_FALSE(steps[0].recordNavigationEvent) << row.name;
    }
}

TEST(SurfacePageRoutingTests, AcceptedChangesListTheirEffects) {
    struct Row {
        const char* name;
        SurfacePageChange change;
        // The order of these flags is the order of the values in each row. They are positional
        // booleans, so a new effect has to go into the same place in every row.
        bool resetSection, endEditor, closeHome, cancelIconEditor, refreshDiagnostics, cancelConfiguration, hideList,
            notifyUpdater;
    };
    // Turns on both pending activities of the AI page, so that leaving it has something to end and
    // something to cancel.
    auto editing = [](SurfacePageChange value) {
        value.aiCredentialEditorActive = true;
        value.externalConfigurationPickerInFlight = true;
        return value;
    };
    // Some effects depend on where the change comes from: the settings section resets from home
    // but not from the module settings, and the home workspace closes only when home is left. The
    // icon colour editor is cancelled on each change except those into settings. The clipboard
    // list stays when the clipboard is the target, or when home is reached from settings or the AI
    // page, but hides when home is reached from the clipboard. The updater hears of both entering
    // and leaving my Tessory.
    const Row rows[] = {
        {"home to settings", change("home", "settings"), true, false, true, false, true, false, true, false},
        {"module settings to settings", change("moduleSettings", "settings"), false, false, false, false, true, false,
         true, false},
        {"home to clipboard", change("home", "clipboard"), false, false, true, true, false, false, false, false},
        {"clipboard to home", change("clipboard", "home"), false, false, false, true, false, false, true, false},
        {"settings to home", change("settings", "home"), false, false, false, true, false, false, false, false},
        {"home to files", change("home", "files"), false, false, true, true, false, false, true, false},
        {"AI page with its editor to home", editing(change("aiWorkspace", "home")), false, true, false, true, false,
         true, false, false},
        {"into my Tessory", change("home", "myTessory"), false, false, true, true, false, false, true, true},
        {"out of my Tessory", change("myTessory", "friends"), false, false, false, true, false, false, true, true},
    };
    for (const auto& row : rows) {
        const auto steps = SurfacePageRouting::route(row.change);
        ASSERT_EQ(steps.size(), 1u) << row.name;
        const auto& step = steps[0];
        EXPECT_EQ(step.outcome, Outcome::accepted) << row.name;
        EXPECT_EQ(step.page, row.change.newPage) << row.name;
        EXPECT_EQ(step.resetSettingsSection, row.resetSection) << row.name;
        EXPECT_EQ(step.endAICredentialEditor, row.endEditor) << row.name;
        EXPECT_EQ(step.closeHomeWorkspace, row.closeHome) << row.name;
        EXPECT_EQ(step.cancelIconColorEditor, row.cancelIconEditor) << row.name;
        EXPECT_EQ(step.refreshDiagnosticStatus, row.refreshDiagnostics) << row.name;
        EXPECT_EQ(step.cancelExternalConfiguration, row.cancelConfiguration) << row.name;
        EXPECT_EQ(step.hideClipboardList, row.hideList) << row.name;
        EXPECT_EQ(step.notifyUpdater, row.notifyUpdater) << row.name;
        // These two effects go with each accepted change in the table, so they have no column of
        // their own.
        EXPECT_TRUE(step.recordNavigationEvent) << row.name;
        EXPECT_TRUE(step.clearAccountSelection) << row.name;
    }
}

// One request gives two accepted steps, and their order matters to whoever applies them. Both end
// on home, but they start from different pages and so call for different effects.
TEST(SurfacePageRoutingTests, ClipboardOnlySettingsLandsOnHome) {
    auto value = change("clipboard", "settings");
    value.isolatedClipboard = true;
    const auto steps = SurfacePageRouting::route(value);
    ASSERT_EQ(steps.size(), 2u);
    // First the redirect, as a change from the settings to home.
    EXPECT_EQ(steps[0].outcome, Outcome::accepted);
    // The old page is settings, not clipboard, which is why this step leaves the list alone, as an
    // ordinary change from settings to home does.
    EXPECT_EQ(steps[0].oldPage, "settings");
    EXPECT_EQ(steps[0].page, "home");
    EXPECT_FALSE(steps[0].hideClipboardList);
    // Then the outer change, now from the clipboard to home: the list hides.
    EXPECT_EQ(steps[1].outcome, Outcome::accepted);
    EXPECT_EQ(steps[1].oldPage, "clipboard");
    EXPECT_EQ(steps[1].page, "home");
    // Hiding the list rests on this second step: with the redirect alone, the clipboard list would
    // stay up over home.
    EXPECT_TRUE(steps[1].hideClipboardList);
}

TEST(SurfacePageRoutingTests, EveryKnownPageIsAcceptedFromHome) {
    for (const auto page : SurfacePageRouting::pages()) {
        // Home to home is a repeat and gives unchanged, not accepted. The account queue is put
        // back when asked for from home, so it would fail here if it were listed among the pages.
        if (page == SurfacePageRouting::kHome) continue;
        const auto steps = SurfacePageRouting::route(change("home", std::string(page)));
        ASSERT_EQ(steps.size(), 1u) << page;
        EXPECT_EQ(steps[0].outcome, Outcome::accepted) << page;
    }
}

} // namespace
} // namespace tessory::app
