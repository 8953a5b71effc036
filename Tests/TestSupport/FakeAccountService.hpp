#pragma once
// A stateful fake of the maker's account service over real HTTPS, for tests
// of the account client, the account controller and the end-to-end build.
//
//     FakeAccountService service;
//     HttpCurlClient http(service.clientOptions());         // trusts its CA
//     ... start a sign-in for "ada@example.com" against service.origin() ...
//     service.latestCode("ada@example.com");                // the e-mailed code
//
// - Serves "https://accounts.tessory.test:<port>" (a name the client resolves
//   to 127.0.0.1 through clientOptions(); the certificate names it) with the
//   service's envelope, contract and caching headers.
// - Keeps sign-in flows with their S256 challenges and an outbox of the
//   eight-digit codes it "sent"; accounts by e-mail; sessions whose replies
//   carry the three expiry headers; the start's idempotency keys and the
//   verification's operation ids (a repeat gets the first answer); profile
//   revisions; and the social lists, listed in cursor pages and changed by
//   the social routes (requests sent by public id or, through the profile
//   route, by friend code; answered, withdrawn, friendships ended, blocks).
// - Serves the profile routes: details with a friend code, the avatar as the
//   canonical PNG of the pixels a change set, active days, and change flows
//   (a code to the current address, then one to the new address, both in the
//   outbox; commit and cancel; reconcile of a commit without a session),
//   each operation answered again the same when repeated.
// - Serves the credential-sharing routes under "/v1/sharing": the caller's
//   devices and its friends' devices, registered through a key challenge
//   whose proof it checks (possession of the agreement key, the candidate's
//   signature, the previous key's for a rotation) or by the test, and
//   revoked (ending the grants of the retired key); grants reserved by the
//   owner to a friend's device, published with a sealed envelope, accepted or
//   declined by the recipient, revoked by either, expired at their end, and
//   listed in cursor pages; the envelope handed once to the recipient and
//   action authorizations, each window ending with the grant. Each operation
//   is answered again the same when repeated.
// - Can lose the reply to a request after committing it, answer 503, send a
//   malformed envelope, refuse a profile request with a code and retry
//   delays, or be down (every connection closed unanswered).
// - Its clock is the system's, in whole milliseconds, unless a test pins it
//   or sets it off from the system's (a service whose clock differs from the
//   machine's).
// Thread-safe: the server's threads and the test share it.

#include "TestSupport/TestHttpsServer.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::testing {

enum class FakeAccountFault {
    loseReplyAfterCommit, // do the work, then close the connection unanswered
    serviceUnavailable, // 503 with an error envelope; nothing done
    malformedEnvelope, // 200 with a body that is no envelope; nothing done
};

struct FakeSentCode {
    std::string email;
    std::string flowID;
    std::string code;
};

// A refusal for the next profile request of a path: the error code, the
// body's "retryAfterSeconds" and the "Retry-After" header, each when set.
struct FakeProfileRefusal {
    int status = 429;
    std::string code = "PROFILE_LIMIT";
    std::optional<int> retryAfterSeconds;
    std::optional<std::string> retryAfterHeader;
};

// What the service holds of one account's profile.
struct FakeProfileView {
    std::string email;
    std::string displayName;
    std::int64_t revision = 0;
    std::string friendCode;
    std::optional<std::string> avatarPng; // the bytes
    std::int64_t activeDays = 0;
};

struct FakePeer {
    std::string publicID; // "qv_" and 32 lower-case hex digits
    std::string displayName;
};

class FakeAccountService {
public:
    using Clock = std::chrono::system_clock::time_point;

    struct Options {
        // The audience the service answers; requests for another are refused.
        std::string audience = "tessory-user-dev2-v1";
        std::chrono::milliseconds flowLifetime = std::chrono::minutes(10);
        std::chrono::milliseconds resendDelay = std::chrono::seconds(60);
        std::chrono::milliseconds sessionLifetime = std::chrono::hours(24 * 30);
        // Items in one listing page (the client asks for 100).
        std::size_t pageSize = 100;
        // A committed change of the e-mail address ends the account's sessions
        // ("applied_reauthentication_required").
        bool emailChangeEndsSessions = false;
    };

