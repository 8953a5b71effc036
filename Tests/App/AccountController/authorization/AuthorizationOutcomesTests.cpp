// The text of a failed read and the diagnostics outcome of a failed import,
// for every kind of error the controller meets.

#include "AccountController/authorization/AuthorizationOutcomes.hpp"

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportRejection.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessory::testing {
namespace {

using app::ZudoRerazReadFailure;
using Kind = ZudoRerazReadFailure::Kind;

template <class E>
std::exception_ptr thrown(E error) {
    return std::make_exception_ptr(std::move(error));
}

TEST(ReadMessage, GivesOneTextPerKindOfFailure) {
    const std::pair<std::exception_ptr, std::string> cases[] = {
        {thrown(ZudoRerazReadFailure(Kind::accessRejected)), "当前访问凭据未获服务接受，尚未判定保存的授权失效。"},
        {thrown(ZudoRerazReadFailure(Kind::rateLimited, 429)), "服务暂时限流，请稍后刷新；已保留上次资料。"},
        {thrown(ZudoRerazReadFailure(Kind::serverFailure, 503)), "服务暂时不可用，已保留上次资料。"},
        {thrown(ZudoRerazReadFailure(Kind::offline)), "网络未连接，已保留上次资料。"},
        {thrown(ZudoRerazReadFailure(Kind::timeout)), "资料读取暂未完成，已保留上次资料。"},
        {thrown(ZudoRerazReadFailure(Kind::transportFailure)), "资料读取暂未完成，已保留上次资料。"},
        {thrown(ZudoRerazReadFailure(Kind::invalidResponse)), "服务资料格式暂不兼容，未修改登录信息。"},
        {thrown(ZudoRerazReadFailure(Kind::malformedQuota)),
         "本次额度资料格式异常，上次额度仅供参考；未修改登录信息。"},
        {thrown(ZudoRerazReadFailure(Kind::httpRejected, 403)), "服务未接受此次资料读取，未修改登录信息。"},
        {thrown(app::ZudoRerazImportRejection(400, "invalid_grant")), "保存的授权已被服务拒绝，请重新绑定此账号。"},
        {thrown(app::ZudoRerazImportRejection(400, std::nullopt)), "暂时无法连接授权服务，可以重试。"},
        {thrown(app::ZudoRerazError(app::ZudoRerazError::Case::secureStorage)),
         "无法访问 Tessory 的安全存储，未保存此次授权。"},
        {thrown(app::ZudoRerazError(app::ZudoRerazError::Case::cancelled)), "授权已取消，可以重试。"},
        {thrown(std::runtime_error("socket closed")), "暂时无法连接授权服务，可以重试。"},
        {nullptr, "暂时无法连接授权服务，可以重试。"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(app::readMessage(error), text);
        // Shown as a card's notice in the product language: English mode has its own text.
        const auto english = product::ProductStrings::text(text, product::ProductLanguage::english);
        EXPECT_NE(english.view(), text) << text;
    }
}

TEST(ImportDiagnosticOutcome, ARecoveryInFlightDecidesBeforeTheError) {
    using Outcome = storage::DiagnosticOutcome;
    using Stage = ledger::Stage;
    const auto cancellation = thrown(platform::CancellationError());
    const auto failure = thrown(std::runtime_error("store refused"));
    const auto withStage = [](std::optional<Stage> stage) {
        auto pending = ledger::validRecoveryImport(ledger::Mode::currentAccessUpdate);
        if (stage)
            pending.recovery430->stage = *stage;
        else
            pending.recovery430.reset();
        return std::optional(pending);
    };
    struct Case {
        const char* name;
        std::optional<app::ZudoRerazPendingImport> pending;
        std::exception_ptr error;
        Outcome outcome;
    };
    const Case cases[] = {
        {"no import, a cancellation", std::nullopt, cancellation, Outcome::cancelled},
        {"no import, a failure", std::nullopt, failure, Outcome::failed},
        {"an import without recovery, a cancellation", withStage(std::nullopt), cancellation, Outcome::cancelled},
        {"a prepared recovery, a failure", withStage(Stage::prepared), failure, Outcome::failed},
        {"a commit intent", withStage(Stage::commitIntent), failure, Outcome::unknown},
        {"a commit unknown, a cancellation", withStage(Stage::commitUnknown), cancellation, Outcome::unknown},
        {"a committed recovery, a cancellation", withStage(Stage::committed), cancellation, Outcome::partial},
        {"an active recovery, a failure", withStage(Stage::active), failure, Outcome::failed},
    };
    for (const auto& c : cases) EXPECT_EQ(app::importDiagnosticOutcome(c.pending, c.error), c.outcome) << c.name;
}

} // namespace
} // namespace tessory::testing
