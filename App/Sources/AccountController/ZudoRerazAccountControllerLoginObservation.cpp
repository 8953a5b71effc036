// Observing the logins the command line and the desktop application show: the
// gated, throttled read of the command line's account and the desktop
// display's poll loop with its e-mail profiles. The decisions live in
// loginobservation/; the observation state's upkeep in observation/.
//
// The desktop application's display is read through the desktop host's
// accessibility layer, which answers permissionRequired itself when the
// process may not read it; there is no system prompt to raise here, so the
// permission request starts the observation again.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/ZudoRerazAccountControllerTasks.hpp"
#include "AccountController/core/CLIObservationFields.hpp"
#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/GUIDisplayFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"

#include "AccountController/loginobservation/LoginObservationDecisions.hpp"
#include "AccountController/observation/LoginObservationState.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/host/DesktopSwitchUserText.hpp"
#include "CodexAccounts/readers/ChatGPTAccountDisplayObserver.hpp"
#include "CodexAccounts/accounts/ChatGPTDisplayMatcher.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReading.hpp"
#include "CodexAccounts/readers/CodexSharedLocalDisplayReader.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "CodexAccounts/transport/ZudoRerazTransport.hpp"
#include "CodexAccounts/transport/ZudoRerazTransporting.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <chrono>
#include <cmath>

namespace tessory::app {

namespace {

using storage::DiagnosticFailure;
using storage::DiagnosticModule;
using storage::DiagnosticOperation;
using storage::DiagnosticOutcome;
using storage::DiagnosticSource;

using platform::swiftDate;

platform::WallTime::duration seconds(double value) {
    return std::chrono::duration_cast<platform::WallTime::duration>(std::chrono::duration<double>(value));
}

bool sameHost(const std::optional<ChatGPTDisplayInstance>& captured, const std::optional<ChatGPTDisplayInstance>& now) {
    return captured && now && *captured == *now;
}

bool isWorkerNotReady(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CodexCLIAccountQueryError& query) {
        return query.errorCase() == CodexCLIAccountQueryError::Case::sharedDisplayWorkerNotReady;
    } catch (...) {
        return false;
    }
}

} // namespace

// ---- the command line's account ----

std::optional<ChatGPTDisplayInstance> ZudoRerazAccountController::currentSharedDisplayHost() const {
    if (!dependencies_.hostAccess) return std::nullopt;
    return CodexSharedLocalDisplayReader::currentHost(*dependencies_.hostAccess);
}

std::optional<SharedDesktopDiscovery::Subject>
ZudoRerazAccountController::sharedDesktopSubject(const boundary::CodexCLIAccountMetadata& metadata) const {
    if (!metadata.verifiedUserID || !metadata.workspaceID) return std::nullopt;
    auto host = currentSharedDisplayHost();
    if (!host) return std::nullopt;
    return SharedDesktopDiscovery::Subject{
        .host = std::move(*host),
        .identity = {.userID = *metadata.verifiedUserID, .workspaceID = *metadata.workspaceID}};
}

std::vector<ChatGPTDisplaySubject> ZudoRerazAccountController::currentGUIDisplaySubjects() const {
    return app::currentGUIDisplaySubjects(fields_.saved.accounts, fields_.saved.accountEpochs, updateNamespace());
}

