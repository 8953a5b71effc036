#pragma once
// The decisions of rebinding a saved account to a fresh browser sign-in of the
// same identity, and of reconciling a rebind interrupted at its commit: what
// an unresolved rebind is (when a rebind may start is the operation gate's,
// gate/), whether the saved account
// is still the one the rebind began from, the display name of the new login,
// the notices, and which way an interrupted rebind went.
//
// Guarantees: every check compares canonical bytes (an encoding failure is a
// difference); the checks only read (their callbacks read the stores);
// reconciliation never proposes a login the record did not propose.
//
// Main thread only; nothing here suspends.

#include "AccountController/core/ControllerRecords.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tessory::app {

inline constexpr std::string_view kRebindUnavailableNotice = "暂不能重新绑定：原账号与关联保护记录需要先准确读取。";
inline constexpr std::string_view kRebindSignInNotice = "请在浏览器重新登录此账号；将核验是否与原账号一致。";
inline constexpr std::string_view kRebindVerifyingNotice = "正在核验原账号身份并更新资料…";
inline constexpr std::string_view kRebindSavingNotice = "正在核验原账号身份并保存重新绑定…";
inline constexpr std::string_view kRebindCompletedNotice = "重新绑定完成，账号信息已更新。";
inline constexpr std::string_view kRebindCancelledText = "已取消重新绑定，原账号已保留。";
inline constexpr std::string_view kRebindIncompletePrefix = "重新绑定未完成：";
inline constexpr std::string_view kRebindSourceChanged = "账号或来源已变化。";
inline constexpr std::string_view kRebindNotAppliedNotice = "已确认原登录态仍保留；可重新发起绑定。";
inline constexpr std::string_view kRebindAppliedNotice = "已确认登录态与关联记录的保存结果；可更新此账号状态。";
inline constexpr std::string_view kRebindStillUnconfirmedNotice =
    "保存结果仍待确认；已保留原记录，未重新登录或覆盖账号。";

// The most protected records a rebind may start beside: it adds one, and the
// store holds at most 128.
inline constexpr std::size_t kMaximumRecordsBesideRebind = 127;

// A rebind record whose result is not known: the saved login may or may not
// have been replaced.
bool isUnresolvedRebind(const ZudoRerazPendingImport& record, const std::set<platform::Uuid>& nondurableImports);

// The stored account of a seat: the first of `accounts` with that seat.
std::optional<ZudoRerazAccount> storedAccount(const std::vector<ZudoRerazAccount>& accounts, const SeatID& seatID);

// What the rebind began from, and what it reads again at each checkpoint.
struct RebindOriginal {
    SeatID seatID;
    platform::Uuid generation;
    std::string namespace_;
    std::uint64_t epoch = 0;
    ZudoRerazAccount saved;
};
struct RebindOriginalFacts {
    bool taskCancelled = false;
    bool enabled = false;
    bool updateInstallationLocked = false;
    bool importCancellationRequested = false;
    std::optional<SeatID> rebindSeatID;
    platform::Uuid authGeneration;
    std::string namespace_;
    std::uint64_t epoch = 0;
    std::optional<ZudoRerazAccount> inMemory;
    // The store reads; their errors pass through.
    std::function<std::vector<ZudoRerazAccount>()> loadAccounts;
    std::function<bool()> deletionIntentsEmpty;
    std::function<void()> validateSource;
};
// Everything a rebind is fixed to when it starts; the task carries it.
struct RebindContext {
    platform::Uuid operationID;
    RebindOriginal original;
    ZudoRerazLocalRebindSource source;
    foundation::AccountQueueSettingsSnapshot queue;
};

// The queue change a rebind records: the seat's member moves from the saved
// account's binding to the proposed one, against the queue read again.
ZudoRerazQueueRebind430 rebindQueueChange(const RebindContext& context,
                                          const foundation::AccountQueueSettingsSnapshot& reread,
                                          const ZudoRerazAccount& proposed);

// Throws ZudoRerazError(cancelled) unless nothing the rebind began from has
// changed, checked in a fixed order, the stores read last.
void validateOriginal(const RebindOriginal& original, const RebindOriginalFacts& facts);

// The name the rebound account shows: the service's profile name, else the
// name of an ID token that matches its workspace identity (the new login's,
// then the saved one's).
std::optional<std::string> rebindDisplayName(const std::optional<std::string>& serviceName,
                                             const ZudoRerazAccount& signedIn, const ZudoRerazAccount& saved);

// The notice of a rebind that failed before its record was durable.
std::string rebindFailureNotice(const std::exception_ptr& error, bool taskCancelled);

enum class RebindReconciliation { notApplied, applied };
// Which way an unresolved rebind went, from the stored account of its seat.
// Throws ZudoRerazError(cancelled) when the record was cancelled, a deletion
// is pending, or a record not confirmed durable does not match the store.
RebindReconciliation reconcileRebind(const ZudoRerazPendingImport& record,
                                     const std::optional<ZudoRerazAccount>& stored, bool deletionIntentsEmpty,
                                     bool recordIsNondurable);

// Closes the record as not applied (cancelled, revoked).
void markRebindNotApplied(ZudoRerazPendingImport& record);
// Closes the record as applied (committed at `now`).
void markRebindApplied(ZudoRerazPendingImport& record, platform::WallTime now);

} // namespace tessory::app
