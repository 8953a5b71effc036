// The shipped application started twice on one session, under a virtual X
// server: with a private session bus, and without a bus (the data folder's
// lock and socket). The second start hands over to the first, which restores
// its surface (a shown strip stays as it is), and ends with a line saying so;
// one panel remains. The test build,
// a channel of its own, runs beside it.

#include "App/Surface/support/ApplicationProcess.hpp"
#include "App/Surface/support/PrivateSessionBus.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tessory::testing::application;

enum class Way { sessionBus, dataFolder };

class SingleInstanceEndToEndTests : public ApplicationOnVirtualScreenTest, public ::testing::WithParamInterface<Way> {
protected:
    SingleInstanceEndToEndTests() : ApplicationOnVirtualScreenTest("single-instance-artifacts") {}

    void SetUp() override {
        ApplicationOnVirtualScreenTest::SetUp();
        if (HasFatalFailure()) return;
        if (GetParam() == Way::sessionBus) {
            ASSERT_TRUE(bus_.start(folder_.path()));
        }
    }

    std::vector<std::string> environment() const {
        const auto runtime = std::filesystem::path(std::getenv("HOME")) / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        return {"DISPLAY=" + display,
                "XDG_RUNTIME_DIR=" + runtime.string(),
                "QT_QUICK_BACKEND=software",
                "LANGUAGE=en_US",
                "DBUS_SESSION_BUS_ADDRESS=" + bus_.address(),
                "LSAN_OPTIONS=suppressions=" TESSORY_TEST_SOURCE_DIR "/support/ApplicationLeaks.supp"};
    }

    // In a network namespace of its own: the modules fetch on their own.
    Child startApplication() {
        return spawn({"unshare", "--net", "--map-root-user", TESSORY_APP_EXECUTABLE}, environment(), true);
    }

    std::size_t panels() const {
        std::istringstream found(
            run({"xdotool", "search", "--all", "--name", "--class", "^Tessory$"}, {"DISPLAY=" + display}));
        std::size_t count = 0;
        for (std::string line; std::getline(found, line);) count += !line.empty();
        return count;
    }

private:
    tessory::testing::TemporaryDirectory folder_{"single-instance-bus"};
    PrivateSessionBus bus_;
};

TEST_P(SingleInstanceEndToEndTests, ASecondStartRestoresTheFirstsSurfaceAndEnds) {
    application = startApplication();
    LogReader log(application.output);
    ASSERT_TRUE(log.waitForLine("stage presence settled")) << log.seen();
    EXPECT_EQ(panels(), 1u);

    auto second = startApplication();
    LogReader secondLog(second.output);
    EXPECT_TRUE(secondLog.waitForLine("Tessory is already running: it was asked to show itself again.")) << secondLog.seen();
    secondLog.waitForLine("\x01never printed");
    const int secondStatus = waitFor(second.pid);
    ::close(second.output);
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << secondLog.seen();
    // It built nothing of its own: no panel, no start-up of the modules.
    EXPECT_EQ(secondLog.seen().find("first panel frame"), std::string::npos) << secondLog.seen();

    ASSERT_TRUE(log.waitForLine("reopened by another start")) << log.seen();
    ASSERT_TRUE(captureScreen(display, artifacts / "handed-over.png"));
    EXPECT_EQ(panels(), 1u);

    ::kill(application.pid, SIGTERM);
    const int status = waitFor(application.pid);
    application.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log.seen();
    // The strip was shown: the restore asked for nothing more, the full panel never opened.
    log.waitForLine("\x01never printed");
    EXPECT_EQ(log.seen().find("stage controlCenter"), std::string::npos) << log.seen();
}

// The test build is a channel of its own (a development build installed
// beside the shipped one): it runs beside the shipped application on the same
// session, and a second start of the shipped one still finds the first.
TEST_P(SingleInstanceEndToEndTests, AnotherChannelRunsBeside) {
    application = startApplication();
    LogReader log(application.output);
    ASSERT_TRUE(log.waitForLine("stage presence settled")) << log.seen();

    const auto anchor = std::filesystem::path(std::getenv("HOME")) / "anchor.pem";
    std::ofstream(anchor) << "";
    auto environment = this->environment();
    // Nothing signs in: the account services only need somewhere to point.
    for (const char* variable :
         {"TESSORY_E2E_AUTHORIZATION_ORIGIN=https://127.0.0.1:9", "TESSORY_E2E_BACKEND_ORIGIN=https://127.0.0.1:9",
          "TESSORY_E2E_LOOPBACK_PORTS=9,9", "TESSORY_E2E_BROWSER=/bin/false"}) {
        environment.push_back(variable);
    }
    environment.push_back("TESSORY_E2E_TRUST_ANCHOR=" + anchor.string());
    auto beside = spawn({"unshare", "--net", "--map-root-user", TESSORY_E2E_EXECUTABLE}, environment, true);
    LogReader besideLog(beside.output);
    EXPECT_TRUE(besideLog.waitForLine("stage presence settled")) << besideLog.seen();
    EXPECT_EQ(besideLog.seen().find("already running"), std::string::npos) << besideLog.seen();
    EXPECT_EQ(panels(), 2u);

    auto second = startApplication();
    LogReader secondLog(second.output);
    EXPECT_TRUE(secondLog.waitForLine("Tessory is already running")) << secondLog.seen();
    waitFor(second.pid);
    ::close(second.output);
    EXPECT_TRUE(log.waitForLine("reopened by another start")) << log.seen();

    ::kill(beside.pid, SIGTERM);
    const int besideStatus = waitFor(beside.pid);
    ::close(beside.output);
    EXPECT_TRUE(WIFEXITED(besideStatus) && WEXITSTATUS(besideStatus) == 0) << besideLog.seen();
    ::kill(application.pid, SIGTERM);
    waitFor(application.pid);
    application.pid = -1;
}

