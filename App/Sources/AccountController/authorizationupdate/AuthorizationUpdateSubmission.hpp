#pragma once
// Submitting pasted credential JSON as the new login of the saved account
// whose authorization update is open: the block reason the paste action shows,
// the checks that nothing the update began against has changed, the durable
// record written before any network read, and the user texts of its failures.
//
// Guarantees: the checks write nothing; the record is built from the intent
// and the pasted login alone; a pasted login of another seat, a changed
// namespace, records generation or desktop admission is refused before the
// record exists.
//
// Main thread only; nothing here suspends.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/state/ZudoRerazSurfaceState.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::app {

inline constexpr std::string_view kUpdateBusyReason = "正在更新登录信息，请等待核验或取消。";
inline constexpr std::string_view kUpdateEndedReason = "本次更新已结束；关闭后可从账号方块重新选择更新或继续完成更新。";
inline constexpr std::string_view kUpdateUnavailableReason = "当前无法更新登录信息。";
inline constexpr std::string_view kUpdateProgressNotice = "正在核验并更新当前登录态…";
inline constexpr std::string_view kUpdateSucceededNotice = "当前登录态已更新；点击账号方块即可重新核验并切换。";
inline constexpr std::string_view kUpdateFailedPrefix = "更新失败：";
inline constexpr std::string_view kUpdateIncompletePrefix = "更新未完成：";
inline constexpr std::string_view kUpdateSourceChanged = "账号或来源已变化，未替换登录信息。";
inline constexpr std::string_view kUpdateRecordKept = "账号或来源已变化，保护记录已保留。";
inline constexpr std::string_view kSaveResultPendingNotice =
    "保存结果待确认；原登录态、候选和关联记录已保留，请先核对保存结果。";
inline constexpr std::string_view kRebindCancelledNotice = "已取消重新绑定，原账号已保留。";
inline constexpr std::string_view kRecoveryCheckBlockReason = "账号恢复记录仍在核对，完成前暂不能更新登录信息。";
inline constexpr std::string_view kRecoveryMaintenanceBlockReason = "正在维护账号恢复记录，请稍后更新登录信息。";

// At most this many records may exist beside the one a submission adds.
inline constexpr std::size_t kMaximumRecordsBesideSubmission = 127;

struct AuthorizationUpdateBlockFacts {
    bool phaseIsIdle = false;
    bool appLaunchInProgress = false;
    bool reviewingAccountRecovery = false;
    bool intentOpen = false;
    bool enabled = false;
    bool updateInstallationLocked = false;
    bool restored = false;
};

// The submission is refused without any change (the form is busy).
bool authorizationUpdateIsBusy(const AuthorizationUpdateBlockFacts& facts) noexcept;
std::optional<std::string> authorizationUpdateBlockReason(const AuthorizationUpdateBlockFacts& facts);

struct SubmissionServices {
    bool enabled = false;
    std::string owner;
    std::string namespace_;
    platform::WallTime now;
    std::size_t pendingImportCount = 0;
    std::function<std::vector<ZudoRerazPendingImport>()> protectedPendingRecords;
    std::function<std::string(const std::vector<ZudoRerazPendingImport>&)> recordsGeneration;
    std::function<ChatGPTAuthorizationUpdateAdmission()> admission;
    // ZudoRerazTransport.importedAccount; its JSON import error passes through.
    std::function<ZudoRerazAccount(const std::string&)> importedAccount;
    std::function<void(const std::vector<ZudoRerazAccount>&)> revokeLocalOwnedFamilies;
    std::function<void(const ZudoRerazAccount&)> checkCurrentAccessOwnership;
    std::function<std::map<std::string, std::string>(const std::vector<ZudoRerazAccount>&)> recoveryReferences;
};

struct PreparedSubmission {
    ZudoRerazPendingImport record;
    ZudoRerazAccount pasted;
};

// The checks and the record of a submission, in the order the update
// requires; nothing is persisted. Throws ZudoRerazError(cancelled) when the
// update is stale, ZudoRerazError(identityMismatch) for another seat's login,
// ZudoRerazError(secureStorage) when no record may be added; the services'
// errors pass through.
PreparedSubmission prepareSubmission(const SubmissionServices& services, const AuthorizationUpdateIntent& intent,
                                     const std::string& json);

// The record of a submission (version 4, mode currentAccessUpdate).
ZudoRerazPendingImport authorizationUpdateRecord(const AuthorizationUpdateIntent& intent,
                                                 const ZudoRerazAccount& pasted, const std::string& owner,
                                                 const std::string& namespace_,
                                                 std::map<std::string, std::string> references, platform::WallTime now);

// The notice of a submission that failed before its task started.
std::string submissionFailureNotice(const std::exception_ptr& error);

// The notice of a task that failed while holding the durable `record`.
std::string authorizationFailureNotice(const ZudoRerazPendingImport& record, const std::exception_ptr& error,
                                       bool recordIsNondurable, bool taskCancelled);

// The maintenance block reason of the cached-failure work.
std::optional<std::string> cachedFailureBlockReason(bool removalPending, bool maintenanceRunning);

// Clears the JSON panel's feedback unless an import runs; true when it did
// (the caller publishes).
bool clearImportFeedback(ZudoRerazSurfaceState& state, std::vector<ZudoRerazImportRow>& importCandidates);

} // namespace tessory::app
