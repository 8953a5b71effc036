/*
 * Takes one update at a time from check to relaunch: callbacks of an update framework and actions
 * of the user change a snapshot, and publish() hands that snapshot to onChange. The framework's
 * replies are kept as stored functions until the user agrees or an installation lease is obtained,
 * and each is taken out of its field before it is called. start() has to run first, because it
 * creates the updater and tries to take the automatic-check schedule over from the engine. Timers
 * and posted tasks reach the coordinator through the shared cell self_, which the destructor
 * empties.
 */
#include "Updates/coordinator/TessoryUpdateCoordinator.hpp"

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/runtime/MainExecutor.hpp"
#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace tessory::updates {

namespace {

using Phase = ProductUpdatePhase;
using storage::DiagnosticFailure;
using storage::DiagnosticOperation;
using storage::DiagnosticOutcome;
using storage::DiagnosticPhase;
using storage::DiagnosticSource;
using namespace std::chrono_literals;

constexpr const char* kConfigurationNotReady = "更新配置未就绪。";
constexpr const char* kNotCheckedYet = "尚未检查更新。";
constexpr const char* kMigrationUnfinished = "自动检查设置迁移未完成。";
constexpr const char* kSwitchOverUnfinished = "自动检查调度切换未完成。";
constexpr const char* kChecking = "正在检查更新…";
constexpr const char* kNoInstallableUpdate = "暂无可安装的更新。";
constexpr const char* kNoNewVersion = "暂无可安装的新版本。";
// The text promises 15 minutes while the retry is armed with kAutomaticCheckInterval, so the two
// have to be changed together.
constexpr const char* kRequestTimeUnsaved = "自动检查时间未保存，将在 15 分钟后重试。";
constexpr const char* kTurnOffUnsaved = "自动检查已停止，但关闭设置未保存；重新打开后沿用原设置。";
constexpr const char* kTurnOnUnsaved = "自动检查设置未保存，请稍后重试。";
constexpr const char* kFailed = "更新未完成，请稍后重试。";
constexpr const char* kAvailable = "有可用更新。";
constexpr const char* kDownloading = "正在下载更新…";
constexpr const char* kValidating = "正在验证并解压更新…";
constexpr const char* kInstalling = "正在安装更新…";
constexpr const char* kWaitingForQuit = "等待 Tessory 退出以完成更新…";
constexpr const char* kRelaunching = "正在重新打开 Tessory…";
constexpr const char* kInstalledNotRelaunched = "更新已安装，尚未重启。";
constexpr const char* kCandidateMismatch = "更新候选不一致，已暂停重启。";
constexpr const char* kCancelled = "已取消更新。";

// Lower bound for the automatic timer: an overdue check asks for a delay of 0 ns and is scheduled
// 1 ms ahead.
constexpr std::chrono::nanoseconds kSmallestTimerDelay = 1ms;

std::optional<ProductUpdateCandidate> candidateOf(const UpdateFeedItem& item) {
    if (!item.archiveURL) return std::nullopt;
    return ProductUpdateCandidate{item.displayVersion, item.version, *item.archiveURL};
}

// mayProceed and updateFound both apply this test. It requires an archive URL, so updateFound may
// dereference candidateOf's result once the test has passed.
bool itemAccepted(const UpdateFeedItem& item) {
    return !item.informationOnly && item.archiveURL && ProductUpdateConfiguration::acceptsDownload(*item.archiveURL);
}

// Empties the field before the call, so code that re-enters from the reply finds nothing pending
// and a second answer to the same field does nothing.
void answer(std::function<void(UpdateReply)>& reply, UpdateReply value) {
    auto taken = std::exchange(reply, nullptr);
    if (taken) taken(value);
}

} // namespace

// self_ holds a pointer to this object, and callbacks keep a weak_ptr to that cell. They must
// check both that the cell still exists and that the pointer in it is not null.
TessoryUpdateCoordinator::TessoryUpdateCoordinator(Dependencies dependencies)
    : runtime_(dependencies.runtime),
      bundle_(std::move(dependencies.bundle)),
      makeFramework_(std::move(dependencies.makeFramework)),
      diagnostics_(std::move(dependencies.diagnostics)),
      preferences_(dependencies.defaults, std::move(dependencies.synchronize)),
      self_(std::make_shared<TessoryUpdateCoordinator*>(this)) {}

// The cell is cleared first, so a callback that runs from here on returns at its null check.
TessoryUpdateCoordinator::~TessoryUpdateCoordinator() {
    *self_ = nullptr;
    automaticTimer_.cancel();
    waitingNoticeTimer_.cancel();
    retryCooldownTimer_.cancel();
    // Nothing may stay waiting for an answer of a coordinator that is gone.
    answer(offerReply_, offeredStage_ == UpdateStage::installing ? UpdateReply::skip : UpdateReply::dismiss);
    answer(readyReply_, UpdateReply::skip);
    // The updater goes last: the pending replies came from its framework and are answered while it
    // still exists.
    updater_.reset();
}

// Request times are wall times because they are compared with a stored time; the timers themselves
// count uptime.
platform::WallTime TessoryUpdateCoordinator::now() const { return runtime_.scheduler.clock().wallNow(); }

// ---- publication, failure and reset ----

