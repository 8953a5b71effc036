#include "CodexAccounts/transport/ZudoRerazTransportCore.hpp"

#include "TessoryFoundation/records/CredentialJSONDocument.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/http/HttpDate.hpp"
#include "TessoryPlatform/http/HttpTransportError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <random>

namespace tessory::app {

namespace {

using Kind = ZudoRerazReadFailure::Kind;
using platform::HttpTransportError;
using platform::HttpTransportErrorKind;

// 9999-12-31 23:59:59 UTC in seconds since 1970.
constexpr double kLatestDateSeconds = 253'402'300'799.0;

double unixSeconds(platform::WallTime time) { return std::chrono::duration<double>(time.time_since_epoch()).count(); }

platform::WallTime wallPlus(platform::WallTime time, double seconds) {
    return time + std::chrono::round<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

std::chrono::nanoseconds secondsDuration(double seconds) {
    return std::chrono::round<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::CancellationError&) {
        return true;
    } catch (const HttpTransportError& transport) {
        return transport.errorCase() == HttpTransportErrorKind::cancelled;
    } catch (...) {
        return false;
    }
}

std::function<double(double, double)> defaultUniform() {
    struct Source {
        std::mutex lock;
        std::mt19937_64 engine{std::random_device{}()};
    };
    auto source = std::make_shared<Source>();
    return [source](double low, double high) {
        std::lock_guard guard(source->lock);
        return std::uniform_real_distribution<double>(low, std::nextafter(high, high + 1))(source->engine);
    };
}

std::string endpointPath(const std::string& url) {
    // scheme://authority/path?query#fragment: the path alone keys the cool-downs.
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    const auto pathStart = url.find('/', scheme + 3);
    if (pathStart == std::string::npos) return {};
    const auto pathEnd = url.find_first_of("?#", pathStart);
    return url.substr(pathStart, pathEnd == std::string::npos ? std::string::npos : pathEnd - pathStart);
}

} // namespace

bool ZudoRerazTransportSystemSleeper::sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) {
    std::mutex lock;
    std::condition_variable_any woken;
    std::unique_lock guard(lock);
    woken.wait_for(guard, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

ZudoRerazTransportCore::ZudoRerazTransportCore(ZudoRerazTransportSettings settings,
                                               ZudoRerazTransportDependencies dependencies)
    : settings_(std::move(settings)), http_(std::move(dependencies.http)),
      clock_(dependencies.clock != nullptr ? dependencies.clock : &platform::SystemClock::shared()),
      sleeper_(dependencies.sleeper ? std::move(dependencies.sleeper)
                                    : std::make_shared<ZudoRerazTransportSystemSleeper>()),
      uniform_(dependencies.uniform ? std::move(dependencies.uniform) : defaultUniform()),
      diagnostics_(dependencies.diagnostics ? std::move(dependencies.diagnostics)
                                            : storage::ProductDiagnostics::shared()),
      forbiddenReadLimit_(std::clamp<std::int64_t>(settings_.forbiddenReadLimit, 1, kMaximumForbiddenReadLimit)) {}

double ZudoRerazTransportCore::uniform(double low, double high) const { return uniform_(low, high); }

bool ZudoRerazTransportCore::sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) const {
    if (stop.stop_requested()) return false;
    if (duration <= std::chrono::nanoseconds::zero()) return true;
    return sleeper_->sleepFor(duration, stop) && !stop.stop_requested();
}

platform::HttpResponse ZudoRerazTransportCore::send(platform::HttpRequest request, std::size_t successBodyCap,
                                                    std::optional<std::size_t> errorBodyCap,
                                                    std::stop_token stop) const {
    if (stop.stop_requested()) throw platform::CancellationError();
    request.followRedirects = false;
    request.resourceTimeout = std::min(request.resourceTimeout, settings_.sessionResourceTimeout);
    request.maximumBodyBytes = successBodyCap;
    request.bodyLimitForResponse =
        [successBodyCap, errorBodyCap](int status, const platform::HttpHeaders&) -> std::optional<std::size_t> {
        if (isRedirect(status)) return std::nullopt;
        if (status >= 200 && status <= 299) return successBodyCap;
        return errorBodyCap;
    };
    auto response = http_->perform(request, stop);
    if (isRedirect(response.status)) throw HttpTransportError(HttpTransportErrorKind::cancelled);
    return response;
}

std::optional<platform::WallTime> ZudoRerazTransportCore::retryAfter(const std::optional<std::string>& header,
                                                                     platform::WallTime now) {
    if (!header || !platform::isValidUtf8(*header)) return std::nullopt;
    const std::string_view text = platform::trimWhitespaceAndNewlines(*header);
    if (text.empty() || text.size() > 128) return std::nullopt;
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Up to 128 digits: read as a double, as the number may exceed 64 bits.
        const double seconds = std::strtod(std::string(text).c_str(), nullptr);
        // The wall clock counts nanoseconds in 64 bits; later dates cannot be held.
        const double representable = std::chrono::duration<double>(platform::WallTime::max() - now).count() - 1;
        if (std::isfinite(seconds) && seconds <= kLatestDateSeconds - unixSeconds(now) && seconds < representable) {
            return wallPlus(now, seconds);
        }
    }
    const auto date = platform::parseHttpDate(text);
    if (!date) return std::nullopt;
    const auto wallDate = std::chrono::time_point_cast<platform::WallTime::duration>(*date);
    if (unixSeconds(wallDate) > kLatestDateSeconds) return std::nullopt;
    return std::max(now, wallDate);
}

