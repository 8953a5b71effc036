#include "CodexAccounts/ledger/ZudoRerazCachedFailurePolicy.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/LedgerAccount.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tessory::app {

namespace {

using Mode = ZudoRerazRecovery430::Mode;
using RecoveryStage = ZudoRerazRecovery430::Stage;
using UpdateStage = ZudoRerazAuthorizationUpdate::Stage;

bool recordIsUntouchedFailure(const ZudoRerazPendingImport& record) {
    return record.version == 4 && record.cancelled && record.phase == ZudoRerazPendingImport::Phase::prepared &&
        !record.freshIdentity && !record.malformed && !record.identityRejected && !record.duplicateSession &&
        !record.rejection && !record.poolRemovalRequested && !record.removedPoolBindingID && !record.replacement &&
        !record.continuationClaimed && !record.authorizationUpdate && !record.correlationPending &&
        !record.correlationUpdateIDs;
}

bool recoveryIsRevokedImport(const ZudoRerazRecovery430& recovery, std::string_view owner,
                             std::string_view namespace_) {
    if (recovery.mode != Mode::cachedCLIImport || recovery.stage != RecoveryStage::revoked) return false;
    if (!ledger::sameText(recovery.owner, owner) || !ledger::sameText(recovery.channel, owner) ||
        !ledger::sameText(recovery.namespace_, namespace_)) {
        return false;
    }
    if (!recovery.expectedAbsent || recovery.accessVerified) return false;
    // Nothing was dispatched or applied.
    if (recovery.dispatchArmedAt || recovery.responseReceivedAt || recovery.committedAt ||
        recovery.latestRefreshKnown || recovery.networkOutcome || recovery.queueRebind ||
        !recovery.returnedFields.empty() || !recovery.revokedBindings.empty() || !recovery.removedBindings.empty()) {
        return false;
    }
    // No other source or host is named.
    return !recovery.source && !recovery.localSource && !recovery.ownedOAuthOrigin &&
        !recovery.localOwnedRefreshSource && !recovery.localRefreshRevokedAt && !recovery.hostDescriptor &&
        !recovery.hostTargetAuthDigest && !recovery.retainedHostGroup && !recovery.stoppedSourceCaptured;
}

std::optional<ZudoRerazCachedFailureKey> keyOf(const ZudoRerazPendingImport& record, std::string_view owner,
                                               std::string_view namespace_,
                                               const ZudoRerazCachedFailurePolicy::Supported& supported) {
    if (!recordIsUntouchedFailure(record) || !record.recovery430) return std::nullopt;
    const auto& recovery = *record.recovery430;
    if (!recoveryIsRevokedImport(recovery, owner, namespace_)) return std::nullopt;
    if (!record.candidate.queueBindingID || *record.candidate.queueBindingID != recovery.operation.targetBindingID) {
        return std::nullopt;
    }
    if (!record.received) return std::nullopt;
    const auto candidateBytes = ZudoRerazProtectedValue::bytes(record.candidate);
    if (ZudoRerazProtectedValue::bytes(recovery.expected) != candidateBytes ||
        ZudoRerazProtectedValue::bytes(recovery.proposed) != candidateBytes ||
        ZudoRerazProtectedValue::bytes(*record.received) != candidateBytes) {
        return std::nullopt;
    }
    // The most expensive check last: it validates the whole recovery.
    if (!(supported ? supported(record) : record.supportedVersion())) return std::nullopt;
    const auto credentialDigest = record.candidate.localCredentialDigest();
    const auto groups = record.leasedGroups();
    if (groups.empty()) return std::nullopt;
    for (const auto& account : groups) {
        if (account.localCredentialDigest() != credentialDigest) return std::nullopt;
    }
    return ZudoRerazCachedFailureKey{std::string(owner), recovery.channel, std::string(namespace_), credentialDigest};
}

bool refersTo(const ZudoRerazPendingImport& other, const platform::Uuid& id) {
    if (other.correlationUpdateIDs &&
        std::find(other.correlationUpdateIDs->begin(), other.correlationUpdateIDs->end(), id) !=
            other.correlationUpdateIDs->end()) {
        return true;
    }
    if (const auto& update = other.authorizationUpdate) {
        // An unfinished update counts as referring to every record.
        if (update->stage == UpdateStage::prepared || update->stage == UpdateStage::commitIntent ||
            update->stage == UpdateStage::commitUnknown) {
            return true;
        }
        if (update->continuationOf == id || update->settledBy == id) return true;
        if (update->source.priorReplacement && update->source.priorReplacement->operation.id == id) return true;
        if (std::any_of(update->qualifications.begin(), update->qualifications.end(),
                        [&](const auto& edge) { return edge.receiptID == id; })) {
            return true;
        }
    }
    if (const auto& recovery = other.recovery430) {
        if (ZudoRerazCachedFailurePolicy::containsReference(recovery->referencedRecords, id)) return true;
        if (recovery->source && recovery->source->priorReplacement &&
            recovery->source->priorReplacement->operation.id == id) {
            return true;
        }
        if (const auto& owned = recovery->localOwnedRefreshSource) {
            if (owned->rootID == id || owned->parentID == id) return true;
            if (ZudoRerazCachedFailurePolicy::containsReference(owned->ancestorDigests, id)) return true;
        }
    }
    return false;
}

// Newest first: later preparation first, equal times by the greater identifier text.
bool newerFirst(const ZudoRerazPendingImport* left, const ZudoRerazPendingImport* right) {
    const double leftTime = left->recovery430->preparedAt.secondsSinceReferenceDate;
    const double rightTime = right->recovery430->preparedAt.secondsSinceReferenceDate;
    if (leftTime != rightTime) return leftTime > rightTime;
    return left->id.uuidString() > right->id.uuidString();
}

} // namespace