void ZudoRerazAccountController::observeOfficialCLIAccount() {
    auto* reader = dependencies_.cliMetadataReader.get();
    if (!reader) return;
    auto& cli = fields_.cliObservation;
    auto& state = fields_.publication.state;
    updateCLIDisplayMatch(true);

    const std::string namespace_ = updateNamespace();
    const auto invalidateShown = [&] {
        const bool shown = state.officialCLIAccount.has_value();
        invalidateOfficialCLIObservation(false);
        return shown;
    };
    if (cli.cliMetadataNamespace != namespace_) {
        const bool shown = invalidateShown();
        cli.cliMetadataNamespace = namespace_;
        if (shown) deliverState();
    }

    auto& desktop = *dependencies_.desktop;
    if (!cli.currentObservationEnabled || fields_.operations.desktopTask || desktop.hasRecovery() ||
        !loginHostIsLive(desktop)) {
        if (invalidateShown()) deliverState();
        return;
    }

    const bool defaultIdentity = dynamic_cast<CodexDefaultCLIIdentityReading*>(reader) != nullptr;
    const bool sharedDisplay = !defaultIdentity && reader->usesSharedLocalDisplay();
    const CLIReaderKind kind = defaultIdentity ? CLIReaderKind::defaultIdentity
        : sharedDisplay                        ? CLIReaderKind::sharedDisplay
                                               : CLIReaderKind::query;
    if ((defaultIdentity || sharedDisplay) && (fields_.updateGate.updateInstallationLocked || !state.loaded)) return;
    if (defaultIdentity &&
        (!state.loginHostIsLive() || state.phase == ZudoRerazSurfaceState::Phase::switching ||
         state.desktopRecoveryAvailable))
        return;
    if (cli.cliMetadataTask) return;

    const auto now = dependencies_.now();
    if (now < cli.nextCLIMetadataRead) return;
    const double interval = cliReadInterval(kind);
    cli.nextCLIMetadataRead = now + seconds(interval);

    if (state.officialCLIObservationHeld) {
        if (!reader->permitsHeldSourceRecovery()) return;
        state.officialCLIObservationHeld = false;
    }

    CLIMetadataReadCapture capture{
        .epoch = cli.cliMetadataEpoch, .namespace_ = namespace_, .kind = kind, .interval = interval};
    if (sharedDisplay) {
        capture.host = currentSharedDisplayHost();
        if (!capture.host) return;
    }
    if (defaultIdentity) {
        capture.subjects = currentGUIDisplaySubjects();
    } else {
        capture.accounts = fields_.saved.accounts;
        capture.epochs = fields_.saved.accountEpochs;
    }
    cli.cliMetadataTask =
        platform::spawnDetached(*dependencies_.runtime, Tasks::runCLIMetadataRead(weak_from_this(), std::move(capture)));
}

platform::Task<void> ZudoRerazAccountController::Tasks::runCLIMetadataRead(std::weak_ptr<ZudoRerazAccountController> weak,
                                                                    CLIMetadataReadCapture capture) {
    std::optional<boundary::CodexCLIAccountMetadata> metadata;
    std::exception_ptr failure;
    std::shared_ptr<CodexCLIAccountMetadataReading> reader;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        reader = self->dependencies_.cliMetadataReader;
    }
    try {
        co_await platform::checkCancellation();
        bool hostChanged = false;
        if (capture.host) {
            const auto self = weak.lock();
            if (!self) co_return;
            hostChanged = !sameHost(capture.host, self->currentSharedDisplayHost());
        }
        if (hostChanged) throw CodexCLIAccountQueryError(CodexCLIAccountQueryError::Case::sourceChanged);
        metadata = co_await reader->read();
    } catch (...) {
        failure = std::current_exception();
    }
    const bool cancelled = co_await platform::isCancelled();
    const auto self = weak.lock();
    if (!self) co_return;
    self->applyCLIMetadataRead(capture, std::move(metadata), failure, cancelled);
}

