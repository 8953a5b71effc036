/*
 * Sends one command as an HTTP request and accepts the reply only after tests of its size,
 * headers, envelope and status, in that order. The command supplies the request and decodes the
 * answer, so the code here does not depend on the fields of a particular answer. Inside the main
 * try block a refusal is thrown as SharingCause; the handlers at the end turn it into
 * SharingServiceFailure and add the session activity gathered so far. The user account service
 * reaches the same code by building a transport for each call.
 */
#include "TessoryUserAccountHTTP/service/HTTPSharingTransport.hpp"

#include "TessoryUserAccountHTTP/transport/BearerAuthorization.hpp"
#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"
#include "TessoryUserAccountHTTP/service/ReplyChecks.hpp"
#include "TessoryUserAccountHTTP/service/SessionActivityAccumulator.hpp"

#include "TessorySharing/deadline/SharingRequestDeadline.hpp"

#include "TessorySharingWire/errors/SharingError.hpp"
#include "TessorySharingWire/wire/SharingBody.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include "TessoryUserAccounts/input/FlowVerifier.hpp"

#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/http/UrlComponents.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <nlohmann/json.hpp>

namespace tessory::accounthttp {
namespace {

using sharing::SharingServiceErrorCase;
using sharing::SharingServiceFailure;
using useraccounts::AccountError;
using useraccounts::AccountErrorCase;

// Measured in bytes on the finished URL, with origin and percent-encoding included.
constexpr std::size_t kLongestSharingUrl = 4096;

// A cause found while sending or judging; the final mapping decides what leaves.
struct SharingCause {
    SharingServiceErrorCase cause;
};

// SharingCause does not derive from std::exception, so a handler for that type misses it. Call
// this only where the main try block of sharing is active; outside it the internal type would
// escape to the caller.
[[noreturn]] void failWith(SharingServiceErrorCase cause) { throw SharingCause{cause}; }

// The reply envelope: exactly one of "data" and "error" beside the contract,
// the request identifier and the server time.
struct SharingHTTPDocument {
    std::optional<nlohmann::json> data;
    std::optional<std::string> errorCode;

