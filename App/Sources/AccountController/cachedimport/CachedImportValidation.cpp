#include "AccountController/cachedimport/CachedImportValidation.hpp"

#include "AccountController/importrecovery/AccountGrouping.hpp"

#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReading.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Metadata = boundary::CodexCLIAccountMetadata;

constexpr double kMaximumObservationAgeSeconds = 90;

[[noreturn]] void refuseCancelled() { throw ZudoRerazError(ZudoRerazError::Case::cancelled); }

// The conditions both contexts share; `seat` is the seat whose binding epoch
// the capture recorded.
bool captureIsCurrent(const CLILoginFreshnessFacts& facts, const CachedCLIImportContext& capture, const SeatID& seat) {
    if (!facts.enabled || !facts.currentObservationEnabled || !facts.restored || !facts.loaded) return false;
    if (facts.updateInstallationLocked || facts.importFormPresented || facts.configurationSelectionPresented ||
        facts.deletionInProgress || facts.importCancellationRequested)
        return false;
    if (facts.desktopTask || facts.authTask) return false;
    if (facts.updateNamespace != capture.namespace_ || facts.cliMetadataNamespace != capture.namespace_) return false;
    if (facts.cliMetadataEpoch != capture.metadataEpoch) return false;
    if (!facts.officialCLIAccount || !(*facts.officialCLIAccount == capture.metadata)) return false;
    if (capture.metadata.mode != Metadata::Mode::chatGPT) return false;
    const double age = facts.now.secondsSinceReferenceDate - capture.metadata.observedAt.secondsSinceReferenceDate;
    if (!(age >= 0 && age <= kMaximumObservationAgeSeconds)) return false;
    const auto epoch = facts.accountEpochs.find(seat);
    return (epoch == facts.accountEpochs.end() ? 0 : epoch->second) == capture.seatEpoch;
}

using platform::swiftDate;

// The record was made from this capture: its source names the observation,
// and the proposed account is the captured login.
void checkCapture(const ZudoRerazRecovery430& recovery, const CachedCLIImportContext& capture) {
    const auto& source = recovery.cachedCLISource;
    if (!source || source->sourceInstance != capture.metadata.sourceInstance ||
        source->metadataObservedAt != capture.metadata.observedAt)
        refuseCancelled();
    if (recovery.proposed.localCredentialDigest() != capture.captured.grant.replacementDigest()) refuseCancelled();
    if (!recovery.proposed.sourceLastRefreshAt ||
        *recovery.proposed.sourceLastRefreshAt != swiftDate(capture.captured.lastRefreshAt))
        refuseCancelled();
}

void checkLoginUnchanged(ChatGPTDesktopBridging& desktop, const CachedCLIImportContext& capture) {
    if (!(desktop.grantForAllowedCLICandidate(capture.candidate) == capture.captured)) refuseCancelled();
}

} // namespace

bool cachedCLIImportLifecycleIsCurrent(const CLILoginFreshnessFacts& facts, const CachedCLIImportContext& context) {
    try {
        if (facts.refreshTask) return false;
        return captureIsCurrent(facts, context, candidateSeatID(context.candidate));
    } catch (...) {
        return false;
    }
}

bool externalCurrentSyncMemoryIsCurrent(const CLILoginFreshnessFacts& facts,
                                        const ExternalCurrentSyncContext& context) {
    try {
        if (facts.cachedCLIImportHeld || facts.discoveryTask || !facts.desktopHostIsRunning) return false;
        if (facts.refreshGeneration != context.refreshGeneration) return false;
        const auto& metadata = context.source.metadata;
        const auto& expected = context.expected;
        if (metadata.identitySource != Metadata::IdentitySource::fileUserInfo || !metadata.workspaceVerified)
            return false;
        if (metadata.verifiedUserID != expected.userID || metadata.workspaceID != expected.accountID) return false;
        return captureIsCurrent(facts, context.source, expected.seatID());
    } catch (...) {
        return false;
    }
}

void validateCachedCLIImport(const CLILoginValidationServices& services, const ZudoRerazPendingImport& record,
                             bool pointerMayBeWritten) {
    const auto& recovery = record.recovery430;
    if (!recovery || recovery->mode != Mode::cachedCLIImport) refuseCancelled();
    const auto found = services.cachedCLIImportContexts.find(record.id);
    if (found == services.cachedCLIImportContexts.end()) refuseCancelled();
    const auto& context = found->second;
    if (services.discoveryAttempt != record.id || !services.cachedCLIImportLifecycleIsCurrent(context))
        refuseCancelled();
    if (services.desktop.hasRecovery()) refuseCancelled();
    const auto rejected =
        services.preferences.stringArray(kRejectedLocalCandidatesKey).value_or(std::vector<std::string>{});
    if (std::find(rejected.begin(), rejected.end(), candidateSeatID(context.candidate)) != rejected.end())
        refuseCancelled();
    if (!recovery->validates(record) || recovery->namespace_ != context.namespace_) refuseCancelled();
    checkCapture(*recovery, context);
    if (!services.importStore.deletionIntents().empty()) refuseCancelled();
    checkLoginUnchanged(services.desktop, context);

    const auto saved = services.accounts.find(recovery->proposed.seatID());
    if (saved == services.accounts.end()) return;
    // Once the save ran, the saved account is this import's own.
    if (!pointerMayBeWritten || !ZudoRerazProtectedValue::same(saved->second, recovery->proposed))
        throw ZudoRerazJSONImportError(ZudoRerazJSONImportError::Case::duplicate);
}

void validateExternalCurrentSync(const CLILoginValidationServices& services, const ZudoRerazPendingImport& record,
                                 bool pointerMayBeWritten) {
    const auto& recovery = record.recovery430;
    if (!recovery || recovery->mode != Mode::externalCurrentAccessSync) refuseCancelled();
    const auto found = services.externalCurrentSyncContexts.find(record.id);
    if (found == services.externalCurrentSyncContexts.end()) refuseCancelled();
    const auto& context = found->second;
    if (!services.externalCurrentSyncMemoryIsCurrent(context)) refuseCancelled();
    if (!services.desktop.isRunning()) refuseCancelled();
    if (!ZudoRerazProtectedValue::same(context.expected, recovery->expected)) refuseCancelled();
    checkCapture(*recovery, context.source);

    const auto candidate = services.desktop.cliLoginCandidate();
    const auto& captured = context.source.candidate;
    if (!candidate || candidate->accountID != captured.accountID || candidate->userID != captured.userID ||
        candidate->generation != captured.generation)
        refuseCancelled();
    checkLoginUnchanged(services.desktop, context.source);
    if (!services.cliMetadataReader ||
        !services.cliMetadataReader->matchesCurrentDisplayCapture(recovery->proposed, context.source.metadata))
        refuseCancelled();

    if (!pointerMayBeWritten) {
        services.qualifyExternalSyncDependencies(recovery->expected, recovery->proposed, record.id);
        return;
    }
    if (services.desktop.hasRecovery() || services.hasActiveRetirementReference(recovery->expected)) refuseCancelled();
    const auto seat = recovery->expected.seatID();
    const auto intents = services.importStore.deletionIntents();
    if (std::any_of(intents.begin(), intents.end(),
                    [&](const ZudoRerazDeletionIntent& intent) { return intent.seatID() == seat; }))
        refuseCancelled();
}

} // namespace tessory::app