ZudoRerazReadFailure ZudoRerazTransportCore::readFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const HttpTransportError& transport) {
        switch (transport.errorCase()) {
        case HttpTransportErrorKind::notConnectedToInternet: return ZudoRerazReadFailure(Kind::offline);
        case HttpTransportErrorKind::timedOut: return ZudoRerazReadFailure(Kind::timeout);
        case HttpTransportErrorKind::networkConnectionLost:
        case HttpTransportErrorKind::cannotConnectToHost:
        case HttpTransportErrorKind::cannotFindHost: return ZudoRerazReadFailure(Kind::transportFailure);
        default: return ZudoRerazReadFailure(Kind::httpRejected);
        }
    } catch (...) {
        return ZudoRerazReadFailure(Kind::transportFailure);
    }
}

ZudoRerazReadFailure ZudoRerazTransportCore::mergeReadCooldown(const ZudoRerazReadFailure& failure,
                                                               const std::string& endpoint) {
    std::lock_guard guard(cooldownLock_);
    const auto deadline = [](const ZudoRerazReadFailure& value) {
        return value.retryNotBefore.value_or(platform::WallTime::min());
    };
    if (const auto found = readCooldowns_.find(endpoint);
        found != readCooldowns_.end() && deadline(found->second) > deadline(failure)) {
        return found->second;
    }
    readCooldowns_.insert_or_assign(endpoint, failure);
    return failure;
}

std::optional<ZudoRerazReadFailure> ZudoRerazTransportCore::activeCooldown(const std::string& endpoint) const {
    const auto now = clock_->wallNow();
    std::lock_guard guard(cooldownLock_);
    const auto found = readCooldowns_.find(endpoint);
    if (found == readCooldowns_.end() || !found->second.retryNotBefore || *found->second.retryNotBefore <= now) {
        return std::nullopt;
    }
    return found->second;
}

