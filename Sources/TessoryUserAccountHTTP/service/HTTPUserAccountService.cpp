/*
 * Signs a user in with an e-mailed code, ends sessions, and reads or changes the signed-in account
 * over HTTP. Apart from profile(), which hands over to a separate client, the methods here reach
 * the network through call(), which builds and sends the request and has judge() turn the response
 * into a checked Reply or an error. Sign-in runs start() and then verify(), whose context must by
 * then carry the flow; recoverStart() and recoverVerification() follow an attempt whose outcome is
 * unknown. Account reads and writes pass one SessionActivityAccumulator through all requests of an
 * operation, and finished() pairs the result with what it gathered. The object's own members are
 * not changed by a call, so what changes lives in locals.
 */
#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"

#include "TessoryUserAccountHTTP/transport/BearerAuthorization.hpp"
#include "TessoryUserAccountHTTP/service/HTTPUserProfileService.hpp"
#include "TessoryUserAccountHTTP/service/ReplyChecks.hpp"

#include "TessoryUserAccountHTTP/wire/AccountWire.hpp"

#include "TessoryUserAccounts/input/AccountInput.hpp"

#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/http/UrlComponents.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tessory::accounthttp {

using namespace useraccounts;
using Json = nlohmann::json;
using replychecks::asciiLower;
using replychecks::isJsonContentType;
using replychecks::listsNoStore;

namespace {

// Being noreturn, it can end a function that returns a value, as in judge(), without a dummy
// return after it.
[[noreturn]] void fail(AccountErrorCase errorCase) { throw AccountError(errorCase); }

// Measured on the whole URL after percent-encoding; exactly 4096 still passes.
constexpr std::size_t kLargestUrl = 4096;
constexpr std::size_t kLargestRequestBody = 16'384;

// Accepts one dot with at least one letter, digit, '_' or '-' on each side. "ab.c1" passes; ".c1"
// and "ab." fail on the dot's position, and "a.b.c" fails in the loop because only the first dot
// is skipped.
bool isCursor(std::string_view cursor) {
    const auto dot = cursor.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == cursor.size()) return false;
    for (std::size_t index = 0; index < cursor.size(); ++index) {
        const char character = cursor[index];
        if (index == dot) continue;
        const bool allowed = (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
            (character >= '0' && character <= '9') || character == '_' || character == '-';
        if (!allowed) return false;
    }
    return true;
}

// The errors that call() lets through unchanged. This must list every value serviceError() can
// return: a case mapped there but left out here would reach the caller as the unconfirmed failure
// instead.
bool isMappedServiceError(AccountErrorCase errorCase) {
    switch (errorCase) {
    case AccountErrorCase::invalidEmail:
    case AccountErrorCase::invalidCode:
    case AccountErrorCase::selfRequest:
    case AccountErrorCase::unauthorized:
    case AccountErrorCase::notFound:
    case AccountErrorCase::conflict:
    case AccountErrorCase::rateLimited: return true;
    default: return false;
    }
}

// Status and code must agree: 404 with NOT_FOUND gives notFound, but 409 with NOT_FOUND gives
// nothing, and judge() then fails as unavailable. VERIFICATION_REFUSED counts only for a call that
// verify() has marked.
std::optional<AccountErrorCase> serviceError(int status, std::string_view code, bool verification) {
    if (status == 400 && code == "INVALID_EMAIL") return AccountErrorCase::invalidEmail;
    if (status == 400 && code == "SELF_REQUEST") return AccountErrorCase::selfRequest;
    if (status == 401 && code == "SESSION_INVALID") return AccountErrorCase::unauthorized;
    if (status == 401 && code == "VERIFICATION_REFUSED" && verification) return AccountErrorCase::invalidCode;
    if (status == 404 && code == "NOT_FOUND") return AccountErrorCase::notFound;
    if (status == 409 &&
        (code == "OPERATION_CONFLICT" || code == "REVISION_CONFLICT" || code == "STATE_CONFLICT" ||
         code == "ALREADY_FRIENDS")) {
        return AccountErrorCase::conflict;
    }
    if (status == 429 && (code == "SEND_LIMIT" || code == "VERIFY_LIMIT")) return AccountErrorCase::rateLimited;
    return std::nullopt;
}

// Takes whole seconds from 1 to 86400, in either number form: 30 and 30.0 pass, 30.5 and 0 fail.
// The value is only checked and goes no further.
void checkRetryAfter(const Json& value) {
    if (!value.is_number()) fail(AccountErrorCase::unavailable);
    const double seconds = value.get<double>();
    if (value.is_number_float() && std::trunc(seconds) != seconds) fail(AccountErrorCase::unavailable);
    // Written as a negated range so that a value which compares false with everything would be
    // refused too.
    if (!(seconds >= 1 && seconds <= 86400)) fail(AccountErrorCase::unavailable);
}

const Json* memberOf(const AccountWire::Object& object, std::string_view key) {
    return AccountWire::member(object, key);
}

std::string verifierText(const FlowVerifier& verifier) {
    return verifier.withValue([](std::string_view value) { return std::string(value); });
}

// Wipe what they hold (a session token, a verifier) when they go.
struct WipedJson {
    // Held by reference, so the guarded value must be declared before its guard. Locals are
    // destroyed in reverse order, which makes the wipe run while the value still exists, on a
    // return and on a throw alike.
    nlohmann::json& value;
    ~WipedJson() { platform::cleanse(value); }
};
struct WipedText {
    std::string& value;
    ~WipedText() { platform::cleanse(value); }
};
struct WipedBytes {
    platform::Bytes& value;
    ~WipedBytes() { platform::cleanse(value); }
};

// The flow's deadlines, set by the service's clock, as instants of ours: each
// moved by how far our clock stood from the service's when it answered, so
// that everything judging them later (the code form, a restart, the resend)
// compares them with our clock alone. The expiry is taken from the moment the
// request left and the resend from the moment the reply came, so the time
// the exchange took never makes a code look live longer or a new one allowed
// sooner than the service says.
EmailFlow onOurClock(EmailFlow flow, platform::SwiftDate serverTime, platform::SwiftDate sentAt,
                     platform::SwiftDate receivedAt) {
    // With service time 1000, expiry 1600 and resend 1060, the spans are 600 and 60 seconds. If
    // our clock read 1003 at sending and 1005 at receipt, the flow expires at 1603 and allows a
    // resend at 1065.
    const double expiresIn = flow.expiresAt.secondsSinceReferenceDate - serverTime.secondsSinceReferenceDate;
    const double resendIn = flow.resendAfter.secondsSinceReferenceDate - serverTime.secondsSinceReferenceDate;
    flow.expiresAt = platform::SwiftDate{sentAt.secondsSinceReferenceDate + expiresIn};
    // The two spans start from different instants, so a resend close to the expiry could land
    // after it: spans of 600 each would give 1605 against 1603. The minimum keeps resendAfter from
    // passing expiresAt, the order start() has already checked.
    flow.resendAfter =
        std::min(platform::SwiftDate{receivedAt.secondsSinceReferenceDate + resendIn}, flow.expiresAt);
    return flow;
}

// Puts our own identifiers through the same reader as those in replies, so that verify() and
// recoverVerification() can compare them with the echoed ones as plain text.
std::string lowerUuid(const platform::Uuid& uuid) {
    const Json text = uuid.lowercaseString();
    return AccountWire::uuid(&text);
}

} // namespace

