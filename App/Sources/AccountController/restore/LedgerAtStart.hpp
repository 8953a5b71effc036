#pragma once
// The import ledger at start: installing the stored pending imports once per
// process, and finishing the account deletions whose intents were recorded.
//
// Guarantees: nothing of a ledger is installed unless every record belongs to
// this owner and namespace, is of a supported form and has its own identifier;
// the installed map is replaced as a whole. No deletion starts unless every
// stored intent is valid and of this owner and namespace, and none while
// another removal runs. Store and hook errors pass through unchanged, except
// that a ledger that cannot be loaded only sets the notice and answers false.
//
// Main thread only, synchronous; the caller publishes.

#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/restore/RestoreDecisions.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

class ZudoRerazImportStoring;

inline constexpr std::string_view kLedgerUnreadableNotice =
    "账号导入恢复记录暂时不可读；已暂停会话操作，原账号未改动。";

// The checks of the recovery records that a load runs over the ledger; each
// throws when the records contradict each other.
struct LedgerLoadChecks {
    // Over the records about to be installed.
    std::function<void(const std::vector<ZudoRerazPendingImport>&)> validateLocalOwnedGraphInventory;
    // Over the installed records.
    std::function<void()> validateProtectedRelationships;
};

// Installs the ledger on the first successful call; later calls read nothing
// and answer whether the ledger is usable now (not while a cached failure is
// being removed or its maintenance runs). On a failure `notice` is set and the
// next call loads again.
bool loadPendingImportLedger(ZudoRerazImportStoring& importStore, const LedgerOwnership& ownership,
                             ImportLedgerFields& ledger, CachedCLIImportFields& cachedImport,
                             std::optional<std::string>& notice, const LedgerLoadChecks& checks);

// Checks every stored intent first (ZudoRerazError secureStorage), refuses
// while `deletionInProgress` (cancelled), then finishes the intents in stored
// order; the first error stops.
void finishRecordedDeletions(ZudoRerazImportStoring& importStore, const LedgerOwnership& ownership,
                             bool deletionInProgress,
                             const std::function<void(const ZudoRerazDeletionIntent&)>& finishAccountDeletion);

} // namespace tessory::app
