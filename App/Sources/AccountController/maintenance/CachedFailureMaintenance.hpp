#pragma once
// Upkeep of cached failures: the ledger records that failed automatic imports
// of the command line's login leave behind (cancelled, recovery revoked), one
// per failed attempt. A pass removes the newer duplicates of one credential
// while the oldest record of each stays as the witness that this login failed,
// and the retry permission holds the next automatic import of a failed login
// back for 300 s of uptime.
//
// Guarantees:
// - A removal is planned on a captured inventory, namespace, epochs, queue
//   bytes, saved-account catalog and the whole defaults dictionary; all are
//   compared again after the duplicate choice and inside the switcher's
//   journal-locked section immediately before the ledger write. Any change
//   abandons the removal (ZudoRerazError cancelled or secureStorage).
// - Before the ledger write the controller holds a CachedFailureRemoval; when
//   the write fails or its outcome is unknown, the record stays, and the next
//   pass reconciles it by comparing ledger generations: it drops the memory
//   entry (ledger written) or only the record (ledger untouched); any third
//   ledger state fails with secureStorage and keeps the record. Nothing is
//   ever rolled back.
// - A pass spends at most 25 ms of uptime after its start (checked after the
//   reconciliation and after every removal) and removes at most 8 records.
// Not promised: that one pass removes every duplicate; the rest wait for the
// next publication.
//
// The duplicate choice (choose()) is a pure function of its arguments and may
// run on any thread; everything else is main-thread only.

#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"
#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/maintenance/InventoryBytes.hpp"
#include "CodexAccounts/ledger/ZudoRerazCachedFailurePolicy.hpp"
#include "CodexAccounts/ledger/ZudoRerazExpectedRecords.hpp"
#include "CodexAccounts/ledger/ZudoRerazRecordVerdicts.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessory::platform {
class UserDefaults;
}

namespace tessory::foundation {
class AccountQueueSettingsDataStorage;
}

namespace tessory::app {

// The field groups cached-failure maintenance works on.
struct CachedFailureMaintenanceFields {
    PublicationFields& publication;
    SavedAccountFields& saved;
    ImportLedgerFields& ledger;
    OperationFields& operations;
    DesktopFields& desktop;
    UpdateGateFields& updateGate;
    CachedCLIImportFields& cachedCLIImport;

    // The groups of the facade's whole field set, or of a test's.
    template <class Whole>
    static CachedFailureMaintenanceFields of(Whole&& whole) {
        return {whole.publication, whole.saved, whole.ledger, whole.operations, whole.desktop, whole.updateGate, whole.cachedCLIImport};
    }
};

class ZudoRerazAccountStoring;
class ZudoRerazImportStoring;

// No account work of any kind runs or waits, and everything is loaded.
bool cachedFailureMaintenanceIsIdle(const CachedFailureMaintenanceFields& fields);

// The canonical digest of the accounts sorted by seat.
std::string catalogDigest(std::vector<ZudoRerazAccount> accounts);

// The values a record's removal may not disturb.
struct CachedFailureEligibilityFacts {
    std::string owner{};
    std::string namespace_{};
    std::set<SeatID> rejectedSeats{};
    std::vector<ZudoRerazAccount> saved{};
    std::set<platform::Uuid> queueBindings{};
    std::set<platform::Uuid> desktopBindings{};
    std::optional<std::string> pendingBindingText{};
    std::optional<platform::Uuid> replacementTargetBinding{};
};

// The identifiers of the records a pass may consider: cached failures of this
// owner and namespace whose queue binding nothing else uses. `keyOf`, when
// given, answers ZudoRerazCachedFailurePolicy::key() with the facts' owner and
// namespace for a record.
std::set<platform::Uuid>
eligibleCachedFailures(const std::vector<ZudoRerazPendingImport>& records, const CachedFailureEligibilityFacts& facts,
                       const std::function<std::vector<ZudoRerazAccount>(const ZudoRerazPendingImport&)>& namedAccounts,
                       const ZudoRerazCachedFailurePolicy::Key& keyOf = {});

struct CachedFailureMaintenanceServices {
    ZudoRerazAccountStoring& store;
    ZudoRerazImportStoring& importStore;
    std::shared_ptr<foundation::AccountQueueSettingsDataStorage> queueStorage;
    // The bridge's exclusive-mutation check and the switcher's section in which
    // the account has no owned recovery artefacts (its body receives the
    // switcher's revalidation).
    std::function<void()> ensureExclusiveHostMutation;
    std::function<void(const ZudoRerazAccount&, const std::function<void(const std::function<void()>&)>&)>
        withNoOwnedAccountRecoveryArtifacts;
    platform::UserDefaults& preferences;
    std::string owner;
    std::function<std::string()> currentNamespace;
    std::function<UptimeSeconds()> monotonicNow;
    std::function<std::vector<ZudoRerazPendingImport>()> protectedPendingRecords;
    // The same read against memory's bytes that the pass wrote already, with no
    // copies: memory's records in store order with their proven bytes, valid
    // while memory's records are not written. Unset: protectedPendingRecords().
    std::function<std::vector<ZudoRerazRecordBytes>(const ZudoRerazExpectedRecords& memoryBytes)>
        protectedPendingRecordBytes;
    std::function<std::vector<ZudoRerazAccount>(const ZudoRerazPendingImport&)> namedAccounts;
    std::function<void(const platform::Uuid&)> protectLocalOwnedUnlink;
    std::function<void()> publishAvailability;
    // Throws when the running task was cancelled.
    std::function<void()> checkCancellation = [] {};
};

class CachedFailureMaintenance {
public:
    static constexpr double kBudgetSeconds = 0.025;
    static constexpr std::size_t kMaximumRemovalsPerPass = 8;

