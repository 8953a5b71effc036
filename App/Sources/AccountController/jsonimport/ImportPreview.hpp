#pragma once
// The first half of importing pasted credential JSON: whether an import may
// start now, the verdict of each parsed row against the saved accounts, the
// preview rows the panel shows, and the diagnostics outcome of a preparation.
//
// Guarantees: a preparation never changes saved accounts, the keychain or the
// import ledger; a row whose seat is saved, or whose refresh token another
// saved seat holds, is not ready and says why. Pure functions of their
// arguments, except importBlockReason, which asks the callbacks in its facts
// only when the rows before them did not already decide. Main thread only.

#include "AccountController/core/ControllerRecords.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportDocument.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticVocabulary.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

inline constexpr std::string_view kImportRebindFirstNotice = "请先核对重新绑定的保存结果。";
inline constexpr std::string_view kImportConfigurationNotice = "请先完成或取消配置文件选择。";
inline constexpr std::string_view kImportUpdateInstallingNotice = "正在安装更新，暂时无法添加账号。";
inline constexpr std::string_view kImportDeletionNotice = "正在完成账号移除，请稍后添加。";
inline constexpr std::string_view kImportDisabledNotice = "请先启用 ChatGPT 插件。";
inline constexpr std::string_view kImportDesktopUnconfirmedNotice = "桌面事务尚未确认，暂时无法添加账号。";
inline constexpr std::string_view kImportLedgerUnreadNotice = "账号导入恢复记录尚未读取完成。";
inline constexpr std::string_view kImportBusyNotice = "账号操作仍在进行，请稍后再试。";
inline constexpr std::string_view kImportFailedPrefix = "添加失败：";
inline constexpr std::string_view kImportUnverifiableReason = "授权服务返回了无法验证的数据。";

// What decides the block reason. The callbacks are asked in table order, only
// when every earlier row let the import through.
struct ImportBlockFacts {
    std::function<bool()> hasUnresolvedRebind;
    bool configurationSelectionPresented = false;
    bool updateInstallationLocked = false;
    bool deletionInProgress = false;
    // Throws or answers whether any deletion intent is recorded.
    std::function<bool()> deletionIntentsRecorded;
    bool enabled = false;
    bool restored = false;
    std::string storageWaitingNotice;
    std::function<bool()> desktopHasRecovery;
    // Throws unless the desktop host is reserved and the switcher reports the
    // gate capability it holds.
    std::function<void()> confirmDesktopGate;
    bool pendingImportsLoaded = false;
    bool busy = false;
};

// The first reason that applies, or nothing when an import may start.
std::optional<std::string> importBlockReason(const ImportBlockFacts& facts);

// What the preparation of parsed rows produced.
struct PreparedImport {
    std::vector<ZudoRerazImportRow> rows;
    std::vector<ZudoRerazImportPreview> previews;
    // The single row's verdict for a one-row document; nothing otherwise.
    std::optional<std::string> notice;
    storage::DiagnosticOutcome outcome = storage::DiagnosticOutcome::succeeded;
    std::size_t ready = 0;
};

// Refuses each candidate that aliases another saved seat's refresh token or
// whose seat is saved already, and builds the preview rows.
PreparedImport prepareImportRows(std::vector<ZudoRerazImportRow> rows,
                                 const std::map<SeatID, ZudoRerazAccount>& accounts);

// The text of a whole-document refusal: "添加失败：" and the reason.
std::string importDocumentRefusal(const std::exception_ptr& error);

// Sets the result and readiness of the first row with `id`; none: nothing.
void setImportRowResult(std::vector<ZudoRerazImportPreview>& rows, std::int64_t id, const std::string& result,
                        bool ready);

} // namespace tessory::app