void TessoryUpdateCoordinator::publish() {
    // These flags are derived anew at each publication, so other code changes the underlying
    // fields and then calls publish() instead of setting the flags itself.
    if (snapshot_.phase != Phase::waiting) snapshot_.waitsForAccountRecovery = false;
    snapshot_.canRetryRelaunch = retryTermination_ && !retryCoolingDown_ && snapshot_.phase == Phase::installing;
    // A fresh offer does not count as cancellable. It does once the user has confirmed it at stage
    // installing and it waits for the lease; a held readyReply_ or a framework cancel function
    // counts as well.
    snapshot_.canCancel = static_cast<bool>(cancellation_) || static_cast<bool>(readyReply_) ||
                          (offerReply_ && confirmedCandidate_ && offeredStage_ == UpdateStage::installing);
    if (onChange) onChange(snapshot_);
}

// Ends the whole cycle from whatever state it is in. A deferred relaunch is dropped without being
// called, while pending replies are answered so the framework is not left waiting.
void TessoryUpdateCoordinator::fail() {
    waitingNoticeTimer_.cancel();
    waitingExceededNotice_ = false;
    finishAllScopes(DiagnosticOutcome::failed, DiagnosticFailure::unknown);
    retryCooldownTimer_.cancel();
    retryCoolingDown_ = false;
    releaseLease();
    cancellation_ = nullptr;
    retryTermination_ = nullptr;
    confirmedCandidate_.reset();
    deferredRelaunch_ = nullptr;
    answerPendingReplies();
    // Set after the replies have been answered, so a state change made from inside a reply cannot
    // replace the failed state.
    snapshot_.phase = Phase::failed;
    snapshot_.candidate.reset();
    snapshot_.detail = kFailed;
    publish();
}

// An offer at stage installing is answered with skip, an earlier one with dismiss; a held
// ready-to-install reply gets skip.
void TessoryUpdateCoordinator::answerPendingReplies() {
    answer(offerReply_, offeredStage_ == UpdateStage::installing ? UpdateReply::skip : UpdateReply::dismiss);
    answer(readyReply_, UpdateReply::skip);
}

// Clears what is shown and the wait notice. Replies, the lease and the confirmed candidate are
// left alone, so a caller that ends an installation has to clear those itself.
void TessoryUpdateCoordinator::reset(std::string detail) {
    waitingNoticeTimer_.cancel();
    waitingExceededNotice_ = false;
    snapshot_.phase = Phase::idle;
    snapshot_.candidate.reset();
    snapshot_.detail = std::move(detail);
    snapshot_.expectedBytes = 0;
    snapshot_.receivedBytes = 0;
    publish();
}

// ---- start and the automatic schedule ----

void TessoryUpdateCoordinator::start() {
    // Set before anything can fail, so a start that failed is not tried again by a second call.
    if (started_) return;
    started_ = true;
    std::optional<storage::DiagnosticScope> startScope;
    openScope(startScope, DiagnosticOperation::session, DiagnosticSource::system);
    const auto configuration = ProductUpdateConfiguration::verify(bundle_);
    // Both early exits leave updater_ null, which makes check(), setAutomaticChecks() and the
    // automatic schedule do nothing.
    if (!configuration || !makeFramework_) {
        snapshot_.detail = kConfigurationNotReady;
        publish();
        finishScope(startScope, DiagnosticOutcome::failed, DiagnosticFailure::unsupported);
        return;
    }
    updater_ = makeFramework_(*this, *configuration);
    if (!updater_) {
        snapshot_.detail = kConfigurationNotReady;
        publish();
        finishScope(startScope, DiagnosticOutcome::failed, DiagnosticFailure::unsupported);
        return;
    }
    // Runs before the updater starts, so on a successful takeover the engine's own automatic flag
    // is already off when it begins work.
    configureAutomaticSchedule();
    try {
        updater_->start();
    } catch (...) {
        fail();
        finishScope(startScope, DiagnosticOutcome::failed, DiagnosticFailure::unsupported);
        return;
    }
    snapshot_.phase = Phase::idle;
    if (ownsAutomaticSchedule_) {
        snapshot_.detail = kNotCheckedYet;
    } else {
        snapshot_.detail = kMigrationUnfinished;
        // While the engine still keeps its own schedule, the snapshot shows the engine's flag and
        // not a stored preference.
        snapshot_.automaticChecks = updater_->automaticallyChecksForUpdates();
    }
    publish();
    finishScope(startScope, DiagnosticOutcome::succeeded, DiagnosticFailure::none);
}

