// One copy per channel and session, through real processes: a reduced start
// (tessory_instance_fixture) takes the lock in the channel's data folder and
// claims the channel's name on a private session bus, or without a bus
// serves the socket beside the lock; a
// second start hands over to it, an exec of the holder (an update's relaunch)
// keeps the claim, and a copy that is quitting is waited for.

#include "Surface/application/ApplicationInstance.hpp"
#include "TessoryPlatform/process/RuntimeFolderInstance.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include "App/Surface/support/ApplicationProcess.hpp"
#include "App/Surface/support/PrivateSessionBus.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <fstream>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace tessory::testing::application;
using tessory::app::ApplicationInstance;
using namespace std::chrono_literals;

TEST(ApplicationInstanceTests, TheObjectPathIsTheNameWithSlashes) {
    EXPECT_EQ(ApplicationInstance::objectPath("tessory.mac.stable"), "/tessory/mac/stable");
    EXPECT_EQ(ApplicationInstance::objectPath("tessory.mac.stable.e2e"), "/tessory/mac/stable/e2e");
}

TEST(ApplicationInstanceTests, OnlyAPrivateFolderOfTheUserIsARuntimeFolder) {
    tessory::testing::TemporaryDirectory folder{"instance-runtime"};
    const auto make = [&](const std::string& name, ::mode_t mode) {
        const auto path = folder.path() / name;
        std::filesystem::create_directory(path);
        ::chmod(path.c_str(), mode);
        return path;
    };
    const auto file = folder.path() / "file";
    std::ofstream(file) << "";
    ::chmod(file.c_str(), 0700);
    std::filesystem::create_directory_symlink(make("target", 0700), folder.path() / "link");
    struct Case {
        std::filesystem::path path;
        unsigned user;
        bool runtime;
    };
    const std::vector<Case> cases = {
        {make("private", 0700), ::getuid(), true},
        {make("group", 0750), ::getuid(), false},
        {make("others", 0701), ::getuid(), false},
        {folder.path() / "private", ::getuid() + 1, false},
        {file, ::getuid(), false},
        {folder.path() / "link", ::getuid(), false},
        {folder.path() / "missing", ::getuid(), false},
        {"relative", ::getuid(), false},
    };
    for (const auto& [path, user, runtime] : cases) {
        EXPECT_EQ(tessory::platform::privateRuntimeFolder(path, user), runtime) << path;
    }
}

// The two ways a session holds its one copy.
enum class Way { sessionBus, dataFolder };

class ApplicationInstanceProcessTests : public ::testing::TestWithParam<Way> {
protected:
    void SetUp() override {
        runtime_ = folder_.path() / "runtime";
        std::filesystem::create_directory(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        if (GetParam() == Way::sessionBus) {
            ASSERT_TRUE(bus_.start(folder_.path()));
        }
    }

    void TearDown() override {
        for (auto& child : children_) {
            if (child.pid <= 0) continue;
            ::kill(child.pid, SIGKILL);
            waitFor(child.pid);
        }
    }

    std::string via() const { return GetParam() == Way::sessionBus ? "session bus" : "data folder"; }

    // A start of the fixture with these extra variables; its output is read with the returned log.
    Child& start(std::vector<std::string> extra = {}) {
        extra.push_back("TESSORY_FIXTURE_NAME=tessory.mac.stable");
        extra.push_back("XDG_RUNTIME_DIR=" + runtime_.string());
        extra.push_back("XDG_DATA_HOME=" + (folder_.path() / "data").string());
        extra.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_.address());
        extra.push_back("DISPLAY=");
        children_.push_back(spawn({TESSORY_INSTANCE_FIXTURE}, extra, true));
        return children_.back();
    }

    int end(Child& child) {
        const int status = waitFor(child.pid);
        child.pid = -1;
        return status;
    }

private:
    tessory::testing::TemporaryDirectory folder_{"instance-session"};
    std::filesystem::path runtime_;
    PrivateSessionBus bus_;
    // Kept in place: the tests hold references to their children.
    std::deque<Child> children_;
};

