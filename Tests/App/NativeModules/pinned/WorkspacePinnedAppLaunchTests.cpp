// A pinned application launched for real from a desktop entry in private XDG
// folders: the program gets exactly the parsed arguments with the field codes
// gone, runs in a session of its own, and its exit is reaped; an entry that
// was moved is refused and its program never runs.

#include "NativeModules/pinned/WorkspacePinnedAppsController.hpp"
#include "PinnedAppsFixture.hpp"
#include "TessoryPlatform/process/DetachedProcess.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WorkspacePinnedAppLaunchTests, AnEntryRunsDetachedWithItsParsedArgumentsAndIsReaped) {
    testing::DesktopFolders folders;
    const auto marker = folders.root() / "marker";
    // Writes its arguments, one per line, then its pid and session id (field 6 of /proc/self/stat).
    folders.program("launched", "for argument in \"$@\"; do echo \"arg:$argument\"; done > \"" + marker.string() +
                                    ".tmp\"\n"
                                    "set -- $(cat /proc/$$/stat)\n"
                                    "echo \"pid:$$ session:$6\" >> \"" + marker.string() + ".tmp\"\n"
                                    "mv \"" + marker.string() + ".tmp\" \"" + marker.string() + "\"\n");
    const auto path = folders.entry("org.example.Launched.desktop", "Launched",
                                    R"(launched %U --flag "two words" 100%% %i)");

    std::mutex mutex;
    std::vector<std::shared_ptr<platform::DetachedProcess>> processes;
    auto opener = std::make_shared<WorkspaceSystemAppOpener>(
        folders.environment().launchEnvironment, [&](std::shared_ptr<platform::DetachedProcess> process) {
            std::lock_guard lock(mutex);
            processes.push_back(std::move(process));
        });
    auto defaults = folders.defaults();
    auto controller = WorkspacePinnedAppsController::create(*defaults, opener, folders.environment());
    controller->add(path, "org.example.Launched.desktop");
    ASSERT_EQ(controller->state(), WorkspaceNativeState::ready()) << controller->state();

    platform::ManualTaskRuntime runtime;
    (void)platform::spawnDetached(runtime.runtime, controller->open(controller->apps()[0].id));
    runtime.runUntilIdle();
    ASSERT_EQ(controller->state(), WorkspaceNativeState::ready()) << controller->state();
    ASSERT_EQ(processes.size(), 1u);
    const auto& process = processes[0];
    ASSERT_TRUE(process->waitForExit(60s));
    ASSERT_TRUE(process->exit()->exitCode);
    EXPECT_EQ(*process->exit()->exitCode, 0);

    const auto pid = std::to_string(process->pid());
    EXPECT_EQ(contentsOf(marker), "arg:--flag\narg:two words\narg:100%\npid:" + pid + " session:" + pid + "\n");
    // Reaped: no zombie is left under the pid.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + pid));

    // Moved: reported and never run.
    std::filesystem::remove(marker);
    std::filesystem::rename(path, folders.applications() / "org.example.Moved.desktop");
    (void)platform::spawnDetached(runtime.runtime, controller->open(controller->apps()[0].id));
    runtime.runUntilIdle();
    EXPECT_EQ(controller->state(), WorkspaceNativeState::failed(kWorkspaceNoRunnableAppText));
    EXPECT_EQ(processes.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

} // namespace
} // namespace tessory::app