// Moves the automatic schedule from the engine to this class. Ownership is set after the
// preference is loaded and the engine's flag is confirmed off; until then a later
// setAutomaticChecks() tries again.
void TessoryUpdateCoordinator::configureAutomaticSchedule() {
    if (!updater_ || ownsAutomaticSchedule_) return;
    // Both engine values are read before the flag is switched off below, since the migration takes
    // them as its input.
    const bool engineFlag = updater_->automaticallyChecksForUpdates();
    const auto engineLastCheck = updater_->lastUpdateCheckDate();
    bool enabled = false;
    try {
        enabled = preferences_.loadOrMigrate(engineFlag, engineLastCheck);
        (void)preferences_.normalizedLastRequest(now());
    } catch (const ProductAutomaticCheckPreferences::Failure&) {
        // The engine's flag has not been touched yet, so its own schedule stays as it was.
        snapshot_.automaticChecks = engineFlag;
        snapshot_.detail = kMigrationUnfinished;
        return;
    }
    updater_->setAutomaticallyChecksForUpdates(false);
    // The flag is read back: if the engine still reports true, taking ownership would leave two
    // schedules running side by side.
    if (updater_->automaticallyChecksForUpdates()) {
        snapshot_.automaticChecks = true;
        snapshot_.detail = kSwitchOverUnfinished;
        return;
    }
    ownsAutomaticSchedule_ = true;
    snapshot_.automaticChecks = enabled;
    // The end of a session is when the next automatic check can be timed. The work is posted to
    // the main executor, not done inside the framework's callback, and the cell is checked again
    // when the task runs.
    updater_->observeSessionInProgress([weak = std::weak_ptr(self_)](bool inProgress) {
        if (inProgress) return;
        const auto self = weak.lock();
        if (!self || *self == nullptr) return;
        (*self)->runtime_.mainExecutor.post([weak] {
            const auto alive = weak.lock();
            if (alive && *alive != nullptr) (*alive)->scheduleAutomaticCheck();
        });
    });
    // When start() is the caller, the updater has not been started yet, so the first schedule is
    // posted instead of computed here.
    runtime_.mainExecutor.post([weak = std::weak_ptr(self_)] {
        const auto alive = weak.lock();
        if (alive && *alive != nullptr) (*alive)->scheduleAutomaticCheck();
    });
}

// The timer counts uptime while the last request is a wall time, so the remaining delay is worked
// out afresh after a wake.
void TessoryUpdateCoordinator::systemDidWake() {
    runtime_.mainExecutor.post([weak = std::weak_ptr(self_)] {
        const auto alive = weak.lock();
        if (alive && *alive != nullptr) (*alive)->scheduleAutomaticCheck();
    });
}

// Asked when the timer is armed and again when it fires. A candidate on display blocks automatic
// checks, so an offer the user has not answered is not replaced by a new cycle.
bool TessoryUpdateCoordinator::mayScheduleAutomaticCheck() const {
    return ownsAutomaticSchedule_ && snapshot_.automaticChecks && updater_ && !checkInFlight_ &&
           !updater_->sessionInProgress() && updater_->canCheckForUpdates() && !snapshot_.candidate;
}

void TessoryUpdateCoordinator::scheduleAutomaticCheck() {
    // The old timer goes even when no new one may be set, so calling this after any state change
    // leaves at most one timer, and none when checks are not allowed.
    stopAutomaticTimer();
    if (!mayScheduleAutomaticCheck()) return;
    const auto current = now();
    std::optional<platform::WallTime> last;
    try {
        last = effectiveLastRequest(current);
    } catch (const ProductAutomaticCheckPreferences::Failure&) {
        snapshot_.detail = kRequestTimeUnsaved;
        publish();
        // With no readable last request, a full interval is waited instead of checking at once.
        enqueueAutomaticTimer(kAutomaticCheckInterval);
        return;
    }
    if (!last) {
        enqueueAutomaticTimer(0ns);
        return;
    }
    // Take an interval of 15 minutes: a request 4 minutes ago leaves 11, and one 20 minutes ago
    // gives -5, which becomes 0. A last time 3 minutes in the future would give 18 and is held to
    // 15.
    const auto remaining = std::clamp<std::chrono::nanoseconds>(kAutomaticCheckInterval - (current - *last), 0ns,
                                                                kAutomaticCheckInterval);
    enqueueAutomaticTimer(remaining);
}

// Combines the stored time with the one kept in memory, which also covers requests whose time
// could not be saved. Throws the preferences' Failure, so callers need to catch it.
std::optional<platform::WallTime> TessoryUpdateCoordinator::effectiveLastRequest(platform::WallTime current) {
    const auto stored = preferences_.normalizedLastRequest(current);
    // A remembered time later than now means the wall clock was set back; it is pulled to now so
    // it cannot hold off checks for longer than one interval.
    if (memoryLastRequest_ && *memoryLastRequest_ > current) memoryLastRequest_ = current;
    // The later time counts: stored 10:00 and remembered 10:07 give 10:07.
    if (stored && memoryLastRequest_) return std::max(*stored, *memoryLastRequest_);
    return stored ? stored : memoryLastRequest_;
}

void TessoryUpdateCoordinator::enqueueAutomaticTimer(std::chrono::nanoseconds delay) {
    stopAutomaticTimer();
    // Read after stopAutomaticTimer() has raised the counter, so the value belongs to this timer
    // alone.
    const std::uint64_t generation = automaticTimerGeneration_;
    automaticTimer_ = runtime_.scheduler.scheduleAfter(
        platform::MonotonicClock::uptime, std::max(delay, kSmallestTimerDelay),
        [weak = std::weak_ptr(self_), generation] {
            const auto alive = weak.lock();
            if (!alive || *alive == nullptr) return;
            // Catches a callback that was already on its way when its timer was replaced: one
            // armed with generation 5 returns once the counter stands at 6.
            if ((*alive)->automaticTimerGeneration_ != generation) return;
            (*alive)->performAutomaticCheck();
        });
}

// Raising the generation disarms a callback that cancel() might come too late for.
void TessoryUpdateCoordinator::stopAutomaticTimer() {
    ++automaticTimerGeneration_;
    automaticTimer_.cancel();
    automaticTimer_ = {};
}