    static constexpr const char* kHost = "accounts.tessory.test";

    FakeAccountService();
    explicit FakeAccountService(Options options);
    ~FakeAccountService();
    FakeAccountService(const FakeAccountService&) = delete;
    FakeAccountService& operator=(const FakeAccountService&) = delete;

    // "https://accounts.tessory.test:<port>".
    std::string origin() const;
    // Trust of the test CA and the name's resolution to 127.0.0.1.
    platform::HttpCurlClientOptions clientOptions() const;
    TestHttpsServer& server() noexcept { return *server_; }

    // --- the clock
    Clock now() const;
    void pinClock(Clock time);
    void advanceClock(std::chrono::milliseconds by);
    // Runs the clock this far from the system's from now on (unpinned).
    void offsetClock(std::chrono::milliseconds by);
    // The wait before a new code may be asked for, for the flows started from now on.
    void setResendDelay(std::chrono::milliseconds delay);
    // The absolute life of the sessions issued from now on.
    void setSessionLifetime(std::chrono::milliseconds lifetime);

    // --- faults: each queued fault answers the next request of that path
    void failNext(const std::string& path, FakeAccountFault fault);
    void setDown(bool down);

    // --- what the service sent and holds
    std::vector<FakeSentCode> outbox() const;
    std::optional<std::string> latestCode(std::string_view email) const;
    std::size_t activeSessionCount() const;
    bool sessionIsActive(std::string_view token) const;
    // Tokens the client revoked at "/v1/auth/logout", in order.
    std::vector<std::string> revokedTokens() const;
    std::optional<std::int64_t> profileRevision(std::string_view email) const;
    std::optional<FakeProfileView> profileOf(std::string_view email) const;
    void refuseNextProfile(const std::string& path, FakeProfileRefusal refusal);
    // Stores the account's avatar as a committed change would: the canonical
    // PNG of these RGBA8 pixels, under the next avatar revision.
    void setAvatar(const std::string& email, int width, int height, const platform::Bytes& rgba8);

    // --- accounts and their social graph
    // Makes the account now (a sign-in makes it otherwise), with its public id.
    FakePeer createAccount(const std::string& email, const std::string& displayName);
    // A peer with a fresh public id, for the lists below.
    static FakePeer makePeer(std::string displayName);
    // Adds a friend request; `state` "pending", "accepted", "declined", ...;
    // expiring after `lifetime` from now. Returns its id.
    std::string addFriendRequest(const std::string& email, const FakePeer& peer, const std::string& direction,
                                 const std::string& state,
                                 std::chrono::milliseconds lifetime = std::chrono::hours(24 * 7));
    void addFriend(const std::string& email, const FakePeer& peer);
    void addBlock(const std::string& email, const FakePeer& peer);
    // Makes the two accounts friends of each other, with one relationship.
    void befriend(const std::string& email, const std::string& otherEmail);
    // The account's social lists as the service holds them (wire records).
    nlohmann::json socialOf(const std::string& email) const;

    // --- credential sharing
    // Registers an active sharing device of the account for the sign-in
    // device `deviceID` (lower-case UUID), as a completed challenge would;
    // returns its key id.
    std::string registerSharingDevice(const std::string& email, const std::string& deviceID,
                                      const std::string& signingPublicKey, const std::string& agreementPublicKey,
                                      const std::string& label);
    // How the service names a published envelope (its hash), or nothing to
    // refuse it; without one every publication is refused.
    void setEnvelopeHasher(std::function<std::optional<std::string>(const nlohmann::json& envelope)> hasher);
    // Changes the stored envelope of a published grant, as a broken or hostile store would.
    void alterSharingEnvelope(const std::string& grantID, const std::function<void(nlohmann::json&)>& change);

private:
    struct Flow;
    struct Session;
    struct Account;
    struct Reply;
    struct ProfileFlow;
    struct SharingDeviceEntry;
    struct SharingGrantEntry;
    struct SharingChallengeEntry;