// Leaves the other members at their defaults: no query, body, credential or activity, and not a
// verification. A method sets what it needs before passing the Call on.
HTTPUserAccountService::Call HTTPUserAccountService::makeCall(std::string method, std::string path,
                                                              std::set<int> statuses) {
    Call request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.statuses = std::move(statuses);
    return request;
}

// The clock must hold a callable function: start(), verify() and social() invoke it without
// testing it, and an empty std::function throws when called.
HTTPUserAccountService::HTTPUserAccountService(AccountHTTPConfiguration configuration,
                                               std::shared_ptr<AccountHTTPExecuting> executor,
                                               std::shared_ptr<AccountHTTPExecuting> profileExecutor, Clock now)
    : configuration_(std::move(configuration)), executor_(std::move(executor)),
      profileExecutor_(std::move(profileExecutor)), now_(std::move(now)) {}

// Errors raised before the executor runs keep their own case, since nothing has been sent. From
// the executor onward, anything but a listed service error becomes the unconfirmed failure.
HTTPUserAccountService::Reply HTTPUserAccountService::call(Call request, std::stop_token stop) const {
    const AccountErrorCase unconfirmed =
        request.method == "GET" ? AccountErrorCase::unavailable : AccountErrorCase::unknownCommit;

    auto url = platform::UrlComponents::parse(configuration_.origin);
    if (!url) fail(AccountErrorCase::invalidIdentifier);
    // The configured origin supplies the rest of the URL. Its own path, query and fragment are
    // replaced or dropped, so they cannot mix with those of the request.
    url->path = request.path;
    url->query.reset();
    url->fragment.reset();
    if (!request.query.empty()) {
        std::string query;
        // Names and values are encoded one at a time, before the separators go in, so an '&' or
        // '=' inside a value is not read as a separator. The order of the vector is kept, as in
        // "limit=100&cursor=...".
        for (const auto& [name, value] : request.query) {
            if (!query.empty()) query += '&';
            query += platform::percentEncoded(name) + "=" + platform::percentEncoded(value);
        }
        url->query = std::move(query);
    }
    platform::HttpRequest http;
    http.method = request.method;
    http.url = url->string();
    if (http.url.size() > kLargestUrl) fail(AccountErrorCase::invalidIdentifier);
    http.requestTimeout = std::chrono::seconds(20);
    http.headers.set("X-Tessory-Contract", kAccountContract);
    http.headers.set("X-Tessory-Audience", configuration_.accountEnvironment.audience);
    http.headers.set("Accept", "application/json");
    http.headers.set("Cache-Control", "no-store");
    if (request.idempotencyKey) http.headers.set("Idempotency-Key", *request.idempotencyKey);
    if (request.credential != nullptr) {
        request.credential->withValue([&](std::string_view value) {
            // The result is dropped. The call stands here so that a value it refuses by throwing
            // ends the request before the header is set.
            FlowVerifier::fromProtectedValue(value);
            setBearerAuthorization(http.headers, value);
        });
    }
    if (request.body) {
        http.headers.set("Content-Type", "application/json; charset=utf-8");
        std::string serialised = request.body->dump();
        platform::cleanse(*request.body);
        // The size is judged now but the failure is raised last, so the serialised text is wiped
        // for a body that is too large as well. Exactly 16384 bytes still fit.
        const bool fits = serialised.size() <= kLargestRequestBody;
        if (fits) http.body = platform::Bytes(serialised.begin(), serialised.end());
        platform::cleanse(serialised);
        if (!fits) fail(AccountErrorCase::invalidIdentifier);
    }

    AccountHTTPResponse response;
    try {
        // An exception here, including one caused by `stop`, does not tell whether the request
        // reached the service, so every kind is reported the same way.
        response = executor_->execute(http, stop);
    } catch (...) {
        platform::cleanse(http.body);
        fail(unconfirmed);
    }
    platform::cleanse(http.body);
    // Set up before judging, so the raw bytes are wiped whether judge() returns or throws. The
    // Reply holds its own copies and is not affected.
    const WipedBytes wipedBody{response.body};
    try {
        return judge(request, response);
    } catch (const AccountError& error) {
        // A listed error is the service's definite answer and keeps its case. Others are replaced:
        // a POST whose reply lacks no-store fails as unavailable inside judge() but leaves here as
        // unknownCommit.
        if (isMappedServiceError(error.errorCase())) throw;
        fail(unconfirmed);
    } catch (...) {
        fail(unconfirmed);
    }
}

