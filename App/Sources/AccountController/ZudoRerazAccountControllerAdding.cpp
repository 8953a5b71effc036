// The facade's adding by browser sign-in and the offer of a login discovered
// in the desktop application. The decisions live in adding/.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/ZudoRerazAccountControllerTasks.hpp"
#include "AccountController/core/CLIObservationFields.hpp"
#include "AccountController/core/DiscoveryFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"

#include "AccountController/adding/BrowserSignIn.hpp"
#include "AccountController/adding/DesktopDiscoveryOffer.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReading.hpp"
#include "CodexAccounts/signin/ZudoRerazOAuthAuthorizer.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "CodexAccounts/transport/ZudoRerazTransport.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"

namespace tessory::app {

namespace {

std::optional<std::int64_t> failureStatus(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ZudoRerazReadFailure& failure) {
        return failure.statusCode;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

void ZudoRerazAccountController::beginAdd(const std::optional<SharedDesktopDiscovery>& discovery) {
    auto& state = fields_.publication.state;
    if (!gate_.admits(GatedOperation::signIn)) return;
    if (discovery) {
        if (state.localLoginDiscoveryPromptID != discovery->id || !sharedDesktopDiscoveryIsCurrent(*discovery)) return;
        fields_.discovery.handledSharedDesktopDiscovery = discovery->subject.identity;
    }

    state.sharedDesktopDiscoveryNotice.reset();
    const auto attempt = platform::Uuid::random();
    fields_.operations.attempt = attempt;
    auto epochs = fields_.saved.accountEpochs;
    state.hasDiscoveredLocalLogin = false;
    state.phase = ZudoRerazSurfaceState::Phase::authorizing;
    state.notice = std::string(kSignInOpenedNotice);
    publish(true);

    fields_.operations.authTask = platform::spawnDetached(
        *dependencies_.runtime, Tasks::signInTask(weak_from_this(), attempt, std::move(epochs), discovery));
}

platform::Task<void> ZudoRerazAccountController::Tasks::signInTask(std::weak_ptr<ZudoRerazAccountController> weak,
                                                            platform::Uuid attempt,
                                                            std::map<SeatID, std::uint64_t> epochs,
                                                            std::optional<SharedDesktopDiscovery> discovery) {
    auto self = weak.lock();
    if (!self) co_return;
    auto diagnostics = self->dependencies_.diagnostics;
    auto addScope = diagnostics->scope(storage::DiagnosticModule::accounts, storage::DiagnosticOperation::add,
                                       storage::DiagnosticSource::user);
    auto signInScope = diagnostics->scope(storage::DiagnosticModule::accounts, storage::DiagnosticOperation::oauth,
                                          storage::DiagnosticSource::none);
    auto oauth = self->dependencies_.oauth;
    auto transport = self->dependencies_.transport;
    auto open = self->dependencies_.openAuthorization;
    self.reset();

    std::exception_ptr failure;
    try {
        const auto stop = co_await platform::currentStopToken();
        ZudoRerazAccount account;
        try {
            auto work =
                platform::onWorker([oauth, transport, open, stop] { return oauth->authorize(*transport, open, stop); });
            account = co_await work;
            signInScope.finish(storage::DiagnosticOutcome::succeeded);
        } catch (...) {
            const auto error = std::current_exception();
            const auto failureClass = ZudoRerazTransport::diagnosticFailure(error);
            signInScope.finish(failureClass == storage::DiagnosticFailure::cancelled
                                   ? storage::DiagnosticOutcome::cancelled
                                   : storage::DiagnosticOutcome::failed,
                               failureClass, std::nullopt, failureStatus(error));
            throw;
        }
        co_await platform::checkCancellation();
        self = weak.lock();
        if (!self) co_return;
        checkSignedInAccount({.attemptIsCurrent = self->fields_.operations.attempt == attempt,
                              .enabled = self->fields_.publication.enabled,
                              .capturedEpochs = epochs,
                              .currentEpochs = self->fields_.saved.accountEpochs,
                              .desktopHasRecovery = self->dependencies_.desktop->hasRecovery()},
                             account);
        if (discovery) {
            checkDiscoveredIdentity(*discovery, account);
            if (!self->sharedDesktopDiscoveryIsCurrent(*discovery))
                throw ZudoRerazError(ZudoRerazError::Case::cancelled);
        }
        self->saveAuthorizedAccount(account, true, discovery);
        addScope.finish(storage::DiagnosticOutcome::succeeded);
    } catch (...) {
        failure = std::current_exception();
    }
    const bool cancelled = failure && (co_await platform::isCancelled());

    if (!self) self = weak.lock();
    if (!self) co_return;
    if (failure) {
        addScope.finish(cancelled ? storage::DiagnosticOutcome::cancelled : storage::DiagnosticOutcome::unknown,
                        ZudoRerazTransport::diagnosticFailure(failure));
    }
    auto& state = self->fields_.publication.state;
    // A superseded attempt (the stop control, the feature turned off) leaves
    // the failure's notice and the reads to the newer operation.
    if (self->fields_.operations.attempt == attempt) {
        if (failure) {
            state.phase = ZudoRerazSurfaceState::Phase::idle;
            state.notice = signInFailureNotice(failure);
            if (discovery && self->sharedDesktopDiscoveryIsCurrent(*discovery)) {
                state.sharedDesktopDiscoveryNotice = state.notice;
            }
        }
        self->fields_.operations.authTask.reset();
        self->publish(true);
        const std::stop_token cancellation = co_await platform::currentStopToken();
        self->refresh(std::nullopt, false, cancellation);
    }
    // The task's last act, superseded or not: nothing starts while its handle
    // is kept, so the slot and the phase it opened are its own to close.
    self->fields_.operations.authTask.reset();
    if (state.phase == ZudoRerazSurfaceState::Phase::authorizing) {
        state.phase = ZudoRerazSurfaceState::Phase::idle;
        if (cancelled) state.notice = std::string(kSignInStoppedNotice);
    }
    self->publish(false);
}

bool ZudoRerazAccountController::sharedDesktopDiscoveryIsCurrent(const SharedDesktopDiscovery& discovery) const {
    const auto& state = fields_.publication.state;
    if (fields_.discovery.sharedDesktopDiscovery != discovery) return false;
    const DiscoveryCurrencyFacts facts{
        .enabled = fields_.publication.enabled,
        .currentObservationEnabled = fields_.cliObservation.currentObservationEnabled,
        .updateInstallationLocked = fields_.updateGate.updateInstallationLocked,
        .configurationSelectionPresented = fields_.ledger.configurationSelectionPresented,
        .deletionInProgress = fields_.ledger.deletionInProgress,
        .restored = fields_.saved.restored,
        .loaded = state.loaded,
        .cliMetadataNamespace = fields_.cliObservation.cliMetadataNamespace,
        .updateNamespace = updateNamespace(),
        .desktopTaskRunning = fields_.operations.desktopTask.has_value(),
    };
    if (!discoveryFactsAdmit(facts) || dependencies_.desktop->hasRecovery()) return false;
    if (!dependencies_.desktop->isRunning()) return false;
    const auto unbound = state.verifiedUnboundDesktop();
    if (!unbound || sharedDesktopSubject(*unbound) != std::optional(discovery.subject)) return false;
    const auto& reader = dependencies_.cliMetadataReader;
    if (!reader || !reader->matchesSharedLocalDisplayDomain(*unbound)) return false;
    const auto match = boundary::CodexCLIAccountDisplayMatch::resolveSharedLocal(
        unbound, state.desktopHostIsRunning, acceptedCLIDisplaySubjects(),
        platform::SwiftDate::fromSystemTime(
            std::chrono::time_point_cast<platform::SystemTime::duration>(dependencies_.now())));
    return match.kind() == boundary::CodexCLIAccountDisplayMatchResult::Kind::unbound;
}

void ZudoRerazAccountController::updateSharedDesktopDiscovery() {
    const auto& state = fields_.publication.state;
    const auto subjectOf = [this](const std::optional<boundary::CodexCLIAccountMetadata>& metadata) {
        return metadata ? sharedDesktopSubject(*metadata) : std::nullopt;
    };
    const ObservedDesktopLogin observed{
        .verifiedUnbound = subjectOf(state.verifiedUnboundDesktop()),
        .official = subjectOf(state.officialCLIAccount),
        .cliDisplayMatched = state.cliDisplayMatch.kind() == boundary::CodexCLIAccountDisplayMatchResult::Kind::matched,
    };
    updateDiscoveryOffer(observed, fields_.discovery, fields_.publication.state);
}

std::vector<boundary::CodexCLIAccountDisplaySubject> ZudoRerazAccountController::acceptedCLIDisplaySubjects() const {
    return acceptedDisplaySubjects(fields_.saved, fields_.ledger.erasedBindingIDs, fields_.publication.state);
}

void ZudoRerazAccountController::allowDiscoveredLocalLogin(const std::optional<platform::Uuid>& promptID) {
    if (!discoveryPromptMayAct(fields_.publication.state)) return;
    const auto discovery = fields_.discovery.sharedDesktopDiscovery;
    if (!discovery || !promptID || *promptID != discovery->id) return;
    beginAdd(discovery);
}

void ZudoRerazAccountController::rejectDiscoveredLocalLogin(const std::optional<platform::Uuid>& promptID) {
    const auto& state = fields_.publication.state;
    if (!discoveryPromptMayAct(state)) return;
    const auto discovery = fields_.discovery.sharedDesktopDiscovery;
    if (!discovery || !promptID || *promptID != discovery->id || state.localLoginDiscoveryPromptID != promptID) return;
    if (!sharedDesktopDiscoveryIsCurrent(*discovery)) return;
    fields_.discovery.handledSharedDesktopDiscovery = discovery->subject.identity;
    updateSharedDesktopDiscovery();
    if (fields_.publication.onChange) fields_.publication.onChange(fields_.publication.state);
}

} // namespace tessory::app