void ZudoRerazAccountController::applyCLIMetadataRead(const CLIMetadataReadCapture& capture,
                                                      std::optional<boundary::CodexCLIAccountMetadata> metadata,
                                                      const std::exception_ptr& failure, bool cancelled) {
    auto& cli = fields_.cliObservation;
    auto& state = fields_.publication.state;
    // The read's scope is opened and finished at once when its outcome is
    // known, and not at all for a repeat that found nothing new.
    const auto before = state;
    const auto finishRead = [&](DiagnosticOutcome outcome, DiagnosticFailure failure = DiagnosticFailure::none) {
        const CLIObservationFields::RecordedRead read{outcome, failure};
        if (state == before && cli.lastRecordedRead == read) return;
        cli.lastRecordedRead = read;
        dependencies_.diagnostics->scope(DiagnosticModule::identity, DiagnosticOperation::applyQuery,
                                         DiagnosticSource::file)
            .finish(outcome, failure);
    };
    auto& desktop = *dependencies_.desktop;
    auto* reader = dependencies_.cliMetadataReader.get();
    cli.cliMetadataTask.reset();

    const bool watchesInstallation = capture.kind != CLIReaderKind::query;
    const bool stale = cancelled || !cli.currentObservationEnabled || cli.cliMetadataEpoch != capture.epoch ||
        updateNamespace() != capture.namespace_ || fields_.operations.desktopTask || desktop.hasRecovery() ||
        !loginHostIsLive(desktop) || !reader || (watchesInstallation && fields_.updateGate.updateInstallationLocked);
    const auto skip = [&] {
        finishRead(cancelled ? DiagnosticOutcome::cancelled : DiagnosticOutcome::skipped,
                   DiagnosticFailure::sourceChanged);
    };
    if (stale) return skip();

    const auto now = dependencies_.now();
    if (capture.kind == CLIReaderKind::defaultIdentity) {
        if (!state.loginHostIsLive() || state.phase == ZudoRerazSurfaceState::Phase::switching ||
            state.desktopRecoveryAvailable || capture.subjects != currentGUIDisplaySubjects())
            return skip();
        state.officialCLIObservationPending = false;
        std::pair outcome{DiagnosticOutcome::succeeded, DiagnosticFailure::none};
        if (metadata) {
            state.officialCLIObservationHeld = false;
            state.officialCLIAccount =
                metadata->mode == boundary::CodexCLIAccountMetadata::Mode::chatGPT ? metadata : std::nullopt;
        } else {
            state.officialCLIAccount.reset();
            state.officialCLIObservationHeld = !reader->permitsScheduledRetry(failure);
            outcome = {DiagnosticOutcome::failed, ZudoRerazTransport::diagnosticFailure(failure)};
        }
        // A refusal because another holder had "auth.lock" stands only while
        // it still does: once the lock is free the refusal no longer holds.
        if (state.notice == userMessage(storage::DesktopSwitchError::Case::busy) &&
            state.phase == ZudoRerazSurfaceState::Phase::idle && !desktop.authLockHeldElsewhere())
            state.notice.reset();
        updateCLIDisplayMatch(false);
        finishRead(outcome.first, outcome.second);
        deliverState();
        return;
    }

    if (capture.host && !sameHost(capture.host, currentSharedDisplayHost())) return skip();

    std::optional<SeatID> matchedSeat;
    if (capture.kind == CLIReaderKind::sharedDisplay) {
        const auto match = metadata
            ? boundary::CodexCLIAccountDisplayMatch::resolveSharedLocal(metadata, state.desktopHostIsRunning,
                                                                        acceptedCLIDisplaySubjects(), swiftDate(now))
            : state.cliDisplayMatch;
        matchedSeat = match.seatID();
    }
    const bool heldFailure = !metadata && !reader->permitsScheduledRetry(failure);
    if (!(capture.kind == CLIReaderKind::sharedDisplay && heldFailure) &&
        !displayCatalogMatches(capture.accounts, capture.epochs, matchedSeat))
        return skip();

    if (!metadata) {
        const auto shown = state.officialCLIAccount;
        invalidateOfficialCLIObservation(true);
        if (!reader->failureInvalidatesPreviousObservation(failure)) {
            state.officialCLIAccount = shown;
            state.officialCLIObservationPending = shown.has_value();
        }
        state.officialCLIObservationHeld = heldFailure;
        const double retry =
            cliRetryInterval(capture.interval, capture.host ? std::optional(capture.host->launchedAt) : std::nullopt,
                             isWorkerNotReady(failure), now);
        cli.nextCLIMetadataRead = now + seconds(retry);
        const auto failureClass = ZudoRerazTransport::diagnosticFailure(failure);
        // A failure is always recorded, with its retry below.
        cli.lastRecordedRead.reset();
        finishRead(failureClass == DiagnosticFailure::cancelled ? DiagnosticOutcome::cancelled
                                                                : DiagnosticOutcome::failed,
                   failureClass);
        auto& diagnostics = *dependencies_.diagnostics;
        if (state.officialCLIObservationHeld) {
            if (cli.cliRecoveryDiagnostic) cli.cliRecoveryDiagnostic->finish(DiagnosticOutcome::rejected, failureClass);
            cli.cliRecoveryDiagnostic.reset();
            diagnostics.event(DiagnosticModule::identity, DiagnosticOperation::recovery,
                              storage::DiagnosticPhase::deferred, DiagnosticOutcome::rejected, failureClass,
                              DiagnosticSource::system);
        } else {
            if (!cli.cliRecoveryDiagnostic)
                cli.cliRecoveryDiagnostic = std::make_shared<storage::DiagnosticScope>(diagnostics.scope(
                    DiagnosticModule::identity, DiagnosticOperation::recovery, DiagnosticSource::timer));
            diagnostics.event(DiagnosticModule::identity, DiagnosticOperation::recovery,
                              storage::DiagnosticPhase::scheduled, DiagnosticOutcome::pending, failureClass,
                              DiagnosticSource::timer, static_cast<std::int64_t>(retry));
        }
        clearCLIObservation();
        deliverState();
        return;
    }

    cli.cliDisplayAcceptedCatalog = CLIDisplayAcceptedCatalog{capture.accounts, capture.epochs, matchedSeat};
    state.officialCLIObservationHeld = false;
    state.officialCLIAccount = metadata;
    state.officialCLIObservationPending = false;
    fields_.cachedCLIImport.pendingCachedCLIImport =
        capture.kind == CLIReaderKind::query ? metadata : std::optional<boundary::CodexCLIAccountMetadata>();
    scheduleCachedCLIImportIfNeeded();
    updateCLIDisplayMatch(false);
    clearCLIObservation();
    finishRead(DiagnosticOutcome::succeeded);
    deliverState();
    if (cli.cliRecoveryDiagnostic) {
        cli.cliRecoveryDiagnostic->finish(DiagnosticOutcome::succeeded);
        cli.cliRecoveryDiagnostic.reset();
    }
}

