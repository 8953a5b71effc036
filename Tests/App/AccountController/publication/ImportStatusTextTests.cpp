// What an open import's status line says: one table with a record for each
// rule, including records that satisfy a later rule too, so that the order of
// the rules is held.

#include "AccountController/publication/ImportStatusText.hpp"

#include "App/AccountController/publication/PublicationTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tessory::testing {
namespace {

using namespace publication;
using Phase = app::ZudoRerazPendingImport::Phase;
using Mode = app::ZudoRerazRecovery430::Mode;
using Stage = app::ZudoRerazRecovery430::Stage;
using UpdateStage = app::ZudoRerazAuthorizationUpdate::Stage;

const platform::Uuid kID = uuid(7);

struct Ledger {
    std::set<platform::Uuid> nondurable;
    std::set<platform::Uuid> active;
    std::map<app::SeatID, app::ZudoRerazAccount> accounts;
    bool recoverable = false;
};

struct StatusCase {
    const char* name;
    std::function<void(app::ZudoRerazPendingImport&, Ledger&)> arrange;
    std::string text;
};

class ImportStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ImportStatus, TheFirstRuleThatHoldsGivesTheText) {
    app::ZudoRerazPendingImport record = pendingImport(kID, "candidate");
    Ledger ledger;
    GetParam().arrange(record, ledger);
    const std::function<bool(const app::ZudoRerazPendingImport&)> canRecover = [&](const auto&) {
        return ledger.recoverable;
    };
    const app::ImportStatusContext context{ledger.nondurable, ledger.active, ledger.accounts, canRecover};
    EXPECT_EQ(app::importStatusText(record, context), GetParam().text);
}

// The saved account under the candidate's seat, with the given refresh token.
void saveCandidate(const app::ZudoRerazPendingImport& record, Ledger& ledger, const std::string& refreshToken) {
    app::ZudoRerazAccount saved = record.candidate;
    saved.refreshToken = refreshToken;
    ledger.accounts[saved.seatID()] = saved;
}

