#pragma once
// Launches a validated application.
//
// WorkspaceSystemAppOpener starts the entry's program itself: posix_spawn of
// the absolute program with the parsed arguments (never a shell), in a new
// session of its own so that it outlives this application and no signal of
// ours reaches it, standard streams on /dev/null, the given environment. Its
// exit is reaped by the process layer (no zombie is left). The task ends once
// the program has started; a failure to start throws platform::ProcessError.
// Main thread only.

#include "NativeModules/pinned/WorkspaceDesktopApplication.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tessory::platform {
class DetachedProcess;
}

namespace tessory::app {

class WorkspaceAppOpening {
public:
    virtual ~WorkspaceAppOpening() = default;
    virtual platform::Task<> open(WorkspaceDesktopApplication application) = 0;
};

class WorkspaceSystemAppOpener final : public WorkspaceAppOpening {
public:
    using LaunchObserver = std::function<void(std::shared_ptr<platform::DetachedProcess>)>;

    // `onLaunch` sees each started program (tests wait for its exit with it).
    explicit WorkspaceSystemAppOpener(std::map<std::string, std::string> environment, LaunchObserver onLaunch = {});

    platform::Task<> open(WorkspaceDesktopApplication application) override;

private:
    std::map<std::string, std::string> environment_;
    LaunchObserver onLaunch_;
};

} // namespace tessory::app