    // One planned removal: what the choice runs on and what was captured.
    struct Plan {
        UptimeSeconds start = 0;
        std::size_t removals = 0;
        std::vector<ZudoRerazPendingImport> records;
        // The canonical bytes of `records`, encoded once per plan: every later
        // generation comparison and the choice's record digests use them.
        std::shared_ptr<const InventoryBytes> inventory;
        std::set<platform::Uuid> eligible;
        std::vector<ZudoRerazAccount> saved;
        std::optional<platform::Bytes> queueBytes;
        std::map<std::string, std::optional<platform::UserDefaultsValue>> defaults;
        std::string namespace_;
        std::map<SeatID, std::uint64_t> epochs;
        // What the pass decided on record bytes so far (supported, digest, key),
        // handed from plan to plan and dropped with the pass; main thread only.
        std::shared_ptr<ZudoRerazRecordVerdicts> verdicts;
        // What the choice asks of each of `records`, in their order, decided at
        // planning from `verdicts` for `owner` and `namespace_`; read-only.
        struct RecordFacts {
            bool supported = false;
            std::string digest;
            std::optional<ZudoRerazCachedFailureKey> key;
        };
        std::string owner;
        std::shared_ptr<const std::vector<RecordFacts>> facts;
    };

    CachedFailureMaintenance(CachedFailureMaintenanceFields fields, CachedFailureMaintenanceServices services);

    // The pass up to its first choice: nothing when it ended already.
    std::optional<Plan> begin();
    // The duplicate choice over a plan; pure, any thread.
    static std::optional<ZudoRerazCachedFailurePolicy::DuplicateLeaf> choose(const Plan& plan,
                                                                             const std::string& owner);
    // Carries out the choice and plans the next removal: nothing when the pass ended.
    std::optional<Plan> afterChoice(const Plan& plan,
                                    std::optional<ZudoRerazCachedFailurePolicy::DuplicateLeaf> choice);

    void reconcileCachedFailureRemoval();
    bool cachedFailureRemovalWitnessIsCurrent(const CachedFailureRemoval& removal);
    bool cachedFailureCatalogMatches(const std::vector<ZudoRerazAccount>& catalog) const;
    bool cachedFailureAllowsAutomaticRetry(const ZudoRerazAccount& account, const std::string& namespace_);

    // The pass ended by a failure of its choice (cancelled on the worker):
    // it no longer runs, and availability says so.
    void endAfterFailedChoice() { end(); }

    // A whole pass with the choice made inline (tests and measurements).
    void runPassInline();

private:
    template <class Step>
    auto guarded(Step&& step) -> decltype(step());
    void end();
    bool withinBudget(UptimeSeconds start) const;
    std::optional<Plan> plan(UptimeSeconds start, std::size_t removals,
                             std::shared_ptr<ZudoRerazRecordVerdicts> verdicts);
    // Memory's records with their bytes, for the protected reads of one step.
    ZudoRerazExpectedRecords memoryBytes(ZudoRerazRecordVerdicts& verdicts) const;
    // The protected read: memory's records with their bytes; `copies` keeps
    // what a plain read handed back.
    struct ProtectedCopies {
        std::vector<ZudoRerazPendingImport> records;
        std::vector<std::string> bytes;
    };
    std::vector<ZudoRerazRecordBytes> readProtected(const ZudoRerazExpectedRecords& memory,
                                                    ProtectedCopies& copies) const;
    std::map<std::string, std::optional<platform::UserDefaultsValue>> defaultsDictionary() const;
    bool idle() const;

    CachedFailureMaintenanceFields fields_;
    CachedFailureMaintenanceServices services_;
};

} // namespace tessory::app
