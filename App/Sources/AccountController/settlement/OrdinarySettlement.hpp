#pragma once
// Settling the outcome of an ordinary desktop switch: the switcher keeps the
// outcome ("restored" or "completed") or, when the application stopped half
// way, its finalization witness, until the controller acknowledges it. The
// acknowledgement moves the desktop ownership to the switch's seat (completed
// only), clears the pending-switch preferences and the finalization nonce, and
// lets the switcher commit and clean up, proving at every checkpoint that the
// seat's saved account, the preferences and the durable import history have
// not moved.
//
// Guarantees:
// - inconsistent or unreadable preferences, a witness of another owner, a
//   seat without a saved account or a stale nonce: DesktopSwitchError
//   (conflict), nothing changed; a nonce that does not read back after its
//   flush: DesktopSwitchError(storage), the written nonce stays;
// - every check is fail-closed: any doubt is conflict, and the switcher stops
//   before its next effect;
// - a clearing step whose flush fails puts the removed values back (when
//   they all read as absent) and throws storage; the ownership commit keeps
//   what it wrote but leaves the controller's fields unchanged;
// - errors of the bridge, the switcher, the stores, the digests and the
//   services pass unchanged.
// Does not publish; the caller clears the explicit desktop hold after success.
//
// Main thread only; nothing here suspends. The settlement's cells live in one
// OrdinarySettlement object shared by every step of one call.

#include "AccountController/core/AccountsDigest.hpp"
#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/maintenance/MaintenancePreferenceKeys.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"
#include "TessoryAppStorageRuntime/switcher/finalization/DesktopOrdinaryFinalizationWitness.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::platform {
class UserDefaults;
}

namespace tessory::app {

class ChatGPTDesktopBridging;
class ZudoRerazAccountStoring;
class ZudoRerazImportStoring;


using OrdinaryOutcome = storage::DesktopAccountSwitcher::RecoveryOutcome;

// The fingerprint of the records, the saved accounts, the namespace and the
// epochs that the first positive history check pins for the rest of one
// settlement.
struct LegacyHistoryInventory {
    std::string records;
    std::string catalog;
    std::string memory;
    std::string namespace_;
    bool namespaceWasAbsent = false;
    std::map<SeatID, std::uint64_t> epochs;

    friend bool operator==(const LegacyHistoryInventory&, const LegacyHistoryInventory&) = default;
};

// What one settlement computed before the switcher was asked, and the four
// cells its steps share.
struct OrdinarySettlementContext {
    OrdinaryOutcome outcome = OrdinaryOutcome::restored;
    std::optional<storage::DesktopOrdinaryFinalizationSnapshot> snapshot;
    std::optional<storage::DesktopOrdinaryPoolWitness> pool;
    std::optional<SeatID> seatID;
    std::optional<std::string> pendingBindingText;
    std::optional<std::vector<std::string>> retiringSeats;
    std::optional<ZudoRerazAccount> capturedAccount;
    std::optional<std::uint64_t> capturedEpoch;
    bool nothingToFinalize = false;
    bool poolAccountPresent = false;
    std::vector<storage::DesktopReplacementOperation> inertOperations;
    std::optional<std::string> previousPendingSeat;
    std::optional<std::string> previousPendingBindingID;
    std::optional<std::vector<std::string>> previousRetiringSeats;

    // Cells.
    std::optional<LegacyHistoryInventory> inventory;
    bool noModernHistory = false;
    bool pendingPreferencesCleared = false;
    bool nonceCleared = false;
};

struct OrdinarySettlementServices {
    ChatGPTDesktopBridging& desktop;
    platform::UserDefaults& preferences;
    // Whether the defaults reached the disk.
    std::function<bool()> synchronizePreferences;
    ZudoRerazAccountStoring& store;
    ZudoRerazImportStoring& importStore;
    std::string replacementOwner;
    std::function<std::vector<ZudoRerazPendingImport>()> protectedPendingRecords;
    // The records' generation with nothing excluded.
    std::function<std::string(const std::vector<ZudoRerazPendingImport>&)> recordsGeneration;
    // A committed import of the command line's cached login (or an external
    // current-access sync) of this namespace, finished and inert.
    std::function<bool(const ZudoRerazPendingImport&, const std::string& namespace_)> committedCachedCLIHistory;
    // Whether the task that settles was cancelled.
    std::function<bool()> isCancelled;
};

struct OrdinarySettlementFields {
    PublicationFields& publication;
    SavedAccountFields& saved;
    const ImportLedgerFields& ledger;
    DesktopFields& desktop;
    const UpdateGateFields& updateGate;
};

// One settlement: computes its context, then hands the switcher its steps.
class OrdinarySettlement {
public:
    OrdinarySettlement(const OrdinarySettlementServices& services, OrdinarySettlementFields fields);

    // Steps 1 to 15: reads the preferences and the witness, resolves the pool
    // witness and persists its nonce. Throws as the file's contract says.
    void prepare(OrdinaryOutcome outcome, const std::optional<storage::DesktopOrdinaryFinalizationSnapshot>& snapshot);
    // Hands the steps to the switcher (finish or acknowledge).
    void dispatch();

    // The proof run at every checkpoint; throws conflict on the first doubt.
    void validatePool();
    // Whether the durable history lets the settlement proceed; records the
    // inventory on its first positive answer and compares with it afterwards.
    bool allowsModernHistoryCleanup();
    // The three steps handed to the switcher.
    void commitOwnership();
    void finalizePending();
    void finishMetadata();

    const OrdinarySettlementContext& context() const noexcept { return context_; }

private:
    bool matchesString(std::string_view key, const std::optional<std::string>& expected) const;
    bool present(std::string_view key) const;
    bool settlementPreferencesHold();
    bool controllerQuiet() const;
    bool contextMatches(const std::string& namespace_, bool namespaceWasAbsent);
    bool committedLocalRebindHistory(const ZudoRerazPendingImport& record, const std::string& namespace_) const;
    bool hasInertSourceShape(const storage::DesktopAccountUpdateSource& source) const;
    // The operation a finished record yields, or absent for a version-1
    // record; throws HistoryRefused for every other record.
    std::optional<storage::DesktopReplacementOperation> inertRecordOperation(const ZudoRerazPendingImport& record,
                                                                             const std::string& namespace_) const;
    void runValidationIfPinned();

    const OrdinarySettlementServices& services_;
    OrdinarySettlementFields fields_;
    OrdinarySettlementContext context_;
};

// The operations of committed recovery records that the switcher may treat as
// finished: version 4, a committed current-access update or OAuth rebind, or
// a verified access hand-off; sorted by the text of the operation identifier.
std::vector<storage::DesktopReplacementOperation>
inertRecoveryOperations(const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports);

// The retiring seats whose delegation the completed switch withdraws: those
// with a saved account that carries no desktop ownership binding and needs no
// grant verification, and that have no binding entry of their own.
std::vector<SeatID> withdrawnRetiringSeats(const std::vector<SeatID>& retiringSeats,
                                           const std::map<SeatID, ZudoRerazAccount>& accounts,
                                           const std::map<SeatID, platform::Uuid>& bindingIDs);

// Settles one ordinary outcome from start to end.
void completeOrdinaryDesktopHandoff(const OrdinarySettlementServices& services, OrdinarySettlementFields fields,
                                    OrdinaryOutcome outcome,
                                    const std::optional<storage::DesktopOrdinaryFinalizationSnapshot>& snapshot);

} // namespace tessory::app
