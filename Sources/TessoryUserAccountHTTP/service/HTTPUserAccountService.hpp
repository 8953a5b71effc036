#pragma once
// The client of the account service: e-mail sign-in and revocation, the
// account snapshot with its social lists, session validation and the display
// name. Every request goes through one pipeline that sets the contract
// headers, enforces the reply's transport rules (size, caching, content type),
// unwraps the strict envelope and maps the listed service errors; any other
// failure is `unavailable` for a GET and `unknownCommit` for a write, whose
// outcome at the server is not known.
//
// An immutable value: share it between threads freely. Each call blocks its
// thread on the executor; `stop` ends the transfer (reported as the
// unconfirmed failure).

#include "TessoryUserAccounts/service/UserAccountService.hpp"
#include "TessoryUserAccounts/service/UserProfileService.hpp"
#include "TessoryUserAccountHTTP/service/SessionActivityAccumulator.hpp"
#include "TessoryUserAccountHTTP/service/HTTPSharingTransport.hpp"
#include "TessorySharing/commands/SharingService.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPConfiguration.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPExecutor.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessory::accounthttp {

inline constexpr const char* kAccountContract = "QV_USER_ACCOUNT_V1";
// The bounds of one social listing: records a page, and records a list holds
// (twenty full pages). Friend requests that are answered or expired are kept
// nowhere and count only against the wider bound of pages read, so neither a
// long history nor pending requests spread thinly over many pages lock a user
// out of the account.
inline constexpr std::size_t kListingPageItems = 100;
inline constexpr std::size_t kListingPages = 20;
inline constexpr std::size_t kListingRecords = kListingPageItems * kListingPages;
inline constexpr std::size_t kListingPagesInAll = 200;

class HTTPUserAccountService final : public useraccounts::UserAccountService,
                                     public useraccounts::UserProfileService,
                                     public sharing::SharingService {
public:
    // The clock against which listed friend requests expire, read anew for
    // each pending request (never the reply's "serverTime"); the system clock
    // in the application.
    using Clock = std::function<platform::SwiftDate()>;

    HTTPUserAccountService(AccountHTTPConfiguration configuration, std::shared_ptr<AccountHTTPExecuting> executor,
                           std::shared_ptr<AccountHTTPExecuting> profileExecutor, Clock now);

    const AccountHTTPConfiguration& configuration() const noexcept { return configuration_; }

    useraccounts::EmailFlow start(const useraccounts::ProtectedLoginContext& context, std::stop_token stop) override;
    useraccounts::EmailFlow recoverStart(const useraccounts::ProtectedLoginContext& context,
                                         std::stop_token stop) override;
    useraccounts::VerificationResult verify(const useraccounts::ProtectedLoginContext& context,
                                            const useraccounts::VerificationCode& code, std::stop_token stop) override;
    useraccounts::VerificationRecovery recoverVerification(const useraccounts::ProtectedLoginContext& context,
                                                           std::stop_token stop) override;
    useraccounts::AuthenticatedResponse<useraccounts::AccountSnapshot>
    snapshot(const useraccounts::OpaqueCredential& credential, std::stop_token stop) override;
    useraccounts::AuthenticatedResponse<useraccounts::UserProfile>
    updateProfile(std::string_view displayName, std::int64_t expectedRevision, platform::Uuid operationID,
                  const useraccounts::OpaqueCredential& credential, std::stop_token stop) override;
    // One change of the social graph, development channel only (refused with
    // nothing sent elsewhere); answers with the whole graph read again after it.
    useraccounts::AuthenticatedResponse<useraccounts::SocialSnapshot>
    mutate(const useraccounts::SocialMutation& mutation, platform::Uuid operationID,
           const useraccounts::OpaqueCredential& credential, std::stop_token stop) override;
    useraccounts::AuthenticatedResponse<useraccounts::UserProfile>
    validateSession(const useraccounts::OpaqueCredential& credential, std::stop_token stop) override;
    void revoke(const useraccounts::PendingRevocation& revocation, std::stop_token stop) override;
    // The profile routes, through a profile client over the profile executor.
    useraccounts::ProfileServiceResponse profile(const useraccounts::ProfileCommand& command,
                                                 const useraccounts::OpaqueCredential* credential,
                                                 std::stop_token stop) override;

    // Credential sharing, development channel only (HTTPSharingTransport says how).
    useraccounts::AuthenticatedResponse<sharing::SharingResponse>
    sharing(const sharing::SharingCommand& command, const useraccounts::OpaqueCredential& credential,
            std::stop_token stop) const override;

private:
    struct Call {
        std::string method;
        std::string path;
        std::vector<std::pair<std::string, std::string>> query;
        // Wiped once sent: it may hold the flow's verifier or the code.
        std::optional<nlohmann::json> body;
        const useraccounts::OpaqueCredential* credential = nullptr;
        std::set<int> statuses;
        std::optional<std::string> idempotencyKey;
        bool verification = false;
        SessionActivityAccumulator* activity = nullptr;
    };
    struct Reply {
        nlohmann::json data; // null for an accepted 204
        // The reply's "serverTime"; absent for a 204.
        std::optional<platform::SwiftDate> serverTime;
    };

    static Call makeCall(std::string method, std::string path, std::set<int> statuses);
    Reply call(Call request, std::stop_token stop) const;
    Reply judge(const Call& request, const AccountHTTPResponse& response) const;
    void check(const useraccounts::ProtectedLoginContext& context) const;
    useraccounts::UserProfile readMe(const useraccounts::OpaqueCredential& credential,
                                     SessionActivityAccumulator& activity, std::stop_token stop) const;
    useraccounts::SocialSnapshot social(const useraccounts::OpaqueCredential& credential,
                                        SessionActivityAccumulator& activity, std::stop_token stop) const;
    // The friend request a social change's reply reports, checked against the change.
    static void validateMutation(const nlohmann::json& data, std::string_view action,
                                 const std::optional<std::string>& requestID);
    // Reads every page of the listing, handing each item to `take`, which
    // says whether the listing keeps it.
    void pages(const std::string& path, const useraccounts::OpaqueCredential& credential,
               SessionActivityAccumulator& activity, std::stop_token stop,
               const std::function<bool(const nlohmann::json&)>& take) const;

    AccountHTTPConfiguration configuration_;
    std::shared_ptr<AccountHTTPExecuting> executor_;
    std::shared_ptr<AccountHTTPExecuting> profileExecutor_;
    Clock now_;
};

} // namespace tessory::accounthttp