void unknownRequest(app::ZudoRerazPendingImport& record) { record.phase = Phase::requestUnknown; }

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportStatus,
    ::testing::Values(
        StatusCase{"inMemoryBeforeEverything",
                   [](auto& record, auto& ledger) {
                       ledger.nondurable.insert(kID);
                       record.recovery430 = recovery(Mode::refresh, Stage::revoked);
                       record.correlationPending = true;
                   },
                   "最新会话或停止状态仅在内存，请保持 App 打开并重试安全保存。"},
        StatusCase{"correlationPending",
                   [](auto& record, auto&) {
                       record.correlationPending = true;
                       record.poolRemovalRequested = true;
                   },
                   "新登录信息已保全，关联证明尚待安全保存；未刷新或启动。"},
        StatusCase{"poolRemovalRequested",
                   [](auto& record, auto&) {
                       record.poolRemovalRequested = true;
                       record.duplicateSession = true;
                   },
                   "关联账号已请求移除，恢复不会重新加入；旧会话保护记录保留。"},
        StatusCase{"duplicateSession",
                   [](auto& record, auto&) {
                       record.duplicateSession = true;
                       record.identityRejected = true;
                   },
                   "同一账号已有另一会话，原会话未替换，新会话已保全。"},
        StatusCase{"identityRejected",
                   [](auto& record, auto&) {
                       record.identityRejected = true;
                       unknownRequest(record);
                   },
                   "身份核验冲突，已隔离且未加入账号池。"},
        StatusCase{"unknownRequestForAnUnsavedAccount",
                   [](auto& record, auto&) {
                       unknownRequest(record);
                       record.cancelled = true;
                   },
                   "该账号尚未加入账号池；服务响应未知，未重用可能已消耗的旧会话。需要新的有效登录数据。"},
        StatusCase{"unknownRequestRejected",
                   [](auto& record, auto&) {
                       unknownRequest(record);
                       record.rejection = app::ZudoRerazImportRejection(401, std::nullopt);
                   },
                   "该账号尚未加入账号池；授权服务已拒绝核验（HTTP 401），未重复发送。需要新的有效登录数据。"},
        StatusCase{"unknownRequestOfTheSavedSession",
                   [](auto& record, auto& ledger) {
                       unknownRequest(record);
                       saveCandidate(record, ledger, record.candidate.refreshToken);
                   },
                   "该账号已有本地记录，Tessory 暂不重发刷新；服务响应未知，未重用可能已消耗的旧会话。"
                   "需要新的有效登录数据。"},
        StatusCase{"unknownRequestWhoseReceivedSessionIsSaved",
                   [](auto& record, auto& ledger) {
                       unknownRequest(record);
                       record.received = record.candidate;
                       record.received->refreshToken = "rt-rotated";
                       saveCandidate(record, ledger, "rt-rotated");
                   },
                   "该账号已有本地记录，Tessory 暂不重发刷新；服务响应未知，未重用可能已消耗的旧会话。"
                   "需要新的有效登录数据。"},
        StatusCase{"unknownRequestOfAnotherSavedSession",
                   [](auto& record, auto& ledger) {
                       unknownRequest(record);
                       saveCandidate(record, ledger, "rt-other");
                   },
                   "该账号已有本地绑定，原登录态未替换；服务响应未知，未重用可能已消耗的旧会话。"
                   "本次新会话未核验，恢复记录保留。"},
        StatusCase{"cancelled",
                   [](auto& record, auto&) {
                       record.cancelled = true;
                       record.phase = Phase::committed;
                   },
                   "已停止此次操作；不会复用原操作权限，保护数据已保全。"},
        StatusCase{"committed", [](auto& record, auto&) { record.phase = Phase::committed; },
                   "账号已保存，等待清理恢复记录。"},
        StatusCase{"committedWithAReplacement",
                   [](auto& record, auto&) {
                       record.phase = Phase::committed;
                       record.replacement = app::ZudoRerazReplacementReceipt{};
                   },
                   "目标账号已保存，桌面交接尚未确认；未重复刷新或启动。"},
        StatusCase{"receivedAndRecoverable",
                   [](auto& record, auto& ledger) {
                       record.phase = Phase::received;
                       ledger.recoverable = true;
                   },
                   "会话已安全保全，等待继续核验。"},
        StatusCase{"verifiedNotRecoverable", [](auto& record, auto&) { record.phase = Phase::verified; },
                   "返回数据未完成核验，无法安全继续；记录已保全，需要新的有效登录数据。"},
        StatusCase{"prepared", [](auto&, auto&) {}, "核验请求尚未发送，可安全清理后重新识别。"},
        StatusCase{"updateAborted",
                   [](auto& record, auto&) {
                       record.authorizationUpdate = update(UpdateStage::aborted, "old");
                       record.correlationPending = true;
                   },
                   "更新未提交，原登录信息与输入记录已保留。"},
        StatusCase{"updateCommitted",
                   [](auto& record, auto&) { record.authorizationUpdate = update(UpdateStage::committed, "old"); },
                   "登录信息已更新，原登录信息和关联证明已保留。"},
        StatusCase{"updateUnsettled",
                   [](auto& record, auto&) { record.authorizationUpdate = update(UpdateStage::commitUnknown, "old"); },
                   "登录信息更新尚未结算，请从对应账号选择「继续完成登录信息更新」。"},
        StatusCase{"recoveryArmed",
                   [](auto& record, auto&) {
                       record.recovery430 = recovery(Mode::refresh, Stage::dispatchArmed);
                       record.authorizationUpdate = update(UpdateStage::aborted, "old");
                   },
                   "刷新请求结果尚未确认，未重复发送。"},
        StatusCase{"recoveryResponseReceived",
                   [](auto& record, auto&) { record.recovery430 = recovery(Mode::refresh, Stage::responseReceived); },
                   "刷新响应已保全，等待核验当前登录态。"},
        StatusCase{"recoveryCommitUnknown",
                   [](auto& record, auto&) { record.recovery430 = recovery(Mode::hostSync, Stage::commitUnknown); },
                   "本地保存结果待确认，未覆盖其他登录态。"},
        StatusCase{"recoveryRevoked",
                   [](auto& record, auto&) { record.recovery430 = recovery(Mode::accessHandoff, Stage::revoked); },
                   "此次操作已停止，保护数据仍保留。"},
        StatusCase{"developmentSelectionEnded",
                   [](auto& record, auto&) {
                       record.recovery430 = recovery(Mode::accessHandoff, Stage::verified);
                       record.recovery430->dev2LocalInitialSource = app::Dev2LocalInitialBindingSource{};
                       record.recovery430->dev2LocalInitialSource->requiresLiveDevelopmentSelection = true;
                   },
                   "此绑定的原账号选择已结束。请先清理这次未完成的 DEV2 绑定。"},
        StatusCase{"handoffWithoutItsTask",
                   [](auto& record, auto&) { record.recovery430 = recovery(Mode::accessHandoff, Stage::exported); },
                   "当前无此项切换任务；交接结果尚未确认，保护记录已保留。"},
        StatusCase{"handoffWhileItsTaskRuns",
                   [](auto& record, auto& ledger) {
                       record.recovery430 = recovery(Mode::accessHandoff, Stage::launchUnknown);
                       ledger.active.insert(kID);
                   },
                   "当前登录态操作尚未完成，保护数据已保留。"},
        StatusCase{"otherRecovery",
                   [](auto& record, auto&) { record.recovery430 = recovery(Mode::hostSync, Stage::prepared); },
                   "当前登录态操作尚未完成，保护数据已保留。"}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessory::testing
