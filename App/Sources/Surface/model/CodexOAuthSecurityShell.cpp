/*
 * Models an account sign-in as plain values, without opening a browser or a connection itself.
 * localPreview builds the starting model; every later step is a const method that copies the
 * model, changes the copy and returns it, so the caller must keep the result. Adding an account
 * goes from preparingAddAccount, which builds a new authorization request, to
 * confirmingAddAccount, which turns its URL into a launch plan, while simulatingAddAccount applies
 * an outcome. simulating and removingSeat act on existing seats by ID.
 */
#include "Surface/model/CodexOAuthSecurityShell.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

namespace {

// The simulation's own constants: none of them is a value of the real
// sign-in, and the test host lies under a name that never resolves.
constexpr std::string_view kPreviewClientID = "tessory-preview";
constexpr std::string_view kPreviewSeed = "tessory-oauth-sample";
constexpr std::string_view kStatePrefix = "tessory-state-";
constexpr std::string_view kTestOrigin = "https://oauth.tessory.invalid";
constexpr int kCallbackPort = 43817;
// Begins with a slash because it is appended directly to the port number.
constexpr std::string_view kCallbackPath = "/oauth/callback";
constexpr double kRequestLifetimeSeconds = 600;

platform::SwiftDate later(platform::SwiftDate date, double seconds) {
    return {date.secondsSinceReferenceDate + seconds};
}

} // namespace

CodexOAuthEndpointConfiguration CodexOAuthEndpointConfiguration::test() {
    const std::string origin(kTestOrigin);
    // All three URLs share one origin, so changing kTestOrigin moves them together.
    return {CodexOAuthEndpointMode::test, origin + "/authorize", origin + "/token", origin + "/usage"};
}

CodexOAuthEndpointConfiguration CodexOAuthEndpointConfiguration::official() {
    return {CodexOAuthEndpointMode::official, "https://auth.openai.com/oauth/authorize",
            "https://auth.openai.com/oauth/token", "https://chatgpt.com/backend-api/wham/usage"};
}

CodexOAuthLiveLinkConfiguration CodexOAuthLiveLinkConfiguration::official() {
    // Only describes the link: the field labels are names without values, and networkEnabled is
    // false here even though the endpoints are the official ones.
    return {.endpoints = CodexOAuthEndpointConfiguration::official(),
            .callback = CodexOAuthRedirectBoundary::localhost(kCallbackPort, std::string(kCallbackPath)),
            .keychainFieldLabels = {"access_token", "refresh_token", "expires_at"},
            .rollbackSummary = "移除 Keychain 席位并恢复未连接摘要",
            .requiresExplicitUserAction = true,
            .networkEnabled = false};
}

// The verifier is the seed without its hyphens, so "tessory-oauth-sample" becomes
// "tessoryoauthsample", and the same seed gives the same pair each time. The challenge is the
// SHA-256 digest of that text, matching the S256 method named in the authorization URL; its 32
// bytes become 43 characters without padding.
CodexOAuthPKCEChallenge CodexOAuthPKCEChallenge::localPreview(std::string_view seed) {
    std::string verifier(seed);
    std::erase(verifier, '-');
    const auto digest = platform::sha256(verifier);
    // The unpadded base64url form is the standard one with "+" and "/"
    // swapped and the padding trimmed.
    return {
        verifier,
        platform::base64UrlEncode(platform::ByteView(digest.data(), digest.size()), platform::Base64Padding::unpadded)};
}

CodexOAuthAuthorizationRequest
CodexOAuthAuthorizationRequest::localPreview(platform::SwiftDate now,
                                             const CodexOAuthEndpointConfiguration& endpoints) {
    auto pkce = CodexOAuthPKCEChallenge::localPreview(kPreviewSeed);
    // Whole seconds keep the state free of a decimal point: 1700000000.9 gives
    // "tessory-state-1700000000".
    const auto seconds = static_cast<long long>(std::trunc(now.unixSeconds()));
    std::string state = std::string(kStatePrefix) + std::to_string(seconds);
    // Built from the same port and path as the redirect boundary returned below; the two must
    // agree on where the callback arrives.
    const std::string redirect = "http://127.0.0.1:" + std::to_string(kCallbackPort) + std::string(kCallbackPath);
    // Every value is made of query characters, so none is escaped; the
    // authorize URL has no query of its own to replace.
    std::string url = endpoints.authorizeURL.substr(0, endpoints.authorizeURL.find_first_of("?#"));
    url += "?client_id=" + std::string(kPreviewClientID) + "&response_type=code&redirect_uri=" + redirect +
        "&code_challenge=" + pkce.challenge + "&code_challenge_method=S256&state=" + state;
    // The URL has to be complete by now, because state and pkce are moved into the result and are
    // not to be read afterwards. The request expires 600 seconds after now.
    return {.authorizationURL = std::move(url),
            .endpointConfiguration = endpoints,
            .state = std::move(state),
            .pkce = std::move(pkce),
            .redirect = CodexOAuthRedirectBoundary::localhost(kCallbackPort, std::string(kCallbackPath)),
            .createdAt = now,
            .expiresAt = later(now, kRequestLifetimeSeconds)};
}

