// The consistency rules of a recovery record: its source, the digest of that
// source, its agreement with the pending import that carries it, and the
// generation check of a pending import that asks them.

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/ledger/LedgerAccount.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"
#include "CodexAccounts/ledger/ZudoRerazRecovery430.hpp"

#include "TessoryAppBoundary/accounts/CodexCLIAccountDisplay.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <initializer_list>
#include <unordered_set>

namespace tessory::app {

namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;
using ledger::sameAccount;
using ledger::sameText;

constexpr double kMaximumCaptureDelaySeconds = 90;
constexpr double kMaximumRefreshAfterCaptureSeconds = 60;
constexpr std::size_t kDigestCharacters = 64;

bool isOneOf(Stage stage, std::initializer_list<Stage> stages) {
    return std::find(stages.begin(), stages.end(), stage) != stages.end();
}

bool isOneOf(Mode mode, std::initializer_list<Mode> modes) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

bool hasRepeats(const std::vector<platform::Uuid>& identifiers) {
    std::unordered_set<platform::Uuid> seen;
    return std::any_of(identifiers.begin(), identifiers.end(),
                       [&](const platform::Uuid& identifier) { return !seen.insert(identifier).second; });
}

bool sameOwnerChannelNamespace(const ZudoRerazRecovery430& record, const std::string& owner, const std::string& channel,
                               const std::string& namespace_) {
    return sameText(owner, record.owner) && sameText(channel, record.channel) &&
        sameText(namespace_, record.namespace_);
}

bool localOwnedRefreshSourceHolds(const ZudoRerazRecovery430& record, const ZudoRerazLocalOwnedRefreshSource& source) {
    if (!sameOwnerChannelNamespace(record, source.owner, source.channel, source.namespace_)) return false;
    if (source.bindingID != record.operation.targetBindingID) return false;
    if (source.rootID == record.operation.id || source.parentID == record.operation.id) return false;
    if (source.expectedCredentialDigest != record.expected.localCredentialDigest()) return false;
    if (platform::characterCount(source.rootDigest) != kDigestCharacters ||
        platform::characterCount(source.parentDigest) != kDigestCharacters) {
        return false;
    }
    if (source.ancestorDigests.size() > ZudoRerazRecovery430::kMaximumReferencedRecords) return false;
    const auto root = source.ancestorDigests.find(source.rootID.uuidString());
    if (root == source.ancestorDigests.end() || !sameText(root->second, source.rootDigest)) return false;
    const auto parent = source.ancestorDigests.find(source.parentID.uuidString());
    if (parent == source.ancestorDigests.end() || !sameText(parent->second, source.parentDigest)) return false;
    return std::all_of(source.ancestorDigests.begin(), source.ancestorDigests.end(),
                       [](const auto& entry) { return ledger::isUuidText(entry.first); });
}

bool cachedCLISourceHolds(const ZudoRerazRecovery430& record, const ZudoRerazCachedCLIImportSource& source) {
    if (!sameOwnerChannelNamespace(record, source.owner, source.channel, source.namespace_)) return false;
    if (source.operationID != record.operation.id) return false;
    if (!sameText(source.workspaceID, record.proposed.accountID) || !sameText(source.userID, record.proposed.userID)) {
        return false;
    }
    if (source.credentialDigest != record.proposed.localCredentialDigest()) return false;
    // The captured address is stored already normalised.
    const auto normalized = boundary::CodexCLIAccountDisplayMatch::normalizedEmail(source.email);
    if (!normalized || *normalized != source.email) return false;
    const auto subject = ZudoRerazTokenClaims::cliDisplaySubject(record.proposed);
    if (!subject || !subject->email || !sameText(*subject->email, source.email)) return false;
    if (!record.proposed.sourceLastRefreshAt || *record.proposed.sourceLastRefreshAt != source.lastRefreshAt) {
        return false;
    }
    if (!ledger::isFinite(source.metadataObservedAt) || !ledger::isFinite(source.capturedAt)) return false;
    const double captureDelay =
        source.capturedAt.secondsSinceReferenceDate - source.metadataObservedAt.secondsSinceReferenceDate;
    if (!(captureDelay >= 0 && captureDelay <= kMaximumCaptureDelaySeconds)) return false;
    if (!ledger::isFinite(source.lastRefreshAt)) return false;
    return source.lastRefreshAt.secondsSinceReferenceDate <=
        source.capturedAt.secondsSinceReferenceDate + kMaximumRefreshAfterCaptureSeconds;
}

bool sourceHolds(const ZudoRerazRecovery430& record) {
    if (record.dev2LocalInitialSource) return false;
    switch (record.mode) {
    case Mode::currentAccessUpdate:
    case Mode::receivedRecovery:
    case Mode::hostSync:
    case Mode::accessHandoff:
    case Mode::refresh:
    case Mode::targetedOAuthRebind:
        if (!record.source || record.localSource || record.ownedOAuthOrigin || record.localOwnedRefreshSource ||
            record.cachedCLISource || record.localRefreshRevokedAt) {
            return false;
        }
        return sameText(record.source->owner, record.owner) && sameText(record.source->channel, record.channel);
    case Mode::localOAuthRebind:
    case Mode::localOAuthOwnedRebind:
        if (record.source || !record.localSource || record.localOwnedRefreshSource || record.cachedCLISource) {
            return false;
        }
        return sameOwnerChannelNamespace(record, record.localSource->owner, record.localSource->channel,
                                         record.localSource->namespace_) &&
            record.localSource->operationID == record.operation.id;
    case Mode::localOwnedRefresh:
        if (record.source || record.localSource || record.ownedOAuthOrigin || !record.localOwnedRefreshSource ||
            record.cachedCLISource || record.localRefreshRevokedAt) {
            return false;
        }
        return localOwnedRefreshSourceHolds(record, *record.localOwnedRefreshSource);
    case Mode::cachedCLIImport:
    case Mode::externalCurrentAccessSync:
        if (record.source || record.localSource || record.ownedOAuthOrigin || record.localOwnedRefreshSource ||
            !record.cachedCLISource || record.localRefreshRevokedAt) {
            return false;
        }
        return cachedCLISourceHolds(record, *record.cachedCLISource);
    }
    return false;
}

// Group A: what a hand-off keeps in the desktop application's group.
bool handoffRetentionHolds(const ZudoRerazRecovery430& record) {
    if (!record.retainedHostExpected) return true;
    if (record.mode != Mode::accessHandoff || !record.retainedHostGroup) return false;
    if (record.retainedHostExpected->seatID() != record.retainedHostGroup->seatID()) return false;
    return record.retainedHostExpected->queueBindingID &&
        record.retainedHostExpected->queueBindingID == record.retainedHostGroup->queueBindingID;
}

// Groups B and C: the carrying record and the record's own identity.
bool identityHolds(const ZudoRerazRecovery430& record, const ZudoRerazPendingImport& pending) {
    if (pending.version != 4 || pending.authorizationUpdate || pending.replacement) return false;
    if (record.owner.empty() || !sameText(record.channel, record.owner) || record.namespace_.empty()) return false;
    if (record.operation.id != pending.id) return false;
    return record.hasValidSource();
}

// Group D: the expected and proposed accounts.
bool accountsHold(const ZudoRerazRecovery430& record, const ZudoRerazPendingImport& pending) {
    if (!sameText(record.operation.accountID, record.expected.accountID) ||
        !sameText(record.operation.userID, record.expected.userID)) {
        return false;
    }
    if (!sameAccount(pending.candidate, record.expected)) return false;
    if (record.proposed.seatID() != record.expected.seatID()) return false;
    if (record.proposed.queueBindingID != std::optional(record.operation.targetBindingID)) return false;
    return record.expected.queueBindingID || record.isRebind();
}

// Group E: collections and times.
bool collectionsHold(const ZudoRerazRecovery430& record, const ZudoRerazPendingImport& pending) {
    if (record.referencedRecords.size() > ZudoRerazRecovery430::kMaximumReferencedRecords) return false;
    const auto ownText = pending.id.uuidString();
    for (const auto& [key, digest] : record.referencedRecords) {
        if (!ledger::isUuidText(key) || key == ownText) return false;
    }
    if (record.revokedBindings.size() > ZudoRerazRecovery430::kMaximumBindings ||
        record.removedBindings.size() > ZudoRerazRecovery430::kMaximumBindings) {
        return false;
    }
    if (hasRepeats(record.revokedBindings) || hasRepeats(record.removedBindings)) return false;
    for (const auto& binding : record.removedBindings) {
        if (std::find(record.revokedBindings.begin(), record.revokedBindings.end(), binding) ==
            record.revokedBindings.end()) {
            return false;
        }
    }
    if (!ledger::isFinite(record.preparedAt)) return false;
    return std::all_of(record.returnedFields.begin(), record.returnedFields.end(), [](const std::string& field) {
        return field == "access_token" || field == "refresh_token" || field == "id_token";
    });
}

// Group F: the origin of an owned rebind, and its absence everywhere else.
bool ownedOriginHolds(const ZudoRerazRecovery430& record) {
    if (record.mode != Mode::localOAuthOwnedRebind) return !record.ownedOAuthOrigin && !record.localRefreshRevokedAt;
    if (!record.ownedOAuthOrigin || !record.ownedOAuthOrigin->validates(record.operation.id, record.proposed)) {
        return false;
    }
    if (record.expected.refreshToken == record.proposed.refreshToken) return false;
    if (!record.localRefreshRevokedAt) return true;
    return ledger::isFinite(*record.localRefreshRevokedAt) && *record.localRefreshRevokedAt >= record.preparedAt;
}

// Group G: the modes whose records have a fixed shape.
bool fixedShapeHolds(const ZudoRerazRecovery430& record) {
    const auto mode = record.mode;
    const bool localRebind = isOneOf(mode, {Mode::localOAuthRebind, Mode::localOAuthOwnedRebind});
    const bool ownedRefresh = mode == Mode::localOwnedRefresh;
    const bool cliImport = mode == Mode::cachedCLIImport;
    const bool externalSync = mode == Mode::externalCurrentAccessSync;
    const auto& expected = record.expected;
    const auto& proposed = record.proposed;

    if (externalSync) {
        if (!record.externalSyncWriteArmed) return false;
        if (*record.externalSyncWriteArmed) {
            if (isOneOf(record.stage, {Stage::prepared, Stage::verified})) return false;
        } else if (isOneOf(record.stage, {Stage::commitIntent, Stage::commitUnknown, Stage::committed})) {
            return false;
        }
    } else if (record.externalSyncWriteArmed) {
        return false;
    }
    if (!localRebind && !ownedRefresh && !cliImport && !externalSync) return true;

    if (record.hostDescriptor || record.hostTargetAuthDigest || record.retainedHostGroup ||
        record.stoppedSourceCaptured) {
        return false;
    }
    const bool limitedStages = !ownedRefresh;
    if (limitedStages) {
        if (record.dispatchArmedAt || record.responseReceivedAt || record.latestRefreshKnown || record.networkOutcome ||
            !record.returnedFields.empty()) {
            return false;
        }
        if (!isOneOf(record.stage,
                     {Stage::prepared, Stage::verified, Stage::commitIntent, Stage::commitUnknown, Stage::committed,
                      Stage::revoked})) {
            return false;
        }
        if (record.stage == Stage::commitUnknown && !record.accessVerified) return false;
    }
    if (externalSync && (!record.revokedBindings.empty() || !record.removedBindings.empty())) return false;
    if ((localRebind || cliImport) && proposed.requiresGrantVerification != std::optional<bool>(true)) return false;
    if (!externalSync && proposed.desktopOwnershipBindingID) return false;
    if (ownedRefresh && expected.desktopOwnershipBindingID) return false;
    if (externalSync && expected.desktopOwnershipBindingID != proposed.desktopOwnershipBindingID) return false;
    if (!localRebind && expected.queueBindingID != proposed.queueBindingID) return false;
    if ((ownedRefresh || externalSync) && expected.requiresGrantVerification != proposed.requiresGrantVerification) {
        return false;
    }
    if (externalSync &&
        (!sameText(expected.accountID, proposed.accountID) || !sameText(expected.userID, proposed.userID))) {
        return false;
    }
    if (cliImport) {
        if (expected.localCredentialDigest() != proposed.localCredentialDigest()) return false;
        if (expected.sourceLastRefreshAt != proposed.sourceLastRefreshAt) return false;
        if (!record.expectedAbsent) return false;
    }
    if (externalSync && record.expectedAbsent) return false;
    return true;
}

// Group H: added accounts and queue rebinds.
bool addedAccountAndRebindHold(const ZudoRerazRecovery430& record) {
    if (record.expectedAbsent) {
        return isOneOf(record.mode, {Mode::currentAccessUpdate, Mode::cachedCLIImport}) && !record.queueRebind;
    }
    if (!record.isRebind()) return !record.queueRebind;
    if (record.proposed.queueBindingID == record.expected.queueBindingID) return false;
    if (!record.queueRebind || !record.queueRebind->validates(record.expected, record.proposed)) return false;
    return record.stage != Stage::committed || record.queueRebind->confirmed;
}

// Group I: the access proof.
bool accessProofHolds(const ZudoRerazRecovery430& record, const ZudoRerazPendingImport& pending) {
    if (!record.accessVerified) return true;
    const auto& proof = *record.accessVerified;
    if (proof.operationID != pending.id) return false;
    if (proof.fullGroupDigest != ZudoRerazProtectedValue::digest(record.proposed)) return false;
    if (proof.sourceDigest != record.sourceProofDigest()) return false;
    const double verifiedAt = proof.verifiedAt.secondsSinceReferenceDate;
    const double validUntil = proof.validUntil.secondsSinceReferenceDate;
    if (!(validUntil > verifiedAt && validUntil <= verifiedAt + ZudoRerazRecovery430::kMaximumProofValiditySeconds)) {
        return false;
    }
    return proof.accessExpiresAt.secondsSinceReferenceDate > verifiedAt;
}

// Group J: what each stage requires.
bool stageRequirementsHold(const ZudoRerazRecovery430& record) {
    const auto stage = record.stage;
    if (isOneOf(stage,
                {Stage::verified, Stage::commitIntent, Stage::committed, Stage::exported, Stage::launchUnknown,
                 Stage::active}) &&
        !record.accessVerified) {
        return false;
    }
    if (record.mode == Mode::accessHandoff && isOneOf(stage, {Stage::exported, Stage::launchUnknown, Stage::active}) &&
        (!record.hostDescriptor || record.hostDescriptor->empty())) {
        return false;
    }
    if (!record.isRotation()) return true;
    if (stage == Stage::dispatchArmed && !record.dispatchArmedAt) return false;
    if (isOneOf(stage, {Stage::responseReceived, Stage::verified, Stage::commitIntent, Stage::committed}) &&
        !record.responseReceivedAt) {
        return false;
    }
    return stage != Stage::committed || record.latestRefreshKnown == std::optional<bool>(true);
}

// Group K: the received account is the proposed one.
bool receivedHolds(const ZudoRerazRecovery430& record, const ZudoRerazPendingImport& pending) {
    return !pending.received || sameAccount(*pending.received, record.proposed);
}

} // namespace