bool TessoryUpdateCoordinator::automaticCheckScheduled() const { return automaticTimer_.isActive(); }

// Time left on the uptime clock, or nullopt when no timer is active or it has no fire date.
std::optional<std::chrono::nanoseconds> TessoryUpdateCoordinator::automaticCheckDelay() const {
    const auto date = automaticTimer_.isActive() ? automaticTimer_.fireDate() : std::nullopt;
    if (!date) return std::nullopt;
    return *date - runtime_.scheduler.clock().uptime();
}

void TessoryUpdateCoordinator::performAutomaticCheck() {
    automaticTimer_.release();
    automaticTimer_ = {};
    // The state may have changed during the delay, for example through a manual check or an offer
    // now on display.
    if (!mayScheduleAutomaticCheck()) return;
    const auto current = now();
    bool unsaved = false;
    try {
        const auto last = effectiveLastRequest(current);
        // A request made since the timer was armed moves the due time, so the timer is set again
        // for what remains.
        if (last && current - *last < kAutomaticCheckInterval) {
            scheduleAutomaticCheck();
            return;
        }
        // The time is saved before the check begins. If saving fails, this automatic check is
        // skipped, so that a request is not sent without a record of it.
        preferences_.recordRequest(current);
    } catch (const ProductAutomaticCheckPreferences::Failure&) {
        unsaved = true;
    }
    if (unsaved) {
        // The remembered time stands in for the unsaved one, so rescheduling before the retry
        // still counts a full interval from now.
        memoryLastRequest_ = current;
        snapshot_.detail = kRequestTimeUnsaved;
        publish();
        enqueueAutomaticTimer(kAutomaticCheckInterval);
        return;
    }
    // A scope still open from an earlier check is closed with outcome unknown before a new one
    // takes its place.
    finishScope(checkDiagnostic_, DiagnosticOutcome::unknown, DiagnosticFailure::none);
    openScope(checkDiagnostic_, DiagnosticOperation::checkUpdate, DiagnosticSource::none);
    // Set before the framework is called and cleared in cycleFinished(), so neither a manual nor
    // an automatic check can start on top of this one.
    checkInFlight_ = true;
    memoryLastRequest_ = current;
    snapshot_.phase = Phase::checking;
    snapshot_.detail = kChecking;
    publish();
    // Called last, so a framework that calls back at once finds the checking state in place.
    updater_->checkForUpdatesInBackground();
}

// A check asked for by the user. It is ignored while the snapshot, the updater or a check in
// flight forbids it, and it counts as a request for the automatic interval too.
void TessoryUpdateCoordinator::check() {
    if (!snapshot_.canCheck()) return;
    if (!updater_ || !updater_->canCheckForUpdates() || updater_->sessionInProgress()) return;
    if (checkInFlight_) return;
    finishScope(checkDiagnostic_, DiagnosticOutcome::unknown, DiagnosticFailure::none);
    openScope(checkDiagnostic_, DiagnosticOperation::checkUpdate, DiagnosticSource::none);
    checkInFlight_ = true;
    const auto current = now();
    memoryLastRequest_ = current;
    // Unlike the automatic path, a time that cannot be saved does not stop a check the user asked
    // for.
    try {
        preferences_.recordRequest(current);
    } catch (const ProductAutomaticCheckPreferences::Failure&) {
        // The in-memory time stands.
    }
    // No timer is needed during the check; cycleFinished() schedules the next one.
    stopAutomaticTimer();
    snapshot_.phase = Phase::checking;
    snapshot_.detail = kChecking;
    publish();
    updater_->checkForUpdates();
}

void TessoryUpdateCoordinator::setAutomaticChecks(bool enabled) {
    if (!updater_) return;
    std::optional<storage::DiagnosticScope> scope;
    openScope(scope, DiagnosticOperation::preference, DiagnosticSource::user);
    // A takeover that failed earlier is tried again here. If it fails once more the request is
    // rejected, since the engine still runs its own schedule.
    if (!ownsAutomaticSchedule_) {
        configureAutomaticSchedule();
        if (!ownsAutomaticSchedule_) {
            publish();
            finishScope(scope, DiagnosticOutcome::rejected, DiagnosticFailure::unknown);
            return;
        }
    }
    stopAutomaticTimer();
    try {
        preferences_.setEnabled(enabled);
    } catch (const ProductAutomaticCheckPreferences::Failure&) {
        finishScope(scope, DiagnosticOutcome::failed, DiagnosticFailure::storage);
        // Turning off takes effect for this run even when it cannot be saved: the timer is already
        // stopped and the flag goes false. Turning on is not applied; the earlier flag stays and
        // its schedule is resumed.
        if (!enabled) {
            snapshot_.automaticChecks = false;
            snapshot_.detail = kTurnOffUnsaved;
        } else {
            snapshot_.detail = kTurnOnUnsaved;
            scheduleAutomaticCheck();
        }
        publish();
        return;
    }
    // The engine's flag is set to false whichever value the user chose, because checks are timed
    // by this class.
    updater_->setAutomaticallyChecksForUpdates(false);
    finishScope(scope, DiagnosticOutcome::succeeded, DiagnosticFailure::none, enabled ? 1 : 0);
    snapshot_.automaticChecks = enabled;
    publish();
    scheduleAutomaticCheck();
}

