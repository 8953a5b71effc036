#pragma once
// Closing a held-source replacement of the desktop login that reached the
// launched stage: the switcher's journal is acknowledged, the receipt in the
// import ledger removed, and the user-defaults markers cleared, in that order
// and only while every record agrees. And settling an ordinary switch whose
// finalization or settled outcome the switcher still reports.
//
// Guarantees: every refusal is a DesktopSwitchError (replacementRequired while
// a recovery record, a switcher recovery or an in-memory import still needs
// the replacement; conflict when records disagree; storage when the defaults
// cannot be flushed, with the four markers' earlier objects put back). Errors
// of the bridge and the stores pass unchanged. A failure after the switcher's
// acknowledgement leaves the markers in place, so a later review runs the
// completion again from the start.
// Does not publish; the caller does.
//
// Main thread only; nothing here suspends. Every change of the switcher's
// journals first asks the bridge for exclusive host mutation.

#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"
#include "AccountController/handoff/ReplacementHandoff.hpp"
#include "AccountController/state/ZudoRerazSurfaceState.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessory::platform {
class UserDefaults;
}

namespace tessory::app {

class ChatGPTDesktopBridging;
class ZudoRerazImportStoring;

// ---- decisions ----

// An expected launched snapshot fits the handoff: the same operation, stage
// launched, and a qualified grant digest equal to the handoff's.
bool expectedSnapshotFitsHandoff(const storage::DesktopReplacementSnapshot& expected,
                                 const storage::DesktopReplacementOperation& operation,
                                 const ReplacementHandoff& handoff);

// The protected record of the operation and the qualified receipt are both
// absent, or both present with equal canonical bytes.
bool receiptAgreesWithProtectedRecord(const std::optional<ZudoRerazPendingImport>& record,
                                      const std::optional<ZudoRerazPendingImport>& receipt) noexcept;

// What the switcher's replacement snapshot must show before it acknowledges.
struct ReplacementAcknowledgementExpectation {
    const storage::DesktopReplacementOperation& operation;
    const std::string& proofDigest;
    bool requireLaunched = false;
    const std::optional<storage::DesktopReplacementSnapshot>& expected;
};
bool replacementAcknowledgementAuthorized(const storage::DesktopReplacementSnapshot& snapshot,
                                          const ReplacementAcknowledgementExpectation& expectation);

// ---- the completion ----

// What the completion reads and changes, handed in by the controller.
struct ReplacementCompletionFields {
    ImportLedgerFields& ledger;
    DesktopFields& desktop;
    const UpdateGateFields& updateGate;
    ZudoRerazSurfaceState& state;
};

// The services and the controller's steps of other groups it calls.
struct ReplacementCompletionServices {
    ChatGPTDesktopBridging& desktop;
    ZudoRerazImportStoring& importStore;
    platform::UserDefaults& preferences;
    std::function<bool()> synchronizePreferences;
    std::function<std::string()> updateNamespace;
    // Throws DesktopSwitchError(replacementRequired) unless the stored
    // markers prove the operation.
    std::function<ReplacementHandoff(const storage::DesktopReplacementOperation&)> replacementHandoffProof;
    std::function<std::optional<ZudoRerazPendingImport>(const storage::DesktopReplacementOperation&,
                                                        const ReplacementHandoff&)>
        qualifiedReceipt;
    std::function<std::vector<ZudoRerazPendingImport>()> protectedPendingRecords;
};

struct ReplacementCompletionRequest {
    const storage::DesktopReplacementOperation& operation;
    // True when the account-recovery review asks.
    bool terminalReview = false;
    const std::optional<storage::DesktopReplacementSnapshot>& expectedLaunchedSnapshot;
};

void completeReplacementHandoff(const ReplacementCompletionServices& services, ReplacementCompletionFields fields,
                                const ReplacementCompletionRequest& request);

// Clears the pending seat, its binding, the retiring seats and the
// replacement operation as one user-defaults transaction, then shows no
// pending seat and, when the switcher holds no recovery, no recovery to
// prove. Throws DesktopSwitchError(storage) after putting the keys back.
void clearReplacementMarkers(const ReplacementCompletionServices& services, ReplacementCompletionFields fields);

// ---- the ordinary settlement ----

// Hands a finalization or settled outcome the switcher still reports to
// `completeDesktopHandoff`; true when one was completed. Steps aside while a
// replacement operation is stored. With `refreshPresence`, once the switcher
// was asked, shows whether it still holds a recovery, also when it throws.
// Requires: ordinarySettlementMayStart held for the controller.
bool settleOrdinaryDesktopOutcome(
    ChatGPTDesktopBridging& desktop, const platform::UserDefaults& preferences, bool refreshPresence,
    ZudoRerazSurfaceState& state,
    const std::function<void(storage::DesktopAccountSwitcher::RecoveryOutcome,
                             const std::optional<storage::DesktopOrdinaryFinalizationSnapshot>&)>&
        completeDesktopHandoff);

} // namespace tessory::app