// ---- the desktop application's displayed account ----

void ZudoRerazAccountController::updateGUIDisplayCatalog() {
    if (!fields_.publication.enabled || !dependencies_.guiDisplayObserver) return;
    auto& gui = fields_.guiDisplay;
    forgetStaleDisplayProfileFailures(gui, fields_.saved.accounts);
    if (replaceGUIDisplayCatalog(gui, currentGUIDisplaySubjects()))
        clearGUIDisplayMatch(ChatGPTDisplayUnavailable::catalogChanged, false);
}

void ZudoRerazAccountController::requestGUIDisplayPermission() {
    const auto& state = fields_.publication.state;
    if (!fields_.publication.enabled || fields_.updateGate.updateInstallationLocked ||
        fields_.ledger.importFormPresented || fields_.ledger.configurationSelectionPresented ||
        state.phase != ZudoRerazSurfaceState::Phase::idle || state.appLaunchInProgress ||
        state.reviewingAccountRecovery)
        return;
    startGUIDisplayObservationIfNeeded();
}

platform::Task<> ZudoRerazAccountController::Tasks::observeGUIDisplay(std::weak_ptr<ZudoRerazAccountController> controller,
                                                               platform::Uuid generation) {
    for (;;) {
        if (co_await platform::isCancelled()) co_return;
        {
            const auto self = controller.lock();
            if (!self || self->fields_.guiDisplay.guiDisplayGeneration != generation) co_return;
        }
        const bool keepGoing = co_await pollGUIDisplay(controller);
        if (!keepGoing) co_return;
        try {
            co_await platform::sleepFor(std::chrono::seconds(1));
        } catch (const platform::CancellationError&) {
            co_return;
        }
    }
}

bool ZudoRerazAccountController::guiDisplayPollIsCurrent(const platform::Uuid& generation,
                                                         const platform::Uuid& revision,
                                                         const std::vector<ChatGPTDisplaySubject>& subjects) const {
    const auto& gui = fields_.guiDisplay;
    return fields_.publication.enabled && !fields_.updateGate.updateInstallationLocked &&
        gui.guiDisplayGeneration == generation && gui.guiDisplayRevision == revision &&
        currentGUIDisplaySubjects() == subjects;
}

