#include "AccountController/externalsync/ExternalCurrentSync.hpp"

#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReading.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportRejection.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "TessoryAppBoundary/accounts/CodexCLIAccountDisplay.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

namespace tessory::app {

namespace {

using Metadata = boundary::CodexCLIAccountMetadata;
using Stage = ZudoRerazRecovery430::Stage;

using platform::swiftDate;

} // namespace

bool externalCurrentSyncQualifies(const ExternalCurrentSyncFacts& facts, bool desktopRunningNow, bool delegated,
                                  bool hasReader, const ZudoRerazAccount& account) {
    if (facts.desktopHostIsRunning != true || !desktopRunningNow || !delegated || facts.cachedCLIImportHeld)
        return false;
    const auto& observed = facts.officialCLIAccount;
    if (!observed || !hasReader) return false;
    if (observed->identitySource != Metadata::IdentitySource::fileUserInfo || !observed->workspaceVerified ||
        observed->workspaceID != account.accountID)
        return false;
    if (observed->verifiedUserID != account.userID) return false;
    if (!boundary::CodexCLIAccountDisplayMatch::normalizedEmail(observed->email)) return false;
    return account.queueBindingID.has_value();
}

ZudoRerazAccount proposedExternalAccount(const ZudoRerazAccount& saved,
                                         const storage::DesktopCachedLoginGrant& captured, platform::WallTime now) {
    auto proposed = saved;
    const auto& grant = captured.grant;
    proposed.accessToken = grant.accessToken;
    proposed.refreshToken = grant.refreshToken;
    proposed.idToken = grant.idToken;
    proposed.oauthProvenance = grant.oauthProvenance;
    proposed.loginOwnerID = grant.loginOwnerID;
    proposed.sourceLastRefreshAt = swiftDate(captured.lastRefreshAt);
    proposed.refreshAt = ZudoRerazTokenClaims::refreshDate(grant.accessToken, now);
    return proposed;
}

std::optional<ExternalSyncTakeOver> prepareExternalCurrentSync(const ExternalCurrentSyncServices& services,
                                                               const ExternalCurrentSyncFacts& facts,
                                                               const ZudoRerazAccount& account) {
    // Whether the desktop application runs now, then whether it holds the
    // account: the cheaper facts first, as the bridge is asked only after both.
    if (facts.desktopHostIsRunning != true || !services.desktop.isRunning()) return std::nullopt;
    if (!externalCurrentSyncQualifies(facts, true, services.isDesktopDelegated(account),
                                      services.cliMetadataReader != nullptr, account))
        return std::nullopt;
    const auto& observed = *facts.officialCLIAccount;

    const auto candidate = services.desktop.cliLoginCandidate();
    if (!candidate || candidate->accountID != account.accountID || candidate->userID != account.userID)
        return std::nullopt;

    // From here on a disagreement is an error.
    const auto captured = services.desktop.grantForAllowedCLICandidate(*candidate);
    if (captured.grant.accountID != account.accountID || captured.grant.userID != account.userID)
        throw ZudoRerazError(ZudoRerazError::Case::identityMismatch);
    const auto proposed = proposedExternalAccount(account, captured, facts.now);
    if (!services.cliMetadataReader->matchesCurrentDisplayCapture(proposed, observed))
        throw ZudoRerazError(ZudoRerazError::Case::identityMismatch);
    // The command line holds the saved login: nothing to take over. Which of
    // two different logins was refreshed later is not compared.
    if (proposed.loginGrant().replacementDigest() == account.loginGrant().replacementDigest()) return std::nullopt;

    ExternalSyncTakeOver takeOver{
        .context = {.source = {.metadata = observed,
                               .candidate = *candidate,
                               .captured = captured,
                               .namespace_ = facts.updateNamespace,
                               .metadataEpoch = facts.cliMetadataEpoch,
                               .seatEpoch = facts.seatEpoch},
                    .expected = account,
                    .refreshGeneration = facts.refreshGeneration},
        .proposed = proposed,
    };
    if (!services.memoryIsCurrent(takeOver.context) ||
        facts.pendingImportCount >= kExternalCurrentSyncMaximumPendingImports)
        throw ZudoRerazError(ZudoRerazError::Case::cancelled);
    services.qualifyDependencies(account, proposed);
    return takeOver;
}

ZudoRerazPendingImport externalCurrentSyncRecord(const ExternalCurrentSyncRecordInput& input) {
    const auto& saved = input.context.expected;
    const auto& metadata = input.context.source.metadata;
    if (!saved.queueBindingID) throw ZudoRerazError(ZudoRerazError::Case::secureStorage);
    const auto now = swiftDate(input.now);

    ZudoRerazCachedCLIImportSource source;
    source.owner = input.owner;
    source.channel = input.owner;
    source.namespace_ = input.context.source.namespace_;
    source.operationID = input.operationID;
    source.sourceInstance = metadata.sourceInstance;
    source.email = boundary::CodexCLIAccountDisplayMatch::normalizedEmail(metadata.email).value_or("");
    source.workspaceID = input.proposed.accountID;
    source.userID = input.proposed.userID;
    source.metadataObservedAt = metadata.observedAt;
    source.capturedAt = now;
    source.credentialDigest = input.proposed.localCredentialDigest();
    source.lastRefreshAt = swiftDate(input.context.source.captured.lastRefreshAt);

    ZudoRerazRecovery430 recovery;
    recovery.mode = ZudoRerazRecovery430::Mode::externalCurrentAccessSync;
    recovery.owner = input.owner;
    recovery.channel = input.owner;
    recovery.namespace_ = input.context.source.namespace_;
    recovery.operation = {input.operationID, *saved.queueBindingID, saved.accountID, saved.userID};
    recovery.cachedCLISource = std::move(source);
    recovery.externalSyncWriteArmed = false;
    recovery.expected = saved;
    recovery.proposed = input.proposed;
    recovery.expectedAbsent = false;
    recovery.referencedRecords = input.referencedRecords;
    recovery.stage = Stage::prepared;
    recovery.preparedAt = now;

    ZudoRerazPendingImport record;
    record.version = 4;
    record.id = input.operationID;
    record.candidate = saved;
    record.received = input.proposed;
    record.phase = ZudoRerazPendingImport::Phase::prepared;
    record.recovery430 = std::move(recovery);
    return record;
}

bool markExternalCurrentSyncFailure(ZudoRerazPendingImport& record, const std::exception_ptr& error) {
    const bool refused = ZudoRerazReadFailure::isForbidden(error);
    if (refused) record.rejection = ZudoRerazImportRejection(403, std::nullopt);
    if (record.recovery430) {
        const auto stage = record.recovery430->stage;
        if (stage != Stage::commitIntent && stage != Stage::commitUnknown && stage != Stage::committed) {
            record.cancelled = true;
            record.recovery430->stage = Stage::revoked;
        }
    }
    return refused;
}

} // namespace tessory::app
