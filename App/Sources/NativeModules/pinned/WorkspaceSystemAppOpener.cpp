/*
 * Launches a validated application as a detached process with one fixed environment, and hands the
 * process to an observer if one is set.
 */
#include "NativeModules/pinned/WorkspaceAppOpening.hpp"

#include "TessoryPlatform/process/DetachedProcess.hpp"

namespace tessory::app {

WorkspaceSystemAppOpener::WorkspaceSystemAppOpener(std::map<std::string, std::string> environment,
                                                   LaunchObserver onLaunch)
    : environment_(std::move(environment)), onLaunch_(std::move(onLaunch)) {}

platform::Task<> WorkspaceSystemAppOpener::open(WorkspaceDesktopApplication application) {
    auto process = platform::DetachedProcess::start(platform::DetachedProcess::Program{
        .executable = application.executable,
        .arguments = application.arguments,
        .environment = environment_,
        .workingDirectory = application.workingDirectory,
    });
    // Reached only when start did not throw; a start error goes to whoever awaits the task.
    if (onLaunch_) onLaunch_(std::move(process));
    co_return;
}

} // namespace tessory::app
