#pragma once
// The decisions of restoration at start that need values only: whether a
// ledger record or deletion intent belongs to this controller, how the loaded
// accounts are keyed, which seat is shown after restoring, which card facts a
// restored account shows, and the tests that keep a legacy removal receipt
// while anything still depends on it. Pure functions; they never throw unless
// stated and change nothing. Any thread.

#include "AccountController/core/ControllerRecords.hpp"
#include "CodexAccounts/ledger/ZudoRerazDeletionIntent.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"
#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

// Whose ledger records the controller may act on: its replacement owner (also
// the channel of records that carry one) and its update namespace.
struct LedgerOwnership {
    std::string owner;
    std::string namespace_;
};

// A record of this owner and namespace in a supported form: supported
// version, a replacement receipt that validates for it, and a recovery or
// authorization update naming this owner, channel and namespace.
bool ledgerRecordAdmissible(const ZudoRerazPendingImport& record, const LedgerOwnership& ownership);

// The records by identifier, or nothing when one is not admissible or two
// share an identifier.
std::optional<std::map<platform::Uuid, ZudoRerazPendingImport>>
admittedLedger(const std::vector<ZudoRerazPendingImport>& records, const LedgerOwnership& ownership);

// Whether a stored refusal (403) of the command line's cached login holds the
// automatic import of that login back.
bool holdsCachedCLIImport(const std::map<platform::Uuid, ZudoRerazPendingImport>& records);

// Every intent is valid and of this owner and namespace.
bool deletionIntentsAdmissible(const std::vector<ZudoRerazDeletionIntent>& intents, const LedgerOwnership& ownership);

// The loaded accounts by seat; of two with one seat the later one stays.
std::map<SeatID, ZudoRerazAccount> accountsBySeat(const std::vector<ZudoRerazAccount>& loaded);

// The selection to store after a restore, or nothing when the selected seat
// still exists and stays: the only loaded account's seat, else no seat.
std::optional<std::optional<SeatID>> restoredSelection(const std::optional<SeatID>& selected,
                                                       const std::map<SeatID, ZudoRerazAccount>& accounts,
                                                       std::size_t loadedCount);

// A restored card: the cached facts marked stale when a cache entry matched,
// else the identity-only facts, with the observed plan laid over either.
boundary::CodexAccountFacts restoredFacts(const std::optional<boundary::CodexAccountFacts>& cached,
                                          const boundary::CodexAccountFacts& identity,
                                          const std::optional<MembershipObservation>& membership);

// A recovery at start may be confirmed only while its commit is open
// (commitIntent or commitUnknown) and the record is neither cancelled nor
// marked for pool removal.
bool recoveryCommitOpen(const ZudoRerazPendingImport& record);

// ---- legacy removal receipts ----

// A generation-1 or -2 record that only remembers an account removed from the
// queue: pool removal requested with the removed binding, and nothing else.
bool isLegacyRemovalReceipt(const ZudoRerazPendingImport& record);

// Whether `other` still needs `receipt`: it correlates with it, continues or
// settles it, qualifies through it, is an unfinished authorization update, or
// references it from a recovery, unless that recovery is a committed update or
// rebind whose proposed account is saved (`saved`).
bool receiptDependsOn(const ZudoRerazPendingImport& other, const ZudoRerazPendingImport& receipt,
                      const std::vector<ZudoRerazAccount>& saved);

// Whether `other` is a committed update or rebind of this owner and namespace
// that validates, is neither cancelled nor being removed, still protects the
// application's refresh, and proposed exactly `account`.
bool protectsReceiptRefresh(const ZudoRerazPendingImport& other, const ZudoRerazAccount& account,
                            const LedgerOwnership& ownership);

} // namespace tessory::app