std::optional<ZudoRerazCachedFailureKey> ZudoRerazCachedFailurePolicy::key(const ZudoRerazPendingImport& record,
                                                                           std::string_view owner,
                                                                           std::string_view namespace_) {
    return key(record, owner, namespace_, Supported());
}

std::optional<ZudoRerazCachedFailureKey> ZudoRerazCachedFailurePolicy::key(const ZudoRerazPendingImport& record,
                                                                           std::string_view owner,
                                                                           std::string_view namespace_,
                                                                           const Supported& supported) {
    try {
        return keyOf(record, owner, namespace_, supported);
    } catch (...) {
        // A record whose canonical bytes cannot be made is no cached failure.
        return std::nullopt;
    }
}

ZudoRerazCachedFailurePolicy::DigestMap
ZudoRerazCachedFailurePolicy::dependencyDigestMap(const std::vector<ZudoRerazPendingImport>& records,
                                                  const Digest& digest) {
    if (records.size() > kMaximumRecords) ledger::failSecureStorage();
    DigestMap map;
    for (const auto& record : records) {
        if (map.contains(record.id)) ledger::failSecureStorage();
        map.emplace(record.id, digest(record));
    }
    return map;
}

bool ZudoRerazCachedFailurePolicy::dependenciesMatch(const ZudoRerazPendingImport& record,
                                                     const DigestMap& recordDigests) {
    if (!record.recovery430) return false;
    for (const auto& [text, expectedDigest] : record.recovery430->referencedRecords) {
        const auto identifier = platform::Uuid::parse(text);
        if (!identifier) return false;
        const auto found = recordDigests.find(*identifier);
        if (found == recordDigests.end() || found->second != expectedDigest) return false;
    }
    return true;
}

bool ZudoRerazCachedFailurePolicy::containsReference(const ledger::TextMap& map, const platform::Uuid& id) {
    return std::any_of(map.begin(), map.end(), [&](const auto& entry) {
        const auto identifier = platform::Uuid::parse(entry.first);
        return identifier && *identifier == id;
    });
}

bool ZudoRerazCachedFailurePolicy::isReferenced(const ZudoRerazPendingImport& record,
                                                const std::vector<ZudoRerazPendingImport>& records) {
    return std::any_of(records.begin(), records.end(), [&](const ZudoRerazPendingImport& other) {
        return other.id != record.id && refersTo(other, record.id);
    });
}

std::optional<ZudoRerazCachedFailurePolicy::DuplicateLeaf>
ZudoRerazCachedFailurePolicy::duplicateLeaf(const std::vector<ZudoRerazPendingImport>& records,
                                            const std::set<platform::Uuid>& eligibleIDs, std::string_view owner,
                                            std::string_view namespace_, const Digest& digest) {
    return duplicateLeaf(records, eligibleIDs, owner, namespace_, RecordChecks{.digest = digest});
}

std::optional<ZudoRerazCachedFailurePolicy::DuplicateLeaf>
ZudoRerazCachedFailurePolicy::duplicateLeaf(const std::vector<ZudoRerazPendingImport>& records,
                                            const std::set<platform::Uuid>& eligibleIDs, std::string_view owner,
                                            std::string_view namespace_, const RecordChecks& checks) {
    const auto supported = [&](const ZudoRerazPendingImport& record) {
        return checks.supported ? checks.supported(record) : record.supportedVersion();
    };
    std::unordered_set<platform::Uuid> identifiers;
    for (const auto& record : records) {
        if (!identifiers.insert(record.id).second) return std::nullopt;
    }
    if (!std::all_of(records.begin(), records.end(), supported)) return std::nullopt;
    DigestMap digests;
    try {
        digests = dependencyDigestMap(records, checks.digest);
    } catch (...) {
        return std::nullopt;
    }

    std::vector<const ZudoRerazPendingImport*> eligible;
    std::unordered_map<const ZudoRerazPendingImport*, ZudoRerazCachedFailureKey> keys;
    for (const auto& record : records) {
        if (!eligibleIDs.contains(record.id)) continue;
        auto recordKey = checks.key ? checks.key(record) : key(record, owner, namespace_, supported);
        if (!recordKey || !dependenciesMatch(record, digests)) continue;
        eligible.push_back(&record);
        keys.emplace(&record, std::move(*recordKey));
    }
    std::unordered_map<ZudoRerazCachedFailureKey, std::vector<const ZudoRerazPendingImport*>> groups;
    for (const auto* record : eligible) groups[keys.at(record)].push_back(record);

    std::sort(eligible.begin(), eligible.end(), newerFirst);
    for (const auto* candidate : eligible) {
        const auto& group = groups.at(keys.at(candidate));
        if (group.size() < 2 || isReferenced(*candidate, records)) continue;
        std::vector<const ZudoRerazPendingImport*> leaves;
        for (const auto* member : group) {
            const bool refersToMember = std::any_of(group.begin(), group.end(), [&](const auto* other) {
                return other != member && containsReference(member->recovery430->referencedRecords, other->id);
            });
            if (!refersToMember) leaves.push_back(member);
        }
        if (leaves.empty()) continue;
        // The last in newest-first order is the oldest.
        const auto* oldest = *std::max_element(leaves.begin(), leaves.end(), newerFirst);
        if (oldest == candidate) continue;
        return DuplicateLeaf{*candidate, *oldest};
    }
    return std::nullopt;
}

} // namespace tessory::app