// ---- a check cycle ----

bool TessoryUpdateCoordinator::automaticChecksPermission() {
    // Once the schedule is owned here the framework is told no, so it does not add automatic
    // checks of its own.
    return ownsAutomaticSchedule_ ? false : snapshot_.automaticChecks;
}

void TessoryUpdateCoordinator::userInitiatedCheckStarted(std::function<void()> cancel) {
    cancellation_ = std::move(cancel);
    snapshot_.phase = Phase::checking;
    snapshot_.detail = kChecking;
    publish();
}

void TessoryUpdateCoordinator::noUpdateFound(std::function<void()> acknowledge) {
    cancellation_ = nullptr;
    reset(kNoInstallableUpdate);
    // Acknowledged after the new state is published, so a follow-up from the framework sees the
    // idle phase.
    if (acknowledge) acknowledge();
}

void TessoryUpdateCoordinator::updaterError(std::function<void()> acknowledge) {
    fail();
    if (acknowledge) acknowledge();
}

// Closes the cycle whichever way it ended. The engine's no-update code arrives as an error but is
// counted as a success, and only when its domain matches as well.
void TessoryUpdateCoordinator::cycleFinished(std::optional<UpdateFrameworkError> error) {
    const bool noUpdate = error && error->domain == UpdateFrameworkError::kEngineDomain &&
                          error->code == UpdateFrameworkError::kNoUpdateCode;
    if (!error || noUpdate) {
        finishScope(checkDiagnostic_, DiagnosticOutcome::succeeded, DiagnosticFailure::none);
    } else {
        finishScope(checkDiagnostic_, DiagnosticOutcome::failed, DiagnosticFailure::unknown);
    }
    checkDiagnostic_.reset();
    // An error that arrives while idle leaves the shown state alone: after cancel() the phase is
    // idle, and the cancelled text is not turned into a failure.
    if (noUpdate) {
        reset(kNoNewVersion);
    } else if (error && snapshot_.phase != Phase::idle) {
        fail();
    }
    // Cleared before scheduling, because mayScheduleAutomaticCheck() refuses while a check is in
    // flight.
    checkInFlight_ = false;
    scheduleAutomaticCheck();
}

// ---- offer, download and validation ----

std::optional<UpdateFrameworkError> TessoryUpdateCoordinator::mayProceed(const UpdateFeedItem& item) {
    // No value means the item may go on; a refused item yields an error in the refusal domain.
    if (itemAccepted(item)) return std::nullopt;
    return UpdateFrameworkError{std::string(UpdateFrameworkError::kRefusedItemDomain), 1};
}

void TessoryUpdateCoordinator::updateFound(const UpdateFeedItem& item, UpdateStage stage, Reply reply) {
    cancellation_ = nullptr;
    if (!itemAccepted(item)) {
        fail();
        // This reply has not been stored, so fail() cannot answer it and it is dismissed here.
        if (reply) reply(UpdateReply::dismiss);
        return;
    }
    offer(*candidateOf(item), stage, std::move(reply));
}

void TessoryUpdateCoordinator::offer(ProductUpdateCandidate candidate, UpdateStage stage, Reply reply) {
    // One offer at a time: a second one is dismissed and the first, with its pending reply, stays
    // as it is.
    if (offerReply_ || readyReply_) {
        if (reply) reply(UpdateReply::dismiss);
        return;
    }
    offeredStage_ = stage;
    // Consent given to an earlier candidate must not carry over to this one.
    confirmedCandidate_.reset();
    snapshot_.candidate = std::move(candidate);
    snapshot_.phase = Phase::available;
    snapshot_.detail = kAvailable;
    offerReply_ = std::move(reply);
    publish();
}

void TessoryUpdateCoordinator::installOfferedUpdate() {
    if (!snapshot_.canInstall() || !snapshot_.candidate || !offerReply_) return;
    // Remembers exactly what the user agreed to. Later steps compare it with the candidate on
    // display before they go on.
    confirmedCandidate_ = snapshot_.candidate;
    // The lease is asked for here only at stage installing. Earlier stages go on without it and
    // ask in readyToInstall(), so a download does not hold the lease.
    if (offeredStage_ != UpdateStage::installing || obtainLease()) {
        resumeConfirmedOffer();
    } else {
        // The offer's reply stays stored; transactionStateChanged() sends it once the lease can be
        // had.
        enterInstallationWait();
        publish();
    }
}

void TessoryUpdateCoordinator::resumeConfirmedOffer() {
    // Taken out before publishing, so the pending offer no longer counts towards canCancel.
    auto reply = std::exchange(offerReply_, nullptr);
    // The phase follows the work still ahead: a downloaded update goes straight to validating, one
    // not yet downloaded to downloading.
    switch (offeredStage_) {
    case UpdateStage::downloaded:
        snapshot_.phase = Phase::validating;
        snapshot_.detail = kValidating;
        break;
    case UpdateStage::installing:
        snapshot_.phase = Phase::installing;
        snapshot_.detail = kInstalling;
        break;
    case UpdateStage::notDownloaded:
        snapshot_.phase = Phase::downloading;
        snapshot_.detail = kDownloading;
        break;
    }
    snapshot_.expectedBytes = 0;
    snapshot_.receivedBytes = 0;
    publish();
    if (reply) reply(UpdateReply::install);
}

