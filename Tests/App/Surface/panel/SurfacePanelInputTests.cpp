// The panel's own record of the keyboard and the mouse: which keys count as
// held (and when a lost release stops counting), how presses in a row are
// counted, and when Space is offered to the shell.

#include "Surface/panel/SurfacePanelInput.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

TEST(SurfacePanelInputTests, KeysAreRecordedOnlyWhileThePanelHasTheKeyboard) {
    SurfacePanelKeyRecord keys;
    EXPECT_FALSE(keys.keyDown(38, false, 10)) << "a key down elsewhere is not the panel's";
    EXPECT_FALSE(keys.keyUp(38)) << "so its release is not key input either";
    EXPECT_TRUE(keys.keyDown(38, true, 10));
    EXPECT_TRUE(keys.hasActiveKeyPress(true, 10.5, 0.2, 0.03));
    EXPECT_FALSE(keys.hasActiveKeyPress(false, 10.5, 0.2, 0.03)) << "only while the panel has the keyboard";
    EXPECT_TRUE(keys.keyUp(38));
    EXPECT_FALSE(keys.hasActiveKeyPress(true, 10.5, 0.2, 0.03));
    EXPECT_TRUE(keys.keyDown(38, true, 11));
    keys.clear();
    EXPECT_FALSE(keys.hasActiveKeyPress(true, 11, 0.2, 0.03)) << "losing the keyboard forgets what was held";
}

TEST(SurfacePanelInputTests, AKeyWhoseReleaseWasLostStopsCountingAfterTheStalenessLimit) {
    struct Case {
        double delay, interval, limit;
    };
    for (const auto& c : {Case{0.2, 0.03, 1}, Case{4, 2, 5}, Case{1.5, 0.5, 2}, Case{0, 0, 1}}) {
        EXPECT_DOUBLE_EQ(SurfacePanelKeyRecord::stalenessLimit(c.delay, c.interval), c.limit) << c.delay;
        SurfacePanelKeyRecord keys;
        keys.keyDown(50, true, 100);
        EXPECT_TRUE(keys.hasActiveKeyPress(true, 100 + c.limit, c.delay, c.interval)) << c.delay;
        EXPECT_FALSE(keys.hasActiveKeyPress(true, 100 + c.limit + 0.01, c.delay, c.interval)) << c.delay;
        EXPECT_TRUE(keys.empty()) << "the stale record is forgotten";
    }
    // A repeat (another key down of the held key) keeps it fresh.
    SurfacePanelKeyRecord keys;
    keys.keyDown(50, true, 100);
    keys.keyDown(50, true, 100.9);
    EXPECT_TRUE(keys.hasActiveKeyPress(true, 101.5, 0.2, 0.03));
}

TEST(SurfacePanelInputTests, OnlySingleAndDoublePressesFormAClick) {
    SurfaceClickCounter clicks;
    EXPECT_EQ(clicks.press(1.0, 10, 10, 0.4, 5), 1);
    EXPECT_EQ(clicks.press(1.2, 11, 10, 0.4, 5), 2);
    EXPECT_EQ(clicks.press(1.4, 11, 11, 0.4, 5), 3);
    EXPECT_FALSE(SurfacePanelInput::formsClickCandidate(3)) << "a triple click forms no candidate";
    EXPECT_TRUE(SurfacePanelInput::formsClickCandidate(1));
    EXPECT_TRUE(SurfacePanelInput::formsClickCandidate(2));
    EXPECT_EQ(clicks.press(2.0, 11, 11, 0.4, 5), 1) << "too late: a new row";
    EXPECT_EQ(clicks.press(2.1, 40, 11, 0.4, 5), 1) << "too far: a new row";
}

TEST(SurfacePanelInputTests, SpaceIsOfferedOnlyPlainAndOutsideTextEntry) {
    EXPECT_TRUE(SurfacePanelInput::spaceMayActivate({}));
    EXPECT_FALSE(SurfacePanelInput::spaceMayActivate({.autoRepeat = true}));
    EXPECT_FALSE(SurfacePanelInput::spaceMayActivate({.modifierHeld = true}));
    EXPECT_FALSE(SurfacePanelInput::spaceMayActivate({.textEntryFocused = true}));
}

} // namespace
} // namespace tessory::app
