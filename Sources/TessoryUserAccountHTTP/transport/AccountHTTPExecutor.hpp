#pragma once
// The one way account, profile and sharing requests leave the application,
// and the plain result of one exchange.
//
// The ephemeral executors run each request on its own transfer of the
// platform's HTTP client (no cookies, credentials or cache; redirects not
// followed, so a 3xx reply is the response), with a 20-second request and a
// 30-second resource time-out, and read the body under a hard limit. They
// return whatever status the server sent; judging it is the pipeline's job.
// libcurl is loaded with the first request, never before. Thread-safe.

#include "TessoryUserAccounts/errors/AccountError.hpp"
#include "TessoryUserAccounts/session/ProfileServiceError.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/http/HttpClient.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <ostream>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace tessory::accounthttp {

inline constexpr std::size_t kAccountReplyBodyLimit = 262'144;
inline constexpr std::size_t kAvatarReplyBodyLimit = 98'304;
inline constexpr std::size_t kProfileReplyBodyLimit = 16'384;
inline constexpr std::size_t kReplyHeaderLimit = 16'384;

struct AccountHTTPResponse {
    int status = 0;
    // Names in lower case, one value per name.
    std::map<std::string, std::string> headers;
    platform::Bytes body;

    // Never a header, a token or the body.
    static constexpr const char* kDescription = "<account-http-response>";
};

inline std::ostream& operator<<(std::ostream& stream, const AccountHTTPResponse&) {
    return stream << AccountHTTPResponse::kDescription;
}

class AccountHTTPExecuting {
public:
    virtual ~AccountHTTPExecuting() = default;
    // Throws the transport's error for no response, AccountError (or, for the
    // profile executor, ProfileServiceError) for a reply it refuses.
    virtual AccountHTTPResponse execute(const platform::HttpRequest& request, std::stop_token stop) = 0;
};

// The reply's header fields as a lower-case dictionary: every name and value
// valid UTF-8, at most 16384 bytes of names and values together, and no two
// names equal after lower-casing. Repeated fields reach it merged already (as
// the platform's client hands them over). Throws AccountError unavailable.
std::map<std::string, std::string> normalizeHTTPHeaders(const std::vector<std::pair<std::string, std::string>>& fields);

// Carries the account, social and sharing requests; replies up to 262144 bytes.
class EphemeralAccountHTTPExecutor final : public AccountHTTPExecuting {
public:
    // Without a client, the platform's libcurl client with the system's trust.
    explicit EphemeralAccountHTTPExecutor(std::shared_ptr<platform::HttpClient> http = nullptr);
    AccountHTTPResponse execute(const platform::HttpRequest& request, std::stop_token stop) override;

private:
    std::shared_ptr<platform::HttpClient> http_;
};

// Carries only requests under "/v1/profile/"; replies up to 16384 bytes, or
// 98304 for an avatar image (a GET of an ".../avatar" path answered 200).
class EphemeralProfileHTTPExecutor final : public AccountHTTPExecuting {
public:
    explicit EphemeralProfileHTTPExecutor(std::shared_ptr<platform::HttpClient> http = nullptr);
    AccountHTTPResponse execute(const platform::HttpRequest& request, std::stop_token stop) override;

private:
    std::shared_ptr<platform::HttpClient> http_;
};

} // namespace tessory::accounthttp
