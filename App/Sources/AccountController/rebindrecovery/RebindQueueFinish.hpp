#pragma once
// The last step of a committed rebind: moving the account's member in the
// account queue from its old binding to the new one, confirming the write by
// reading it back, and recording the confirmation in the rebind record.
//
// Guarantees:
// - Order of durable writes: the record with the planned queue change, then
//   the queue (a compare-and-swap against the snapshot read in the same
//   call), then the record marked confirmed. Interrupted after the queue
//   write, the next call finds the queue applied and only confirms;
//   interrupted before it, the next call plans again from the queue as it
//   then is. So calling again on what survived converges, and the queue is
//   written at most once per planned change.
// - A record whose change is confirmed is left alone (its checks still run).
// - With `readOnly`, nothing is written unless the queue already holds the
//   change, in which case only the confirmation is recorded.
// - Refusals: ZudoRerazError(cancelled) for a record that is not a live
//   rebind of this controller, a recorded deletion, changed references or a
//   saved account that is no longer the proposed one;
//   AccountQueueSettingsPersistenceError(writeNotConfirmed) when the queue or
//   the saved account read back differently. Errors of the stores, of the
//   source check and of the record write pass through; a failed
//   compare-and-swap leaves the record with its unconfirmed change.
//
// Main thread only; nothing here suspends.

#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"

#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tessory::app {

class ZudoRerazAccountStoring;
class ZudoRerazImportStoring;

struct RebindQueueFinishServices {
    std::string owner;
    std::string namespace_;
    ZudoRerazImportStoring& importStore;
    ZudoRerazAccountStoring& store;
    const foundation::AccountQueueSettingsRepository& queue;
    std::function<ledger::TextMap(const ZudoRerazPendingImport&)> rebindRecoveryReferences;
    std::function<void(const ZudoRerazPendingImport&, const std::optional<ChatGPTAuthorizationUpdateAdmission>&)>
        validateRebindSource;
    // The guarded record write; it may merge into the record it is given.
    std::function<void(ZudoRerazPendingImport&)> persistRecovery430;
    // Whether the work that runs the rebind was asked to stop.
    std::function<bool()> cancellationRequested;
};

void finishRebindQueue(const RebindQueueFinishServices& services, ZudoRerazPendingImport& record,
                       const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission, bool readOnly);

} // namespace tessory::app