// Checks run from the outside in: headers and sizes, then status 204, content type, strict parsing
// and envelope, and last the data or the error. Failures are raised as unavailable, and call()
// changes that for writes.
HTTPUserAccountService::Reply HTTPUserAccountService::judge(const Call& request,
                                                            const AccountHTTPResponse& response) const {
    std::map<std::string, std::string> headers;
    std::size_t headerBytes = 0;
    for (const auto& [name, value] : response.headers) {
        headerBytes += name.size() + value.size();
        // Names are folded to lower case first, so "Cache-Control" and "cache-control" count as
        // one name. A repeated header refuses the reply, which spares the lookups below from
        // choosing between two values.
        if (!headers.emplace(asciiLower(name), value).second) fail(AccountErrorCase::unavailable);
    }
    if (headerBytes > kReplyHeaderLimit || response.body.size() > kAccountReplyBodyLimit) {
        fail(AccountErrorCase::unavailable);
    }
    const auto cacheControl = headers.find("cache-control");
    if (cacheControl == headers.end() || !listsNoStore(cacheControl->second)) fail(AccountErrorCase::unavailable);

    // Success is what this request listed, not any 2xx. start() lists only 202, so a 200 is read
    // as an error reply and must carry an "error" member.
    const bool accepted = request.statuses.contains(response.status);
    // Logout carries a credential but no accumulator. Without this exception revoke() would fail
    // on the null check below even after its 204.
    const bool recordsActivity = request.credential != nullptr && request.path != "/v1/auth/logout";
    if (response.status == 204) {
        if (!accepted || !response.body.empty()) fail(AccountErrorCase::unavailable);
        if (recordsActivity) {
            if (request.activity == nullptr) fail(AccountErrorCase::unavailable);
            request.activity->include(headers);
        }
        // A 204 has no envelope and so no server time. start() and verify() dereference
        // serverTime, so their status sets must not include 204.
        return {Json(nullptr), std::nullopt};
    }

    const auto contentType = headers.find("content-type");
    if (contentType == headers.end() || !isJsonContentType(asciiLower(contentType->second))) {
        fail(AccountErrorCase::unavailable);
    }
    const std::string_view text(reinterpret_cast<const char*>(response.body.data()), response.body.size());
    Json envelope = platform::parseStrictJson(text, {.maximumBytes = kAccountReplyBodyLimit});
    const WipedJson wipedEnvelope{envelope};
    // The status decides which member the envelope must have: "data" for an accepted one, "error"
    // for any other.
    const auto& members =
        AccountWire::object(envelope, {"contract", "httpRequestId", "serverTime", accepted ? "data" : "error"});
    if (AccountWire::string(memberOf(members, "contract"), 32) != kAccountContract) {
        fail(AccountErrorCase::unavailable);
    }
    // Checked for its form only; the identifier is not passed on.
    AccountWire::uuid(memberOf(members, "httpRequestId"));
    const platform::SwiftDate serverTime = AccountWire::date(memberOf(members, "serverTime"));

    if (accepted) {
        if (recordsActivity) {
            if (request.activity == nullptr) fail(AccountErrorCase::unavailable);
            // Reached only after the envelope has been checked, so an error reply or a malformed
            // envelope adds nothing to the activity.
            request.activity->include(headers);
        }
        // Copies the data out of the envelope before the guard wipes it. The copy is the caller's
        // to wipe, which verify() does.
        return {members.at("data"), serverTime};
    }
    const auto& error =
        AccountWire::object(members.at("error"), {"code", "message", "retryable"}, {"retryAfterSeconds"});
    const std::string code = AccountWire::string(memberOf(error, "code"), 64);
    // The message and the retryable flag must be well formed but do not affect the result; only
    // the status and the code choose the error.
    AccountWire::string(memberOf(error, "message"), 512);
    AccountWire::boolean(memberOf(error, "retryable"));
    if (const Json* retryAfter = memberOf(error, "retryAfterSeconds")) checkRetryAfter(*retryAfter);
    // A pair that is not listed, such as any code with status 500, falls through to the general
    // failure.
    if (const auto mapped = serviceError(response.status, code, request.verification)) fail(*mapped);
    fail(AccountErrorCase::unavailable);
}

