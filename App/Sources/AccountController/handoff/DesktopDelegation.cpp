#include "AccountController/handoff/DesktopDelegation.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"

namespace tessory::app {

namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;

bool ownedHere(const ZudoRerazRecovery430& recovery, const DesktopDelegationFacts& facts) {
    return recovery.owner == facts.owner && recovery.namespace_ == facts.updateNamespace;
}

// A synchronisation whose commit is under way or done carries this login.
bool synchronisesLogin(const ZudoRerazRecovery430& recovery, const ZudoRerazAccount& account,
                       const DesktopDelegationFacts& facts) {
    if (recovery.mode != Mode::cachedCLIImport && recovery.mode != Mode::externalCurrentAccessSync) return false;
    if (!ownedHere(recovery, facts)) return false;
    if (recovery.stage != Stage::commitIntent && recovery.stage != Stage::commitUnknown &&
        recovery.stage != Stage::committed)
        return false;
    return recovery.proposed.queueBindingID == account.queueBindingID &&
        recovery.proposed.localCredentialDigest() == account.localCredentialDigest();
}

// A host sync or access handoff that reached the desktop with this account.
bool handedToHost(const ZudoRerazPendingImport& pending, const ZudoRerazAccount& account,
                  const DesktopDelegationFacts& facts) {
    const auto& recovery = *pending.recovery430;
    if (pending.cancelled || pending.poolRemovalRequested == true) return false;
    if (!ownedHere(recovery, facts) || !recovery.hostDescriptor) return false;
    const bool settledSync = recovery.mode == Mode::hostSync && recovery.stage == Stage::committed;
    const bool handedOff = recovery.mode == Mode::accessHandoff &&
        (recovery.stage == Stage::launchUnknown || recovery.stage == Stage::active);
    return (settledSync || handedOff) && ZudoRerazProtectedValue::same(recovery.proposed, account);
}

std::optional<SeatID> seatOf(const ZudoRerazAccount& account) {
    try {
        return account.seatID();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

bool isDesktopDelegated(const ZudoRerazAccount& account, const DesktopDelegationFacts& facts) {
    for (const auto& [id, pending] : facts.pendingImports)
        if (pending.recovery430 && synchronisesLogin(*pending.recovery430, account, facts)) return true;
    for (const auto& [id, pending] : facts.pendingImports)
        if (pending.recovery430 && handedToHost(pending, account, facts)) return true;

    const auto seat = seatOf(account);
    if (!seat) return false;

    bool pendingSeatMatched = false;
    if (facts.pendingSeat == *seat) {
        if (facts.pendingBindingID)
            if (const auto binding = platform::Uuid::parse(*facts.pendingBindingID))
                return account.queueBindingID == *binding;
        pendingSeatMatched = true;
    }
    if (facts.delegatedSeats.contains(*seat)) {
        if (const auto stored = facts.bindingIDs.find(*seat); stored != facts.bindingIDs.end())
            return account.queueBindingID == stored->second;
    }
    if (account.desktopOwnershipBindingID) return false;
    if (account.requiresGrantVerification == true) return false;
    if (pendingSeatMatched) return true;
    return facts.delegatedSeats.contains(*seat);
}

} // namespace tessory::app