    static SharingHTTPDocument decodeJson(const platform::JsonValueReader& value) {
        sharing::sharingKeys(value, {"contract", "httpRequestId", "serverTime", "data", "error"});
        auto object = value.object();
        if (object.required("contract").readString() != kAccountContract)
            failWith(SharingServiceErrorCase::unavailable);
        // Only the form of the identifier and the time is tested; neither value is kept.
        sharing::SharingWire::uuid(object.required("httpRequestId").readString());
        (void)sharing::SharingWire::time(object.required("serverTime").readString());
        SharingHTTPDocument document;
        const bool hasData = object.contains("data");
        const bool hasError = object.contains("error");
        // Equal flags mean that both outcomes are present or neither is, and such a reply cannot
        // be judged.
        if (hasData == hasError) failWith(SharingServiceErrorCase::unavailable);
        if (hasData) document.data = object.required("data").json();
        if (hasError) {
            const auto errorValue = object.required("error");
            sharing::sharingKeys(errorValue, {"code", "message", "retryable", "retryAfterSeconds"});
            auto error = errorValue.object();
            auto code = error.required("code").readString();
            // The code alone leaves this function and later selects the cause. The message,
            // retryable and retryAfterSeconds are checked and then dropped.
            if (code.empty() || code.size() > 64) failWith(SharingServiceErrorCase::unavailable);
            if (error.required("message").readString().size() > 512) failWith(SharingServiceErrorCase::unavailable);
            (void)error.required("retryable").readBool();
            if (const auto retry = error.optional("retryAfterSeconds")) {
                const auto seconds = retry->readInt64();
                // 86,400 seconds are one day: 86,400 is accepted, 0 and 86,401 are refused, and
                // the key may be absent.
                if (seconds < 1 || seconds > 86'400) failWith(SharingServiceErrorCase::unavailable);
            }
            document.errorCode = std::move(code);
        }
        return document;
    }
};

// A route applies only when status and code both match. Status 409 with "SHARING_LIMIT" matches no
// row, although the code is known under 429, and ends as unconfirmed.
struct ErrorRoute {
    int status;
    std::string_view code;
    SharingServiceErrorCase cause;
};

constexpr ErrorRoute kErrorRoutes[] = {
    {400, "INVALID_INPUT", SharingServiceErrorCase::invalidInput},
    {400, "SHARING_CONTRACT_MISMATCH", SharingServiceErrorCase::contractMismatch},
    {401, "DEVICE_PROOF_REFUSED", SharingServiceErrorCase::proofRefused},
    {404, "NOT_FOUND", SharingServiceErrorCase::notFound},
    {409, "OPERATION_CONFLICT", SharingServiceErrorCase::conflict},
    {409, "SHARING_STATE_CONFLICT", SharingServiceErrorCase::conflict},
    {409, "DEVICE_REVISION_CONFLICT", SharingServiceErrorCase::conflict},
    {429, "SHARING_LIMIT", SharingServiceErrorCase::rateLimited},
    {503, "SERVICE_UNAVAILABLE", SharingServiceErrorCase::unknownCommit},
};

// For any other command a 201 is not an accepted answer: it falls through to the refusal branch,
// where a reply that carries data ends as unconfirmed.
bool acceptsCreated(const sharing::SharingCommand& command) {
    return std::holds_alternative<sharing::SharingCommand::Challenge>(command.value()) ||
        std::holds_alternative<sharing::SharingCommand::Reserve>(command.value());
}

} // namespace

HTTPSharingTransport::HTTPSharingTransport(AccountHTTPConfiguration configuration,
                                           std::shared_ptr<AccountHTTPExecuting> executor)
    : configuration_(std::move(configuration)), executor_(std::move(executor)) {}

useraccounts::AuthenticatedResponse<sharing::SharingResponse>
HTTPSharingTransport::sharing(const sharing::SharingCommand& command, const useraccounts::OpaqueCredential& credential,
                              std::stop_token stop) const {
    // Declared outside the try block so that the handlers can still read what was gathered before
    // a failure.
    SessionActivityAccumulator activity;
    sharing::SharingHTTPRequest request;
    // Nothing has been sent at this point, so these failures carry no activity. A case named by
    // the command is kept; anything else counts as invalidInput. The block is separate because the
    // next step needs the finished request's method.
    try {
        request = command.request();
    } catch (const sharing::SharingServiceError& error) {
        throw SharingServiceFailure(error.errorCase(), std::nullopt);
    } catch (...) {
        throw SharingServiceFailure(SharingServiceErrorCase::invalidInput, std::nullopt);
    }
    const auto unconfirmed =
        request.method == "GET" ? SharingServiceErrorCase::unavailable : SharingServiceErrorCase::unknownCommit;
    try {
        // Tested before the URL is built, so a mismatch in either name or audience sends nothing.
        if (configuration_.accountEnvironment.name != sharing::SharingWire::environment ||
            configuration_.accountEnvironment.audience != sharing::SharingWire::audience) {
            failWith(SharingServiceErrorCase::unavailable);
        }
        auto url = platform::UrlComponents::parse(configuration_.origin);
        if (!url) failWith(SharingServiceErrorCase::invalidInput);
        // The configured origin may carry a path, query or fragment of its own; all three are
        // replaced or cleared so that none reaches the request.
        url->path = request.path;
        url->query.reset();
        url->fragment.reset();
        if (!request.query.empty()) {
            std::string query;
            for (const auto& [name, value] : request.query) { // a map: sorted by name
                if (!query.empty()) query += '&';
                // Name and value are encoded before they are joined, so the separators added here
                // stay distinct from the data. Entries a=1 and b=2 give "a=1&b=2".
                query += platform::percentEncoded(name) + "=" + platform::percentEncoded(value);
            }
            url->query = std::move(query);
        }
        platform::HttpRequest http;
        http.method = request.method;
        http.url = url->string();
        if (http.url.size() > kLongestSharingUrl) failWith(SharingServiceErrorCase::invalidInput);
        http.requestTimeout = std::chrono::seconds(20);
        http.headers.set("X-Tessory-Contract", kAccountContract);
        http.headers.set("X-Tessory-Audience", configuration_.accountEnvironment.audience);
        http.headers.set("X-Tessory-Sharing-Contract", std::string(sharing::SharingWire::contract));
        http.headers.set("Accept", "application/json");
        http.headers.set("Cache-Control", "no-store");
        // The bearer value must have the form of a flow verifier, 43 base64url characters for 32
        // bytes, which is narrower than the general rule for credentials. Another form throws
        // invalidSession, which passes the handlers below unchanged, and nothing is sent.
        credential.withValue([&](std::string_view value) {
            (void)useraccounts::FlowVerifier::fromProtectedValue(value);
            setBearerAuthorization(http.headers, value);
        });
        if (request.body) {
            // A body of exactly the maximum size still goes out; a larger one is refused before
            // sending.
            if (static_cast<std::int64_t>(request.body->size()) > request.maximumBodyBytes) {
                failWith(SharingServiceErrorCase::bodyTooLarge);
            }
            http.headers.set("Content-Type", "application/json; charset=utf-8");
            http.body = *request.body;
        }
        // Taken right before the call, so the whole duration of the exchange lies after the stamp
        // that decodeResponse receives.
        const auto sentAt = sharing::SharingClockStamp::continuousNow();
        AccountHTTPResponse response;
        // This inner handler takes every exception of the executor, a stopped transfer included.
        // Without it an AccountError thrown there could reach the outer handlers and leave as a
        // verdict on the session.
        try {
            response = executor_->execute(http, stop);
        } catch (...) {
            failWith(unconfirmed);
        }

        // Counts the bytes of names and values only, without separators. Both size limits are
        // applied before the body is parsed.
        std::size_t headerBytes = 0;
        for (const auto& [name, value] : response.headers) headerBytes += name.size() + value.size();
        if (headerBytes > kReplyHeaderLimit || response.body.size() > kAccountReplyBodyLimit) failWith(unconfirmed);
        const auto cacheControl = response.headers.find("cache-control");
        const auto contentType = response.headers.find("content-type");
        // Both headers are mandatory whatever the status. A 503 that brings an HTML page is
        // refused here and never reaches the table of routes.
        if (cacheControl == response.headers.end() || !replychecks::listsNoStore(cacheControl->second) ||
            contentType == response.headers.end() || !replychecks::isJsonContentType(replychecks::asciiLower(contentType->second))) {
            failWith(unconfirmed);
        }
        const auto document =
            sharing::SharingWire::decodeBody<SharingHTTPDocument>(response.body, kAccountReplyBodyLimit);
        const bool accepted = response.status == 200 || (response.status == 201 && acceptsCreated(command));
        if (accepted) {
            // A success status with an error envelope contradicts itself, so neither half is
            // believed.
            if (!document.data || document.errorCode) failWith(unconfirmed);
            // Taken in before decoding, so that a failure to decode can still report the session's
            // activity.
            activity.include(response.headers);
            // The command decodes bytes, so the data is written out as JSON again. Key order and
            // spacing can differ from what was received, because nlohmann::json sorts object keys
            // by default.
            std::string data = document.data->dump();
            auto decoded = command.decodeResponse(platform::asBytes(data), sentAt);
            platform::cleanse(data);
            // A decoded answer is not enough: the result must carry an activity, so a reply
            // without one is refused.
            if (!activity.latest()) failWith(unconfirmed);
            return {std::move(decoded), *activity.latest()};
        }
        // A refusal reports no session activity: only an accepted answer's headers are taken in.
        if (!document.errorCode || document.data) failWith(unconfirmed);
        const auto& code = *document.errorCode;
        // Leaves as an AccountError, because it concerns the session and not the command. A 401
        // with "DEVICE_PROOF_REFUSED" goes on to the table and becomes proofRefused.
        if (response.status == 401 && code == "SESSION_INVALID") throw AccountError(AccountErrorCase::unauthorized);
        // Believed only when the request's own limit was exactly 65,536 bytes; under another limit
        // the same reply matches no route and ends as unconfirmed.
        if (response.status == 413 && code == "SHARING_BODY_TOO_LARGE" && request.maximumBodyBytes == 65'536) {
            failWith(SharingServiceErrorCase::bodyTooLarge);
        }
        for (const auto& route : kErrorRoutes) {
            if (route.status == response.status && route.code == code) failWith(route.cause);
        }
        failWith(unconfirmed);
    } catch (const SharingCause& found) {
        // Only unavailable is replaced: for a POST it becomes unknownCommit, while a cause such as
        // conflict leaves as it was found.
        const auto cause = found.cause == SharingServiceErrorCase::unavailable ? unconfirmed : found.cause;
        throw SharingServiceFailure(cause, activity.latest());
    } catch (const AccountError& error) {
        // These two cases speak about the session and are rethrown as they are; any other account
        // error becomes an unconfirmed sharing failure.
        if (error.errorCase() == AccountErrorCase::unauthorized ||
            error.errorCase() == AccountErrorCase::invalidSession) {
            throw;
        }
        throw SharingServiceFailure(unconfirmed, activity.latest());
    } catch (const SharingServiceFailure&) {
        // Has to stand before the catch-all, which would replace the cause and activity of a
        // failure that is already complete.
        throw;
    } catch (...) {
        throw SharingServiceFailure(unconfirmed, activity.latest());
    }
}

useraccounts::AuthenticatedResponse<sharing::SharingResponse>
HTTPUserAccountService::sharing(const sharing::SharingCommand& command,
                                const useraccounts::OpaqueCredential& credential, std::stop_token stop) const {
    // The temporary transport gets a copy of the configuration and shares the executor, so no
    // state passes from one call to the next through it.
    return HTTPSharingTransport(configuration_, executor_).sharing(command, credential, std::move(stop));
}

} // namespace tessory::accounthttp
