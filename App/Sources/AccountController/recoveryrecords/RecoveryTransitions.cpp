#include "AccountController/recoveryrecords/RecoveryTransitions.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"

#include <algorithm>
#include <initializer_list>

namespace tessory::app {
namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;

template <class T>
bool sameBytesRecoveryTransitions(const T& left, const T& right) noexcept {
    return ZudoRerazProtectedValue::same(left, right);
}

bool sameSources(const ZudoRerazRecovery430& a, const ZudoRerazRecovery430& b) noexcept {
    return a.source == b.source && a.localSource == b.localSource && a.cachedCLISource == b.cachedCLISource &&
        a.dev2LocalInitialSource == b.dev2LocalInitialSource && a.ownedOAuthOrigin == b.ownedOAuthOrigin &&
        a.localOwnedRefreshSource == b.localOwnedRefreshSource;
}

bool modeRulesHold(const ZudoRerazRecovery430& previous, const ZudoRerazRecovery430& next) noexcept {
    switch (previous.mode) {
    case Mode::externalCurrentAccessSync:
        if (previous.externalSyncWriteArmed.value_or(false) && !next.externalSyncWriteArmed.value_or(false))
            return false;
        if (previous.accessVerified) {
            return sameBytesRecoveryTransitions(previous.proposed, next.proposed) &&
                sameBytesRecoveryTransitions(previous.accessVerified, next.accessVerified);
        }
        return true;
    case Mode::targetedOAuthRebind:
    case Mode::localOAuthRebind:
    case Mode::localOAuthOwnedRebind: {
        if (!previous.queueRebind || !next.queueRebind) return false;
        const auto& before = *previous.queueRebind;
        const auto& after = *next.queueRebind;
        if (before.epoch != after.epoch || !(before.original == after.original) ||
            before.originalBytes != after.originalBytes)
            return false;
        if (before.confirmed) return after.confirmed && sameBytesRecoveryTransitions(before, after);
        return true;
    }
    default: return true;
    }
}

bool responseIsFrozen(const ZudoRerazRecovery430& previous, const ZudoRerazRecovery430& next) noexcept {
    if (!previous.responseReceivedAt) return true;
    return next.responseReceivedAt == previous.responseReceivedAt && sameBytesRecoveryTransitions(previous.proposed, next.proposed) &&
        previous.latestRefreshKnown == next.latestRefreshKnown && previous.returnedFields == next.returnedFields;
}

void mergeOnce(std::vector<platform::Uuid>& into, const std::vector<platform::Uuid>& known) {
    for (const auto& id : known) {
        if (std::find(into.begin(), into.end(), id) == into.end()) into.push_back(id);
    }
}

} // namespace

bool recoveryStageMayFollow(Stage from, Stage to) noexcept {
    if (to == Stage::revoked) return true;
    const auto among = [to](std::initializer_list<Stage> allowed) {
        return std::find(allowed.begin(), allowed.end(), to) != allowed.end();
    };
    switch (from) {
    case Stage::prepared: return among({Stage::prepared, Stage::dispatchArmed, Stage::verified});
    case Stage::dispatchArmed: return among({Stage::dispatchArmed, Stage::responseReceived});
    case Stage::responseReceived: return among({Stage::responseReceived, Stage::verified});
    case Stage::verified: return among({Stage::verified, Stage::commitIntent, Stage::exported});
    case Stage::commitIntent: return among({Stage::commitIntent, Stage::commitUnknown, Stage::committed});
    case Stage::commitUnknown: return among({Stage::commitUnknown, Stage::committed});
    case Stage::exported: return among({Stage::exported, Stage::launchUnknown, Stage::active});
    case Stage::launchUnknown: return among({Stage::launchUnknown, Stage::active});
    case Stage::committed:
    case Stage::active:
    case Stage::revoked: return to == from;
    }
    return false;
}

bool validRecoveryTransition430(const ZudoRerazRecovery430& previous, const ZudoRerazRecovery430& next) noexcept {
    if (previous.mode != next.mode || !sameSources(previous, next)) return false;
    if (previous.localRefreshRevokedAt && previous.localRefreshRevokedAt != next.localRefreshRevokedAt) return false;
    if (previous.owner != next.owner || previous.channel != next.channel || previous.namespace_ != next.namespace_ ||
        !(previous.operation == next.operation))
        return false;
    if (!modeRulesHold(previous, next)) return false;
    if (previous.stoppedSourceCaptured.value_or(false) && !next.stoppedSourceCaptured.value_or(false)) return false;
    if (!recoveryStageMayFollow(previous.stage, next.stage)) return false;
    return responseIsFrozen(previous, next);
}

bool matchesStoredOrigin(const ZudoRerazRecovery430& stored, const ZudoRerazRecovery430& next) noexcept {
    return stored.operation == next.operation && stored.mode == next.mode && stored.namespace_ == next.namespace_ &&
        sameSources(stored, next);
}

bool matchesMemoryIdentity(const ZudoRerazRecovery430& memory, const ZudoRerazRecovery430& next) noexcept {
    return matchesStoredOrigin(memory, next) && memory.owner == next.owner && memory.channel == next.channel &&
        sameBytesRecoveryTransitions(memory.expected, next.expected);
}

bool retainedHostGroupRuleHolds(const ZudoRerazRecovery430& stored, const ZudoRerazRecovery430& next) noexcept {
    if (!sameBytesRecoveryTransitions(stored.expected, next.expected)) return false;
    if (sameBytesRecoveryTransitions(stored.retainedHostGroup, next.retainedHostGroup)) return true;
    return stored.mode == Mode::accessHandoff && stored.stage == Stage::verified && !stored.retainedHostGroup &&
        !stored.stoppedSourceCaptured.value_or(false) && next.stoppedSourceCaptured.value_or(false);
}

void takeOverRecordedRevocations(ZudoRerazRecovery430& next, const ZudoRerazRecovery430& known) {
    mergeOnce(next.revokedBindings, known.revokedBindings);
    mergeOnce(next.removedBindings, known.removedBindings);
    if (known.stage == Stage::revoked) next.stage = Stage::revoked;
    if (known.localRefreshRevokedAt) next.localRefreshRevokedAt = known.localRefreshRevokedAt;
}

} // namespace tessory::app