// False when either side is missing, so steps guarded by this need both a confirmation and a
// candidate on display.
bool TessoryUpdateCoordinator::confirmedMatchesShown() const {
    return confirmedCandidate_ && snapshot_.candidate && *confirmedCandidate_ == *snapshot_.candidate;
}

void TessoryUpdateCoordinator::downloadStarted(std::function<void()> cancel) {
    // A download the user has not confirmed is stopped at once through its own cancel function.
    if (!confirmedMatchesShown()) {
        if (cancel) cancel();
        return;
    }
    openScope(downloadDiagnostic_, DiagnosticOperation::download, DiagnosticSource::sdk);
    cancellation_ = std::move(cancel);
    snapshot_.phase = Phase::downloading;
    snapshot_.expectedBytes = 0;
    snapshot_.receivedBytes = 0;
    publish();
}

void TessoryUpdateCoordinator::expectedContentLength(std::uint64_t bytes) {
    // A report that arrives after the phase has moved on is ignored, so the counts do not change
    // outside a download.
    if (snapshot_.phase != Phase::downloading) return;
    snapshot_.expectedBytes = bytes;
    publish();
}

void TessoryUpdateCoordinator::downloadReceived(std::uint64_t bytes) {
    if (snapshot_.phase != Phase::downloading) return;
    // The sum stops at the maximum instead of wrapping: with 10 bytes of room left and 25
    // reported, the count becomes the maximum.
    const auto room = std::numeric_limits<std::uint64_t>::max() - snapshot_.receivedBytes;
    snapshot_.receivedBytes = bytes > room ? std::numeric_limits<std::uint64_t>::max() : snapshot_.receivedBytes + bytes;
    publish();
}

void TessoryUpdateCoordinator::extractionStarted() {
    if (!confirmedMatchesShown()) return;
    finishScope(downloadDiagnostic_, DiagnosticOutcome::succeeded, DiagnosticFailure::none);
    downloadDiagnostic_.reset();
    openScope(validationDiagnostic_, DiagnosticOperation::validation, DiagnosticSource::sdk);
    // The stored function cancels the download, which is over. Cancelling becomes possible again
    // if readyToInstall() has to hold its reply.
    cancellation_ = nullptr;
    snapshot_.phase = Phase::validating;
    snapshot_.detail = kValidating;
    publish();
}

void TessoryUpdateCoordinator::readyToInstall(Reply reply) {
    // A second ready call, or one for a candidate that was not confirmed, is answered with skip
    // and leaves the held reply untouched.
    if (readyReply_ || !confirmedMatchesShown()) {
        if (reply) reply(UpdateReply::skip);
        return;
    }
    finishScope(validationDiagnostic_, DiagnosticOutcome::succeeded, DiagnosticFailure::none);
    validationDiagnostic_.reset();
    openScope(installDiagnostic_, DiagnosticOperation::install, DiagnosticSource::sdk);
    if (obtainLease()) {
        snapshot_.phase = Phase::installing;
        snapshot_.detail = kInstalling;
        publish();
        if (reply) reply(UpdateReply::install);
        return;
    }
    // Kept unanswered, which holds the installation back until transactionStateChanged() obtains
    // the lease or cancel() gives it up.
    readyReply_ = std::move(reply);
    enterInstallationWait();
    publish();
}

// ---- leases and waiting ----

bool TessoryUpdateCoordinator::obtainLease() {
    // The acquire and release callbacks may lead back here, for example through
    // transactionStateChanged(). The flag refuses such a nested attempt, so lease changes do not
    // overlap.
    if (leaseTransitionInProgress_) return false;
    if (installationLeaseHeld_) return true;
    leaseTransitionInProgress_ = true;
    // Without an acquire callback the lease stays unheld, so the installation waits and does not
    // go ahead.
    if (acquireInstallationLease) {
        installationLeaseHeld_ = acquireInstallationLease();
        if (installationLeaseHeld_) {
            waitingNoticeTimer_.cancel();
            waitingExceededNotice_ = false;
        }
    }
    leaseTransitionInProgress_ = false;
    return installationLeaseHeld_;
}

void TessoryUpdateCoordinator::releaseLease() {
    if (!installationLeaseHeld_ || leaseTransitionInProgress_) return;
    leaseTransitionInProgress_ = true;
    // Marked as given up before the callback runs, so the callback already sees the lease as free.
    installationLeaseHeld_ = false;
    if (releaseInstallationLease) releaseInstallationLease();
    leaseTransitionInProgress_ = false;
}

void TessoryUpdateCoordinator::enterInstallationWait() {
    snapshot_.phase = Phase::waiting;
    updateWaitingDetail();
    // A notice timer already running is kept, so entering the wait again does not restart the
    // countdown.
    if (waitingNoticeTimer_.isActive()) return;
    waitingNoticeTimer_ = runtime_.scheduler.scheduleAfter(
        platform::MonotonicClock::uptime, kWaitNoticeDelay, [weak = std::weak_ptr(self_)] {
            const auto alive = weak.lock();
            if (!alive || *alive == nullptr) return;
            auto& self = **alive;
            // The wait may have ended in the meantime; the notice applies to the waiting phase
            // alone.
            if (self.snapshot_.phase != Phase::waiting) return;
            self.waitingExceededNotice_ = true;
            self.updateWaitingDetail();
            self.publish();
        });
}

