#pragma once
// Taking up a refresh's received token set that was never saved: the
// restoring record that carries the work when the selected record has no
// usable protection record, the checks before it is written, and the outcome
// of the whole run.
//
// Guarantees: the restoring record replaces exactly the saved account the
// selected record names (never another seat), the selected record itself is
// never rewritten, and a full ledger refuses before anything is written.
// Pure; any thread.

#include "AccountController/jsonimport/ImportConfirmation.hpp"

#include <cstddef>
#include <string_view>

namespace tessory::app {

inline constexpr std::string_view kImportRecoveredNotice = "已恢复并核验当前登录态；原保护记录保持不变。";
inline constexpr std::string_view kImportRecoveryFailedNotice = "当前登录态尚未核验；原记录已保全，未重发刷新请求。";

// Which way a selected record is taken up: through a new restoring record, or
// through its own local owned-refresh protection record.
enum class ImportRecoveryPath { restoringRecord, ownProtection };

ImportRecoveryPath importRecoveryPath(const ZudoRerazPendingImport& selected);

// The received account as it is committed: grant verification required, no
// desktop ownership.
ZudoRerazAccount preparedReceivedAccount(const ZudoRerazAccount& received);

// Throws ZudoRerazError(secureStorage) when 128 records are held, the prepared
// account has no queue binding, or its seat is not the selected candidate's.
void checkRestoringAccount(const ZudoRerazPendingImport& selected, const ZudoRerazAccount& prepared,
                           std::size_t pendingCount);

// The restoring record: mode receivedRecovery, the selected candidate expected
// (present) and the prepared account proposed.
ZudoRerazPendingImport makeRestoringRecord(const ZudoRerazPendingImport& selected, const ZudoRerazAccount& prepared,
                                           const platform::Uuid& id, const ImportRecordContext& context,
                                           ledger::TextMap references);

struct ImportRecoveryTally {
    std::size_t identifiers = 0;
    std::size_t attempted = 0;
    std::size_t restored = 0;
    bool cancelled = false;
    bool partial = false;
    bool unknown = false;
    // Stopped by a cancellation request or task cancellation, or the feature is off.
    bool stopped = false;
};

storage::DiagnosticOutcome importRecoveryOutcome(const ImportRecoveryTally& tally);

} // namespace tessory::app
