#include "AccountController/authorization/AuthorizationOutcomes.hpp"

#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportRejection.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "CodexAccounts/transport/ZudoRerazTransportCore.hpp"

namespace tessory::app {

namespace {

std::string readFailureText(ZudoRerazReadFailure::Kind kind) {
    using Kind = ZudoRerazReadFailure::Kind;
    switch (kind) {
    case Kind::accessRejected: return "当前访问凭据未获服务接受，尚未判定保存的授权失效。";
    case Kind::rateLimited: return "服务暂时限流，请稍后刷新；已保留上次资料。";
    case Kind::serverFailure: return "服务暂时不可用，已保留上次资料。";
    case Kind::offline: return "网络未连接，已保留上次资料。";
    case Kind::timeout:
    case Kind::transportFailure: return "资料读取暂未完成，已保留上次资料。";
    case Kind::invalidResponse: return "服务资料格式暂不兼容，未修改登录信息。";
    case Kind::malformedQuota: return "本次额度资料格式异常，上次额度仅供参考；未修改登录信息。";
    case Kind::httpRejected: return "服务未接受此次资料读取，未修改登录信息。";
    }
    return "暂时无法连接授权服务，可以重试。";
}

} // namespace

std::string readMessage(const std::exception_ptr& error) {
    constexpr const char* kGeneral = "暂时无法连接授权服务，可以重试。";
    if (!error) return kGeneral;
    try {
        std::rethrow_exception(error);
    } catch (const ZudoRerazReadFailure& failure) {
        return readFailureText(failure.kind);
    } catch (const ZudoRerazImportRejection& rejection) {
        if (rejection.permanentCode) return "保存的授权已被服务拒绝，请重新绑定此账号。";
    } catch (const ZudoRerazError& failure) {
        return std::string(failure.message());
    } catch (...) {}
    return kGeneral;
}

storage::DiagnosticOutcome importDiagnosticOutcome(const std::optional<ZudoRerazPendingImport>& pending,
                                                   const std::exception_ptr& error) {
    using Stage = ZudoRerazRecovery430::Stage;
    if (pending && pending->recovery430) {
        const Stage stage = pending->recovery430->stage;
        if (stage == Stage::commitIntent || stage == Stage::commitUnknown) return storage::DiagnosticOutcome::unknown;
        if (stage == Stage::committed) return storage::DiagnosticOutcome::partial;
    }
    return ZudoRerazTransportCore::diagnosticFailure(error) == storage::DiagnosticFailure::cancelled
        ? storage::DiagnosticOutcome::cancelled
        : storage::DiagnosticOutcome::failed;
}

} // namespace tessory::app