// Guards start() and verify() before anything is sent. The device identifier is converted only for
// its check, and the result is dropped.
void HTTPUserAccountService::check(const ProtectedLoginContext& context) const {
    if (context.environment != configuration_.accountEnvironment || context.revokeOnly) {
        fail(AccountErrorCase::invalidSession);
    }
    lowerUuid(context.deviceID);
}

// --- E-mail sign-in and revocation -----------------------------------------

EmailFlow HTTPUserAccountService::start(const ProtectedLoginContext& context, std::stop_token stop) {
    check(context);
    const std::string startOperation = lowerUuid(context.startOperationID);
    // The address must already be in the form the input rule produces, or it is refused rather
    // than silently changed. verify() later compares this same text with the profile's address.
    if (AccountInput::email(context.email) != context.email) fail(AccountErrorCase::invalidIdentifier);
    // The limit counts bytes, not characters: forty two-byte letters fit, forty-one do not. UTF-8
    // is checked here because the JSON library throws an exception of its own when asked to write
    // invalid text.
    if (context.deviceLabel.empty() || context.deviceLabel.size() > 80 || !platform::isValidUtf8(context.deviceLabel) ||
        platform::containsControl(context.deviceLabel)) {
        fail(AccountErrorCase::invalidIdentifier);
    }
    Call request = makeCall("POST", "/v1/auth/email/start", {202});
    // The idempotency key comes from the context, so sending the same context again repeats the
    // same key.
    request.body = Json{{"email", context.email},
                        {"flowChallenge", context.verifier.challenge()},
                        {"deviceId", context.deviceID.lowercaseString()},
                        {"deviceLabel", context.deviceLabel},
                        {"idempotencyKey", startOperation}};
    // The clock is read on both sides of the exchange because onOurClock() measures the expiry
    // from the first reading and the resend from the second.
    const platform::SwiftDate sentAt = now_();
    const Reply reply = call(std::move(request), stop);
    const platform::SwiftDate receivedAt = now_();
    // The service has already accepted the request at this point. Bad data in its reply does not
    // undo that, so every failure in this block becomes unknownCommit.
    try {
        const auto& data = AccountWire::object(reply.data, {"flowId", "expiresAt", "resendAfter", "deliveryState"});
        const std::string delivery = AccountWire::string(memberOf(data, "deliveryState"), 8);
        if (delivery != "accepted" && delivery != "queued") fail(AccountErrorCase::unavailable);
        EmailFlow flow;
        flow.expiresAt = AccountWire::date(memberOf(data, "expiresAt"));
        flow.resendAfter = AccountWire::date(memberOf(data, "resendAfter"));
        // The service's expiry against the service's own time in the same
        // reply: a local clock ahead of the service must not refuse a live flow.
        if (!AccountWire::isLater(flow.expiresAt, *reply.serverTime) ||
            AccountWire::isLater(flow.resendAfter, flow.expiresAt)) {
            fail(AccountErrorCase::unavailable);
        }
        flow.id = AccountWire::uuid(memberOf(data, "flowId"));
        return onOurClock(flow, *reply.serverTime, sentAt, receivedAt);
    } catch (...) {
        fail(AccountErrorCase::unknownCommit);
    }
}

