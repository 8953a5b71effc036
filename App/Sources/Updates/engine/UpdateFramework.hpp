#pragma once
// The seam between the update coordinator and the engine that does the work
// (UpdateEngineFramework in production, fakes in tests).
//
// `UpdateFramework` is what the coordinator asks of the engine; the engine
// reports every user-facing step to its `UpdateFrameworkDriver`, the
// coordinator, and waits for the replies it is handed (each reply is called
// at most once). Both sides run on the main thread: the engine posts its
// callbacks there, and the coordinator calls the framework there.

#include "Updates/engine/UpdateAppcast.hpp"
#include "Updates/state/ProductUpdateConfiguration.hpp"

#include "TessoryPlatform/runtime/Clock.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessory::updates {

// An error the engine reports; `domain` "TessoryUpdate" with code 1 is a
// refused feed item; kNoUpdateCode in the engine's own domain is "no update".
struct UpdateFrameworkError {
    static constexpr std::string_view kEngineDomain = "TessoryUpdateEngine";
    static constexpr std::string_view kRefusedItemDomain = "TessoryUpdate";
    static constexpr int kNoUpdateCode = 1001;

    std::string domain;
    int code = 0;
    friend bool operator==(const UpdateFrameworkError&, const UpdateFrameworkError&) = default;
};

// Replies to an offered update and to "install and relaunch now?".
enum class UpdateReply : int { skip = 0, install = 1, dismiss = 2 };
// How far the offered update already is.
enum class UpdateStage : int { notDownloaded = 0, downloaded = 1, installing = 2 };

class UpdateFrameworkDriver {
public:
    virtual ~UpdateFrameworkDriver() = default;

    // Whether to check automatically, when the engine asks.
    virtual bool automaticChecksPermission() = 0;
    virtual void userInitiatedCheckStarted(std::function<void()> cancel) = 0;
    virtual void noUpdateFound(std::function<void()> acknowledge) = 0;
    virtual void updaterError(std::function<void()> acknowledge) = 0;
    virtual void cycleFinished(std::optional<UpdateFrameworkError> error) = 0;

    virtual void updateFound(const UpdateFeedItem& item, UpdateStage stage, std::function<void(UpdateReply)> reply) = 0;
    virtual void downloadStarted(std::function<void()> cancel) = 0;
    virtual void expectedContentLength(std::uint64_t bytes) = 0;
    virtual void downloadReceived(std::uint64_t bytes) = 0;
    virtual void extractionStarted() = 0;
    virtual void readyToInstall(std::function<void(UpdateReply)> reply) = 0;
    virtual void installing(bool applicationTerminated, std::function<void()> retryTermination) = 0;
    virtual void installed(bool relaunched, std::function<void()> acknowledge) = 0;
    virtual void dismissInstallation() = 0;

    // Asked before the engine works on an item: nothing to go on.
    virtual std::optional<UpdateFrameworkError> mayProceed(const UpdateFeedItem& item) = 0;
    // True: postponed (the driver keeps `relaunch` or drops it); false: now.
    virtual bool shouldPostponeRelaunch(const UpdateFeedItem& item, std::function<void()> relaunch) = 0;
    virtual void willRelaunch() = 0;
};

class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;

    // Throws when the engine cannot start.
    virtual void start() = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    virtual std::optional<platform::WallTime> lastUpdateCheckDate() const = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual bool sessionInProgress() const = 0;
    // Called with each new value (not the current one) on the main thread.
    virtual void observeSessionInProgress(std::function<void(bool)> observer) = 0;
    virtual void checkForUpdates() = 0;
    virtual void checkForUpdatesInBackground() = 0;
};

// Makes the engine for a verified configuration, reporting to `driver`.
using UpdateFrameworkFactory =
    std::function<std::unique_ptr<UpdateFramework>(UpdateFrameworkDriver& driver, const ProductUpdateConfiguration&)>;

} // namespace tessory::updates