CodexOAuthShellModel CodexOAuthShellModel::localPreview(platform::SwiftDate now) {
    CodexOAuthShellModel model;
    // The starting request uses the test endpoints, while liveLink below describes the official
    // ones; preparingAddAccount can later replace the request with either.
    model.authorization = CodexOAuthAuthorizationRequest::localPreview(now, CodexOAuthEndpointConfiguration::test());
    model.seats = {
        {"oauth-seat-a", "OAuth 模拟席位 A", CodexOAuthSeatStatus::unknown, CodexOAuthUsageSnapshot::unknown()},
        {"oauth-seat-b", "OAuth 模拟席位 B", CodexOAuthSeatStatus::unknown, CodexOAuthUsageSnapshot::unknown()},
    };
    model.liveLink = CodexOAuthLiveLinkConfiguration::official();
    return model;
}

CodexOAuthShellModel CodexOAuthShellModel::simulating(CodexOAuthSimulationOutcome outcome, const std::string& seatID,
                                                      platform::SwiftDate now) const {
    CodexOAuthShellModel next = *this;
    const bool present = std::any_of(seats.begin(), seats.end(), [&](const auto& seat) { return seat.id == seatID; });
    // An unknown seat leaves the seats untouched, but the receipt still records the requested
    // outcome and ID, so the caller can see that nothing matched.
    if (!present) {
        next.receipt = CodexOAuthSimulationReceipt{outcome, seatID, "目标席位不存在；可重试"};
        return next;
    }
    // Gives the reset both as a moment and as a delay, derived from one number so they agree: 3600
    // means a reset one hour after now.
    const auto measured = [&](double used, int resetAfter) {
        return CodexOAuthUsageSnapshot{.planType = "preview-plan",
                                       .usedPercent = used,
                                       .resetAt = later(now, resetAfter),
                                       .resetAfterSeconds = resetAfter,
                                       .isUnknown = false};
    };
    using Outcome = CodexOAuthSimulationOutcome;
    using Status = CodexOAuthSeatStatus;
    Status status = Status::unknown;
    // Only the two success outcomes replace this. For the others the seat's earlier figures are
    // overwritten too: a seat showing 42 percent becomes unknown once it is refreshing or denied.
    CodexOAuthUsageSnapshot usage = CodexOAuthUsageSnapshot::unknown();
    std::string message;
    switch (outcome) {
    case Outcome::success:
        status = Status::authorized;
        usage = measured(42, 3600);
        message = "本地模拟成功；令牌未写入 UI 或日志";
        break;
    case Outcome::refreshSuccess:
        status = Status::authorized;
        usage = measured(38, 3300);
        message = "本地模拟刷新成功；已更新账号摘要";
        break;
    case Outcome::refreshing:
        status = Status::refreshing;
        message = "本地模拟刷新中；可等待或重试";
        break;
    case Outcome::denied:
        status = Status::denied;
        message = "本地模拟授权被拒绝；可重试";
        break;
    case Outcome::stateMismatch:
        status = Status::stateMismatch;
        message = "本地模拟 state 不匹配；拒绝回调，可重试";
        break;
    case Outcome::expired:
        status = Status::expired;
        message = "本地模拟授权已过期；可重试";
        break;
    case Outcome::refreshFailed:
        status = Status::refreshFailed;
        message = "本地模拟 refresh_token 刷新失败；可重试";
        break;
    }
    // The loop does not stop at the first match, so every seat with this ID gets the same status
    // and usage.
    for (auto& seat : next.seats) {
        if (seat.id != seatID) continue;
        seat.status = status;
        seat.usage = usage;
    }
    next.receipt = CodexOAuthSimulationReceipt{outcome, seatID, std::move(message)};
    return next;
}

