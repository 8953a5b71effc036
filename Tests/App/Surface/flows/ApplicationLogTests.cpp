// The end-to-end tests click a control where the probe last logged it, once
// it has stayed there: a control counts as in place only when no card glided
// meanwhile, as a glide's frames can lie further apart than the passes that
// saw one of them.

#include "App/Surface/flows/AccountFlowsFixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace tessory::testing::flows {
namespace {

struct SettledCase {
    const char* name;
    std::vector<std::string> ticks; // after the control is logged
    bool settled;
    bool atRest;
};

class ApplicationLogSettledTests : public ::testing::TestWithParam<SettledCase> {};

TEST_P(ApplicationLogSettledTests, AControlIsInPlaceOnlyOnceNoCardGlides) {
    const auto& c = GetParam();
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    std::string lines = "tessory-e2e: tick\n"
                        "tessory-e2e: view tessory.workspace.clipboard.show-all 1 1 339 201 58 16 \n";
    for (const auto& tick : c.ticks) lines += "tessory-e2e: tick" + (tick.empty() ? "" : " " + tick) + "\n";
    ASSERT_EQ(::write(pipeEnds[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ::close(pipeEnds[1]);
    ApplicationLog log(pipeEnds[0]);
    // Reads what arrived; the closed pipe ends the wait.
    log.waitUntil([] { return false; }, std::chrono::milliseconds(1));
    ::close(pipeEnds[0]);
    const auto* item = log.view("tessory.workspace.clipboard.show-all");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(log.settled(*item), c.settled);
    EXPECT_EQ(log.atRest(2, 0), c.atRest);
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, ApplicationLogSettledTests,
    ::testing::Values(SettledCase{"TwoStillPasses", {"", ""}, true, true},
                      SettledCase{"OnePass", {""}, false, false},
                      // The glide's next frame has not come yet: the control only looks still.
                      SettledCase{"StillWhileACardGlides", {"moving", "moving", "moving"}, false, false},
                      SettledCase{"GlideEndedOnePassAgo", {"moving", "moving", ""}, false, false},
                      SettledCase{"TwoStillPassesAfterTheGlide", {"moving", "", ""}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A control logged before its page has laid it out (no size, at its
// parent's corner) stays put over passes while the page is made: it is not
// where a click finds it until it has a size and has held it.
TEST(ApplicationLogClickableTests, AControlWithNoSizeIsNotClickableUntilLaidOut) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const std::string unplaced = "tessory-e2e: view tessory.user.top-open 1 1 55 43 0 24 Sign in with email\n"
                                 "tessory-e2e: tick\n"
                                 "tessory-e2e: tick\n"
                                 "tessory-e2e: tick\n";
    ASSERT_EQ(::write(pipeEnds[1], unplaced.data(), unplaced.size()), static_cast<ssize_t>(unplaced.size()));
    ApplicationLog log(pipeEnds[0]);
    log.waitUntil([] { return false; }, std::chrono::milliseconds(50));
    const auto* item = log.view("tessory.user.top-open");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(log.settled(*item)) << "it has not moved";
    EXPECT_FALSE(log.clickable(*item)) << "but it has no size yet";

    const std::string placed = "tessory-e2e: view tessory.user.top-open 1 1 187 118 127 24 Sign in with email\n"
                               "tessory-e2e: tick\n";
    ASSERT_EQ(::write(pipeEnds[1], placed.data(), placed.size()), static_cast<ssize_t>(placed.size()));
    log.waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(log.clickable(*log.view("tessory.user.top-open"))) << "placed one pass ago";
    const std::string still = "tessory-e2e: tick\ntessory-e2e: tick\n";
    ASSERT_EQ(::write(pipeEnds[1], still.data(), still.size()), static_cast<ssize_t>(still.size()));
    ::close(pipeEnds[1]);
    log.waitUntil([] { return false; }, std::chrono::milliseconds(1));
    ::close(pipeEnds[0]);
    EXPECT_TRUE(log.clickable(*log.view("tessory.user.top-open")));
}

// A click's own line tells a test when the application took it: the passes
// logged before it show the views from before the click, and the line itself
// changes nothing the views show.
TEST(ApplicationLogInputTests, TheApplicationsInputLineCountsTheClicksItTookAndLeavesTheViewsAtRest) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const std::string lines = "tessory-e2e: view tessory.account.add-header 1 1 250 217 18 18 \n"
                              "tessory-e2e: tick\n"
                              "tessory-e2e: tick\n"
                              "tessory-e2e: input 1\n"
                              "tessory-e2e: tick\n"
                              "tessory-e2e: input 2\n"
                              "tessory-e2e: tick\n";
    ASSERT_EQ(::write(pipeEnds[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ::close(pipeEnds[1]);
    ApplicationLog log(pipeEnds[0]);
    log.waitUntil([] { return false; }, std::chrono::milliseconds(1));
    ::close(pipeEnds[0]);
    EXPECT_EQ(log.inputs(), 2u);
    EXPECT_EQ(log.passes(), 4u);
    EXPECT_TRUE(log.atRest(4, 0)) << "an input line is no change of the views";
    EXPECT_EQ(log.views("").size(), 1u) << "nor a view of its own";
}

// A pass's lines can reach the test in two reads. A page's views come in
// name order, so a switch can read "on" before the rest of its page is in:
// nothing is judged until the pass's tick says the page is all there.
TEST(ApplicationLogPassTests, NothingIsJudgedOnHalfAPass) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const auto send = [&](const std::string& lines) {
        ASSERT_EQ(::write(pipeEnds[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    };
    ApplicationLog log(pipeEnds[0]);
    bool noticeWithTheSwitch = false;
    const auto switchOn = [&] {
        const auto* automatic = log.view("tessory.clipboard.automatic");
        if (!automatic || automatic->text != "on") return false;
        noticeWithTheSwitch = log.view("tessory.clipboard.global-capture-notice") != nullptr;
        return true;
    };
    send("tessory-e2e: tick\n"
         "tessory-e2e: cut tessory.clipboard.automatic 0\n"
         "tessory-e2e: view tessory.clipboard.automatic 1 1 550 115 160 24 on\n");
    // Nothing more comes within the budget: the half pass stays unjudged.
    EXPECT_FALSE(log.waitUntil(switchOn, std::chrono::milliseconds(50)));
    send("tessory-e2e: view tessory.clipboard.global-capture-notice 1 1 616 260 360 30 No app exclusions\n"
         "tessory-e2e: tick\n");
    EXPECT_TRUE(log.waitUntil(switchOn, std::chrono::milliseconds(60'000)));
    EXPECT_TRUE(noticeWithTheSwitch) << "the switch was judged before its page had come in";
    EXPECT_EQ(log.passes(), 2u);
    ::close(pipeEnds[1]);
    ::close(pipeEnds[0]);
}

} // namespace
} // namespace tessory::testing::flows
