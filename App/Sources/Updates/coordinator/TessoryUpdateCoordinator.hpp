#pragma once
// The application's one contact with the update engine. It verifies the
// update configuration at start, owns the automatic-check schedule (a check
// at most every 900 s, counted from the last request, rescheduled when the
// engine's session ends, on wake and after each cycle), offers a found update
// and installs it only after the user confirms and only while its owner
// grants the installation leases; while they cannot be had the update waits
// in phase `waiting` and says why. Every change is published as a
// ProductUpdateSnapshot through `onChange`.
//
// Guarantees:
// - every reply the engine is waiting for (an offer, "install now?") is
//   answered exactly once, on every path, failures included;
// - the leases are taken once per installation and given back on cancel,
//   failure, dismissal (unless installing), an installation without
//   relaunch, and a relaunch refused for another candidate than the
//   confirmed one (which never happens);
// - a stopped or replaced automatic timer never runs its check.
// Main thread only (the runtime's main executor); not thread-safe.

#include "Updates/engine/UpdateFramework.hpp"
#include "Updates/gate/UpdateInstallationWaitReason.hpp"
#include "Updates/state/ProductAutomaticCheckPreferences.hpp"
#include "Updates/state/ProductUpdateState.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticScope.hpp"
#include "TessoryPlatform/runtime/Scheduler.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace tessory::storage {
class ProductDiagnostics;
}

namespace tessory::updates {

class TessoryUpdateCoordinator final : public UpdateFrameworkDriver {
public:
    static constexpr std::chrono::seconds kAutomaticCheckInterval{900};
    static constexpr std::chrono::seconds kWaitNoticeDelay{30};
    static constexpr std::chrono::seconds kRetryCooldown{1};

    struct Dependencies {
        platform::TaskRuntime& runtime;
        platform::UserDefaults& defaults; // the channel's preference suite
        // The running application's bundle description (identifier and keys).
        product::ProductBundle bundle;
        UpdateFrameworkFactory makeFramework;
        std::shared_ptr<storage::ProductDiagnostics> diagnostics; // may be null
        // Overrides the defaults' own flush (tests make flushes fail).
        std::function<bool()> synchronize;
    };

    explicit TessoryUpdateCoordinator(Dependencies dependencies);
    ~TessoryUpdateCoordinator() override;
    TessoryUpdateCoordinator(const TessoryUpdateCoordinator&) = delete;
    TessoryUpdateCoordinator& operator=(const TessoryUpdateCoordinator&) = delete;

    // Set by the owner before start().
    std::function<void(const ProductUpdateSnapshot&)> onChange;
    std::function<bool()> acquireInstallationLease;
    std::function<void()> releaseInstallationLease;
    std::function<std::optional<UpdateInstallationWaitReason>()> installationWaitReason;

    const ProductUpdateSnapshot& snapshot() const noexcept { return snapshot_; }

    void start();
    void check();
    void setAutomaticChecks(bool enabled);
    void installOfferedUpdate();
    void cancel();
    void retryRelaunch();
    void transactionStateChanged();
    // The system woke from sleep.
    void systemDidWake();

    // What the engine reports.
    bool automaticChecksPermission() override;
    void userInitiatedCheckStarted(std::function<void()> cancel) override;
    void noUpdateFound(std::function<void()> acknowledge) override;
    void updaterError(std::function<void()> acknowledge) override;
    void cycleFinished(std::optional<UpdateFrameworkError> error) override;
    void updateFound(const UpdateFeedItem& item, UpdateStage stage, std::function<void(UpdateReply)> reply) override;
    void downloadStarted(std::function<void()> cancel) override;
    void expectedContentLength(std::uint64_t bytes) override;
    void downloadReceived(std::uint64_t bytes) override;
    void extractionStarted() override;
    void readyToInstall(std::function<void(UpdateReply)> reply) override;
    void installing(bool applicationTerminated, std::function<void()> retryTermination) override;
    void installed(bool relaunched, std::function<void()> acknowledge) override;
    void dismissInstallation() override;
    std::optional<UpdateFrameworkError> mayProceed(const UpdateFeedItem& item) override;
    bool shouldPostponeRelaunch(const UpdateFeedItem& item, std::function<void()> relaunch) override;
    void willRelaunch() override;