void TessoryUpdateCoordinator::updateWaitingDetail() {
    std::optional<UpdateInstallationWaitReason> reason;
    if (installationWaitReason) reason = installationWaitReason();
    // With no callback, or no reason from it, the text falls back to the unknown case.
    const auto known = reason.value_or(UpdateInstallationWaitReason::of(UpdateInstallationWaitReason::Case::unknown));
    snapshot_.waitsForAccountRecovery = known.reasonCase == UpdateInstallationWaitReason::Case::accountRecovery;
    std::string detail = "等待更新：" + known.explanation() + "。";
    if (waitingExceededNotice_) {
        // The text says 30 seconds while the timer uses kWaitNoticeDelay; keep the two equal.
        detail += "等待已超过 30 秒；不会强行中断操作。";
        // A held ready reply or an offer at stage installing can still be cancelled. A deferred
        // relaunch cannot, because shouldPostponeRelaunch() has dropped the cancel function.
        const bool cancellable = readyReply_ || (offerReply_ && offeredStage_ == UpdateStage::installing);
        detail += cancellable ? "可取消此次更新，处理当前操作后重新检查。" : "安装器已接手，当前不能取消；操作结束后会继续。";
    }
    snapshot_.detail = std::move(detail);
}

// To be called when work that held the lease back has changed. It resumes at most one of three
// waits, in this order: a confirmed offer, a held ready reply, a deferred relaunch.
void TessoryUpdateCoordinator::transactionStateChanged() {
    if (leaseTransitionInProgress_ || !confirmedMatchesShown()) return;
    if (offerReply_ && offeredStage_ == UpdateStage::installing && obtainLease()) {
        resumeConfirmedOffer();
    } else if (readyReply_ && obtainLease()) {
        auto reply = std::exchange(readyReply_, nullptr);
        snapshot_.phase = Phase::installing;
        snapshot_.detail = kInstalling;
        publish();
        reply(UpdateReply::install);
    } else if (deferredRelaunch_ && obtainLease()) {
        auto relaunch = std::exchange(deferredRelaunch_, nullptr);
        waitingNoticeTimer_.cancel();
        waitingExceededNotice_ = false;
        snapshot_.phase = Phase::installing;
        snapshot_.detail = kInstalling;
        publish();
        relaunch();
    }
    // Still waiting, so the reason may be a different one now and the text is built again.
    if (snapshot_.phase == Phase::waiting) {
        updateWaitingDetail();
        publish();
    }
}

// ---- installing, relaunch, cancel and dismissal ----

void TessoryUpdateCoordinator::installing(bool applicationTerminated, std::function<void()> retryTermination) {
    // Retrying makes sense only while the application has yet to quit, so the function is kept in
    // that case and cleared otherwise.
    if (applicationTerminated) {
        retryTermination_ = nullptr;
        snapshot_.detail = kInstalling;
    } else {
        retryTermination_ = std::move(retryTermination);
        snapshot_.detail = kWaitingForQuit;
    }
    snapshot_.phase = Phase::installing;
    publish();
}

void TessoryUpdateCoordinator::retryRelaunch() {
    if (!snapshot_.canRetryRelaunch || !retryTermination_ || !obtainLease()) return;
    // Published before the retry runs, so canRetryRelaunch is already false and a second press is
    // refused until the cooldown ends.
    retryCoolingDown_ = true;
    publish();
    // A copy is called because the retry may lead to installing() or fail(), which replace or
    // clear the member while the function is still running.
    auto retry = retryTermination_;
    retry();
    retryCooldownTimer_.cancel();
    retryCooldownTimer_ = runtime_.scheduler.scheduleAfter(
        platform::MonotonicClock::uptime, kRetryCooldown, [weak = std::weak_ptr(self_)] {
            const auto alive = weak.lock();
            if (!alive || *alive == nullptr) return;
            auto& self = **alive;
            if (self.snapshot_.phase != Phase::installing || !self.retryTermination_) return;
            self.retryCoolingDown_ = false;
            self.publish();
        });
}

// True tells the framework to hold the relaunch back, false lets it go on. On a mismatch the
// relaunch function is not stored, so nothing here will call it later.
bool TessoryUpdateCoordinator::shouldPostponeRelaunch(const UpdateFeedItem& item, std::function<void()> relaunch) {
    const auto candidate = candidateOf(item);
    if (!candidate || !confirmedCandidate_ || *candidate != *confirmedCandidate_ || !confirmedMatchesShown()) {
        snapshot_.phase = Phase::failed;
        snapshot_.detail = kCandidateMismatch;
        retryTermination_ = nullptr;
        // The relaunch never happens, so nothing is installing any more: the
        // clipboard and account work the leases hold back may go on.
        releaseLease();
        publish();
        return true;
    }
    if (obtainLease()) return false;
    cancellation_ = nullptr;
    retryTermination_ = nullptr;
    // Run by transactionStateChanged() once the lease is obtained.
    deferredRelaunch_ = std::move(relaunch);
    enterInstallationWait();
    publish();
    return true;
}

