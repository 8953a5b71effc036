#pragma once
// The observable model of the one Codex plugin the application promotes: it
// answers four intentions (read the installation, install, open the plugin's
// management page in Codex, confirm the installation in Codex), runs at most
// one of them at a time through the marketplace inspection, keeps the latest
// official release fresh, and publishes the result for the views.
//
// Rules:
// - single flight: while an operation runs, a refresh is queued once (several
//   collapse into one, run after the operation ends) and every other action
//   is dropped; a refresh during a running refresh is served by it;
// - install is admitted only from `ready`, confirm only from
//   `confirmationRequired` or `openFailed`;
// - the Codex application is resolved before and after each inspection; if it
//   changed in between the state is `unconfirmed` and nothing is opened;
// - a link is opened only through `openDetails`, which verifies the
//   application and the checkout first;
// - release checks are paced by CalvessaOfficialRelease::Cache and a verified
//   release turns `unknown` (keeping the version) 300 s of continuous time
//   later.
// Main thread only: every call and every published change happen on the
// runtime's main executor; collaborators do their blocking work on workers.
// Tasks hold the catalogue weakly and end without effect once it is gone;
// the catalogue's destruction does not cancel an inspection in flight.

#include "PluginMarketplace/marketplace/CalvessaMarketplace.hpp"
#include "PluginMarketplace/release/CalvessaOfficialRelease.hpp"

#include "TessoryPlatform/runtime/Task.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessory::platform {
class Clock;
}

namespace tessory::app {

class OfficialPluginCatalog : public std::enable_shared_from_this<OfficialPluginCatalog> {
public:
    enum class Action { refresh, install, manage, confirm };

    struct Progress {
        enum class Kind { fraction, indeterminate };
        Kind kind = Kind::indeterminate;
        double fraction = 0;
        bool operator==(const Progress&) const = default;
    };

    using Generation = DesktopBundleQualification::Generation;
    struct Collaborators {
        std::function<platform::Task<CalvessaMarketplace::Observation>(std::filesystem::path,
                                                                        CalvessaMarketplace::Action)>
            inspect;
        std::function<std::optional<std::filesystem::path>()> resolveHost;
        std::function<platform::Task<std::optional<std::string>>()> latestRelease;
        // The build pins a published release; without one an install never starts.
        bool releasePublished = true;
        // Throws when the link must not or could not be opened.
        std::function<platform::Task<void>(std::filesystem::path, std::string, std::optional<Generation>)>
            openDetails;
    };

    static std::shared_ptr<OfficialPluginCatalog> create(const platform::TaskRuntime& runtime,
                                                         const platform::Clock& clock, Collaborators collaborators);

    void start(Action action, bool manualReleaseCheck);

    const CalvessaMarketplace::State& state() const noexcept { return state_; }
    const std::optional<Progress>& progress() const noexcept { return progress_; }
    bool managementOpenFailed() const noexcept { return managementOpenFailed_; }
    const CalvessaOfficialRelease::Status& releaseStatus() const noexcept { return releaseStatus_; }
    bool isReadingInstallation() const noexcept { return isReadingInstallation_; }
    bool releasePublished() const noexcept { return collaborators_.releasePublished; }
    std::optional<CalvessaOfficialRelease::Comparison> releaseComparison() const;
    // A card that goes out of view: unless a refresh runs, the queued refresh
    // is dropped and the running operation cancelled.
    void suspend();
    bool operationRunning() const noexcept { return activeAction_.has_value(); }

    // Called after every published change.
    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

private:
    struct Confirmation {
        std::filesystem::path host;
        std::string link;
        CalvessaMarketplace::State expectedState;
    };

    OfficialPluginCatalog(const platform::TaskRuntime& runtime, const platform::Clock& clock,
                          Collaborators collaborators);

    void publish() const {
        if (observer_) observer_();
    }
    void setState(CalvessaMarketplace::State state);
    double uptimeSeconds() const;
    void checkRelease(bool manual);

    static platform::Task<> operationTask(std::weak_ptr<OfficialPluginCatalog> weak, Action action);
    static platform::Task<> perform(std::weak_ptr<OfficialPluginCatalog> weak, Action action);
    static platform::Task<> openManagement(std::weak_ptr<OfficialPluginCatalog> weak, std::filesystem::path host,
                                           Generation generation);
    static platform::Task<> releaseTask(std::weak_ptr<OfficialPluginCatalog> weak);
    static platform::Task<> releaseExpiryTask(std::weak_ptr<OfficialPluginCatalog> weak);

    platform::TaskRuntime runtime_;
    const platform::Clock& clock_;
    Collaborators collaborators_;
    std::function<void()> observer_;

    CalvessaMarketplace::State state_;
    std::optional<Progress> progress_;
    bool managementOpenFailed_ = false;
    CalvessaOfficialRelease::Status releaseStatus_;
    bool isReadingInstallation_ = false;

    CalvessaOfficialRelease::Cache releaseCache_;
    std::optional<platform::DetachedTask> releaseExpiry_;
    std::optional<platform::DetachedTask> operation_;
    std::optional<Action> activeAction_;
    bool refreshQueued_ = false;
    std::optional<Confirmation> confirmation_;
    std::optional<std::filesystem::path> managementRetryHost_;
};

} // namespace tessory::app
