/*
 * Runs an HTTPUserAccountService against scripted replies and a stopped clock. A test queues its
 * replies first, then calls the service; each request takes one step off the front of the queue,
 * and accountErrorOf turns a thrown account error into a value to compare. Envelopes carry kNow as
 * the server time and serviceWith uses the same instant by default, so the two clocks agree unless
 * a test passes another one.
 */
#pragma once
// Shared pieces of the account client's tests: an executor that answers from
// a script, replies in the service's envelope, and login contexts.

#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"
#include "TessoryUserAccountHTTP/wire/AccountWire.hpp"

#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessory::accounthttp::testing {

using namespace useraccounts;
using Json = nlohmann::json;

// Tests write their deadlines as fixed dates around this instant, so moving it would turn live
// sessions and flows into expired ones or the reverse.
inline constexpr const char* kNow = "2030-01-01T10:00:00.000Z";

inline platform::SwiftDate instantAt(const std::string& text) { return AccountWire::date(text); }

// Dividing by 1000.0 keeps the fraction: 250 milliseconds become 0.25 seconds, where integer
// division would give 0. A negative count goes back in time.
inline std::string timeAfter(const std::string& base, long long milliseconds) {
    return AccountWire::formatDate(
        platform::SwiftDate{instantAt(base).secondsSinceReferenceDate + milliseconds / 1000.0});
}

// The three session headers of a reply seen at `lastSeen` (absolute 30 days on).
inline std::map<std::string, std::string> sessionHeaders(const std::string& lastSeen,
                                                         const std::string& absolute = "2030-01-31T10:00:00.000Z") {
    // Seven days in milliseconds.
    const long long week = 604'800'000;
    // The idle expiry is capped at the absolute one. Last seen on 1 January at 10:00 gives 8
    // January, but last seen on 28 January would give 4 February and is cut to 31 January.
    const auto idle = std::min(instantAt(timeAfter(lastSeen, week)), instantAt(absolute));
    return {{"x-tessory-session-absolute-expires-at", absolute},
            {"x-tessory-session-idle-expires-at", AccountWire::formatDate(idle)},
            {"x-tessory-session-last-seen-at", lastSeen}};
}

inline AccountHTTPResponse envelopeReply(int status, const Json& member, bool isError = false,
                                         std::map<std::string, std::string> extra = {}) {
    Json document = {{"contract", kAccountContract},
                     {"httpRequestId", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                     {"serverTime", kNow}};
    // The member goes under exactly one of the two keys. The status is not derived from isError,
    // so the caller has to pass a pair that fits.
    document[isError ? "error" : "data"] = member;
    AccountHTTPResponse response;
    response.status = status;
    response.headers = {{"cache-control", "no-store"}, {"content-type", "application/json; charset=utf-8"}};
    // Applied after the defaults, so a test can replace a standard header as well as add one.
    for (auto& [name, value] : extra) response.headers[name] = value;
    const std::string body = document.dump();
    response.body.assign(body.begin(), body.end());
    return response;
}

inline AccountHTTPResponse errorReply(int status, const std::string& code) {
    return envelopeReply(status, {{"code", code}, {"message", "no"}, {"retryable", false}}, true);
}

// Answers each request with the next scripted reply (or error); records what was sent.
class ScriptedExecutor final : public AccountHTTPExecuting {
public:
    using Step = std::function<AccountHTTPResponse(const platform::HttpRequest&)>;
    std::deque<Step> steps;
    // Holds every request passed to execute, including those that ended in an error.
    std::vector<platform::HttpRequest> sent;

    void reply(AccountHTTPResponse response) {
        // The step keeps its own copy of the response, so the caller may change or reuse its
        // object afterwards.
        steps.push_back([response](const platform::HttpRequest&) { return response; });
    }
    void fail() {
        // Nothing is thrown while queueing; the timeout occurs when a request reaches this step.
        steps.push_back([](const platform::HttpRequest&) -> AccountHTTPResponse {
            throw platform::HttpTransportError(platform::HttpTransportErrorKind::timedOut);
        });
    }
    AccountHTTPResponse execute(const platform::HttpRequest& request, std::stop_token) override {
        sent.push_back(request);
        // A request beyond the script fails like an unreachable host; taking the front of an empty
        // deque would be undefined behaviour.
        if (steps.empty()) throw platform::HttpTransportError(platform::HttpTransportErrorKind::cannotConnectToHost);
        // The step leaves the queue before it runs, so one that throws is used up too and the next
        // request gets the next step.
        Step step = std::move(steps.front());
        steps.pop_front();
        return step(request);
    }
};

inline AccountHTTPConfiguration devConfiguration(std::string origin = "https://accounts.example.com") {
    return {std::move(origin), AccountHTTPConfiguration::environment()};
}

inline HTTPUserAccountService serviceWith(std::shared_ptr<AccountHTTPExecuting> executor,
                                          AccountHTTPConfiguration configuration = devConfiguration(),
                                          std::string now = kNow) {
    // The clock lambda outlives this call, so it captures the text by value.
    return HTTPUserAccountService(std::move(configuration), std::move(executor), nullptr,
                                  [now] { return instantAt(now); });
}

inline ProtectedLoginContext loginContext(const std::string& email = "ada@example.com") {
    return ProtectedLoginContext(email, "Ada's laptop", AccountEnvironment::dev2(), platform::Uuid::random(), false,
                                 platform::Uuid::random(), FlowVerifier());
}

// The secret a protected value lends, for comparing what was sent.
template <class Protected>
std::string textOf(const Protected& value) {
    return value.withValue([](std::string_view text) { return std::string(text); });
}

// An empty result means that nothing was thrown. An AuthenticatedOperationFailure is reduced to
// its cause, and other exceptions pass through and fail the test.
template <class Operation>
std::optional<AccountErrorCase> accountErrorOf(Operation&& operation) {
    try {
        operation();
    } catch (const AccountError& error) {
        return error.errorCase();
    } catch (const AuthenticatedOperationFailure& failure) {
        return failure.cause();
    }
    return std::nullopt;
}

} // namespace tessory::accounthttp::testing
