#include "AccountController/switching/ReplacementProof.hpp"

#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "AccountController/core/StoredReplacementOperation.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

namespace tessory::app {

namespace {

using Code = storage::DesktopSwitchError::Case;

void requireReplacementProof(bool condition) {
    if (!condition) throw storage::DesktopSwitchError(Code::replacementRequired);
}

} // namespace

ReplacementHandoff proveReplacementHandoff(const ReplacementProofFacts& facts,
                                           const storage::DesktopReplacementOperation& operation) {
    requireReplacementProof(facts.pendingImportsLoaded && facts.restored);
    const auto handoffData = facts.preferences.data(kReplacementHandoffKey);
    const auto handoff = handoffData ? ReplacementHandoff::decode(platform::asText(*handoffData)) : std::nullopt;
    requireReplacementProof(handoff && handoff->owner == facts.owner && handoff->operation == operation);

    const auto operationData = facts.preferences.data(kReplacementOperationKey);
    requireReplacementProof(operationData.has_value());
    requireReplacementProof(decodeStoredReplacementOperation(*operationData) == operation);

    const ZudoRerazAccount* account = nullptr;
    for (const auto& [seat, saved] : facts.accounts) {
        if (saved.accountID == operation.accountID && saved.userID == operation.userID) {
            account = &saved;
            break;
        }
    }
    requireReplacementProof(account != nullptr);
    requireReplacementProof(account->queueBindingID == operation.targetBindingID &&
            account->desktopOwnershipBindingID == operation.targetBindingID &&
            account->requiresGrantVerification == false);
    requireReplacementProof(account->loginGrant().replacementDigest() == handoff->qualifiedGrantDigest);

    const SeatID seat = account->seatID();
    const auto binding = facts.bindingIDs.find(seat);
    requireReplacementProof(facts.delegatedSeats.contains(seat) && binding != facts.bindingIDs.end() &&
            binding->second == operation.targetBindingID);
    requireReplacementProof(facts.preferences.string(kPendingSeatKey) == seat &&
            facts.preferences.string(kPendingBindingKey) == operation.targetBindingID.uuidString());

    const auto record = facts.pendingImports.find(operation.id);
    requireReplacementProof(record == facts.pendingImports.end() || record->second.correlationPending != true);
    return *handoff;
}

std::optional<ZudoRerazPendingImport>
qualifyReplacementReceipt(const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports,
                          const std::string& owner, const storage::DesktopReplacementOperation& operation,
                          const ReplacementHandoff& handoff,
                          const std::function<void(const platform::Uuid&)>& protectLocalOwnedUnlink) {
    const auto found = pendingImports.find(operation.id);
    if (found == pendingImports.end()) return std::nullopt;
    const ZudoRerazPendingImport& record = found->second;
    const auto& receipt = record.replacement;
    requireReplacementProof(receipt && receipt->validates(record, owner) && receipt->operation == operation);
    requireReplacementProof(record.phase == ZudoRerazPendingImport::Phase::committed && record.correlationPending != true &&
            !record.cancelled && !record.identityRejected && !record.malformed && !record.duplicateSession &&
            record.freshIdentity && record.poolRemovalRequested != true);
    requireReplacementProof(receipt->qualifiedGrantDigest == handoff.qualifiedGrantDigest);
    requireReplacementProof(record.received && record.received->loginGrant().replacementDigest() == handoff.qualifiedGrantDigest);
    protectLocalOwnedUnlink(record.id);
    return record;
}

} // namespace tessory::app
