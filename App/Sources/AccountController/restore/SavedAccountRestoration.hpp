#pragma once
// Restoring the saved accounts when they are first needed: one attempt settles
// what interrupted work left in the ledger, loads the accounts from their
// store, confirms the recoveries already reflected there, installs the
// accounts and their card facts, fixes the shown seat and publishes.
//
// Guarantees: a restoration succeeds at most once per process; attempts start
// at least 5 s apart (measured from the start of the previous one), and a call
// before then reads and publishes nothing. Recorded deletions are finished
// before anything else is read. A failure of any storage step keeps the
// accounts as they were, sets `storageRestorationPending` with the waiting
// notice and publishes; an unreadable ledger only leaves its own notice, for
// the caller to publish. Saved items that the keychain cannot read are left alone:
// the readable accounts are restored, the diagnostics record a partial
// restore, and `unreadableAccountsNotice` says what the user can do. No
// detail of an error, and no identifier of an unreadable item, is shown or
// logged.
//
// Main thread only, synchronous: no other account operation interleaves.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/ScheduledReadFields.hpp"
#include "AccountController/state/ZudoRerazSurfaceState.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tessory::storage {
class ProductDiagnostics;
}

namespace tessory::app {

class ZudoRerazAccountStoring;

inline constexpr std::chrono::seconds kStorageRetryInterval{5};

inline constexpr std::string_view kUnreadableAccountsNotice =
    "有已保存账号的安全存储条目无法读取，已原样保留，其他账号不受影响；请在密钥环中删除该条目后重新添加此账号。";

// The steps of other groups and of the ledger, in the order a restoration runs them.
struct RestorationSteps {
    std::function<void()> finishPendingAccountDeletions;
    // Its result and errors do not matter here.
    std::function<void()> settleCurrentAccessAcknowledgement;
    std::function<bool()> loadPendingImports;
    std::function<void()> finishLegacyRemovedReceipts;
    std::function<void(const std::vector<ZudoRerazAccount>&)> reconcileAuthorizationUpdates;
    // Called once the accounts are installed.
    std::function<void()> restoreDisplayCache;
    // The card of a restored account, read after the display cache is restored.
    std::function<boundary::CodexAccountFacts(const ZudoRerazAccount&)> restoredFacts;
    std::function<void(const std::optional<SeatID>&)> setDisplaySeat;
    std::function<void()> publish;
};

enum class RestorationOutcome {
    alreadyRestored,
    // Called before the next attempt is due: nothing done.
    tooSoon,
    // The ledger could not be loaded; its notice is set, nothing published.
    ledgerUnavailable,
    // A storage step failed; the waiting notice is published.
    storageUnavailable,
    restored,
};

class SavedAccountRestoration {
public:
    SavedAccountRestoration(std::shared_ptr<ZudoRerazAccountStoring> store,
                            std::shared_ptr<storage::ProductDiagnostics> diagnostics);

    RestorationOutcome restoreIfNeeded(platform::WallTime now, SavedAccountFields& saved, ScheduledReadFields& reads,
                                       ZudoRerazSurfaceState& state, const RestorationSteps& steps);

private:
    std::shared_ptr<ZudoRerazAccountStoring> store_;
    std::shared_ptr<storage::ProductDiagnostics> diagnostics_;
};

} // namespace tessory::app
