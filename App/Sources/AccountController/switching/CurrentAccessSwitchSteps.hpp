#pragma once
// The decisions and record steps of a current-access switch of the desktop
// login, taken apart from the task that sequences them: the refresh-date
// guard, the access-handoff protection record, the checks made after the
// account's access was verified (nothing moved, the 60 s click window, the
// token's lifetime), what each checkpoint of the handoff records, the login
// retained from the stopped application, and the inputs of the handoff.
//
// Pure functions over values; any thread.

#include "AccountController/core/ControllerRecords.hpp"
#include "CodexAccounts/host/DesktopAccountHost.hpp"
#include "TessoryAppStorageRuntime/switcher/records/DesktopCurrentAccessRecords.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::app {

inline constexpr std::string_view kRefreshTimeUnavailableNotice =
    "账号已绑定；登录信息的刷新时间不可用，暂未切换 ChatGPT。";
inline constexpr std::string_view kMissingRefreshNotice =
    "账号已绑定；此登录信息缺少可用的刷新时间，暂未切换 ChatGPT。旧版未保留实际字段，且目前无法从当前 ChatGPT "
    "的完全相同登录态核验字段。可用原 JSON 更新登录信息；不需要重新获取 JSON 或网页登录。";
inline constexpr std::string_view kVerifyingSelectedAccountNotice = "正在核验所选账号…";
inline constexpr std::string_view kVerifyingAndLaunchingNotice = "正在核验账号并启动 ChatGPT。";
inline constexpr std::string_view kVerifyingAndReopeningNotice = "正在核验账号、退出并重新打开 ChatGPT。";
inline constexpr std::string_view kAlreadyCurrentNotice = "当前桌面登录信息已对应此账号。";
inline constexpr std::string_view kHandedOffLaunchedNotice =
    "CLI 登录信息已交接，ChatGPT 已启动；请核对其中的当前账号。";
inline constexpr std::string_view kHandedOffReopenedNotice =
    "CLI 登录信息已交接，ChatGPT 已重新打开；请核对其中的当前账号。";
// Where the command line is the only host, nothing is launched: these say so.
inline constexpr std::string_view kVerifyingAndHandingOverNotice = "正在核验账号并交接 Codex 命令行登录。";
inline constexpr std::string_view kHandedOffToCommandLineNotice = "CLI 登录信息已交接；新的 codex 会话将使用此账号。";

// The notice once the desktop state was read, and that of a finished handoff.
std::string_view admittedNotice(bool startsStopped, DesktopHostKind host) noexcept;
std::string_view handedOffNotice(bool startsStopped, DesktopHostKind host) noexcept;

// Where the switch stands, named in the notice of a failure.
inline constexpr std::string_view kStepReadingDesktop = "读取桌面状态";
inline constexpr std::string_view kStepVerifyingAccount = "核验账号登录态";
inline constexpr std::string_view kStepRecheckingSource = "复查桌面来源";
inline constexpr std::string_view kStepHandingOff = "交接登录态";
inline constexpr std::string_view kStepConfirmingLaunch = "确认启动结果";

// The most pending records a switch may start beside: it adds one.
inline constexpr std::size_t kMaximumRecordsBesideSwitch = 127;
// The longest a refresh time may lie ahead of now.
inline constexpr double kRefreshDateLeewaySeconds = 60;
// The least access-token lifetime a verified handoff needs.
inline constexpr double kMinimumAccessLifetimeSeconds = 600;

// A refresh time is finite and at most 60 s ahead of `now`.
bool refreshDateAcceptable(const platform::SwiftDate& date, platform::WallTime now) noexcept;

// The desktop's state as an authorization-update admission.
ChatGPTAuthorizationUpdateAdmission captureOf(const storage::DesktopCurrentAccessAdmission& admission);

// The desktop already holds the clicked account's login (only while it runs).
bool desktopAlreadyCurrent(const storage::DesktopCurrentAccessAdmission& admission, const ZudoRerazAccount& account);

struct AccessHandoffRecordInputs {
    platform::Uuid operationID;
    // Requires: a queue binding.
    const ZudoRerazAccount& target;
    std::string owner;
    std::string namespace_;
    const storage::DesktopCurrentAccessAdmission& admission;
    std::map<std::string, std::string> referencedRecords;
    platform::WallTime preparedAt;
};

// The protection record of a switch, in stage prepared, before it is stored.
ZudoRerazPendingImport accessHandoffRecord(const AccessHandoffRecordInputs& inputs);

// The times around the post-verification checks.
struct VerificationTimes {
    platform::WallTime clickTime;
    UptimeSeconds clickUptime = 0;
    // Before and after the record was validated.
    platform::WallTime t1;
    platform::WallTime t2;
    UptimeSeconds u2 = 0;
};

// The click window holds: times in order, at most 60 s of uptime since the
// click, wall and uptime agreeing within 60 s.
bool verificationWithinClickWindow(const VerificationTimes& times) noexcept;

// The access token carries a finite numeric expiry at least 600 s after `at`.
bool accessLifetimeSufficient(std::string_view accessToken, platform::WallTime at);

// What the handoff's authorize callback records at `checkpoint`; false when
// the record is not stored again (checking).
bool applyHandoffCheckpoint(ZudoRerazRecovery430& recovery, storage::DesktopCurrentAccessCheckpoint checkpoint,
                            const std::optional<storage::DesktopCurrentAccessSnapshot>& snapshot);

// The snapshot a callback is given names the operation and the admission's host.
bool snapshotMatches(const storage::DesktopCurrentAccessSnapshot& snapshot,
                     const storage::DesktopReplacementOperation& operation, const std::string& descriptor) noexcept;

// The source account with the stopped application's login and its refresh
// time; its identity, name, plan and bindings stay the source's. `now` dates
// the refresh of a token without an expiry.
ZudoRerazAccount retainedHostAccount(const ZudoRerazAccount& source, const storage::DesktopLoginGrant& grant,
                                     const std::optional<platform::WallTime>& refreshTime, platform::WallTime now);

// The handoff's inputs, from the stored record's access proof.
struct HandoffInputs {
    storage::DesktopReplacementOperation operation;
    storage::DesktopCurrentAccessProof proof;
    storage::DesktopCurrentAccessTarget target;
};
HandoffInputs handoffInputs(const ZudoRerazRecovery430::AccessProof& access, const ZudoRerazAccount& target,
                            platform::WallTime refreshDate, bool legacyReexport, platform::WallTime clickTime,
                            UptimeSeconds clickUptime);

} // namespace tessory::app