// A start with the session bus beside one without, on the same home and
// runtime folder, and starts of which one or both have neither a bus nor a
// runtime folder: each later start finds the first on the data folder's lock
// and leaves one panel.
class MixedStartEndToEndTests : public ApplicationOnVirtualScreenTest {
protected:
    MixedStartEndToEndTests() : ApplicationOnVirtualScreenTest("single-instance-artifacts") {}

    void SetUp() override {
        ApplicationOnVirtualScreenTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(bus_.start(folder_.path()));
    }

    Child startApplication(bool withBus, bool withRuntimeFolder) {
        const auto runtime = std::filesystem::path(std::getenv("HOME")) / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        std::vector<std::string> environment{
            "DISPLAY=" + display, "XDG_RUNTIME_DIR=" + (withRuntimeFolder ? runtime.string() : ""),
            "QT_QUICK_BACKEND=software", "LANGUAGE=en_US",
            "DBUS_SESSION_BUS_ADDRESS=" + (withBus ? bus_.address() : std::string()),
            "LSAN_OPTIONS=suppressions=" TESSORY_TEST_SOURCE_DIR "/support/ApplicationLeaks.supp"};
        if (!home_.empty()) {
            environment.push_back("HOME=" + home_.string());
            for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
                const auto folder = home_ / variable;
                std::filesystem::create_directories(folder);
                environment.push_back(std::string(variable) + "=" + folder.string());
            }
        }
        return spawn({"unshare", "--net", "--map-root-user", TESSORY_APP_EXECUTABLE}, environment, true);
    }

    // A home (and data folder) deeper than a socket's address can name.
    void useDeepHome() {
        home_ = std::filesystem::path(std::getenv("HOME")) / std::string(80, 'h') / std::string(80, 'o');
        std::filesystem::create_directories(home_);
        ASSERT_GT(home_.string().size(), 150u);
    }

    std::size_t panels() const {
        std::istringstream found(
            run({"xdotool", "search", "--all", "--name", "--class", "^Tessory$"}, {"DISPLAY=" + display}));
        std::size_t count = 0;
        for (std::string line; std::getline(found, line);) count += !line.empty();
        return count;
    }

    void expectOneCopy(bool firstBus, bool firstRuntime, bool secondBus, bool secondRuntime, const char* picture) {
        application = startApplication(firstBus, firstRuntime);
        LogReader log(application.output);
        ASSERT_TRUE(log.waitForLine("stage presence settled")) << log.seen();
        auto second = startApplication(secondBus, secondRuntime);
        LogReader secondLog(second.output);
        EXPECT_TRUE(secondLog.waitForLine("Tessory is already running: it was asked to show itself again."))
            << secondLog.seen();
        secondLog.waitForLine("\x01never printed");
        const int secondStatus = waitFor(second.pid);
        ::close(second.output);
        EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << secondLog.seen();
        EXPECT_EQ(secondLog.seen().find("first panel frame"), std::string::npos) << secondLog.seen();
        ASSERT_TRUE(log.waitForLine("reopened by another start")) << log.seen();
        ASSERT_TRUE(captureScreen(display, artifacts / picture));
        EXPECT_EQ(panels(), 1u);
        ::kill(application.pid, SIGTERM);
        waitFor(application.pid);
        application.pid = -1;
    }

private:
    tessory::testing::TemporaryDirectory folder_{"mixed-start-bus"};
    PrivateSessionBus bus_;
    std::filesystem::path home_;
};

TEST_F(MixedStartEndToEndTests, AStartWithoutTheBusFindsTheOneWithIt) {
    expectOneCopy(true, true, false, true, "bus-then-no-bus.png");
}

TEST_F(MixedStartEndToEndTests, AStartWithTheBusFindsTheOneWithout) {
    expectOneCopy(false, true, true, true, "no-bus-then-bus.png");
}

// Neither has the bus: the start without a runtime folder still finds the one
// that has it, both meeting on the data folder's lock.
TEST_F(MixedStartEndToEndTests, AStartWithoutTheRuntimeFolderFindsTheOneWithIt) {
    expectOneCopy(false, true, false, false, "runtime-folder-then-none.png");
}

TEST_F(MixedStartEndToEndTests, AStartWithTheRuntimeFolderFindsTheOneWithout) {
    expectOneCopy(false, false, false, true, "none-then-runtime-folder.png");
}

TEST_F(MixedStartEndToEndTests, StartsWithNeitherBusNorRuntimeFolderMeetInTheDataFolder) {
    expectOneCopy(false, false, false, false, "data-folder-lock.png");
}

// A home path longer than a socket's address still leaves the holder
// listening in its data folder: the second start reopens the first.
TEST_F(MixedStartEndToEndTests, StartsUnderADeepHomeMeetInTheDataFolder) {
    useDeepHome();
    ASSERT_FALSE(HasFatalFailure());
    expectOneCopy(false, false, false, false, "deep-home-data-folder.png");
}

INSTANTIATE_TEST_SUITE_P(Ways, SingleInstanceEndToEndTests, ::testing::Values(Way::sessionBus, Way::dataFolder),
                         [](const auto& info) {
                             return std::string(info.param == Way::sessionBus ? "SessionBus" : "DataFolder");
                         });

} // namespace