// Sends the whole start again. It relies on the context being the one first used, since the
// operation identifier in it ties the two attempts together.
EmailFlow HTTPUserAccountService::recoverStart(const ProtectedLoginContext& context, std::stop_token stop) {
    return start(context, stop);
}

VerificationResult HTTPUserAccountService::verify(const ProtectedLoginContext& context, const VerificationCode& code,
                                                  std::stop_token stop) {
    check(context);
    // Both are optional in the context and are dereferenced below; the flow comes from an earlier
    // start().
    if (!context.flow || !context.verificationOperationID) fail(AccountErrorCase::invalidIdentifier);
    const Json flowText = context.flow->id;
    const std::string flowID = AccountWire::uuid(&flowText);
    const std::string operationID = lowerUuid(*context.verificationOperationID);
    Call request = makeCall("POST", "/v1/auth/email/verify", {200});
    // Lets judge() report a refused code as invalidCode. Without the mark, the same 401 would end
    // as unknownCommit and look like a lost reply.
    request.verification = true;
    request.body = Json{{"flowId", flowID},
                        {"code", code.withValue([](std::string_view value) { return std::string(value); })},
                        {"flowVerifier", verifierText(context.verifier)},
                        {"deviceId", context.deviceID.lowercaseString()},
                        {"operationId", operationID}};
    const platform::SwiftDate sentAt = now_();
    Reply reply = call(std::move(request), stop);
    // On success the data contains the session token, so this copy is wiped on every way out. The
    // Reply is not const for that reason.
    const WipedJson wipedReply{reply.data};
    try {
        const auto& data =
            AccountWire::object(reply.data, {"outcome", "flowId", "operationId"}, {"accountCreated", "me", "session"});
        // The reply must name the same flow and operation that were sent, which ties it to this
        // attempt.
        if (AccountWire::uuid(memberOf(data, "flowId")) != flowID ||
            AccountWire::uuid(memberOf(data, "operationId")) != operationID) {
            fail(AccountErrorCase::unavailable);
        }
        const std::string outcome = AccountWire::string(memberOf(data, "outcome"), 40);
        if (outcome == "confirmed_reauthentication_required") {
            // Three is the number of required members, so this outcome may not come with an
            // account, a profile or a session.
            if (data.size() != 3) fail(AccountErrorCase::unavailable);
            return VerificationResult::reauthenticationRequired();
        }
        // Three required and three optional members make six. The count therefore ensures that
        // "me" and "session" are there for the at() calls below.
        if (outcome != "authenticated" || data.size() != 6) fail(AccountErrorCase::unavailable);
        AccountWire::boolean(memberOf(data, "accountCreated"));
        UserProfile profile = AccountWire::profile(data.at("me"));
        // A session for an account with any other address is refused, even though the service
        // reported success.
        if (profile.email != context.email) fail(AccountErrorCase::unavailable);
        const auto& session = AccountWire::object(data.at("session"), {"token", "absoluteExpiresAt", "idleExpiresAt"});
        std::string token = AccountWire::string(memberOf(session, "token"), 43);
        const WipedText wipedToken{token};
        FlowVerifier::fromProtectedValue(token);
        const platform::SwiftDate absolute = AccountWire::date(memberOf(session, "absoluteExpiresAt"));
        const platform::SwiftDate idle = AccountWire::date(memberOf(session, "idleExpiresAt"));
        // As for the flow, the session's expiries become instants of our
        // clock, judged from the moment the request left; the session keeps
        // the offset so that every later expiry the service reports for it
        // moves the same way.
        const std::int64_t ahead =
            std::llround((reply.serverTime->secondsSinceReferenceDate - sentAt.secondsSinceReferenceDate) * 1000.0);
        // The offset is rounded to whole milliseconds and turned back, so these expiries agree
        // with the offset stored in the session. With service time 1002 and sending at 1000, it is
        // 2000 ms, and an expiry of 4602 becomes 4600.
        const double aheadSeconds = static_cast<double>(ahead) / 1000.0;
        const platform::SwiftDate ourAbsolute{absolute.secondsSinceReferenceDate - aheadSeconds};
        const platform::SwiftDate ourIdle{idle.secondsSinceReferenceDate - aheadSeconds};
        // The clock is read again after the reply, so a session that ran out during the exchange
        // is refused. The last comparison may use the service's own times, as both expiries move
        // by the same offset.
        if (!AccountWire::isLater(ourAbsolute, now_()) || !AccountWire::isLater(ourIdle, now_()) ||
            AccountWire::isLater(idle, absolute)) {
            fail(AccountErrorCase::unavailable);
        }
        ProtectedSession protectedSession{OpaqueCredential(token), configuration_.accountEnvironment, ourAbsolute,
                                          ourIdle, ahead};
        return VerificationResult::authenticated({std::move(protectedSession), std::move(profile)});
    } catch (...) {
        fail(AccountErrorCase::unknownCommit);
    }
}

