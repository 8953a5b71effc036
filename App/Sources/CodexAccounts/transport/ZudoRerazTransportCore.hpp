#pragma once
// The core every network operation of ZudoRerazTransport stands on:
//
// - the bounded JSON read: GET only, one overall time budget (20 s), at most
//   one retry (rate limits, server failures, time-outs and transport failures,
//   when the budget still covers the wait), a 1 MiB body cap enforced while the
//   body downloads, strict JSON with an object at the top;
// - the cool-down table: per endpoint path, the failure in force and the time
//   before which that path is not read again (rate limits, server failures,
//   network trouble); a later deadline always wins;
// - the set of refused reads: per display endpoint and per set of account
//   credentials, the reads the service refused with 403, so they are not sent
//   again; bounded by the forbidden-read limit;
// - classification of errors into ZudoRerazReadFailure, the Retry-After header
//   in both forms, and the failure class each error gives in diagnostics.
//
// Redirects are never followed: a 3xx redirect ends the request as cancelled.
// Cancellation always wins and records no cool-down.
//
// Entries of the refused set expire: an entry is dropped after the read
// cool-down of 15 minutes, and when a read of the same subject succeeds, so a
// full set never refuses every read until restart.
//
// Threads: every member may be called from any thread at once. The cool-down
// table and the refused set have a lock each; they are never held together and
// never across a request or a wait. Errors never hold a URL, header, body or
// token.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "CodexAccounts/transport/ZudoRerazTransportEnvironment.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticScope.hpp"
#include "TessoryPlatform/http/HttpRequest.hpp"
#include "TessoryPlatform/http/HttpResponse.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace tessory::app {

// The two identity endpoints whose refusals are remembered.
enum class ZudoRerazDisplayEndpoint { userInfo, workspace };

class ZudoRerazTransportCore {
public:
    static constexpr std::size_t kMaximumReadBodyBytes = 1'048'576;
    static constexpr std::size_t kMaximumErrorBodyBytes = 65'536;
    static constexpr std::int64_t kMaximumForbiddenReadLimit = 1024;
    // How long a remembered 403 holds before the same credentials are asked again.
    static constexpr std::chrono::minutes kForbiddenReadLifetime{15};

    ZudoRerazTransportCore(ZudoRerazTransportSettings settings, ZudoRerazTransportDependencies dependencies);

    const ZudoRerazTransportSettings& settings() const noexcept { return settings_; }
    std::int64_t forbiddenReadLimit() const noexcept { return forbiddenReadLimit_; }
    const platform::Clock& clock() const noexcept { return *clock_; }
    platform::HttpClient& http() const noexcept { return *http_; }
    storage::ProductDiagnostics& diagnostics() const noexcept { return *diagnostics_; }

    // The bounded read. `decode` turns the body's object into the caller's value;
    // anything it throws is an invalid response. Throws ZudoRerazReadFailure or
    // ZudoRerazError (cancelled, invalidResponse).
    void read(const platform::HttpRequest& request, const std::function<void(const nlohmann::json&)>& decode,
              std::stop_token stop);

    // One request with the session's limits: the 3xx redirects refused (as
    // cancelled), the body capped while it downloads (`successBodyCap` for 2xx,
    // `errorBodyCap` otherwise; an error body is abandoned unread without one).
    // Throws HttpTransportError or CancellationError.
    platform::HttpResponse send(platform::HttpRequest request, std::size_t successBodyCap,
                                std::optional<std::size_t> errorBodyCap, std::stop_token stop) const;

    // Retry-After as seconds or an HTTP date, relative to `now`.
    static std::optional<platform::WallTime> retryAfter(const std::optional<std::string>& header,
                                                        platform::WallTime now);
    // The kind of a transport error, without status or date.
    static ZudoRerazReadFailure readFailure(const std::exception_ptr& error);
    // Stores the failure unless the one in force ends later; returns the one in force.
    ZudoRerazReadFailure mergeReadCooldown(const ZudoRerazReadFailure& failure, const std::string& endpoint);
    // The failure in force for a path, when its deadline has not passed.
    std::optional<ZudoRerazReadFailure> activeCooldown(const std::string& endpoint) const;

    // Throws the remembered 403 for these credentials, or unavailable when the
    // refused set is full.
    void checkForbiddenRead(ZudoRerazDisplayEndpoint endpoint, const ZudoRerazAccount& account);
    // Remembers a 403 (any kind) for these credentials; ignores every other error.
    void rememberForbiddenRead(const std::exception_ptr& error, ZudoRerazDisplayEndpoint endpoint,
                               const ZudoRerazAccount& account) noexcept;
    // A read of these credentials succeeded: its refusal, if any, is forgotten.
    void forgetForbiddenRead(ZudoRerazDisplayEndpoint endpoint, const ZudoRerazAccount& account) noexcept;

    // The failure class of an error in the diagnostics log.
    static storage::DiagnosticFailure diagnosticFailure(const std::exception_ptr& error) noexcept;
    // Ends a scope with the outcome an error (or success, for null) gives.
    static void finishScope(storage::DiagnosticScope& scope, const std::exception_ptr& error) noexcept;

    // Runs `body` inside a diagnostics scope of (module, operation, none) and
    // passes its result or error on unchanged.
    template <class Body>
    static auto diagnosticOperation(storage::ProductDiagnostics& recorder, storage::DiagnosticModule module,
                                    storage::DiagnosticOperation operation, Body&& body) -> decltype(body()) {
        auto scope = recorder.scope(module, operation, storage::DiagnosticSource::none);
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                finishScope(scope, nullptr);
            } else {
                auto result = body();
                finishScope(scope, nullptr);
                return result;
            }
        } catch (...) {
            finishScope(scope, std::current_exception());
            throw;
        }
    }

    double uniform(double low, double high) const;
    bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) const;

private:
    struct ForbiddenEntry {
        platform::WallTime rememberedAt;
    };
    using ForbiddenKey = std::pair<ZudoRerazDisplayEndpoint, std::string>;

    static ForbiddenKey forbiddenKey(ZudoRerazDisplayEndpoint endpoint, const ZudoRerazAccount& account);
    // Requires: forbiddenLock_ held.
    void dropExpiredForbiddenReads(platform::WallTime now);

    ZudoRerazTransportSettings settings_;
    std::shared_ptr<platform::HttpClient> http_;
    const platform::Clock* clock_;
    std::shared_ptr<ZudoRerazTransportSleeper> sleeper_;
    std::function<double(double, double)> uniform_;
    std::shared_ptr<storage::ProductDiagnostics> diagnostics_;
    std::int64_t forbiddenReadLimit_;

    std::mutex forbiddenLock_;
    std::map<ForbiddenKey, ForbiddenEntry> forbiddenReads_;

    mutable std::mutex cooldownLock_;
    std::map<std::string, ZudoRerazReadFailure> readCooldowns_;
};

} // namespace tessory::app
