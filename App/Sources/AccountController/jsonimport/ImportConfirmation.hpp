#pragma once
// The second half of importing pasted JSON: each ready row is written as a
// durable pending-import record with its protection record before anything
// leaves the machine, proven by one usage read, recorded as verified and
// committed into the keychain as a new account; and the batch's summary.
//
// Guarantees:
// - No keychain write without a prior durable record of the intent: a row's
//   record is persisted (and validated) before its usage read, and the commit
//   is the only step that writes the account store.
// - A failing row never alters a saved account: the record expects the seat
//   to be absent, and everything before the commit goes to the import ledger.
// - A seat saved before the row starts fails with the duplicate refusal and
//   makes no record and no request, so re-running an import over what an
//   interrupted run left never adds an account twice.
// - With 128 records held, a row fails with ZudoRerazError(secureStorage)
//   before any record is written.
// The row steps are synchronous; the usage read between beginImportRow and
// finishImportRow is the caller's. Main thread only.

#include "AccountController/core/ControllerRecords.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportDocument.hpp"
#include "CodexAccounts/transport/ZudoRerazIdentityProof.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticVocabulary.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

inline constexpr std::size_t kMaximumPendingImports = 128;
inline constexpr std::string_view kImportVerifyingNotice = "正在核验已有登录态…";
inline constexpr std::string_view kImportSourceUnavailableNotice = "添加暂不可用，请检查本机登录来源。";
inline constexpr std::string_view kImportAddedResult = "已添加";
inline constexpr std::string_view kImportUnverifiedResult = "当前登录态未能核验，未添加账号。";
// A row whose verification never reached the service (no network, the
// service down or too slow): said as such, not as a sign-in that failed its
// check, and the form gives the pasted text back for a retry. Only a batch
// whose every row went unreachable gets its text back (a retry of a mixed
// batch would add its added rows again), so a mixed batch's unreachable row
// does not say the text is kept.
inline constexpr std::string_view kImportUnreachableResult = "无法连接账号服务，未添加账号；粘贴的内容已保留，可以重试。";
inline constexpr std::string_view kImportUnreachableNotKeptResult = "无法连接账号服务，未添加账号。";
inline constexpr std::string_view kImportStoppedNotice = "添加已停止，已成功的账号保留。";
inline constexpr std::string_view kImportAPIKeyLoginNotice =
    "当前 Codex 登录使用 API 密钥，添加账号需要先确认它不会被替换；请先在 Codex 命令行中退出该登录（codex logout），再添加账号。";

// Who writes the records of this batch.
struct ImportRecordContext {
    std::string owner;
    std::string namespace_;
    storage::DesktopAccountUpdateSource source;
    platform::WallTime now;
};

// The protection-record cycle and the checks a row goes through; every
// call throws to fail the row.
struct ImportRowServices {
    std::function<void(const ZudoRerazAccount&)> checkCurrentAccessOwnership;
    std::function<ledger::TextMap(const std::vector<ZudoRerazAccount>&)> recoveryReferences;
    std::function<void(ZudoRerazPendingImport&)> persist;
    // Validates against the batch's admission, the pointer not written.
    std::function<void(const ZudoRerazPendingImport&)> validate;
    std::function<void(ZudoRerazPendingImport&)> recordAccess;
    std::function<void(ZudoRerazPendingImport&)> commit;
    // Never throws.
    std::function<void(ZudoRerazPendingImport&)> preserveFailure;
    std::function<storage::DiagnosticOutcome(const std::optional<ZudoRerazPendingImport>&, const std::exception_ptr&)>
        classify;
};

// One row in progress: the candidate as prepared and the last durable copy.
struct ImportRowAttempt {
    ZudoRerazAccount candidate;
    std::optional<ZudoRerazPendingImport> durable;
};

// The pending-import record of a row before anything is written: phase and
// stage prepared, the seat expected absent.
ZudoRerazPendingImport makeImportRecord(const ZudoRerazAccount& candidate, const platform::Uuid& id,
                                        const ImportRecordContext& context, ledger::TextMap references);

// Steps up to the usage read: refuses a saved seat and a full ledger, runs the
// ownership check, prepares the candidate (a fresh queue binding, grant
// verification required, no desktop ownership), persists and validates the
// record, and enters its identifier into `activeImportIDs`.
void beginImportRow(const ImportRowServices& services, const ImportRecordContext& context,
                    const std::map<SeatID, ZudoRerazAccount>& accounts, std::size_t pendingCount,
                    std::set<platform::Uuid>& activeImportIDs, ImportRowAttempt& attempt);

// Steps after the usage read: validates again, requires the proven account to
// carry the candidate's grant, records the plan, the access proof and the
// commit. Returns the committed candidate.
ZudoRerazAccount finishImportRow(const ImportRowServices& services, ImportRowAttempt& attempt,
                                 const ZudoRerazAccessIdentityProof& proof);

// Preserves a failed row's durable record and classifies the failure against
// its newest form (the ledger's entry, else the row's copy).
storage::DiagnosticOutcome failImportRow(const ImportRowServices& services, ImportRowAttempt& attempt,
                                         const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports,
                                         const std::exception_ptr& error);

// The row text of a failure: a sign-in or import error's own message, else
// the general "not verified" text.
std::string importRowFailureText(const std::exception_ptr& error);

// At the end of a batch: unless every row went unreachable (the one case the
// form gives the pasted text back), an unreachable row says nothing of a kept text.
void settleUnreachableImportRows(std::vector<ZudoRerazImportPreview>& rows);

// The notice of an import the desktop's admission refused: an API-key login
// says how to get past it, as the switch does; anything else is the source
// being unavailable.
std::string importAdmissionRefusal(const std::exception_ptr& error);

// The one notice that ends a batch.
std::string importBatchSummary(const std::vector<ZudoRerazImportPreview>& rows, bool cancellationRequested);

struct ImportBatchTally {
    std::size_t rows = 0;
    std::size_t attempted = 0;
    std::size_t added = 0;
    bool unknown = false;
    bool partial = false;
    bool stopped = false;
};

storage::DiagnosticOutcome importBatchOutcome(const ImportBatchTally& tally);

} // namespace tessory::app