VerificationRecovery HTTPUserAccountService::recoverVerification(const ProtectedLoginContext& context,
                                                                 std::stop_token stop) {
    // Does not use check(), because a context marked revokeOnly may still be reconciled; only the
    // environment and the device identifier are tested.
    if (context.environment != configuration_.accountEnvironment) fail(AccountErrorCase::invalidSession);
    const std::string deviceID = lowerUuid(context.deviceID);
    if (!context.flow || !context.verificationOperationID) fail(AccountErrorCase::invalidIdentifier);
    const Json flowText = context.flow->id;
    const std::string flowID = AccountWire::uuid(&flowText);
    const std::string operationID = lowerUuid(*context.verificationOperationID);
    Call request = makeCall("POST", "/v1/auth/email/reconcile", {200});
    // Carries the verifier and the identifiers but no code, so this asks about the earlier attempt
    // rather than making a new one.
    request.body = Json{{"flowId", flowID},
                        {"flowVerifier", verifierText(context.verifier)},
                        {"deviceId", deviceID},
                        {"operationId", operationID}};
    const Reply reply = call(std::move(request), stop);
    try {
        const auto& data = AccountWire::object(reply.data, {"outcome", "flowId", "operationId"});
        if (AccountWire::uuid(memberOf(data, "flowId")) != flowID ||
            AccountWire::uuid(memberOf(data, "operationId")) != operationID) {
            fail(AccountErrorCase::unavailable);
        }
        const std::string outcome = AccountWire::string(memberOf(data, "outcome"), 40);
        // Both accepted outcomes lead to one result: whether the attempt was confirmed or closed,
        // no session comes back and the user has to sign in again.
        if (outcome != "confirmed_reauthentication_required" && outcome != "closed_reauthentication_required") {
            fail(AccountErrorCase::unavailable);
        }
        return VerificationRecovery::closedReauthenticationRequired;
    } catch (...) {
        fail(AccountErrorCase::unknownCommit);
    }
}

// A session the service no longer knows arrives as the error unauthorized, not as success, so the
// caller must handle that case.
void HTTPUserAccountService::revoke(const PendingRevocation& revocation, std::stop_token stop) {
    if (revocation.session.environment != configuration_.accountEnvironment) fail(AccountErrorCase::invalidSession);
    Call request = makeCall("POST", "/v1/auth/logout", {204});
    // Only a pointer is stored. It stays valid because call() blocks until the exchange is over,
    // while the caller still holds the revocation.
    request.credential = &revocation.session.credential;
    call(std::move(request), stop);
}