void TessoryUpdateCoordinator::willRelaunch() {
    recordEvent(DiagnosticOperation::relaunch, DiagnosticPhase::requested, DiagnosticOutcome::pending,
                DiagnosticSource::sdk);
    snapshot_.phase = Phase::relaunching;
    snapshot_.detail = kRelaunching;
    publish();
}

void TessoryUpdateCoordinator::installed(bool relaunched, std::function<void()> acknowledge) {
    finishScope(installDiagnostic_, DiagnosticOutcome::succeeded, DiagnosticFailure::none);
    installDiagnostic_.reset();
    recordEvent(DiagnosticOperation::relaunch, DiagnosticPhase::callback, DiagnosticOutcome::unknown,
                DiagnosticSource::sdk);
    retryCooldownTimer_.cancel();
    retryCoolingDown_ = false;
    retryTermination_ = nullptr;
    // When the application was relaunched the lease stays held. Otherwise the installation is over
    // for this process, so the lease and the confirmation are given up.
    if (relaunched) {
        snapshot_.phase = Phase::relaunching;
        snapshot_.detail = kRelaunching;
        publish();
    } else {
        releaseLease();
        confirmedCandidate_.reset();
        reset(kInstalledNotRelaunched);
    }
    if (acknowledge) acknowledge();
}

void TessoryUpdateCoordinator::cancel() {
    if (!snapshot_.canCancel) return;
    // Closes the open scopes as cancelled first, so a cycleFinished() that follows finds no check
    // scope left to report as failed.
    finishAllScopes(DiagnosticOutcome::cancelled, DiagnosticFailure::none);
    recordEvent(DiagnosticOperation::install, DiagnosticPhase::requested, DiagnosticOutcome::cancelled,
                DiagnosticSource::user);
    // Held replies come before the plain cancel function, because the framework is waiting for an
    // answer to them. In each branch the state is reset first and the framework told last.
    if (offerReply_ && confirmedCandidate_ && offeredStage_ == UpdateStage::installing) {
        auto reply = std::exchange(offerReply_, nullptr);
        confirmedCandidate_.reset();
        releaseLease();
        reset(kCancelled);
        reply(UpdateReply::skip);
    } else if (readyReply_) {
        auto reply = std::exchange(readyReply_, nullptr);
        confirmedCandidate_.reset();
        deferredRelaunch_ = nullptr;
        releaseLease();
        reset(kCancelled);
        reply(UpdateReply::skip);
    } else if (cancellation_) {
        auto stop = std::exchange(cancellation_, nullptr);
        confirmedCandidate_.reset();
        reset(kCancelled);
        stop();
    }
}

void TessoryUpdateCoordinator::dismissInstallation() {
    // Read before the replies are answered, since an answer may change the phase.
    const bool installingNow = snapshot_.phase == Phase::installing || snapshot_.phase == Phase::relaunching;
    if (readyReply_ || !installingNow) finishAllScopes(DiagnosticOutcome::cancelled, DiagnosticFailure::none);
    cancellation_ = nullptr;
    answerPendingReplies();
    // An installation or relaunch under way outlives its dismissed window: the lease, the
    // confirmation and the shown state are kept for the steps still to come.
    if (installingNow) return;
    releaseLease();
    confirmedCandidate_.reset();
    deferredRelaunch_ = nullptr;
    retryTermination_ = nullptr;
    // The text of a finished cycle, such as cancelled or failed, stays on display; any other phase
    // returns to the not-checked text.
    if (snapshot_.phase == Phase::idle || snapshot_.phase == Phase::failed) {
        publish();
    } else {
        reset(kNotCheckedYet);
    }
}

// ---- diagnostics ----

void TessoryUpdateCoordinator::openScope(std::optional<storage::DiagnosticScope>& scope,
                                         DiagnosticOperation operation, DiagnosticSource source) {
    // Diagnostics are optional: without them the scope stays empty and finishScope() does nothing.
    if (!diagnostics_) return;
    scope.emplace(diagnostics_->scope(storage::DiagnosticModule::updater, operation, source));
}

void TessoryUpdateCoordinator::finishScope(std::optional<storage::DiagnosticScope>& scope, DiagnosticOutcome outcome,
                                           DiagnosticFailure failure, std::optional<std::int64_t> count) {
    if (!scope) return;
    scope->finish(outcome, failure, count);
    // Emptied once finished, so finishing the same scope again has no effect. This lets cancel(),
    // fail() and dismissal close all scopes without knowing which are open.
    scope.reset();
}

// Covers the scopes kept as members for an update cycle; those of start() and setAutomaticChecks()
// are local and closed there.
void TessoryUpdateCoordinator::finishAllScopes(DiagnosticOutcome outcome, DiagnosticFailure failure) {
    finishScope(checkDiagnostic_, outcome, failure);
    finishScope(downloadDiagnostic_, outcome, failure);
    finishScope(validationDiagnostic_, outcome, failure);
    finishScope(installDiagnostic_, outcome, failure);
}

// Records a single moment without a scope, for steps such as a relaunch whose end this process may
// not see.
void TessoryUpdateCoordinator::recordEvent(DiagnosticOperation operation, DiagnosticPhase phase,
                                           DiagnosticOutcome outcome, DiagnosticSource source) {
    if (!diagnostics_) return;
    diagnostics_->event(storage::DiagnosticModule::updater, operation, phase, outcome, DiagnosticFailure::none, source);
}

} // namespace tessory::updates