TEST_P(ApplicationInstanceProcessTests, ASecondStartHandsOverToTheFirstAndEnds) {
    auto& first = start();
    LogReader firstLog(first.output);
    ASSERT_TRUE(firstLog.waitForLine("claimed via " + via())) << firstLog.seen();
    for (int again = 0; again < 2; ++again) {
        auto& second = start();
        LogReader secondLog(second.output);
        ASSERT_TRUE(secondLog.waitForLine("handed over via " + via())) << secondLog.seen();
        const int status = end(second);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << secondLog.seen();
        EXPECT_TRUE(firstLog.waitForLine("activated")) << firstLog.seen();
    }
    // Once the first has ended, the next start is the one copy.
    ::kill(first.pid, SIGTERM);
    end(first);
    auto& third = start();
    LogReader thirdLog(third.output);
    EXPECT_TRUE(thirdLog.waitForLine("claimed via " + via())) << thirdLog.seen();
}

TEST_P(ApplicationInstanceProcessTests, ARelaunchThatReplacesTheProcessKeepsTheClaim) {
    auto& first = start({"TESSORY_FIXTURE_EXEC=1"});
    LogReader firstLog(first.output);
    const auto claimed = "claimed via " + via() + " by " + std::to_string(first.pid);
    ASSERT_TRUE(firstLog.waitForLine(claimed)) << firstLog.seen();
    // The new image claims what the old one held, without asking itself.
    ASSERT_TRUE(firstLog.waitForLine(claimed)) << firstLog.seen();
    auto& second = start();
    LogReader secondLog(second.output);
    EXPECT_TRUE(secondLog.waitForLine("handed over via " + via())) << secondLog.seen();
    EXPECT_TRUE(firstLog.waitForLine("activated")) << firstLog.seen();
}

TEST_P(ApplicationInstanceProcessTests, ACopyThatIsQuittingIsWaitedFor) {
    auto& first = start({"TESSORY_FIXTURE_REFUSE=1"});
    LogReader firstLog(first.output);
    ASSERT_TRUE(firstLog.waitForLine("claimed via " + via())) << firstLog.seen();
    auto& second = start();
    LogReader secondLog(second.output);
    ASSERT_TRUE(firstLog.waitForLine("refused")) << firstLog.seen();
    // Asked again while it goes on refusing; it ends, and the waiting start claims.
    ASSERT_TRUE(firstLog.waitForLine("refused")) << firstLog.seen();
    ::kill(first.pid, SIGTERM);
    end(first);
    EXPECT_TRUE(secondLog.waitForLine("claimed via " + via())) << secondLog.seen();
}

// Starts of one home that differ in what they have: each still meets the
// others on the data folder's lock, whichever way it asks; the runtime folder
// holds the lock only for starts that have no data folder.
class ApplicationInstanceMixedStartTests : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_ = folder_.path() / "runtime";
        std::filesystem::create_directory(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        ASSERT_TRUE(bus_.start(folder_.path()));
    }

    void TearDown() override {
        for (auto& child : children_) {
            if (child.pid <= 0) continue;
            ::kill(child.pid, SIGKILL);
            waitFor(child.pid);
        }
    }

    Child& start(bool withBus, bool withRuntimeFolder, bool withDataFolder = true) {
        std::vector<std::string> extra = {"TESSORY_FIXTURE_NAME=tessory.mac.stable", "DISPLAY="};
        if (withDataFolder) {
            extra.push_back("XDG_DATA_HOME=" + dataFolder().string());
        } else {
            extra.insert(extra.end(), {"XDG_DATA_HOME=", "HOME="});
        }
        extra.push_back("XDG_RUNTIME_DIR=" + (withRuntimeFolder ? runtime_.string() : std::string()));
        extra.push_back("DBUS_SESSION_BUS_ADDRESS=" + (withBus ? bus_.address() : std::string()));
        children_.push_back(spawn({TESSORY_INSTANCE_FIXTURE}, extra, true));
        return children_.back();
    }

    std::filesystem::path dataFolder() const { return folder_.path() / "data"; }

private:
    tessory::testing::TemporaryDirectory folder_{"instance-mixed"};
    std::filesystem::path runtime_;
    PrivateSessionBus bus_;
    std::deque<Child> children_;
};