// --- The signed-in account ---------------------------------------------------

UserProfile HTTPUserAccountService::readMe(const OpaqueCredential& credential, SessionActivityAccumulator& activity,
                                           std::stop_token stop) const {
    Call request = makeCall("GET", "/v1/me", {200});
    request.credential = &credential;
    request.activity = &activity;
    const Reply reply = call(std::move(request), stop);
    // Runs outside call(), so an exception from reading the profile leaves with its own case; the
    // public methods hand it to the accumulator.
    return AccountWire::profile(reply.data);
}

namespace {

template <class Value>
AuthenticatedResponse<Value> finished(Value value, const SessionActivityAccumulator& activity) {
    // Tested before the dereference below: a result without any recorded activity is refused
    // rather than returned incomplete.
    if (!activity.latest()) fail(AccountErrorCase::unavailable);
    return {std::move(value), *activity.latest()};
}

} // namespace

AuthenticatedResponse<AccountSnapshot> HTTPUserAccountService::snapshot(const OpaqueCredential& credential,
                                                                        std::stop_token stop) {
    SessionActivityAccumulator activity;
    try {
        AccountSnapshot snapshot;
        snapshot.profile = readMe(credential, activity, stop);
        // In production the profile is the only request, and the social part keeps its initial
        // value.
        if (configuration_.accountEnvironment != AccountEnvironment::production()) {
            snapshot.social = social(credential, activity, stop);
        }
        return finished(std::move(snapshot), activity);
    } catch (...) {
        // Nothing follows this call to return a value, so rethrowFailure() must end by throwing.
        // It gets the exception together with whatever activity earlier replies had recorded.
        activity.rethrowFailure(std::current_exception());
    }
}

AuthenticatedResponse<UserProfile> HTTPUserAccountService::validateSession(const OpaqueCredential& credential,
                                                                           std::stop_token stop) {
    SessionActivityAccumulator activity;
    try {
        // The accumulator is passed by reference and read inside finished(), after readMe() has
        // completed, so it already includes that reply.
        return finished(readMe(credential, activity, stop), activity);
    } catch (...) {
        activity.rethrowFailure(std::current_exception());
    }
}

// Writes the name, then reads the profile again and returns that second reading. The reply to the
// write is checked but its profile is not used.
AuthenticatedResponse<UserProfile> HTTPUserAccountService::updateProfile(std::string_view displayName,
                                                                         std::int64_t expectedRevision, platform::Uuid,
                                                                         const OpaqueCredential& credential,
                                                                         std::stop_token stop) {
    SessionActivityAccumulator activity;
    try {
        // The name passes the same reader as names in replies, and what that reader returns is
        // what gets sent.
        const Json nameValue = std::string(displayName);
        const std::string name = AccountWire::name(&nameValue);
        if (expectedRevision < 1 || expectedRevision > 999'999'999'999'999) fail(AccountErrorCase::invalidIdentifier);
        Call patch = makeCall("PATCH", "/v1/me", {200});
        patch.credential = &credential;
        patch.activity = &activity;
        // The revision travels as decimal text, so 7 is sent as "7". When the service answers 409
        // with REVISION_CONFLICT, the caller sees conflict.
        patch.body = Json{{"displayName", name}, {"expectedRevision", std::to_string(expectedRevision)}};
        const Reply written = call(std::move(patch), stop);
        try {
            AccountWire::profile(written.data);
        } catch (...) {
            fail(AccountErrorCase::unknownCommit);
        }
        UserProfile confirmed;
        // The write has been accepted by now, so a failed read must not look as if nothing had
        // changed. A 429 on this GET becomes unknownCommit; only the errors saying that the
        // session is no longer valid keep their case.
        try {
            confirmed = readMe(credential, activity, stop);
            // Tested here as well as in finished(), because there a missing activity would be
            // reported as unavailable after a write that went through.
            if (!activity.latest()) fail(AccountErrorCase::unavailable);
        } catch (const AccountError& error) {
            if (error.errorCase() == AccountErrorCase::unauthorized ||
                error.errorCase() == AccountErrorCase::invalidSession) {
                throw;
            }
            fail(AccountErrorCase::unknownCommit);
        } catch (...) {
            fail(AccountErrorCase::unknownCommit);
        }
        return finished(std::move(confirmed), activity);
    } catch (...) {
        activity.rethrowFailure(std::current_exception());
    }
}