bool ZudoRerazRecovery430::hasValidSource() const {
    try {
        return sourceHolds(*this);
    } catch (...) {
        return false;
    }
}

std::string ZudoRerazRecovery430::sourceProofDigest() const {
    if (!hasValidSource()) ledger::failSecureStorage();
    if (cachedCLISource) return ledger::canonicalDigest(cachedCLISource->toJson());
    if (localOwnedRefreshSource) return ledger::canonicalDigest(localOwnedRefreshSource->toJson());
    if (mode == Mode::localOAuthOwnedRebind) {
        if (!ownedOAuthOrigin || !localSource) ledger::failSecureStorage();
        return ZudoRerazProtectedValue::digest(std::vector<std::string>{
            ledger::canonicalDigest(localSource->toJson()), ledger::canonicalDigest(ownedOAuthOrigin->toJson())});
    }
    if (localSource) return ledger::canonicalDigest(localSource->toJson());
    if (source) return ledger::canonicalDigest(ledger::updateSourceJson(*source));
    ledger::failSecureStorage();
}

bool ZudoRerazRecovery430::validates(const ZudoRerazPendingImport& pending) const {
    try {
        return handoffRetentionHolds(*this) && identityHolds(*this, pending) && accountsHold(*this, pending) &&
            collectionsHold(*this, pending) && ownedOriginHolds(*this) && fixedShapeHolds(*this) &&
            addedAccountAndRebindHold(*this) && accessProofHolds(*this, pending) && stageRequirementsHold(*this) &&
            receivedHolds(*this, pending);
    } catch (...) {
        // A digest, a source proof or canonical bytes that cannot be made.
        return false;
    }
}

bool ZudoRerazRecovery430::isUndispatchedTerminal(const ZudoRerazPendingImport& pending) const {
    if (mode != Mode::localOwnedRefresh || stage != Stage::revoked) return false;
    if (pending.phase != ZudoRerazPendingImport::Phase::prepared || pending.received) return false;
    if (dispatchArmedAt || responseReceivedAt || accessVerified || latestRefreshKnown || networkOutcome ||
        !returnedFields.empty()) {
        return false;
    }
    return sameAccount(expected, proposed);
}

bool ZudoRerazPendingImport::supportedVersion() const {
    if (version == 4) return recovery430 && recovery430->validates(*this);
    if (recovery430) return false;
    if (version == 3) return authorizationUpdate && authorizationUpdate->validates(*this);
    if (authorizationUpdate) return false;
    if (version == 2) return replacement.has_value();
    if (version == 1) return !replacement;
    return false;
}

} // namespace tessory::app