void ZudoRerazTransportCore::read(const platform::HttpRequest& request,
                                  const std::function<void(const nlohmann::json&)>& decode, std::stop_token stop) {
    if (request.method != "GET") throw ZudoRerazError(ZudoRerazError::Case::invalidResponse);
    const std::string endpoint = endpointPath(request.url);
    const auto start = clock_->continuous();
    const auto budget = std::chrono::duration_cast<std::chrono::nanoseconds>(settings_.readBudget);
    const auto remaining = [&] { return budget - (clock_->continuous() - start); };

    if (auto cooldown = activeCooldown(endpoint)) throw *cooldown;
    if (stop.stop_requested()) throw ZudoRerazError(ZudoRerazError::Case::cancelled);

    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto left = remaining();
        if (left <= std::chrono::nanoseconds::zero()) throw ZudoRerazReadFailure(Kind::timeout);
        if (auto cooldown = activeCooldown(endpoint)) throw *cooldown;

        std::exception_ptr error;
        try {
            auto copy = request;
            const auto leftMilliseconds =
                std::max(std::chrono::milliseconds(1), std::chrono::ceil<std::chrono::milliseconds>(left));
            copy.requestTimeout = std::min(leftMilliseconds, settings_.sessionRequestTimeout);
            copy.resourceTimeout = leftMilliseconds;
            platform::HttpResponse response;
            try {
                response = send(std::move(copy), kMaximumReadBodyBytes, std::nullopt, stop);
            } catch (const HttpTransportError& transport) {
                if (transport.errorCase() != HttpTransportErrorKind::dataLengthExceedsMaximum) throw;
                throw ZudoRerazReadFailure(Kind::invalidResponse);
            }
            if (stop.stop_requested()) throw ZudoRerazError(ZudoRerazError::Case::cancelled);

            if (response.status < 200 || response.status > 299) {
                const int status = response.status;
                const Kind kind = (status == 500 || status == 502 || status == 503 || status == 504)
                    ? Kind::serverFailure
                    : status == 429 ? Kind::rateLimited
                    : status == 401 ? Kind::accessRejected
                                    : Kind::httpRejected;
                const auto now = clock_->wallNow();
                ZudoRerazReadFailure failure(kind, status, retryAfter(response.headers.value("Retry-After"), now));
                if (kind == Kind::serverFailure || kind == Kind::rateLimited) {
                    if (!failure.retryNotBefore) failure.retryNotBefore = wallPlus(now, uniform(0.35, 0.7));
                    failure = mergeReadCooldown(failure, endpoint);
                }
                throw failure;
            }

            const std::string_view body = platform::asText(response.body);
            try {
                if (body.size() > kMaximumReadBodyBytes || !platform::isValidUtf8(body)) throw std::exception();
                const auto document = foundation::CredentialJSONDocument::decode(body, kMaximumReadBodyBytes, false);
                if (!document.is_object()) throw std::exception();
                decode(document);
            } catch (...) {
                throw ZudoRerazReadFailure(Kind::invalidResponse);
            }
            return;
        } catch (...) {
            error = std::current_exception();
        }

        // Failure within the read.
        if (stop.stop_requested() || isCancellation(error)) throw ZudoRerazError(ZudoRerazError::Case::cancelled);
        try {
            std::rethrow_exception(error);
        } catch (const ZudoRerazError& failure) {
            if (failure.errorCase() == ZudoRerazError::Case::cancelled) throw;
        } catch (...) {}
        ZudoRerazReadFailure failure = readFailure(error);
        try {
            std::rethrow_exception(error);
        } catch (const ZudoRerazReadFailure& thrown) {
            failure = thrown;
        } catch (...) {}

        const auto now = clock_->wallNow();
        const double delay = failure.retryNotBefore
            ? std::max(0.0, std::chrono::duration<double>(*failure.retryNotBefore - now).count())
            : uniform(0.35, 0.7);
        switch (failure.kind) {
        case Kind::rateLimited:
        case Kind::serverFailure:
        case Kind::timeout:
        case Kind::transportFailure:
            if (attempt == 0 && remaining() > secondsDuration(delay + 0.1)) {
                if (!sleepFor(secondsDuration(delay), stop)) throw ZudoRerazError(ZudoRerazError::Case::cancelled);
                continue;
            }
            [[fallthrough]];
        case Kind::offline: {
            const auto end = wallPlus(clock_->wallNow(), uniform(15, 20));
            failure.retryNotBefore = failure.retryNotBefore ? std::max(*failure.retryNotBefore, end) : end;
            throw mergeReadCooldown(failure, endpoint);
        }
        case Kind::accessRejected:
        case Kind::invalidResponse:
        case Kind::malformedQuota:
        case Kind::httpRejected: throw failure;
        }
    }
    throw ZudoRerazReadFailure(Kind::timeout);
}

ZudoRerazTransportCore::ForbiddenKey ZudoRerazTransportCore::forbiddenKey(ZudoRerazDisplayEndpoint endpoint,
                                                                          const ZudoRerazAccount& account) {
    // Fingerprinted field by field, each after its length, straight from the
    // account: a list or a tree of the tokens would be released unwiped.
    platform::Sha256Stream stream;
    for (const std::string* field :
         {&account.accountID, &account.userID, &account.accessToken, &account.refreshToken, &account.idToken}) {
        const std::uint64_t length = field->size();
        stream.update(platform::ByteView(reinterpret_cast<const std::uint8_t*>(&length), sizeof length));
        stream.update(platform::asBytes(*field));
    }
    return {endpoint, platform::hexLower(stream.finish())};
}

void ZudoRerazTransportCore::dropExpiredForbiddenReads(platform::WallTime now) {
    std::erase_if(forbiddenReads_, [&](const auto& entry) {
        return now - entry.second.rememberedAt >= kForbiddenReadLifetime || now < entry.second.rememberedAt;
    });
}

