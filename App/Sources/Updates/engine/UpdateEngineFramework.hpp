#pragma once
// The update engine behind the coordinator's UpdateFramework seam: one
// session at a time runs check -> offer -> download -> verify and extract ->
// "install now?" -> switch -> relaunch, reporting every step to the driver
// and waiting for its replies.
//
// Blocking work (HTTPS, signature checks, extraction, the switch) runs on the
// runtime's workers; every report reaches the driver on the main executor.
// The switch runs only after the driver answered "install", which the
// coordinator does only while it holds the installation leases. A step that
// fails ends the session with an error; a skip, a dismissal or a cancel ends
// it without one; what an ended session left staged is removed.
// Main thread only, except the worker jobs it starts itself. The object may
// be destroyed while a worker job runs: the job's result is then dropped.

#include "Updates/engine/UpdateFramework.hpp"
#include "Updates/engine/UpdateEngine.hpp"
#include "Updates/engine/UpdateInstallation.hpp"

#include "TessoryPlatform/runtime/Task.hpp"

#include <memory>
#include <vector>

namespace tessory::updates {

struct UpdateEngineFrameworkOptions {
    platform::TaskRuntime& runtime;
    std::shared_ptr<platform::HttpClient> http;
    UpdateInstallation installation;
    // Replaces the process with the installed build; absent: exec of the
    // installation's executable with `relaunchArguments`. Returns only when
    // the relaunch did not happen.
    std::function<void()> relaunch;
    std::vector<std::string> relaunchArguments;
};

class UpdateEngineFramework final : public UpdateFramework {
public:
    UpdateEngineFramework(UpdateEngineFrameworkOptions options, UpdateFrameworkDriver& driver,
                          const ProductUpdateConfiguration& configuration);
    ~UpdateEngineFramework() override;
    UpdateEngineFramework(const UpdateEngineFramework&) = delete;
    UpdateEngineFramework& operator=(const UpdateEngineFramework&) = delete;

    // The factory the coordinator is given in production.
    static UpdateFrameworkFactory factory(std::function<UpdateEngineFrameworkOptions()> options);

    void start() override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool enabled) override;
    std::optional<platform::WallTime> lastUpdateCheckDate() const override;
    bool canCheckForUpdates() const override;
    bool sessionInProgress() const override;
    void observeSessionInProgress(std::function<void(bool)> observer) override;
    void checkForUpdates() override;
    void checkForUpdatesInBackground() override;

private:
    struct State;
    void beginSession(bool userInitiated);

    std::shared_ptr<State> state_;
};

} // namespace tessory::updates
