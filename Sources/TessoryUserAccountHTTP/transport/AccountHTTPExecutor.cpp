/*
 * Sends account and profile requests and reduces each answer to a status, checked headers and a
 * body. Both executors copy the caller's request, fix the redirect, time-out and size settings on
 * the copy, and pass it to exchange with the error they raise for a refusal. exchange performs the
 * transfer, wipes the copied request body and checks the reply before building the result. The
 * profile executor also checks the path first and picks its size limit by the reply's status.
 */
#include "TessoryUserAccountHTTP/transport/AccountHTTPExecutor.hpp"

#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TessoryPlatform/http/UrlComponents.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <chrono>

namespace tessory::accounthttp {

using useraccounts::AccountError;
using useraccounts::AccountErrorCase;
using useraccounts::ProfileServiceError;
using useraccounts::ProfileServiceErrorCase;

namespace {

std::string asciiLowercased(std::string text) {
    for (char& character : text) {
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
    }
    return text;
}

std::shared_ptr<platform::HttpClient> orDefaultClient(std::shared_ptr<platform::HttpClient> http) {
    // Making the client loads nothing: libcurl comes with its first request.
    return http ? std::move(http) : std::make_shared<platform::HttpCurlClient>();
}

platform::HttpRequest isolated(const platform::HttpRequest& request) {
    // The caller's request is const and stays as it is. The body wiped later is this copy's, so
    // the caller remains responsible for its own.
    platform::HttpRequest copy = request;
    copy.followRedirects = false;
    copy.requestTimeout = std::chrono::seconds(20);
    copy.resourceTimeout = std::chrono::seconds(30);
    return copy;
}

bool isOverLimit(const platform::HttpTransportError& error) {
    return error.errorCase() == platform::HttpTransportErrorKind::dataLengthExceedsMaximum;
}

std::vector<std::pair<std::string, std::string>> fieldsOf(const platform::HttpHeaders& headers) {
    std::vector<std::pair<std::string, std::string>> fields;
    fields.reserve(headers.size());
    for (const auto& field : headers.fields()) fields.emplace_back(field.name, field.value);
    return fields;
}

// The refuse callable must throw. If it returned, a reply from a different URL would go on to be
// accepted.
template <class Refusal>
AccountHTTPResponse exchange(platform::HttpClient& http, platform::HttpRequest request, std::stop_token stop,
                             Refusal refuse) {
    platform::HttpResponse response;
    try {
        response = http.perform(request, stop);
    } catch (const platform::HttpTransportError& error) {
        platform::cleanse(request.body);
        // The body (declared or received) passed the limit: abandoned unread.
        if (isOverLimit(error)) refuse();
        throw;
    }
    // The wipe comes before the reply checks because any of them may throw and leave the function.
    platform::cleanse(request.body);
    // The texts are compared exactly, so a reply reported under any other URL is refused, in
    // addition to redirects being switched off.
    if (response.url != request.url) refuse();
    // Two names that differ only in case were merged on arrival; the service's
    // replies must not hold them (Cache-Control beside cache-control).
    if (response.headers.mergedCaseVariants()) throw AccountError(AccountErrorCase::unavailable);
    AccountHTTPResponse result;
    result.status = response.status;
    result.headers = normalizeHTTPHeaders(fieldsOf(response.headers));
    result.body = std::move(response.body);
    return result;
}

} // namespace

std::map<std::string, std::string>
normalizeHTTPHeaders(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::map<std::string, std::string> headers;
    std::size_t total = 0;
    for (const auto& [name, value] : fields) {
        if (!platform::isValidUtf8(name) || !platform::isValidUtf8(value)) {
            throw AccountError(AccountErrorCase::unavailable);
        }
        total += name.size() + value.size();
        // The sum covers all fields together: a 10-byte name with a 20-byte value adds 30. A total
        // of exactly 16384 still passes.
        if (total > kReplyHeaderLimit) throw AccountError(AccountErrorCase::unavailable);
        // Insertion fails when the lower-cased name is already there, so "Date" beside "date"
        // refuses the reply instead of one silently winning.
        if (!headers.emplace(asciiLowercased(name), value).second) throw AccountError(AccountErrorCase::unavailable);
    }
    return headers;
}

EphemeralAccountHTTPExecutor::EphemeralAccountHTTPExecutor(std::shared_ptr<platform::HttpClient> http)
    : http_(orDefaultClient(std::move(http))) {}

AccountHTTPResponse EphemeralAccountHTTPExecutor::execute(const platform::HttpRequest& request, std::stop_token stop) {
    platform::HttpRequest sent = isolated(request);
    sent.maximumBodyBytes = kAccountReplyBodyLimit;
    // Clears any limit callback the caller's request brought along, so the fixed account limit
    // applies to every status.
    sent.bodyLimitForResponse = nullptr;
    return exchange(*http_, std::move(sent), stop, [] { throw AccountError(AccountErrorCase::unavailable); });
}

EphemeralProfileHTTPExecutor::EphemeralProfileHTTPExecutor(std::shared_ptr<platform::HttpClient> http)
    : http_(orDefaultClient(std::move(http))) {}

AccountHTTPResponse EphemeralProfileHTTPExecutor::execute(const platform::HttpRequest& request, std::stop_token stop) {
    const auto parts = platform::UrlComponents::parse(request.url);
    // The prefix is tested on the parsed path, so the same text in a host or query does not count.
    // Other paths are refused before anything is sent.
    if (!parts || !parts->path.starts_with("/v1/profile/")) {
        throw ProfileServiceError(ProfileServiceErrorCase::invalidInput);
    }
    const bool avatarRead =
        request.method == "GET" && (parts->path == "/v1/profile/avatar" || parts->path.ends_with("/avatar"));
    platform::HttpRequest sent = isolated(request);
    sent.maximumBodyBytes = kProfileReplyBodyLimit;
    // The flag is captured by value, so the callback does not depend on this function's locals. An
    // avatar answered 200 may take 98304 bytes; the same GET answered 404 gets 16384.
    sent.bodyLimitForResponse = [avatarRead](int status, const platform::HttpHeaders&) -> std::optional<std::size_t> {
        return avatarRead && status == 200 ? kAvatarReplyBodyLimit : kProfileReplyBodyLimit;
    };
    // Only an oversized body or a changed URL raises this profile error; header faults found in
    // exchange are AccountErrors here as well.
    return exchange(*http_, std::move(sent), stop,
                    [] { throw ProfileServiceError(ProfileServiceErrorCase::unavailable); });
}

} // namespace tessory::accounthttp