CodexOAuthShellModel CodexOAuthShellModel::preparingAddAccount(CodexOAuthEndpointMode mode,
                                                               platform::SwiftDate now) const {
    const bool official = mode == CodexOAuthEndpointMode::official;
    CodexOAuthShellModel next = *this;
    // The mode selects only the endpoints. The client ID, state and PKCE pair are the preview ones
    // in either case, so the official mode yields the official authorize URL with preview values
    // in its query.
    next.authorization = CodexOAuthAuthorizationRequest::localPreview(
        now, official ? CodexOAuthEndpointConfiguration::official() : CodexOAuthEndpointConfiguration::test());
    next.receipt =
        CodexOAuthSimulationReceipt{CodexOAuthSimulationOutcome::success, "pending",
                                    std::string("已准备 ") + (official ? "官方端点（需用户确认）" : "测试端点") +
                                        "；不会自动打开登录，等待用户主动确认"};
    next.addAccountStatus = CodexOAuthAddAccountStatus::awaitingConfirmation;
    // The outcome and launch plan of an earlier attempt are dropped, since that plan holds the URL
    // of the request just replaced. A new plan appears only after confirmation.
    next.addAccountOutcome.reset();
    next.browserLaunchPlan.reset();
    next.liveLink = CodexOAuthLiveLinkConfiguration::official();
    return next;
}

CodexOAuthShellModel CodexOAuthShellModel::confirmingAddAccount(platform::SwiftDate) const {
    // Confirmation counts only directly after preparation. In any other status, including a second
    // confirmation, an unchanged copy comes back with its old receipt. The time argument is not
    // used.
    if (addAccountStatus != CodexOAuthAddAccountStatus::awaitingConfirmation) return *this;
    CodexOAuthShellModel next = *this;
    // The plan carries the URL exactly as prepared, so what the user confirmed is what would be
    // launched.
    next.browserLaunchPlan = CodexOAuthBrowserLaunchPlan{authorization.authorizationURL, true};
    next.receipt = CodexOAuthSimulationReceipt{CodexOAuthSimulationOutcome::success, "pending",
                                               "用户已确认；已生成待执行授权计划，不会自动打开浏览器"};
    next.addAccountStatus = CodexOAuthAddAccountStatus::prepared;
    next.addAccountOutcome.reset();
    return next;
}

CodexOAuthShellModel CodexOAuthShellModel::simulatingAddAccount(CodexOAuthAddAccountOutcome outcome,
                                                                platform::SwiftDate) const {
    using Outcome = CodexOAuthAddAccountOutcome;
    using Status = CodexOAuthAddAccountStatus;
    CodexOAuthShellModel next = *this;
    std::string message;
    // Several outcomes share a status: denied and stateMismatch become rejected, while expired,
    // timeout and failed become failed. The message and addAccountOutcome keep them apart. The
    // current addAccountStatus is not checked, so an outcome applies from any status, and only
    // success adds a seat.
    switch (outcome) {
    case Outcome::success: {
        next.addAccountStatus = Status::succeeded;
        message = "模拟成功；已创建 Keychain 席位占位并刷新账号摘要";
        const auto number = std::to_string(seats.size() + 1);
        // The new seat is authorized but has no figures yet; simulating with success or
        // refreshSuccess supplies them.
        next.seats.push_back({"oauth-seat-" + number, "OAuth 模拟席位 " + number, CodexOAuthSeatStatus::authorized,
                              CodexOAuthUsageSnapshot::unknown()});
        break;
    }
    case Outcome::cancelled:
        next.addAccountStatus = Status::cancelled;
        message = "用户取消授权；可重新准备";
        break;
    case Outcome::denied:
        next.addAccountStatus = Status::rejected;
        message = "授权被拒绝；可重试";
        break;
    case Outcome::stateMismatch:
        next.addAccountStatus = Status::rejected;
        message = "state 不匹配；回调已拒绝，可重试";
        break;
    case Outcome::expired:
        next.addAccountStatus = Status::failed;
        message = "授权已过期；可重试";
        break;
    case Outcome::timeout:
        next.addAccountStatus = Status::failed;
        message = "授权超时；可重试";
        break;
    case Outcome::failed:
        next.addAccountStatus = Status::failed;
        message = "传输失败；可重试";
        break;
    }
    // The receipt says only that a callback was simulated; its result is
    // the outcome kept beside it.
    next.receipt = CodexOAuthSimulationReceipt{CodexOAuthSimulationOutcome::success, "add-account", std::move(message)};
    next.addAccountOutcome = outcome;
    return next;
}

CodexOAuthShellModel CodexOAuthShellModel::removingSeat(const std::string& seatID) const {
    const bool present = std::any_of(seats.begin(), seats.end(), [&](const auto& seat) { return seat.id == seatID; });
    // Unlike simulating, an unknown seat leaves no receipt here: the model comes back unchanged.
    if (!present) return *this;
    CodexOAuthShellModel next = *this;
    // Only the seat list and the receipt change; an add-account attempt in progress keeps its
    // request, status and plan.
    std::erase_if(next.seats, [&](const auto& seat) { return seat.id == seatID; });
    next.receipt =
        CodexOAuthSimulationReceipt{CodexOAuthSimulationOutcome::success, seatID, "已移除 OAuth 席位占位；可重新添加"};
    return next;
}

} // namespace tessory::app
