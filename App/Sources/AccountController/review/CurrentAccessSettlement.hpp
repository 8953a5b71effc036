#pragma once
// The two settlements of a current-access hand-off that the account-recovery
// review runs:
// - a hand-off that stopped while writing is settled by keeping the login
//   "auth.json" holds (the switcher clears its records after the
//   controller's callbacks approve, remove the receipt and verify the rest),
//   answering which login that was;
// - a launched hand-off whose recovery record is active is acknowledged once
//   the record, the switcher's journal and the saved account agree.
//
// Guarantees: the settlement throws DesktopSwitchError(conflict) when the
// review no longer holds, the update lease is held, a replacement is stored,
// or another protected record still refers to the operation; the review's
// checkpoint names the step reached when anything throws. The
// acknowledgement changes nothing and answers false when any record
// disagrees. Errors of the bridge and the stores pass unchanged.
// Every change of the switcher's journals first asks the bridge for exclusive
// host mutation.
//
// Main thread only; nothing here suspends.

#include "AccountController/core/AccountsDigest.hpp"
#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/gate/OperationGate.hpp"
#include "AccountController/review/UpdateAccountRecoveryReview.hpp"
#include "AccountController/state/ZudoRerazSurfaceState.hpp"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tessory::platform {
class UserDefaults;
}

namespace tessory::app {

class ChatGPTDesktopBridging;
class ZudoRerazAccountStoring;
class ZudoRerazImportStoring;

// ---- keeping the original login ----

// What the settlement's callbacks work on: the review's checkpoint (updated in
// place) and what was read before the switcher was asked.
struct CurrentAccessSettlementScope {
    UpdateAccountRecoveryCheckpoint& checkpoint;
    std::string namespace_;
    storage::DesktopReplacementOperation operation;
    // Digest of the saved accounts sorted by seat.
    std::string accountsDigest;
    // The protected record of the operation, if any.
    std::optional<ZudoRerazPendingImport> matching;
    std::vector<ZudoRerazPendingImport> protectedRecords;
};

struct CurrentAccessSettlementServices {
    ChatGPTDesktopBridging& desktop;
    ZudoRerazAccountStoring& store;
    const platform::UserDefaults& preferences;
    std::function<std::string()> updateNamespace;
    std::function<std::vector<ZudoRerazPendingImport>()> protectedPendingRecords;
    std::function<void(const platform::Uuid&)> protectLocalOwnedUnlink;
    // Whether a protected record other than the matching one still refers to
    // the operation.
    std::function<bool(const ZudoRerazPendingImport&, const CurrentAccessSettlementScope&)> recordRefersToOperation;
    std::function<void(CurrentAccessSettlementScope&, const storage::DesktopAccountUpdateSource&,
                       const storage::DesktopLoginGrant& original, const storage::DesktopLoginGrant& target,
                       bool repeated)>
        authorize;
    std::function<void(CurrentAccessSettlementScope&)> finalizeReceipt;
    std::function<void(CurrentAccessSettlementScope&)> verifyReceipt;
    // The calling task's: a stop ends the settlement at its next check.
    std::stop_token stop;
};

// A hand-off that began with no login, into which another program wrote
// one, throws DesktopSwitchError(foreignLoginWithoutOriginal) at the
// otherProgramLogin checkpoint.
storage::DesktopRetainedLogin settleWritingCurrentAccess(const CurrentAccessSettlementServices& services,
                                                         const GateFacts& gate,
                                                         const storage::DesktopCurrentAccessSnapshot& snapshot,
                                                         UpdateAccountRecoveryCheckpoint& checkpoint);

// ---- acknowledging a launched hand-off ----

struct AcknowledgementIdentity {
    const std::string& owner;
    const std::string& namespace_;
    const std::set<platform::Uuid>& erasedImportIDs;
    const std::set<platform::Uuid>& revoked430Operations;
};

// The pending import carries the active access-handoff record of this owner
// and namespace for exactly the snapshot's operation, descriptor and target.
bool acknowledgementRecordFits(const ZudoRerazPendingImport& pending,
                               const storage::DesktopCurrentAccessSnapshot& snapshot,
                               const AcknowledgementIdentity& identity);

struct CurrentAccessAcknowledgementServices {
    ChatGPTDesktopBridging& desktop;
    ZudoRerazImportStoring& importStore;
    ZudoRerazAccountStoring& store;
    std::string owner;
    std::string namespace_;
    std::function<bool()> isCancelled;
};

struct CurrentAccessAcknowledgementFields {
    const ImportLedgerFields& ledger;
    DesktopFields& desktop;
    ZudoRerazSurfaceState& state;
};

// True when the launched hand-off was acknowledged.
bool settleCurrentAccessAcknowledgement(const CurrentAccessAcknowledgementServices& services,
                                        CurrentAccessAcknowledgementFields fields);

} // namespace tessory::app
