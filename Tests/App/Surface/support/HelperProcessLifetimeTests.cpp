// What a screen or end-to-end test starts (its virtual X server, its private
// session bus, the forked view child, the application) ends with the test
// process also when that process is killed from outside, as a run's timeout
// or a person stopping it does: nothing is left holding displays and cores
// for the runs after it.

#include "App/Surface/support/ApplicationProcess.hpp"
#include "App/Surface/support/PrivateSessionBus.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "TestSupport/OrphanCheck.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "TestSupport/TiedChild.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace tessory::testing {
namespace {

namespace fs = std::filesystem;

fs::path& lifetimeFolder() {
    static fs::path folder;
    return folder;
}

// Waits (bounded) for a file a child makes once it stands where the test wants it.
bool awaitMark(const fs::path& mark) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!fs::exists(mark) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(mark);
}

int standsUntilKilled(const fs::path& folder) {
    std::ofstream(folder / "view-child-ready") << "ready";
    for (;;) ::pause();
}

struct Case {
    const char* what;
    std::function<bool()> start;
};

TEST(HelperProcessLifetimeTests, WhatATestStartsEndsWhenTheTestProcessIsKilled) {
    ASSERT_TRUE(application::onPath("Xvfb") && application::onPath("dbus-daemon"))
        << "Xvfb and dbus-daemon are part of the build's packages";
    const TemporaryDirectory folder("tessory-helper-lifetime");
    lifetimeFolder() = folder.path();
    const std::vector<Case> cases{
        {"a tied program", [] { return spawnTied({"sleep", "600"}, environ) > 0; }},
        {"the virtual screen",
         [] {
             const auto* screen = new application::VirtualScreen();
             return !screen->display.empty();
         }},
        {"the private session bus",
         [] {
             auto* bus = new application::PrivateSessionBus();
             return static_cast<bool>(bus->start(lifetimeFolder()));
         }},
        {"the application's process",
         [] { return application::spawn({"sleep", "600"}, {"TESSORY_STAND_IN=1"}, true).pid > 0; }},
        {"a view child under its own X server",
         [] {
             fs::remove(lifetimeFolder() / "view-child-ready");
             // Started from a thread that lives as long as the stand-in does.
             std::thread([] { underXvfb(standsUntilKilled, lifetimeFolder()); }).detach();
             return awaitMark(lifetimeFolder() / "view-child-ready");
         }},
        {"a child that reports back",
         [] {
             fs::remove(lifetimeFolder() / "report-child-ready");
             std::thread([] {
                 application::reportFromChild([]() -> std::string {
                     std::ofstream(lifetimeFolder() / "report-child-ready") << "ready";
                     for (;;) ::pause();
                 });
             }).detach();
             return awaitMark(lifetimeFolder() / "report-child-ready");
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        EXPECT_TRUE(leavesNothingBehindWhenKilled(testCase.start));
    }
}

TEST(HelperProcessLifetimeTests, AProgramThatCannotStartIsReportedAtOnce) {
    errno = 0;
    EXPECT_EQ(spawnTied({"tessory-no-such-program"}, environ), -1);
    EXPECT_EQ(errno, ENOENT);
    const TemporaryDirectory folder("tessory-helper-lifetime-exec");
    const auto notExecutable = folder.path() / "plain-file";
    std::ofstream(notExecutable) << "text";
    fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(spawnTied({notExecutable.string()}, environ), -1);
    EXPECT_EQ(errno, EACCES);
}

} // namespace
} // namespace tessory::testing