platform::Task<bool> ZudoRerazAccountController::Tasks::pollGUIDisplay(std::weak_ptr<ZudoRerazAccountController> weak) {
    platform::Uuid generation;
    platform::Uuid revision;
    std::vector<ChatGPTDisplaySubject> subjects;
    std::shared_ptr<ChatGPTAccountDisplayObserving> observer;
    std::optional<storage::DiagnosticScope> scope;
    platform::WallTime now;
    {
        const auto self = weak.lock();
        if (!self) co_return false;
        auto& fields = self->fields_;
        observer = self->dependencies_.guiDisplayObserver;
        if (!fields.publication.enabled || fields.updateGate.updateInstallationLocked || !observer) co_return false;
        const auto& state = fields.publication.state;
        if (state.desktopHostIsRunning != true || state.phase == ZudoRerazSurfaceState::Phase::switching ||
            state.desktopRecoveryAvailable)
            co_return true;
        self->updateGUIDisplayCatalog();
        generation = fields.guiDisplay.guiDisplayGeneration;
        revision = fields.guiDisplay.guiDisplayRevision;
        subjects = fields.guiDisplay.guiDisplaySubjects;
        if (subjects.empty()) {
            self->clearGUIDisplayMatch(ChatGPTDisplayUnavailable::incompleteProfiles, true);
            co_return true;
        }
        scope.emplace(self->dependencies_.diagnostics->scope(DiagnosticModule::identity, DiagnosticOperation::query,
                                                             DiagnosticSource::userInfo));
        now = self->dependencies_.now();
    }
    const ChatGPTDisplayRead read = co_await observer->observe(revision, now);
    const bool cancelled = co_await platform::isCancelled();

    std::optional<ZudoRerazAccount> emailAccount;
    ChatGPTDisplaySubject emailSubject;
    {
        const auto self = weak.lock();
        if (!self) co_return false;
        auto& fields = self->fields_;
        const auto& state = fields.publication.state;
        if (cancelled || !self->guiDisplayPollIsCurrent(generation, revision, subjects) ||
            state.desktopHostIsRunning != true || state.phase == ZudoRerazSurfaceState::Phase::switching ||
            state.desktopRecoveryAvailable) {
            scope->finish(DiagnosticOutcome::unknown, DiagnosticFailure::none);
            co_return true;
        }
        if (const auto* reason = std::get_if<ChatGPTDisplayUnavailable>(&read)) {
            auto shown = *reason;
            if (shown == ChatGPTDisplayUnavailable::publicAccountNotVisible ||
                shown == ChatGPTDisplayUnavailable::unsupportedAccountRegion)
                if (const auto profileReason =
                        displayProfileFailureReason(fields.guiDisplay, self->dependencies_.now()))
                    shown = *profileReason;
            self->clearGUIDisplayMatch(shown, true);
            scope->finish(DiagnosticOutcome::unavailable,
                          *reason == ChatGPTDisplayUnavailable::permissionRequired ? DiagnosticFailure::permission
                                                                                   : DiagnosticFailure::unsupported);
            co_return true;
        }
        const auto& observation = std::get<ChatGPTDisplayObservation>(read);
        if (!observer->instanceIsCurrent(observation.instance)) {
            self->clearGUIDisplayMatch(ChatGPTDisplayUnavailable::instanceChanged, true);
            scope->finish(DiagnosticOutcome::unknown);
            co_return true;
        }
        const auto matchNow = self->dependencies_.now();
        const auto match = ChatGPTDisplayMatcher::match(observation, observation.instance, revision, subjects,
                                                        fields.guiDisplay.guiDisplayProfiles, matchNow, true);
        self->applyGUIDisplayMatch(match, observation.observedAt, observationIsScopedToIdentity(observation, revision));
        scope->finish(match.seatID() ? DiagnosticOutcome::succeeded : DiagnosticOutcome::partial);

        if (!observation.workspaceID || observation.workspaceID->empty()) co_return true;
        if (state.guiDisplayMatchedSeatID || self->gate_.tasks().anyBeside(AccountTask::discovery)) co_return true;
        for (const auto& subject : subjects) {
            if (subject.workspaceID != *observation.workspaceID) continue;
            if (!subjectNeedsEmailRead(subject, fields.guiDisplay, state.verifiedSeatIDs, matchNow)) continue;
            const auto saved = fields.saved.accounts.find(subject.seatID);
            if (saved == fields.saved.accounts.end()) continue;
            emailAccount = saved->second;
            emailSubject = subject;
            break;
        }
        if (!emailAccount) co_return true;
    }

    std::optional<std::string> email;
    std::exception_ptr failure;
    std::shared_ptr<ZudoRerazTransporting> transport;
    {
        const auto self = weak.lock();
        if (!self) co_return false;
        transport = self->dependencies_.transport;
    }
    try {
        auto work = platform::onWorker([transport, account = *emailAccount](std::stop_token stop) {
            return transport->displayEmail(account, stop);
        });
        email = co_await work;
    } catch (...) {
        failure = std::current_exception();
    }
    const bool readCancelled = co_await platform::isCancelled();
    const auto self = weak.lock();
    if (!self) co_return false;
    if (readCancelled || !self->guiDisplayPollIsCurrent(generation, revision, subjects)) co_return true;
    self->recordDisplayEmail(emailSubject, *emailAccount, email, failure);
    co_return true;
}

