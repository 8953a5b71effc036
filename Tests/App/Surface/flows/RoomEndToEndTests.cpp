// The room the display offers, end to end: the real application on a private
// virtual screen whose work area a test shrinks as a bottom panel of the
// desktop would (the root window's "_NET_WORKAREA", which Qt reads as the
// screen's available geometry). With a card expanded the panel then has no
// room for it and says so in the user's language, and when the work area
// grows again the notice goes.

#include "App/Surface/flows/AccountFlowsFixture.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tessory::testing::application;

class RoomEndToEndTests : public tessory::testing::flows::AccountFlowsTest {
protected:
    // The desktop's work area: the screen's full width, `height` from the top.
    void setWorkArea(int height) {
        run({"xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
             "0, 0, " + std::to_string(screenWidth()) + ", " + std::to_string(height)},
            {"DISPLAY=" + display});
    }
};

TEST_F(RoomEndToEndTests, AnExpandedCardWithoutRoomSaysSoAndTheNoticeGoesWhenTheRoomReturns) {
    ASSERT_NO_FATAL_FAILURE(startAndOpenAccounts());
    const auto noticeShown = [&] {
        const auto* notice = log->view("tessory.workspace.insufficient-space");
        return notice && notice->visible;
    };

    ASSERT_NO_FATAL_FAILURE(click("tessory.account.add-header"));
    ASSERT_TRUE(log->waitUntil([&] {
        const auto* paste = log->view("tessory.account.add-json");
        return paste && paste->visible;
    })) << log->seen();
    EXPECT_FALSE(noticeShown()) << "the full screen holds the accounts card";
    // The pointer rests near the panel's top, inside the lower panel too.
    run({"xdotool", "mousemove", std::to_string(screenWidth() / 2), "40"}, {"DISPLAY=" + display});

    // The expanded card loses its room: the panel says so in English.
    setWorkArea(240);
    ASSERT_TRUE(log->waitUntil(noticeShown)) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("no-room"));
    EXPECT_EQ(log->view("tessory.workspace.insufficient-space")->text,
              "There is not enough room. Increase the panel size and try again.");

    setWorkArea(800);
    ASSERT_TRUE(log->waitUntil([&] { return !noticeShown(); })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("room-again"));
}

} // namespace