    std::optional<TestHttpReply> handle(const TestHttpRecordedRequest& request);
    Reply route(const TestHttpRecordedRequest& request, const nlohmann::json& body);
    Reply start(const nlohmann::json& body);
    Reply verify(const nlohmann::json& body);
    Reply reconcile(const nlohmann::json& body);
    Reply logout(const std::string& token);
    Reply me(const TestHttpRecordedRequest& request, Session& session, const nlohmann::json& body);
    Reply listing(const TestHttpRecordedRequest& request, Session& session);
    Session* authenticated(const TestHttpRecordedRequest& request);
    Reply profileRoute(const TestHttpRecordedRequest& request, Session* session, const nlohmann::json& body);
    Reply profileStart(Session& session, const nlohmann::json& body);
    Reply profileStep(Session& session, ProfileFlow& flow, const std::string& step, const nlohmann::json& body);
    Reply profileReconcile(const nlohmann::json& body);
    TestHttpReply envelope(const Reply& reply) const;
    Clock nowLocked() const;
    Account& accountFor(const std::string& email);
    Reply sharingRoute(const TestHttpRecordedRequest& request, Session& session, const nlohmann::json& body);
    Reply sharingGrantStep(Session& session, SharingGrantEntry& grant, const std::string& step,
                           const nlohmann::json& body);
    Reply reserveSharingGrant(Session& session, const nlohmann::json& body);
    void settleSharingGrant(SharingGrantEntry& grant);
    Reply sharingDeviceChallenge(Session& session, const nlohmann::json& body);
    Reply completeSharingDevice(Session& session, const nlohmann::json& body);
    Reply revokeSharingDevice(Session& session, const std::string& deviceID, const nlohmann::json& body);
    SharingDeviceEntry* currentSharingDevice(const Session& session);
    // Social changes between the service's accounts (and the peers a test added).
    Reply socialChange(const TestHttpRecordedRequest& request, Session& session, const nlohmann::json& body);
    Reply sendFriendRequest(Session& session, Account* target, const std::string& key);
    Reply answerFriendRequest(Session& session, const std::string& requestID, const std::string& action,
                              const nlohmann::json& body);
    Account* accountByPublicID(const std::string& publicID);
    const SharingDeviceEntry* sharingDeviceOf(const std::string& email, const std::string& deviceID) const;

    Options options_;
    mutable std::mutex mutex_;
    std::optional<Clock> pinned_;
    std::chrono::milliseconds offset_{0};
    bool down_ = false;
    std::map<std::string, std::deque<FakeAccountFault>> faults_;
    std::vector<FakeSentCode> outbox_;
    std::map<std::string, std::unique_ptr<Flow>> flows_; // by flow id
    std::map<std::string, std::string> startKeys_; // idempotency key -> flow id
    std::map<std::string, std::unique_ptr<Account>> accounts_; // by e-mail
    std::map<std::string, std::unique_ptr<Session>> sessions_; // by token
    std::vector<std::string> revoked_;
    std::map<std::string, std::unique_ptr<ProfileFlow>> profileFlows_; // by flow id
    std::map<std::string, std::deque<FakeProfileRefusal>> profileRefusals_; // by path
    std::vector<std::unique_ptr<SharingDeviceEntry>> sharingDevices_;
    std::map<std::string, std::unique_ptr<SharingGrantEntry>> sharingGrants_; // by grant id
    std::uint64_t sharingGrantSequence_ = 0;
    std::map<std::string, std::unique_ptr<SharingChallengeEntry>> sharingChallenges_; // by challenge id
    std::map<std::string, nlohmann::json> sharingAnswers_; // by operation id
    std::map<std::string, std::pair<int, nlohmann::json>> socialAnswers_; // by caller and idempotency key
    std::function<std::optional<std::string>(const nlohmann::json&)> envelopeHasher_;
    // Last: destroyed first, so no server thread outlives the state it reads.
    std::unique_ptr<TestHttpsServer> server_;
};

} // namespace tessory::testing