void ZudoRerazAccountController::recordDisplayEmail(const ChatGPTDisplaySubject& subject,
                                                    const ZudoRerazAccount& account,
                                                    const std::optional<std::string>& email,
                                                    const std::exception_ptr& failure) {
    auto& gui = fields_.guiDisplay;
    const auto& state = fields_.publication.state;
    const SeatID& seat = subject.seatID;
    if (!failure && !state.verifiedSeatIDs.contains(seat)) return;
    const auto saved = fields_.saved.accounts.find(seat);
    if (saved == fields_.saved.accounts.end() || !ZudoRerazProtectedValue::same(saved->second, account)) return;
    const auto now = dependencies_.now();
    gui.nextDisplayEmailRead[seat] = now + seconds(kDisplayProfileRefreshSeconds);
    if (!failure) {
        if (const auto complete =
                ChatGPTDisplayMatcher::completeValue(email, ChatGPTDisplayObservation::Field::email)) {
            gui.guiDisplayProfiles[seat] = ChatGPTDisplayProfile{subject, std::nullopt, complete, now};
            gui.displayProfileFailures.erase(seat);
            gui.displayProfileFailureAccounts.erase(seat);
        } else {
            gui.displayProfileFailures[seat] = DisplayProfileReadFailure::unavailable;
        }
    } else {
        gui.displayProfileFailures[seat] = ZudoRerazReadFailure::isForbidden(failure)
            ? DisplayProfileReadFailure::held
            : DisplayProfileReadFailure::unavailable;
        gui.displayProfileFailureAccounts[seat] = account;
    }
    if (!state.guiDisplayObservedAt)
        if (const auto reason = displayProfileFailureReason(gui, now)) clearGUIDisplayMatch(*reason, true);
}

void ZudoRerazAccountController::applyGUIDisplayMatch(const ChatGPTDisplayMatch& match, platform::WallTime observedAt,
                                                      bool scopedIdentity) {
    const auto* reason = std::get_if<ChatGPTDisplayUnavailable>(&match.result);
    if (reason && !scopedIdentity) return clearGUIDisplayMatch(*reason, true);
    const auto remaining = remainingMatchLife(observedAt, dependencies_.now());
    if (!remaining) return clearGUIDisplayMatch(ChatGPTDisplayUnavailable::staleObservation, true);

    auto& state = fields_.publication.state;
    auto& gui = fields_.guiDisplay;
    const std::optional<SeatID> seat = match.seatID() ? std::optional<SeatID>(*match.seatID()) : std::nullopt;
    const auto unavailable = reason ? *reason : ChatGPTDisplayUnavailable::notObserved;
    const auto observed = swiftDate(observedAt);
    const bool changed = state.guiDisplayMatchedSeatID != seat || state.guiDisplayUnavailable != unavailable ||
        state.guiDisplayObservedAt != observed;
    state.guiDisplayMatchedSeatID = seat;
    state.guiDisplayObservedAt = observed;
    state.guiDisplayUnavailable = unavailable;

    if (gui.guiDisplayExpiryTask) gui.guiDisplayExpiryTask->cancel();
    gui.guiDisplayFreshness = platform::Uuid::random();
    gui.guiDisplayExpiryTask = platform::spawnDetached(
        *dependencies_.runtime, Tasks::expireGUIDisplayMatch(weak_from_this(), gui.guiDisplayFreshness, *remaining));
    if (changed && fields_.publication.enabled) deliverState();
}

platform::Task<> ZudoRerazAccountController::Tasks::expireGUIDisplayMatch(std::weak_ptr<ZudoRerazAccountController> weak,
                                                                   platform::Uuid freshness,
                                                                   platform::WallTime::duration remaining) {
    try {
        co_await platform::sleepFor(remaining);
    } catch (const platform::CancellationError&) {
        co_return;
    }
    const auto self = weak.lock();
    if (!self || self->fields_.guiDisplay.guiDisplayFreshness != freshness) co_return;
    self->clearGUIDisplayMatch(ChatGPTDisplayUnavailable::staleObservation, true);
}

} // namespace tessory::app