    // The timer that runs the next automatic check, for tests.
    bool automaticCheckScheduled() const;
    std::optional<std::chrono::nanoseconds> automaticCheckDelay() const;
    bool ownsAutomaticSchedule() const noexcept { return ownsAutomaticSchedule_; }

private:
    using Reply = std::function<void(UpdateReply)>;
    struct Scopes;

    void publish();
    void fail();
    void reset(std::string detail);
    void configureAutomaticSchedule();
    void scheduleAutomaticCheck();
    bool mayScheduleAutomaticCheck() const;
    std::optional<platform::WallTime> effectiveLastRequest(platform::WallTime now);
    void enqueueAutomaticTimer(std::chrono::nanoseconds delay);
    void stopAutomaticTimer();
    void performAutomaticCheck();
    void offer(ProductUpdateCandidate candidate, UpdateStage stage, Reply reply);
    void resumeConfirmedOffer();
    bool obtainLease();
    void releaseLease();
    void enterInstallationWait();
    void updateWaitingDetail();
    bool confirmedMatchesShown() const;
    void answerPendingReplies();
    void openScope(std::optional<storage::DiagnosticScope>& scope, storage::DiagnosticOperation operation,
                   storage::DiagnosticSource source);
    void finishScope(std::optional<storage::DiagnosticScope>& scope, storage::DiagnosticOutcome outcome,
                     storage::DiagnosticFailure failure, std::optional<std::int64_t> count = std::nullopt);
    void finishAllScopes(storage::DiagnosticOutcome outcome, storage::DiagnosticFailure failure);
    void recordEvent(storage::DiagnosticOperation operation, storage::DiagnosticPhase phase,
                     storage::DiagnosticOutcome outcome, storage::DiagnosticSource source);
    platform::WallTime now() const;

    platform::TaskRuntime& runtime_;
    product::ProductBundle bundle_;
    UpdateFrameworkFactory makeFramework_;
    std::shared_ptr<storage::ProductDiagnostics> diagnostics_;
    ProductAutomaticCheckPreferences preferences_;
    // Tasks and timers hold this weakly: a late callback after destruction does nothing.
    std::shared_ptr<TessoryUpdateCoordinator*> self_;

    ProductUpdateSnapshot snapshot_ = ProductUpdateSnapshot::initial();
    std::unique_ptr<UpdateFramework> updater_;
    bool started_ = false;
    Reply offerReply_;
    Reply readyReply_;
    UpdateStage offeredStage_ = UpdateStage::notDownloaded;
    std::optional<ProductUpdateCandidate> confirmedCandidate_;
    std::function<void()> cancellation_;
    bool installationLeaseHeld_ = false;
    bool leaseTransitionInProgress_ = false;
    platform::TimerHandle waitingNoticeTimer_;
    bool waitingExceededNotice_ = false;
    platform::TimerHandle retryCooldownTimer_;
    bool retryCoolingDown_ = false;
    std::function<void()> retryTermination_;
    std::function<void()> deferredRelaunch_;
    bool ownsAutomaticSchedule_ = false;
    platform::TimerHandle automaticTimer_;
    std::uint64_t automaticTimerGeneration_ = 0;
    std::optional<storage::DiagnosticScope> checkDiagnostic_;
    std::optional<storage::DiagnosticScope> downloadDiagnostic_;
    std::optional<storage::DiagnosticScope> validationDiagnostic_;
    std::optional<storage::DiagnosticScope> installDiagnostic_;
    bool checkInFlight_ = false;
    std::optional<platform::WallTime> memoryLastRequest_;
};

} // namespace tessory::updates