TEST_F(ApplicationInstanceMixedStartTests, StartsWithAndWithoutTheBusMeetOnTheLock) {
    struct Case {
        bool firstBus, firstRuntime, secondBus, secondRuntime;
        std::string claimed, handedOver;
    };
    const std::vector<Case> cases = {
        {true, true, false, true, "claimed via session bus", "handed over via data folder"},
        {false, true, true, true, "claimed via data folder", "handed over via data folder"},
        {false, false, false, false, "claimed via data folder", "handed over via data folder"},
        {true, false, false, false, "claimed via session bus", "handed over via data folder"},
        {true, true, true, true, "claimed via session bus", "handed over via session bus"},
        // One start has the runtime folder, the other not: the same lock still.
        {false, true, false, false, "claimed via data folder", "handed over via data folder"},
        {false, false, false, true, "claimed via data folder", "handed over via data folder"},
        {true, false, false, true, "claimed via session bus", "handed over via data folder"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.claimed + " / " + row.handedOver);
        auto& first = start(row.firstBus, row.firstRuntime);
        LogReader firstLog(first.output);
        ASSERT_TRUE(firstLog.waitForLine(row.claimed)) << firstLog.seen();
        auto& second = start(row.secondBus, row.secondRuntime);
        LogReader secondLog(second.output);
        EXPECT_TRUE(secondLog.waitForLine(row.handedOver)) << secondLog.seen();
        const int status = waitFor(second.pid);
        second.pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << secondLog.seen();
        EXPECT_TRUE(firstLog.waitForLine("activated")) << firstLog.seen();
        ::kill(first.pid, SIGTERM);
        waitFor(first.pid);
        first.pid = -1;
    }
}

// Without a home folder no data folder can be used: the private runtime folder
// holds the lock and the socket, and a second such start finds the first there.
TEST_F(ApplicationInstanceMixedStartTests, StartsWithoutADataFolderMeetInTheRuntimeFolder) {
    auto& first = start(false, true, false);
    LogReader firstLog(first.output);
    ASSERT_TRUE(firstLog.waitForLine("claimed via runtime folder")) << firstLog.seen();
    auto& second = start(false, true, false);
    LogReader secondLog(second.output);
    EXPECT_TRUE(secondLog.waitForLine("handed over via runtime folder")) << secondLog.seen();
    EXPECT_TRUE(firstLog.waitForLine("activated")) << firstLog.seen();
}

// A data folder made by another program under the usual 002 umask is group
// writable; with the user's own private group it is still the user's alone, and
// a start without a runtime folder meets the others there instead of running a
// second copy unguarded.
TEST_F(ApplicationInstanceMixedStartTests, AGroupWritableDataFolderOfTheUsersOwnGroupStillHoldsTheLock) {
    const auto channel = dataFolder() / "tessory.mac.stable";
    std::filesystem::create_directories(channel);
    ASSERT_EQ(::chmod(dataFolder().c_str(), 0775), 0);
    ASSERT_EQ(::chmod(channel.c_str(), 0775), 0);
    struct stat status{};
    ASSERT_EQ(::lstat(channel.c_str(), &status), 0);
    ASSERT_TRUE(tessory::platform::isUsersPrivateGroup(status.st_uid, status.st_gid))
        << "the test's folders must belong to the user's own private group";
    auto& first = start(false, true);
    LogReader firstLog(first.output);
    ASSERT_TRUE(firstLog.waitForLine("claimed via data folder")) << firstLog.seen();
    auto& second = start(false, false);
    LogReader secondLog(second.output);
    EXPECT_TRUE(secondLog.waitForLine("handed over via data folder")) << secondLog.seen();
    EXPECT_TRUE(firstLog.waitForLine("activated")) << firstLog.seen();
}

INSTANTIATE_TEST_SUITE_P(Ways, ApplicationInstanceProcessTests, ::testing::Values(Way::sessionBus, Way::dataFolder),
                         [](const auto& info) {
                             return std::string(info.param == Way::sessionBus ? "SessionBus" : "DataFolder");
                         });

} // namespace