SocialSnapshot HTTPUserAccountService::social(const OpaqueCredential& credential, SessionActivityAccumulator& activity,
                                              std::stop_token stop) const {
    SocialSnapshot social;
    std::set<std::string> requestIDs;
    // A pending request is kept while its expiry is later than this
    // service's clock, read anew for each request; the reply's own time is
    // checked by the envelope and compared with nothing.
    pages("/v1/friend-requests", credential, activity, stop, [&](const Json& item) {
        AccountWire::Request request = AccountWire::friendRequest(item);
        // Runs before the filter below, so a repeated identifier refuses the listing even when the
        // request is answered or expired. The set spans all pages.
        if (!requestIDs.insert(request.value.id).second) fail(AccountErrorCase::unavailable);
        // Returning false leaves the item out of both lists and out of the count of kept records;
        // its page still counts.
        if (request.state != "pending" || !AccountWire::isLater(request.value.expiresAt, now_())) return false;
        (request.direction == "incoming" ? social.incoming : social.outgoing).push_back(std::move(request.value));
        return true;
    });
    std::set<std::string> relationshipIDs;
    pages("/v1/friends", credential, activity, stop, [&](const Json& item) {
        Friend record = AccountWire::friendRecord(item);
        if (!relationshipIDs.insert(record.id).second) fail(AccountErrorCase::unavailable);
        social.friends.push_back(std::move(record));
        // Friends and blocked users are not filtered, so each one counts towards the record limit.
        return true;
    });
    std::set<std::string> blockedIDs;
    pages("/v1/blocks", credential, activity, stop, [&](const Json& item) {
        PublicUser user = AccountWire::peer(item);
        if (!blockedIDs.insert(user.publicID).second) fail(AccountErrorCase::unavailable);
        social.blocked.push_back(std::move(user));
        return true;
    });
    return social;
}

void HTTPUserAccountService::pages(const std::string& path, const OpaqueCredential& credential,
                                   SessionActivityAccumulator& activity, std::stop_token stop,
                                   const std::function<bool(const Json&)>& take) const {
    // A cursor seen before would lead back to pages already read, so its return is treated as a
    // failure.
    std::set<std::string> seenCursors;
    std::size_t keptRecords = 0;
    std::size_t pagesInAll = 0;
    std::vector<std::pair<std::string, std::string>> query{{"limit", std::to_string(kListingPageItems)}};
    for (;;) {
        Call request = makeCall("GET", path, {200});
        request.query = query;
        request.credential = &credential;
        request.activity = &activity;
        const Reply reply = call(std::move(request), stop);
        const auto& page = AccountWire::object(reply.data, {"items", "nextCursor"});
        const Json& items = page.at("items");
        if (!items.is_array() || items.size() > kListingPageItems) fail(AccountErrorCase::unavailable);
        // Items are references into this page's reply, which is gone after the iteration, so
        // `take` must copy whatever it keeps.
        for (const Json& item : items) keptRecords += take(item) ? 1 : 0;
        ++pagesInAll;
        const Json& next = page.at("nextCursor");
        // Comes before the limits, so a listing of exactly 2000 kept records (20 pages of 100)
        // succeeds if it ends here, while the same count with another cursor fails below.
        if (next.is_null()) return;
        const std::string cursor = AccountWire::string(&next, 1024);
        // An empty page may end a listing but may not continue it, so every further request
        // follows a page that had items.
        if (items.empty() || !isCursor(cursor) || !seenCursors.insert(cursor).second) {
            fail(AccountErrorCase::unavailable);
        }
        // A list that holds its most records, or a listing of the most pages,
        // does not go on.
        if (keptRecords >= kListingRecords || pagesInAll >= kListingPagesInAll) fail(AccountErrorCase::unavailable);
        // Replaces the whole query, so the page size has to be given again beside the cursor.
        query = {{"limit", std::to_string(kListingPageItems)}, {"cursor", cursor}};
    }
}

// Builds a client for each call from the same configuration, so no state carries over between
// calls. It uses the profile executor and bypasses call(), and the credential may be null.
ProfileServiceResponse HTTPUserAccountService::profile(const ProfileCommand& command,
                                                       const OpaqueCredential* credential, std::stop_token stop) {
    return HTTPUserProfileService(configuration_, profileExecutor_).profile(command, credential, std::move(stop));
}

} // namespace tessory::accounthttp