void ZudoRerazTransportCore::checkForbiddenRead(ZudoRerazDisplayEndpoint endpoint, const ZudoRerazAccount& account) {
    const auto key = forbiddenKey(endpoint, account);
    const auto now = clock_->wallNow();
    std::lock_guard guard(forbiddenLock_);
    dropExpiredForbiddenReads(now);
    if (forbiddenReads_.contains(key)) throw ZudoRerazReadFailure(Kind::httpRejected, 403);
    if (static_cast<std::int64_t>(forbiddenReads_.size()) >= forbiddenReadLimit_) {
        throw ZudoRerazError(ZudoRerazError::Case::unavailable);
    }
}

void ZudoRerazTransportCore::rememberForbiddenRead(const std::exception_ptr& error, ZudoRerazDisplayEndpoint endpoint,
                                                   const ZudoRerazAccount& account) noexcept {
    try {
        try {
            std::rethrow_exception(error);
        } catch (const ZudoRerazReadFailure& failure) {
            if (failure.statusCode != 403) return;
        } catch (...) {
            return;
        }
        const auto key = forbiddenKey(endpoint, account);
        const auto now = clock_->wallNow();
        std::lock_guard guard(forbiddenLock_);
        dropExpiredForbiddenReads(now);
        if (forbiddenReads_.contains(key)) return;
        if (static_cast<std::int64_t>(forbiddenReads_.size()) < forbiddenReadLimit_) {
            forbiddenReads_.emplace(key, ForbiddenEntry{now});
        }
    } catch (...) {
        // A key that cannot be computed is not remembered.
    }
}

void ZudoRerazTransportCore::forgetForbiddenRead(ZudoRerazDisplayEndpoint endpoint,
                                                 const ZudoRerazAccount& account) noexcept {
    try {
        const auto key = forbiddenKey(endpoint, account);
        std::lock_guard guard(forbiddenLock_);
        forbiddenReads_.erase(key);
    } catch (...) {}
}

storage::DiagnosticFailure ZudoRerazTransportCore::diagnosticFailure(const std::exception_ptr& error) noexcept {
    using Failure = storage::DiagnosticFailure;
    if (!error) return Failure::none;
    try {
        std::rethrow_exception(error);
    } catch (const platform::CancellationError&) {
        return Failure::cancelled;
    } catch (const ZudoRerazReadFailure& failure) {
        switch (failure.kind) {
        case Kind::accessRejected:
        case Kind::rateLimited:
        case Kind::serverFailure:
        case Kind::httpRejected: return Failure::httpRejected;
        case Kind::offline:
        case Kind::transportFailure: return Failure::network;
        case Kind::timeout: return Failure::timeout;
        case Kind::invalidResponse:
        case Kind::malformedQuota: return Failure::invalidResponse;
        }
        return Failure::unknown;
    } catch (const ZudoRerazError& failure) {
        switch (failure.errorCase()) {
        case ZudoRerazError::Case::cancelled: return Failure::cancelled;
        case ZudoRerazError::Case::expired: return Failure::timeout;
        case ZudoRerazError::Case::portInUse: return Failure::busy;
        case ZudoRerazError::Case::invalidResponse: return Failure::invalidResponse;
        case ZudoRerazError::Case::identityMismatch: return Failure::identityMismatch;
        case ZudoRerazError::Case::unauthorized: return Failure::httpRejected;
        case ZudoRerazError::Case::secureStorage: return Failure::storage;
        case ZudoRerazError::Case::desktopRefreshPending:
        case ZudoRerazError::Case::unavailable:
        case ZudoRerazError::Case::browserUnavailable: return Failure::unknown;
        }
        return Failure::unknown;
    } catch (const HttpTransportError& transport) {
        return transport.errorCase() == HttpTransportErrorKind::cancelled ? Failure::cancelled : Failure::network;
    } catch (...) {
        return Failure::unknown;
    }
}

void ZudoRerazTransportCore::finishScope(storage::DiagnosticScope& scope, const std::exception_ptr& error) noexcept {
    if (!error) {
        scope.finish(storage::DiagnosticOutcome::succeeded, storage::DiagnosticFailure::none);
        return;
    }
    const auto failure = diagnosticFailure(error);
    std::optional<std::int64_t> status;
    try {
        std::rethrow_exception(error);
    } catch (const ZudoRerazReadFailure& readFailure) {
        status = readFailure.statusCode;
    } catch (...) {}
    scope.finish(failure == storage::DiagnosticFailure::cancelled ? storage::DiagnosticOutcome::cancelled
                                                                  : storage::DiagnosticOutcome::failed,
                 failure, std::nullopt, status);
}

} // namespace tessory::app
