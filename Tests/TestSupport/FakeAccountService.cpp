/*
 * Serves an account API over a local HTTPS server, keeping its whole state in memory so that tests
 * can drive a real HTTP client against it. Each request enters handle(), which takes mutex_,
 * applies any queued fault and lets route() pick a handler; the handler's Reply then becomes an
 * HTTP answer in envelope(). Signing in runs from start() to verify(), which creates the session
 * that the other routes look up by bearer token. Sharing builds on that: two accounts need a
 * friendship and active devices before a grant can be reserved, published, accepted and delivered.
 * Repeated operations are answered from stored replies, and times come from one adjustable clock.
 */
#include "TestSupport/FakeAccountService.hpp"

#include "TestSupport/CanonicalAvatarPng.hpp"
#include "TestSupport/FakeDeviceProof.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <algorithm>

namespace tessory::testing {

using Json = nlohmann::json;
using std::chrono::milliseconds;

namespace {

// Requests must carry this value in X-Tessory-Contract, and envelope() puts the same value into
// the JSON it builds, so both directions of the exchange name one contract.
constexpr const char* kContract = "QV_USER_ACCOUNT_V1";
// How long a session lasts without requests. authenticated() starts the seven days again on each
// accepted request, and sendFriendRequest() uses the same span for the expiry it writes into a
// request.
constexpr milliseconds kIdleLifetime = std::chrono::hours(24 * 7);
// Counts refused tries per flow: the first five wrong tries get 401, and from the sixth on
// verify() answers 429 without looking at the code, so even the right one is refused.
constexpr int kVerifyAttempts = 5;

std::string newID() { return platform::Uuid::random().lowercaseString(); }

// Times go out with milliseconds, the precision to which nowLocked() and pinClock() cut the clock,
// so a client reads back the instant that the service compares with.
std::string wireTime(FakeAccountService::Clock time) {
    return platform::formatIso8601(time, platform::Iso8601Fraction::milliseconds);
}

// Takes a pointer and a count so that digests, random bytes and the PNG held in a std::string can
// share it. A 32-byte digest takes 43 characters without padding, which is the length start() and
// profileStart() demand of a challenge.
std::string base64Url(const std::uint8_t* bytes, std::size_t count) {
    return platform::base64UrlEncode(platform::ByteView(bytes, count));
}

// The client sends this hash as the challenge when a flow starts and reveals the verifier later.
// Comparing the two ties the later steps to whoever started the flow, without the service holding
// the verifier.
std::string s256(const std::string& verifier) {
    const auto digest = platform::sha256(std::string_view(verifier));
    return base64Url(digest.data(), digest.size());
}

// Makes eight digits, one from each random byte: a byte of 137 gives '7'. The code stays a string,
// so leading zeros survive and the comparison with the client's text is exact.
std::string randomDigits() {
    const auto bytes = platform::secureRandomBytes(8);
    std::string code;
    for (const auto byte : bytes) code += static_cast<char>('0' + byte % 10);
    return code;
}

std::string randomToken() {
    const auto bytes = platform::secureRandomBytes(32);
    return base64Url(bytes.data(), bytes.size());
}

std::string randomPublicID() {
    const auto bytes = platform::secureRandomBytes(16);
    return "qv_" + platform::hexLower(bytes);
}

// Builds a code such as QV-7K2M-9XPD: eight characters in two groups of four. A byte of 42 gives
// index 10, the letter A.
std::string randomFriendCode() {
    // The alphabet leaves out I, L, O and U and has exactly 32 characters. The modulus below
    // relies on that length; with fewer characters the index could run past the end.
    static constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    const auto bytes = platform::Uuid::random().bytes();
    std::string code = "QV-";
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == 4) code += '-';
        code += kAlphabet[bytes[i] % 32];
    }
    return code;
}

// Returns an empty string when the key is missing, when its value is not a string, and when body
// is not an object at all. Handlers can therefore test for empty once, and a field of the wrong
// type counts as absent.
std::string text(const Json& body, const char* key) {
    const auto found = body.find(key);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The scheme must match exactly, capital letter and single space included; the token is what
// follows those seven characters. A missing header and another scheme both give nullopt.
std::optional<std::string> bearer(const TestHttpRecordedRequest& request) {
    const auto value = request.header("Authorization");
    if (!value || !value->starts_with("Bearer ")) return std::nullopt;
    return value->substr(7);
}

// Splits the raw target without percent-decoding. An item without '=' is dropped and the last of
// several equal names wins, so "?a=1&b&a=2" gives one entry, a with the value 2.
std::map<std::string, std::string> queryOf(const std::string& target) {
    std::map<std::string, std::string> items;
    const auto mark = target.find('?');
    if (mark == std::string::npos) return items;
    std::string_view rest = std::string_view(target).substr(mark + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view item = rest.substr(0, amp);
        const auto equals = item.find('=');
        if (equals != std::string_view::npos) items[std::string(item.substr(0, equals))] = item.substr(equals + 1);
        // This ends the loop after the last item. Without it npos + 1 would wrap to 0,
        // remove_prefix would take nothing away and the loop would not end.
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return items;
}

} // namespace

// One attempt to sign in by email code, from start() until verify() succeeds or reconcile() closes
// it. Flows stay in flows_ afterwards, so that a repeated request can still be given its first
// answer.
struct FakeAccountService::Flow {
    std::string id;
    std::string email;
    std::string challenge;
    std::string deviceID;
    std::string deviceLabel;
    std::string code;
    Clock expiresAt;
    // Until this moment start() refuses another flow for the same address with 429, unless this
    // flow has been closed.
    Clock resendAfter;
    int failedAttempts = 0;
    // Set by a successful verify() and by every reconcile() that proves it owns the flow. A closed
    // flow accepts no new verification and no longer holds back a new code for its address.
    bool closed = false;
    std::string startBody; // what the idempotency key stands for
    // The verification that used the flow, its answer and session.
    std::optional<std::string> verifiedBy;
    Json verifiedAnswer;
    // Kept beside the answer so that reconcile() can find and end the session without reading the
    // token back out of the JSON.
    std::string sessionToken;
};

// A signed-in device, stored in sessions_ under its token. Entries are marked as revoked and not
// erased, so the pointer that a Reply carries to envelope() stays valid.
struct FakeAccountService::Session {
    std::string token;
    // The link to the account is its address, not a pointer. When a profile change moves the
    // account to another address, the commit has to rewrite this field in each of its sessions.
    std::string email;
    std::string deviceID; // the sign-in's
    std::string deviceLabel;
    // Fixed at sign-in and not extended later. The idle expiry is capped by it each time it is
    // set.
    Clock absoluteExpiresAt;
    Clock idleExpiresAt;
    Clock lastSeenAt;
    bool revoked = false;
};

// One user, held by unique_ptr in accounts_ under the email address. Because the object lives on
// the heap, references to it survive insertions into the map and the move to a new key when the
// address changes.
struct FakeAccountService::Account {
    std::string userID;
    std::string publicID;
    std::string displayName;
    std::string email;
    // Rises by one with each PATCH of /v1/me and each committed profile change. Clients send the
    // value they last saw, and a mismatch is refused, so an update based on old data cannot
    // overwrite a newer one.
    std::int64_t revision = 1;
    std::string friendCode;
    std::optional<std::string> avatarPng;
    // Counts the images stored so far. Removing the avatar leaves the number as it is, so the next
    // image gets a higher revision than any earlier one.
    std::int64_t avatarRevision = 0;
    int avatarWidth = 0;
    int avatarHeight = 0;
    std::int64_t activeDays = 0;
    bool activeToday = false;
    // The three lists hold wire records just as listing() sends them. Requests and friends keep
    // the other account under "peer", while a block has publicId at its top level, so code that
    // searches them must use the matching shape.
    std::vector<Json> friendRequests;
    std::vector<Json> friends;
    std::vector<Json> blocks;

    // The form used by /v1/me and the sign-in answer. The profile routes name the same values
    // differently (userID, canonicalPublicID), so the two cannot share one builder.
    Json profile() const {
        return {{"userId", userID},
                {"publicId", publicID},
                {"displayName", displayName},
                {"email", email},
                {"revision", std::to_string(revision)}};
    }
};

// What a handler decides, before it becomes HTTP. An empty errorCode means success: envelope()
// then sends data, and otherwise it sends an error object and ignores data.
struct FakeAccountService::Reply {
    int status = 200;
    Json data;
    std::string errorCode;
    const Session* session = nullptr; // the expiry headers come from it
    bool noContent = false;
    // The seconds go into the JSON error and the other value into the Retry-After header. They are
    // separate so that a test can send one without the other, or two that disagree.
    std::optional<int> retryAfterSeconds;
    std::optional<std::string> retryAfterHeader;

    // Leaves session null, so a refusal carries no expiry headers unless the caller adds the
    // session, as profileRoute() does for a queued refusal.
    static Reply error(int status, std::string code) {
        Reply reply;
        reply.status = status;
        reply.errorCode = std::move(code);
        return reply;
    }
};

FakeAccountService::FakeAccountService() : FakeAccountService(Options{}) {}

FakeAccountService::FakeAccountService(Options options)
    : options_(std::move(options)),
      server_(std::make_unique<TestHttpsServer>(TestHttpsServer::Options{.tls = true, .extraDnsNames = {kHost}})) {
    // The handler captures this, so requests reach the object's maps for as long as the server
    // runs; the destructor relies on the same fact.
    server_->setRequestHandler([this](const TestHttpRecordedRequest& request) { return handle(request); });
}

// The server goes first, while mutex_ and the maps its handler uses still exist.
FakeAccountService::~FakeAccountService() { server_.reset(); }

// Uses the host name and not the loopback address, since the certificate is issued with that name
// as an extra DNS name. A client needs clientOptions() to reach it.
std::string FakeAccountService::origin() const {
    return std::string("https://") + kHost + ":" + std::to_string(server_->port());
}

platform::HttpCurlClientOptions FakeAccountService::clientOptions() const {
    platform::HttpCurlClientOptions options;
    options.caBundlePath = server_->caCertificatePath();
    options.resolveOverrides.push_back({kHost, server_->port(), "127.0.0.1"});
    return options;
}

// The caller must hold mutex_. A pinned time wins over the offset; without a pin the real clock
// runs on, shifted by the offset.
FakeAccountService::Clock FakeAccountService::nowLocked() const {
    if (pinned_) return *pinned_;
    return std::chrono::time_point_cast<milliseconds>(std::chrono::system_clock::now()) + offset_;
}

// For tests. Handlers already hold mutex_ when they need the time, so they call nowLocked()
// instead.
FakeAccountService::Clock FakeAccountService::now() const {
    std::lock_guard lock(mutex_);
    return nowLocked();
}

void FakeAccountService::pinClock(Clock time) {
    std::lock_guard lock(mutex_);
    pinned_ = std::chrono::time_point_cast<milliseconds>(time);
}

// Also stops a running clock: the result is pinned, with any offset included. From a pin at 12:00,
// ten minutes bring it to 12:10, where it stays until the next call.
void FakeAccountService::advanceClock(milliseconds by) {
    std::lock_guard lock(mutex_);
    pinned_ = nowLocked() + by;
}

// Sets the clock running again and replaces the earlier offset instead of adding to it: five
// minutes followed by two leave the clock two minutes ahead.
void FakeAccountService::offsetClock(milliseconds by) {
    std::lock_guard lock(mutex_);
    pinned_.reset();
    offset_ = by;
}

// Applies to flows started from now on. A flow that exists keeps the resendAfter it was given, so
// a test must call this before the start it wants to affect.
void FakeAccountService::setResendDelay(milliseconds delay) {
    std::lock_guard lock(mutex_);
    options_.resendDelay = delay;
}

void FakeAccountService::setSessionLifetime(milliseconds lifetime) {
    std::lock_guard lock(mutex_);
    options_.sessionLifetime = lifetime;
}

// Faults queue up per path and each request to that path uses one, oldest first. Two calls
// therefore affect the next two requests. The path has to match the whole request path.
void FakeAccountService::failNext(const std::string& path, FakeAccountFault fault) {
    std::lock_guard lock(mutex_);
    faults_[path].push_back(fault);
}

void FakeAccountService::setDown(bool down) {
    std::lock_guard lock(mutex_);
    down_ = down;
}

std::vector<FakeSentCode> FakeAccountService::outbox() const {
    std::lock_guard lock(mutex_);
    return outbox_;
}

// Searches from the newest entry back. Sign-in codes and profile-change codes share the outbox, so
// the result is whichever was sent to the address last.
std::optional<std::string> FakeAccountService::latestCode(std::string_view email) const {
    std::lock_guard lock(mutex_);
    for (auto sent = outbox_.rbegin(); sent != outbox_.rend(); ++sent) {
        if (sent->email == email) return sent->code;
    }
    return std::nullopt;
}

// Counts sessions that were not revoked. Expiry is tested only when a request is authenticated, so
// a session past its end still counts here, and sessionIsActive() still reports it as active.
std::size_t FakeAccountService::activeSessionCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::ranges::count_if(sessions_, [](const auto& entry) { return !entry.second->revoked; }));
}

bool FakeAccountService::sessionIsActive(std::string_view token) const {
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(std::string(token));
    return found != sessions_.end() && !found->second->revoked;
}

// Lists the tokens ended by logout(), in order. Sessions that reconcile() or a change of address
// ends are marked as revoked but are not added here.
std::vector<std::string> FakeAccountService::revokedTokens() const {
    std::lock_guard lock(mutex_);
    return revoked_;
}

// Looks the address up with find, not with accountFor(), so asking about an unknown account does
// not create it.
std::optional<std::int64_t> FakeAccountService::profileRevision(std::string_view email) const {
    std::lock_guard lock(mutex_);
    const auto found = accounts_.find(std::string(email));
    if (found == accounts_.end()) return std::nullopt;
    return found->second->revision;
}

// Finds the account for an address or creates it with new identifiers. The caller must hold
// mutex_. The returned reference stays good when other accounts are added.
FakeAccountService::Account& FakeAccountService::accountFor(const std::string& email) {
    auto& slot = accounts_[email];
    if (!slot) {
        slot = std::make_unique<Account>();
        slot->userID = newID();
        slot->publicID = randomPublicID();
        // The part before '@' becomes the name, cut to 30 characters. Without an '@', find gives
        // npos and the minimum is again 30.
        slot->displayName = email.substr(0, std::min<std::size_t>(email.find('@'), 30));
        slot->email = email;
        slot->friendCode = randomFriendCode();
    }
    return *slot;
}

// For an address that already has an account this just replaces the display name; the identifiers,
// the lists and the revision stay.
FakePeer FakeAccountService::createAccount(const std::string& email, const std::string& displayName) {
    std::lock_guard lock(mutex_);
    Account& account = accountFor(email);
    account.displayName = displayName;
    return {account.publicID, account.displayName};
}

// Makes a peer that has no account behind it. Code that updates the other side of a friendship or
// request finds no account for such a peer and changes the caller's side alone.
FakePeer FakeAccountService::makePeer(std::string displayName) { return {randomPublicID(), std::move(displayName)}; }

// Writes the record into this one account and leaves the peer's lists alone. State and direction
// are stored as given, so a test can set up requests that were already answered; a negative
// lifetime gives one that has expired.
std::string FakeAccountService::addFriendRequest(const std::string& email, const FakePeer& peer,
                                                 const std::string& direction, const std::string& state,
                                                 milliseconds lifetime) {
    std::lock_guard lock(mutex_);
    const Clock now = nowLocked();
    const std::string id = newID();
    accountFor(email).friendRequests.push_back(
        {{"requestId", id},
         {"direction", direction},
         {"peer", {{"publicId", peer.publicID}, {"displayName", peer.displayName}}},
         {"state", state},
         {"createdAt", wireTime(now - milliseconds(1000))},
         {"expiresAt", wireTime(now + lifetime)},
         {"revision", "1"}});
    return id;
}

// Adds the friendship to one account's list only. Sharing needs a peer with an account of its own,
// which befriend() sets up on both sides.
void FakeAccountService::addFriend(const std::string& email, const FakePeer& peer) {
    std::lock_guard lock(mutex_);
    accountFor(email).friends.push_back({{"relationshipId", newID()},
                                         {"peer", {{"publicId", peer.publicID}, {"displayName", peer.displayName}}},
                                         {"generation", "1"},
                                         {"revision", "1"}});
}

void FakeAccountService::addBlock(const std::string& email, const FakePeer& peer) {
    std::lock_guard lock(mutex_);
    accountFor(email).blocks.push_back({{"publicId", peer.publicID}, {"displayName", peer.displayName}});
}

// --- serving -------------------------------------------------------------------

std::optional<TestHttpReply> FakeAccountService::handle(const TestHttpRecordedRequest& request) {
    // Held for the whole request, so each request is one atomic step as seen by other requests and
    // by the test's own calls. Everything below relies on it and must not take the lock again.
    std::lock_guard lock(mutex_);
    // Tested before the fault queue, so faults queued for a path are still there once the service
    // is up again.
    if (down_) return TestHttpReply::closeWithoutResponse();
    std::optional<FakeAccountFault> fault;
    if (auto found = faults_.find(request.path); found != faults_.end() && !found->second.empty()) {
        // Copied and removed before it is acted on, so one request uses one fault whatever the
        // outcome.
        fault = found->second.front();
        found->second.pop_front();
    }
    // Leaves before routing, so nothing has changed when the client sees the 503. The envelope
    // marks it as retryable because the status is at least 500.
    if (fault == FakeAccountFault::serviceUnavailable) return envelope(Reply::error(503, "UNAVAILABLE"));
    // The status says success, but the body lacks its closing brace and cannot be parsed. The
    // request is not routed, so the state stays as it was.
    if (fault == FakeAccountFault::malformedEnvelope) {
        return TestHttpReply::text(200, R"({"contract":"QV_USER_ACCOUNT_V1","data":{})")
            .withHeader("Content-Type", "application/json")
            .withHeader("Cache-Control", "no-store");
    }
    Reply reply;
    // A missing header is an empty optional and so differs from the expected value, which makes it
    // a mismatch like a wrong one. Both headers are tested before the body is parsed.
    if (request.header("X-Tessory-Contract") != kContract ||
        request.header("X-Tessory-Audience") != options_.audience) {
        reply = Reply::error(400, "CONTRACT_MISMATCH");
    } else {
        Json body = Json::object();
        // With exceptions turned off, bad JSON gives a discarded value that is not an object, so
        // it ends in the 400 below like an array or a number would. An empty body stays an empty
        // object, which requests without a body need.
        if (!request.body.empty()) body = Json::parse(request.body, nullptr, false);
        reply = body.is_object() ? route(request, body) : Reply::error(400, "INVALID_REQUEST");
    }
    // Comes after route() on purpose: the change has been made and the client sees only a dropped
    // connection. This is the case that stored answers and the reconcile routes exist for.
    if (fault == FakeAccountFault::loseReplyAfterCommit) return TestHttpReply::closeWithoutResponse();
    return envelope(reply);
}

// The order of the tests matters. Sign-in and logout come before the session lookup, and the
// profile routes before the check for a null session, since reconciling a profile change works
// without one.
FakeAccountService::Reply FakeAccountService::route(const TestHttpRecordedRequest& request, const Json& body) {
    const std::string& path = request.path;
    if (request.method == "POST" && path == "/v1/auth/email/start") return start(body);
    if (request.method == "POST" && path == "/v1/auth/email/verify") return verify(body);
    if (request.method == "POST" && path == "/v1/auth/email/reconcile") return reconcile(body);
    // logout() looks the token up itself and not through authenticated(), so a session that has
    // expired but was not revoked can still be ended.
    if (request.method == "POST" && path == "/v1/auth/logout") return logout(bearer(request).value_or(""));
    // A valid token renews the session's idle time here, even if the path turns out to be unknown
    // and the answer is 404.
    Session* session = authenticated(request);
    if (path.starts_with("/v1/profile/")) return profileRoute(request, session, body);
    if (session == nullptr) return Reply::error(401, "SESSION_INVALID");
    if (path.starts_with("/v1/sharing/")) return sharingRoute(request, *session, body);
    if (path == "/v1/me" && (request.method == "GET" || request.method == "PATCH")) return me(request, *session, body);
    // These exact paths must be tested before the prefixes below, which match them too and would
    // treat a listing as a change without an idempotency key.
    if (request.method == "GET" && (path == "/v1/friend-requests" || path == "/v1/friends" || path == "/v1/blocks")) {
        return listing(request, *session);
    }
    if (path.starts_with("/v1/friend-requests") || path.starts_with("/v1/friends/") || path.starts_with("/v1/blocks")) {
        return socialChange(request, *session, body);
    }
    return Reply::error(404, "NOT_FOUND");
}

// Opens a sign-in flow and sends its code to the outbox. The answer gives the flow's ID and times
// but not the code, so a test reads the code with latestCode().
FakeAccountService::Reply FakeAccountService::start(const Json& body) {
    const Clock now = nowLocked();
    const std::string key = text(body, "idempotencyKey");
    const std::string email = text(body, "email");
    if (key.empty() || text(body, "flowChallenge").size() != 43) return Reply::error(400, "INVALID_REQUEST");
    if (email.find('@') == std::string::npos) return Reply::error(400, "INVALID_EMAIL");
    // The object keeps its keys sorted, so the same fields sent in another order give the same
    // text. Any change of a value makes the bodies differ.
    const std::string canonical = body.dump();
    // Tested before the send limit, so repeating a start whose answer was lost gives back the same
    // flow and sends no second code. The same key with another body is a conflict.
    if (const auto known = startKeys_.find(key); known != startKeys_.end()) {
        const Flow& flow = *flows_.at(known->second);
        if (flow.startBody != canonical) return Reply::error(409, "OPERATION_CONFLICT");
        Reply reply;
        reply.status = 202;
        reply.data = {{"flowId", flow.id},
                      {"expiresAt", wireTime(flow.expiresAt)},
                      {"resendAfter", wireTime(flow.resendAfter)},
                      {"deliveryState", "accepted"}};
        return reply;
    }
    // An open flow blocks the address until its resendAfter; at exactly that time a new code is
    // allowed. Older flows are not closed by a new one, so their codes keep working until they
    // expire.
    for (const auto& [id, flow] : flows_) {
        if (flow->email == email && !flow->closed && now < flow->resendAfter) return Reply::error(429, "SEND_LIMIT");
    }
    auto flow = std::make_unique<Flow>();
    flow->id = newID();
    flow->email = email;
    flow->challenge = text(body, "flowChallenge");
    flow->deviceID = text(body, "deviceId");
    flow->deviceLabel = text(body, "deviceLabel");
    flow->code = randomDigits();
    flow->expiresAt = now + options_.flowLifetime;
    flow->resendAfter = now + options_.resendDelay;
    flow->startBody = canonical;
    outbox_.push_back({email, flow->id, flow->code});
    startKeys_[key] = flow->id;
    Reply reply;
    reply.status = 202;
    reply.data = {{"flowId", flow->id},
                  {"expiresAt", wireTime(flow->expiresAt)},
                  {"resendAfter", wireTime(flow->resendAfter)},
                  {"deliveryState", "accepted"}};
    // std::move is just a cast, and the pointer leaves flow inside the assignment, after flow->id
    // has been read as the key. The reply is filled in before this line because flow is null
    // afterwards.
    flows_[flow->id] = std::move(flow);
    return reply;
}

// Turns a flow and its code into an account and a session. The checks run from repeated operation
// to expiry, to the number of tries, to the proof itself, and only a failed proof counts as a try.
FakeAccountService::Reply FakeAccountService::verify(const Json& body) {
    const Clock now = nowLocked();
    const auto found = flows_.find(text(body, "flowId"));
    if (found == flows_.end()) return Reply::error(404, "NOT_FOUND");
    Flow& flow = *found->second;
    const std::string operation = text(body, "operationId");
    // Must come before the test for a closed flow, because success closes it. Without this order a
    // client that lost the answer would get 401 for repeating the same operation.
    if (flow.verifiedBy) {
        // The same verification again gets the first answer.
        if (*flow.verifiedBy == operation) {
            Reply reply;
            reply.data = flow.verifiedAnswer;
            return reply;
        }
        return Reply::error(409, "STATE_CONFLICT");
    }
    // The end is exclusive: at exactly expiresAt the flow is refused.
    if (flow.closed || now >= flow.expiresAt) return Reply::error(401, "VERIFICATION_REFUSED");
    if (flow.failedAttempts >= kVerifyAttempts) return Reply::error(429, "VERIFY_LIMIT");
    // Verifier, device and code must all match. A wrong one of the three gives the same refusal
    // and uses up one try, so the answer does not say which was wrong.
    if (s256(text(body, "flowVerifier")) != flow.challenge || text(body, "deviceId") != flow.deviceID ||
        text(body, "code") != flow.code) {
        ++flow.failedAttempts;
        return Reply::error(401, "VERIFICATION_REFUSED");
    }
    // Has to be read before accountFor(), which creates the account and would make this false
    // every time.
    const bool created = !accounts_.contains(flow.email);
    Account& account = accountFor(flow.email);
    auto session = std::make_unique<Session>();
    session->token = randomToken();
    session->email = flow.email;
    session->deviceID = flow.deviceID;
    session->deviceLabel = flow.deviceLabel;
    session->lastSeenAt = now;
    session->absoluteExpiresAt = now + options_.sessionLifetime;
    // The idle limit cannot outlast the absolute one: with a session lifetime of one day both fall
    // on the same instant, and not seven days from now.
    session->idleExpiresAt = std::min(now + kIdleLifetime, session->absoluteExpiresAt);
    flow.verifiedBy = operation;
    flow.closed = true;
    flow.sessionToken = session->token;
    // Stored whole, token included, so a repeat of this operation hands out the same session and
    // does not create a second one.
    flow.verifiedAnswer = {{"outcome", "authenticated"},
                           {"flowId", flow.id},
                           {"operationId", operation},
                           {"accountCreated", created},
                           {"me", account.profile()},
                           {"session",
                            {{"token", session->token},
                             {"absoluteExpiresAt", wireTime(session->absoluteExpiresAt)},
                             {"idleExpiresAt", wireTime(session->idleExpiresAt)}}}};
    sessions_[session->token] = std::move(session);
    Reply reply;
    reply.data = flow.verifiedAnswer;
    return reply;
}

// For a client that does not know whether its verification went through. It ends the flow either
// way, and the client has to sign in again. An unknown flow, a wrong verifier and a wrong device
// all give the same 404.
FakeAccountService::Reply FakeAccountService::reconcile(const Json& body) {
    const auto found = flows_.find(text(body, "flowId"));
    if (found == flows_.end()) return Reply::error(404, "NOT_FOUND");
    Flow& flow = *found->second;
    if (s256(text(body, "flowVerifier")) != flow.challenge || text(body, "deviceId") != flow.deviceID) {
        return Reply::error(404, "NOT_FOUND");
    }
    const std::string operation = text(body, "operationId");
    // The outcome when this operation did not verify the flow, whether nobody did or another
    // operation was first. In the second case that operation's session is left alone.
    std::string outcome = "closed_reauthentication_required";
    if (flow.verifiedBy == operation) {
        // The session the lost answer carried was never handed out: end it.
        if (const auto session = sessions_.find(flow.sessionToken); session != sessions_.end()) {
            session->second->revoked = true;
        }
        outcome = "confirmed_reauthentication_required";
    }
    // Closing an unverified flow makes sure that a verification arriving late is refused, so the
    // outcome reported here stays true.
    flow.closed = true;
    Reply reply;
    reply.data = {{"outcome", outcome}, {"flowId", flow.id}, {"operationId", operation}};
    return reply;
}

// A second logout with the same token gets 401, since the first one revoked it. Success has status
// 204 and no body.
FakeAccountService::Reply FakeAccountService::logout(const std::string& token) {
    const auto found = sessions_.find(token);
    if (found == sessions_.end() || found->second->revoked) return Reply::error(401, "SESSION_INVALID");
    found->second->revoked = true;
    revoked_.push_back(token);
    Reply reply;
    reply.status = 204;
    reply.noContent = true;
    return reply;
}

// Returns null for a missing, unknown, revoked or expired session and leaves the choice of answer
// to the caller. Accepting a request also changes the session, so call this once per request.
FakeAccountService::Session* FakeAccountService::authenticated(const TestHttpRecordedRequest& request) {
    const auto token = bearer(request);
    if (!token) return nullptr;
    const auto found = sessions_.find(*token);
    if (found == sessions_.end() || found->second->revoked) return nullptr;
    Session& session = *found->second;
    const Clock now = nowLocked();
    if (now >= session.idleExpiresAt || now >= session.absoluteExpiresAt) return nullptr;
    session.lastSeenAt = now;
    // Slides the idle limit forward up to the absolute one. In a 30-day session a request on day 5
    // moves it from day 7 to day 12, and one on day 26 moves it to day 30, not 33.
    session.idleExpiresAt = std::min(now + kIdleLifetime, session.absoluteExpiresAt);
    return &session;
}

FakeAccountService::Reply FakeAccountService::me(const TestHttpRecordedRequest& request, Session& session,
                                                 const Json& body) {
    Account& account = accountFor(session.email);
    if (request.method == "PATCH") {
        // The revision travels as text and is compared as text, so a missing field is a conflict
        // as well. With the account at 3, "3" is accepted and the answer shows 4.
        if (text(body, "expectedRevision") != std::to_string(account.revision)) {
            return Reply::error(409, "REVISION_CONFLICT");
        }
        account.displayName = text(body, "displayName");
        ++account.revision;
    }
    Reply reply;
    reply.data = account.profile();
    reply.session = &session;
    return reply;
}

// Pages through one of the three lists in the order the records were added. With five records and
// a page size of two, the cursors are after.2, after.4 and then null.
FakeAccountService::Reply FakeAccountService::listing(const TestHttpRecordedRequest& request, Session& session) {
    Account& account = accountFor(session.email);
    const std::vector<Json>& records = request.path == "/v1/friend-requests" ? account.friendRequests
        : request.path == "/v1/friends"                                      ? account.friends
                                                                             : account.blocks;
    const auto query = queryOf(request.target);
    std::size_t offset = 0;
    // The cursor holds the offset of the next record, so adding at the end does not disturb a
    // listing in progress, while removing an earlier record shifts it.
    if (const auto cursor = query.find("cursor"); cursor != query.end()) {
        const auto dot = cursor->second.find('.');
        if (dot == std::string::npos || cursor->second.substr(0, dot) != "after") {
            return Reply::error(400, "INVALID_CURSOR");
        }
        offset = std::stoul(cursor->second.substr(dot + 1));
    }
    std::size_t limit = options_.pageSize;
    if (const auto asked = query.find("limit"); asked != query.end()) {
        // A client can ask for a smaller page but not for a larger one than the service's own page
        // size.
        limit = std::min<std::size_t>(limit, std::stoul(asked->second));
    }
    Json items = Json::array();
    // An offset past the end leaves the loop without items; end is then not below the size, so
    // nextCursor is null and the client stops.
    for (std::size_t index = offset; index < records.size() && items.size() < limit; ++index) {
        items.push_back(records[index]);
    }
    const std::size_t end = offset + items.size();
    Reply reply;
    reply.data = {{"items", items},
                  {"nextCursor", end < records.size() ? Json("after." + std::to_string(end)) : Json(nullptr)}};
    reply.session = &session;
    return reply;
}

// The one place where a Reply becomes HTTP. Must run under mutex_, because it reads the clock and
// the session that the reply points to.
TestHttpReply FakeAccountService::envelope(const Reply& reply) const {
    TestHttpReply http;
    http.status = reply.status;
    http.headers.emplace_back("Cache-Control", "no-store");
    // Added before the early return for empty answers, so a 204 also tells the client how long its
    // session has left.
    if (reply.session != nullptr) {
        http.headers.emplace_back("X-Tessory-Session-Absolute-Expires-At", wireTime(reply.session->absoluteExpiresAt));
        http.headers.emplace_back("X-Tessory-Session-Idle-Expires-At", wireTime(reply.session->idleExpiresAt));
        http.headers.emplace_back("X-Tessory-Session-Last-Seen-At", wireTime(reply.session->lastSeenAt));
    }
    if (reply.noContent) return http;
    // serverTime comes from the adjustable clock, so it agrees with the expiry times in the same
    // answer even when a test has pinned the time.
    Json document = {{"contract", kContract}, {"httpRequestId", newID()}, {"serverTime", wireTime(nowLocked())}};
    if (reply.errorCode.empty()) {
        document["data"] = reply.data;
    } else {
        // Whether a retry makes sense follows from the status alone: 503 says true, while 429 says
        // false even when it names a number of seconds to wait.
        document["error"] = {{"code", reply.errorCode}, {"message", "refused"}, {"retryable", reply.status >= 500}};
        if (reply.retryAfterSeconds) document["error"]["retryAfterSeconds"] = *reply.retryAfterSeconds;
    }
    if (reply.retryAfterHeader) http.headers.emplace_back("Retry-After", *reply.retryAfterHeader);
    http.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    http.body = document.dump();
    return http;
}

// --- the profile routes ---------------------------------------------------------

struct FakeAccountService::ProfileFlow {
    // Chosen by the client, unlike the ID of a sign-in flow. That lets a client that lost the
    // first answer ask again for the same flow.
    std::string id;
    std::string email; // the account's address when the flow started
    std::string challenge;
    std::string startOperation;
    std::string startBody;
    // The account's revision when the flow started, which the commit compares with the current
    // one.
    std::int64_t expectedRevision = 0;
    std::string displayName;
    std::optional<std::string> newEmail;
    // The requested avatar change as it was sent, pixels included. It is checked when the flow
    // starts and turned into a PNG only at the commit.
    Json avatar;
    // With a new address the state goes from current_pending through current_verified and
    // new_pending to ready; without one it starts at ready. A commit makes it applied, and
    // cancelled or expired can end it earlier.
    std::string state;
    std::string currentCode;
    std::string newCode;
    // Null until a code has been sent to that address, then "queued".
    Json currentDelivery = nullptr;
    Json newDelivery = nullptr;
    Clock expiresAt;
    std::map<std::string, Json> answers; // by operation id: a repeat gets the first answer
    // Set by a successful commit and by nothing else, so profileReconcile() can use it to tell
    // whether the change took place.
    std::optional<std::string> commitOperation;
    std::string outcome;
};

namespace {

constexpr const char* kProfileContract = "QV_USER_PROFILE_V1";

// Gives null when there is no image. The hash and the length describe the stored PNG and not the
// pixels it was made from.
Json avatarMetadataJson(const std::optional<std::string>& png, std::int64_t revision, int width, int height) {
    if (!png) return nullptr;
    return {{"contentType", "image/png"}, {"revision", std::to_string(revision)}, {"width", width},
            {"height", height}, {"sha256", platform::sha256Hex(*png)}, {"byteLength", png->size()}};
}

// States that a flow does not leave again. Expiry and cancelling test this first, so a finished
// flow keeps its result.
bool isTerminalState(const std::string& state) {
    return state == "applied" || state == "cancelled" || state == "expired";
}

} // namespace

std::optional<FakeProfileView> FakeAccountService::profileOf(std::string_view email) const {
    std::lock_guard lock(mutex_);
    const auto found = accounts_.find(std::string(email));
    if (found == accounts_.end()) return std::nullopt;
    const Account& account = *found->second;
    return FakeProfileView{account.email,      account.displayName, account.revision,
                           account.friendCode, account.avatarPng,   account.activeDays};
}

// Replaces the image directly and raises the avatar's revision but not the account's, so a profile
// change already under way does not run into a revision conflict because of it.
void FakeAccountService::setAvatar(const std::string& email, int width, int height, const platform::Bytes& rgba8) {
    std::lock_guard lock(mutex_);
    Account& account = accountFor(email);
    const auto png = canonicalAvatarPng(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), rgba8);
    account.avatarPng = std::string(png.begin(), png.end());
    account.avatarWidth = width;
    account.avatarHeight = height;
    ++account.avatarRevision;
}

// Works like failNext() but with a status, code and retry times of the test's choosing. Refusals
// queue up per path and are used one per request.
void FakeAccountService::refuseNextProfile(const std::string& path, FakeProfileRefusal refusal) {
    std::lock_guard lock(mutex_);
    profileRefusals_[path].push_back(std::move(refusal));
}

// Handles all profile paths, with session null when the request had no valid one. Most branches
// fill in reply and fall through to the end, where the contract name is added.
FakeAccountService::Reply FakeAccountService::profileRoute(const TestHttpRecordedRequest& request, Session* session,
                                                           const Json& body) {
    const std::string& path = request.path;
    Reply reply;
    // A queued refusal comes before the checks of contract and session, so it is given even to a
    // request that would have failed for another reason.
    if (auto refusals = profileRefusals_.find(path); refusals != profileRefusals_.end() && !refusals->second.empty()) {
        const auto refusal = refusals->second.front();
        refusals->second.pop_front();
        reply = Reply::error(refusal.status, refusal.code);
        reply.retryAfterSeconds = refusal.retryAfterSeconds;
        reply.retryAfterHeader = refusal.retryAfterHeader;
        // Answers of the reconcile route carry no session headers in the normal case, so a forced
        // refusal there leaves them out too.
        if (path != "/v1/profile/reconcile") reply.session = session;
        return reply;
    }
    if (request.header("X-Tessory-Profile-Contract") != kProfileContract) return Reply::error(400, "CONTRACT_MISMATCH");
    // Reconciling is allowed before the session check, because the commit it asks about may have
    // ended the client's sessions. The flow's verifier stands in for the session.
    if (request.method == "POST" && path == "/v1/profile/reconcile") reply = profileReconcile(body);
    else if (session == nullptr) return Reply::error(401, "SESSION_INVALID");
    else if (path == "/v1/profile/activity" && (request.method == "GET" || request.method == "POST")) {
        Account& account = accountFor(session->email);
        // The first POST adds one day and sets the flag; while the flag stays set, further posts
        // and every GET return the count unchanged.
        if (request.method == "POST" && !account.activeToday) {
            account.activeToday = true;
            ++account.activeDays;
        }
        reply.data = {{"activeDays", account.activeDays}};
        reply.session = session;
        return reply;
    } else if (request.method == "GET" && path == "/v1/profile/details") {
        const Account& account = accountFor(session->email);
        reply.data = {{"profile",
                       {{"userID", account.userID},
                        {"canonicalPublicID", account.publicID},
                        {"displayName", account.displayName},
                        {"email", account.email},
                        {"revision", std::to_string(account.revision)},
                        {"friendCode", account.friendCode},
                        {"avatar", avatarMetadataJson(account.avatarPng, account.avatarRevision, account.avatarWidth,
                                                      account.avatarHeight)}}}};
        reply.session = session;
    } else if (request.method == "GET" && path == "/v1/profile/avatar") {
        const Account& account = accountFor(session->email);
        reply.data = {{"avatar", avatarMetadataJson(account.avatarPng, account.avatarRevision, account.avatarWidth,
                                                    account.avatarHeight)},
                      {"pngBase64URL", account.avatarPng ? Json(base64Url(
                                                               reinterpret_cast<const std::uint8_t*>(account.avatarPng->data()),
                                                               account.avatarPng->size()))
                                                         : Json(nullptr)}};
        reply.session = session;
    } else if (request.method == "POST" && path == "/v1/profile/friend-requests") {
        // A public id, or a friend code the service resolves.
        const std::string target = text(body, "targetID");
        // The target is tried as a public ID first, and then each friend code is compared. An
        // account whose friend code matches replaces the first result; with no match at all the
        // pointer stays null and the answer is 404.
        Account* account = accountByPublicID(target);
        for (auto& [email, candidate] : accounts_) {
            if (candidate->friendCode == target) account = candidate.get();
        }
        // The extra part in the key separates this route's answers from those of the social routes
        // in the shared map, so the same client key sent to both names two operations.
        reply = sendFriendRequest(*session, account, session->email + ":profile:" + text(body, "idempotencyKey"));
    } else if (request.method == "POST" && path == "/v1/profile/changes") {
        reply = profileStart(*session, body);
    } else if (path.starts_with("/v1/profile/changes/")) {
        // Splits the rest of the path into flow and step: "f1/new/send" gives the flow f1 and the
        // step "/new/send". Without a slash, the whole rest is the flow's ID.
        const std::string rest = path.substr(std::string_view("/v1/profile/changes/").size());
        const auto slash = rest.find('/');
        const auto found = profileFlows_.find(rest.substr(0, slash));
        // A flow of another account gets the same 404 as one that does not exist.
        if (found == profileFlows_.end() || found->second->email != accountFor(session->email).email) {
            return Reply::error(404, "NOT_FOUND");
        }
        ProfileFlow& flow = *found->second;
        if (slash == std::string::npos && request.method == "GET") {
            reply = profileStep(*session, flow, "", body);
        } else if (request.method == "POST" && slash != std::string::npos) {
            reply = profileStep(*session, flow, rest.substr(slash), body);
        } else {
            return Reply::error(404, "NOT_FOUND");
        }
    } else {
        return Reply::error(404, "NOT_FOUND");
    }
    // Marks successful answers with the profile contract. The activity route returns earlier, so
    // its answer does not have this field.
    if (reply.errorCode.empty()) reply.data["profileContract"] = kProfileContract;
    return reply;
}

FakeAccountService::Reply FakeAccountService::profileStart(Session& session, const Json& body) {
    const Clock now = nowLocked();
    Account& account = accountFor(session.email);
    const std::string flowID = text(body, "flowID");
    const std::string operation = text(body, "operationID");
    // Both keys must be present even if nothing is to change there: newEmail may then be null, and
    // avatar is an object with the action "keep". Leaving one out is an error and not a silent
    // default.
    if (flowID.empty() || operation.empty() || text(body, "flowChallenge").size() != 43 ||
        !body.contains("newEmail") || !body.contains("avatar")) {
        return Reply::error(400, "INVALID_INPUT");
    }
    const std::string canonical = body.dump();
    // Used for a new flow and for a repeated start. A repeat shows the flow as it is now, so its
    // state may be further on than in the first answer.
    const auto answer = [&](const ProfileFlow& flow) {
        Reply reply;
        reply.status = 201;
        reply.data = {{"flow",
                       {{"flowID", flow.id}, {"state", flow.state},
                        {"expectedRevision", std::to_string(flow.expectedRevision)},
                        {"expiresAt", wireTime(flow.expiresAt)}, {"currentDelivery", flow.currentDelivery},
                        {"newDelivery", flow.newDelivery}}}};
        reply.session = &session;
        return reply;
    };
    // Comes before the revision check: after the flow's own commit the account's revision has
    // moved on, and a repeated start must still find its flow. A different operation or body under
    // the same ID is a conflict.
    if (const auto known = profileFlows_.find(flowID); known != profileFlows_.end()) {
        if (known->second->startOperation != operation || known->second->startBody != canonical) {
            return Reply::error(409, "OPERATION_CONFLICT");
        }
        return answer(*known->second);
    }
    if (text(body, "expectedRevision") != std::to_string(account.revision)) return Reply::error(409, "REVISION_CONFLICT");
    std::optional<std::string> newEmail;
    if (body["newEmail"].is_string()) {
        newEmail = body["newEmail"].get<std::string>();
        if (newEmail->find('@') == std::string::npos) return Reply::error(400, "INVALID_EMAIL");
        // Refuses each address that has an account, and that includes the caller's own, so a
        // client that keeps its address must send null.
        if (accounts_.contains(*newEmail)) return Reply::error(409, "EMAIL_UNAVAILABLE");
    }
    const Json& avatar = body["avatar"];
    const std::string action = text(avatar, "action");
    if (action == "replace") {
        const auto pixels = platform::tryBase64UrlDecode(text(avatar, "pixelsBase64URL"));
        // Finding the action proved that avatar is an object, which value() needs. A missing size
        // becomes 0 and is refused below.
        const int width = avatar.value("width", 0);
        const int height = avatar.value("height", 0);
        // The pixels are raw RGBA with four bytes each, so 2 by 3 needs 24 bytes and the largest
        // image, 128 by 128, needs 65536. The ranges are tested before the product, which keeps
        // negative sizes out of the conversion to std::size_t.
        if (!pixels || width < 1 || width > 128 || height < 1 || height > 128 ||
            pixels->size() != static_cast<std::size_t>(width) * height * 4 || text(avatar, "format") != "RGBA8_SRGB") {
            return Reply::error(400, "INVALID_AVATAR");
        }
    } else if (action != "keep" && action != "remove") {
        return Reply::error(400, "INVALID_AVATAR");
    }
    auto flow = std::make_unique<ProfileFlow>();
    flow->id = flowID;
    flow->email = account.email;
    flow->challenge = text(body, "flowChallenge");
    flow->startOperation = operation;
    flow->startBody = canonical;
    flow->expectedRevision = account.revision;
    flow->displayName = text(body, "displayName");
    flow->newEmail = newEmail;
    flow->avatar = avatar;
    flow->expiresAt = now + options_.flowLifetime;
    // A new address has to be confirmed from both ends. The first code goes to the present
    // address; the second is made later by the step "/new/send".
    if (newEmail) {
        flow->state = "current_pending";
        flow->currentCode = randomDigits();
        flow->currentDelivery = "queued";
        outbox_.push_back({account.email, flowID, flow->currentCode});
    } else {
        flow->state = "ready";
    }
    auto reply = answer(*flow);
    profileFlows_[flowID] = std::move(flow);
    return reply;
}

// Reads a flow or moves it one step. The caller has already checked that the flow belongs to the
// session's account.
FakeAccountService::Reply FakeAccountService::profileStep(Session& session, ProfileFlow& flow, const std::string& step,
                                                          const Json& body) {
    const Clock now = nowLocked();
    // Expiry is noticed when the flow is next used, not by a timer. The steps below then find a
    // state that none of them accepts and answer with a conflict.
    if (!isTerminalState(flow.state) && now >= flow.expiresAt) flow.state = "expired";
    const auto flowAnswer = [&] {
        return Json{{"flow",
                     {{"flowID", flow.id}, {"state", flow.state},
                      {"expectedRevision", std::to_string(flow.expectedRevision)},
                      {"expiresAt", wireTime(flow.expiresAt)}, {"currentDelivery", flow.currentDelivery},
                      {"newDelivery", flow.newDelivery}}}};
    };
    Reply reply;
    reply.session = &session;
    // Reading the flow needs neither the verifier nor an operation ID; each change below needs
    // both.
    if (step.empty()) {
        reply.data = flowAnswer();
        return reply;
    }
    if (s256(text(body, "flowVerifier")) != flow.challenge) return Reply::error(401, "PROFILE_VERIFICATION_REFUSED");
    const std::string operation = text(body, "operationID");
    if (operation.empty()) return Reply::error(400, "INVALID_INPUT");
    // Comes before the state checks, because the first run has already moved the state on and a
    // repeat would otherwise be a conflict. Refusals are not stored, so an operation that failed
    // on a wrong code can be tried again under its ID.
    if (const auto repeated = flow.answers.find(operation); repeated != flow.answers.end()) {
        reply.data = repeated->second;
        // The first answer to such a commit had no session headers, and the repeat leaves them out
        // too.
        if (step == "/commit" && flow.outcome == "applied_reauthentication_required") reply.session = nullptr;
        return reply;
    }
    const auto conflict = [] { return Reply::error(409, "PROFILE_STATE_CONFLICT"); };
    if (step == "/current/confirm") {
        if (flow.state != "current_pending") return conflict();
        if (text(body, "code") != flow.currentCode) return Reply::error(401, "PROFILE_VERIFICATION_REFUSED");
        flow.state = "current_verified";
    } else if (step == "/new/send") {
        // Sending again while a code is pending replaces it, so the earlier code stops working.
        // These states are reached only by flows with a new address, which is why newEmail can be
        // read without a test.
        if (flow.state != "current_verified" && flow.state != "new_pending") return conflict();
        flow.state = "new_pending";
        flow.newCode = randomDigits();
        flow.newDelivery = "queued";
        outbox_.push_back({*flow.newEmail, flow.id, flow.newCode});
    } else if (step == "/new/confirm") {
        if (flow.state != "new_pending") return conflict();
        if (text(body, "code") != flow.newCode) return Reply::error(401, "PROFILE_VERIFICATION_REFUSED");
        flow.state = "ready";
    } else if (step == "/cancel") {
        if (isTerminalState(flow.state)) return conflict();
        flow.state = "cancelled";
    } else if (step == "/commit") {
        if (flow.state != "ready") return conflict();
        auto slot = std::move(accounts_.at(flow.email));
        Account& account = *slot;
        if (account.revision != flow.expectedRevision) return Reply::error(409, "REVISION_CONFLICT");
        accounts_.erase(flow.email);
        account.displayName = flow.displayName;
        const std::string action = text(flow.avatar, "action");
        if (action == "remove") account.avatarPng.reset();
        if (action == "replace") {
            // Read without a test because profileStart() decoded the same text and refused the
            // flow if that failed.
            const auto pixels = *platform::tryBase64UrlDecode(text(flow.avatar, "pixelsBase64URL"));
            account.avatarWidth = flow.avatar["width"].get<int>();
            account.avatarHeight = flow.avatar["height"].get<int>();
            const auto png = canonicalAvatarPng(static_cast<std::uint32_t>(account.avatarWidth),
                                                static_cast<std::uint32_t>(account.avatarHeight), pixels);
            account.avatarPng = std::string(png.begin(), png.end());
            ++account.avatarRevision;
        }
        bool endsSessions = false;
        if (flow.newEmail) {
            // Sessions find their account by address, so they have to follow it. This must run
            // before account.email changes, since it picks out the sessions by the old address.
            for (auto& [token, other] : sessions_) {
                if (other->email == account.email) other->email = *flow.newEmail;
            }
            account.email = *flow.newEmail;
            endsSessions = options_.emailChangeEndsSessions;
        }
        // One commit raises the revision by one however many fields it changed, so an account at 4
        // that gets a new name and a new image is at 5.
        ++account.revision;
        const std::string email = account.email;
        accounts_[email] = std::move(slot);
        flow.state = "applied";
        flow.commitOperation = operation;
        flow.outcome = endsSessions ? "applied_reauthentication_required" : "applied";
        Json profile = nullptr;
        // When the sessions end, the one that made this request ends with them, so the answer has
        // neither expiry headers nor a profile. The loop can look for the new address because the
        // sessions were rewritten above.
        if (endsSessions) {
            for (auto& [token, other] : sessions_) {
                if (other->email == email) other->revoked = true;
            }
            reply.session = nullptr;
        } else {
            const Account& changed = *accounts_.at(email);
            profile = {{"userID", changed.userID},
                       {"canonicalPublicID", changed.publicID},
                       {"displayName", changed.displayName},
                       {"email", changed.email},
                       {"revision", std::to_string(changed.revision)},
                       {"friendCode", changed.friendCode},
                       {"avatar", avatarMetadataJson(changed.avatarPng, changed.avatarRevision, changed.avatarWidth,
                                                     changed.avatarHeight)}};
        }
        // Keeps the flow reachable: profileRoute() compares this address with that of the
        // session's account, and after a change of address the old one would no longer match.
        flow.email = email;
        reply.data = {{"flowID", flow.id}, {"operationID", operation}, {"outcome", flow.outcome},
                      {"profile", profile}, {"profileContract", kProfileContract}};
        flow.answers[operation] = reply.data;
        return reply;
    } else {
        return Reply::error(404, "NOT_FOUND");
    }
    // The common end of all steps but the commit. The stored copy is a snapshot, so a repeat shows
    // the state right after this step even if the flow has gone on since.
    reply.data = flowAnswer();
    reply.data["profileContract"] = kProfileContract;
    flow.answers[operation] = reply.data;
    return reply;
}

// Settles a commit whose answer was lost, using the verifier as proof. A finished commit reports
// its outcome, and an open flow is cancelled for good.
FakeAccountService::Reply FakeAccountService::profileReconcile(const Json& body) {
    const auto found = profileFlows_.find(text(body, "flowID"));
    if (found == profileFlows_.end()) return Reply::error(404, "NOT_FOUND");
    ProfileFlow& flow = *found->second;
    if (s256(text(body, "flowVerifier")) != flow.challenge) return Reply::error(401, "PROFILE_VERIFICATION_REFUSED");
    const std::string commit = text(body, "commitOperationID");
    std::string outcome = "cancelled";
    if (flow.commitOperation) {
        // The flow was committed under another operation ID, so the client's question does not fit
        // and gets a conflict, not someone else's outcome.
        if (*flow.commitOperation != commit) return Reply::error(409, "PROFILE_STATE_CONFLICT");
        outcome = flow.outcome;
    } else if (!isTerminalState(flow.state)) {
        // A commit the service never saw: the change will not happen now.
        flow.state = "cancelled";
    }
    // A flow that had expired or was cancelled before also reports "cancelled", which for the
    // client means the same: the change was not made.
    Reply reply;
    reply.data = {{"flowID", flow.id}, {"commitOperationID", commit}, {"outcome", outcome}};
    return reply;
}

// --- the sharing routes ---------------------------------------------------------

namespace {

constexpr const char* kSharingContract = "QV_CHATGPT_SHARE_V1";
// Caps how long a grant may stay reserved without being published. A grant for 60 seconds has a
// reservation of 60 seconds, and one for a day has five minutes.
constexpr milliseconds kLongestReservation = std::chrono::minutes(5);

// Device IDs are stored and compared in lower case, so their spelling at sign-in does not matter.
// The cast is needed because std::tolower is undefined for negative values.
std::string lowered(std::string value) {
    for (auto& character : value) character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    return value;
}

// Revisions and epochs travel as decimal strings. Going through a number makes "9" into "10".
std::string nextCounter(const Json& counter) { return std::to_string(std::stoll(counter.get<std::string>()) + 1); }

} // namespace

// A device's sharing key as the directory lists it. Address and sessionDeviceID together lead from
// a session to its device; a revoked device stays in the list with its state changed.
struct FakeAccountService::SharingDeviceEntry {
    std::string email;
    std::string sessionDeviceID;
    Json device; // the wire record
};

// A grant with what the service knows about it beyond the wire record. The two addresses decide
// who may see it and which steps each side may take.
struct FakeAccountService::SharingGrantEntry {
    std::uint64_t sequence = 0; // the order of reservation
    std::string ownerEmail;
    std::string recipientEmail;
    // Copied when the grant is reserved, so the recipient is given the key that belonged to the
    // sender's device then, even if the device has rotated since.
    std::string senderSigningPublicKey;
    Json grant; // the wire record
    Json envelope; // once published
    bool delivered = false; // the envelope is handed out once
};

// Gives both accounts a record with the same relationship ID. Ending the friendship from one side
// uses that ID to find the other's record, and reserving a grant compares it.
void FakeAccountService::befriend(const std::string& email, const std::string& otherEmail) {
    std::lock_guard lock(mutex_);
    Account& one = accountFor(email);
    Account& other = accountFor(otherEmail);
    const std::string relationship = newID();
    const auto entry = [&](const Account& peer) {
        return Json{{"relationshipId", relationship},
                    {"peer", {{"publicId", peer.publicID}, {"displayName", peer.displayName}}},
                    {"generation", "1"},
                    {"revision", "1"}};
    };
    one.friends.push_back(entry(other));
    other.friends.push_back(entry(one));
}

// Puts an active device into the directory without the challenge and its proofs, and returns the
// new key ID. deviceID must be the one the account signs in with, or the session will not find its
// device.
std::string FakeAccountService::registerSharingDevice(const std::string& email, const std::string& deviceID,
                                                      const std::string& signingPublicKey,
                                                      const std::string& agreementPublicKey, const std::string& label) {
    std::lock_guard lock(mutex_);
    const Account& account = accountFor(email);
    auto entry = std::make_unique<SharingDeviceEntry>();
    entry->email = email;
    entry->sessionDeviceID = lowered(deviceID);
    const std::string keyID = newID();
    entry->device = {{"userID", account.userID},
                     {"deviceID", entry->sessionDeviceID}, // the sign-in's device
                     {"keyID", keyID},
                     {"keyEpoch", "1"},
                     {"directoryRevision", "1"},
                     {"signingPublicKey", signingPublicKey},
                     {"agreementPublicKey", agreementPublicKey},
                     {"deviceLabel", label},
                     {"state", "active"}};
    sharingDevices_.push_back(std::move(entry));
    return keyID;
}

// publish needs this function: without one, or when it returns nullopt, the step is refused as
// invalid input. It is called while mutex_ is held, so it must not call this object's locking
// methods.
void FakeAccountService::setEnvelopeHasher(std::function<std::optional<std::string>(const Json&)> hasher) {
    std::lock_guard lock(mutex_);
    envelopeHasher_ = std::move(hasher);
}

// Changes the stored envelope but not the hash in the grant, so a test can hand the recipient an
// envelope that does not fit its hash. The grant must exist, since at() throws for an unknown ID.
void FakeAccountService::alterSharingEnvelope(const std::string& grantID, const std::function<void(Json&)>& change) {
    std::lock_guard lock(mutex_);
    change(sharingGrants_.at(grantID)->envelope);
}

// Finds the device in whatever state it is, so the caller has to check for "active". The ID must
// be in the stored lower-case form.
const FakeAccountService::SharingDeviceEntry* FakeAccountService::sharingDeviceOf(const std::string& email,
                                                                                  const std::string& deviceID) const {
    for (const auto& entry : sharingDevices_) {
        if (entry->email == email && entry->device["deviceID"] == deviceID) return entry.get();
    }
    return nullptr;
}

// A grant past its end expires: a new epoch, no envelope.
void FakeAccountService::settleSharingGrant(SharingGrantEntry& entry) {
    // Runs when a grant is listed, read or used, so no timer is needed. Grants that were declined,
    // revoked or have expired keep their state and reason.
    Json& grant = entry.grant;
    const std::string state = grant["state"];
    if (state == "declined" || state == "revoked" || state == "expired") return;
    const auto end = platform::parseIso8601(grant["context"]["notAfter"].get<std::string>());
    const auto reservationEnd = platform::parseIso8601(grant["reservationExpiresAt"].get<std::string>());
    const Clock now = nowLocked();
    // Two limits apply: notAfter ends every open grant, and the reservation's limit ends one that
    // is still reserved. Once published, a grant is no longer bound by the second.
    if ((end && now >= *end) || (state == "reserved" && reservationEnd && now >= *reservationEnd)) {
        grant["state"] = "expired";
        grant["reason"] = "expired";
        grant["currentGrantEpoch"] = nextCounter(grant["currentGrantEpoch"]);
        grant["lifecycleRevision"] = nextCounter(grant["lifecycleRevision"]);
        grant.erase("envelopeHash");
    }
}

FakeAccountService::Reply FakeAccountService::sharingRoute(const TestHttpRecordedRequest& request, Session& session,
                                                           const Json& body) {
    if (request.header("X-Tessory-Sharing-Contract") != kSharingContract) {
        return Reply::error(400, "SHARING_CONTRACT_MISMATCH");
    }
    // Leaves paths such as "/grants/reserve"; the slash stays, and the comparisons below count on
    // it.
    const std::string path = request.path.substr(std::string_view("/v1/sharing").size());
    const Account& account = accountFor(session.email);
    Reply reply;
    reply.session = &session;
    if (request.method == "GET" && path == "/device") {
        reply.data = {{"sharingContract", kSharingContract}, {"device", nullptr}};
        for (const auto& entry : sharingDevices_) {
            if (entry->email == session.email && entry->sessionDeviceID == lowered(session.deviceID)) {
                reply.data["device"] = entry->device;
            }
        }
        return reply;
    }
    if (request.method == "GET" && path == "/devices") {
        Json devices = Json::array();
        for (const auto& entry : sharingDevices_) {
            if (entry->email == session.email) devices.push_back(entry->device);
        }
        reply.data = {{"sharingContract", kSharingContract}, {"devices", devices}};
        return reply;
    }
    if (request.method == "GET" && path.starts_with("/peers/") && path.ends_with("/devices")) {
        // Cuts out the part between "/peers/", seven characters, and "/devices", eight: from
        // "/peers/qv_ab/devices", 20 long, it takes the five characters "qv_ab".
        const std::string publicID = path.substr(7, path.size() - 7 - 8);
        // The peer must be a friend and also have an account. A friend added from makePeer() fails
        // the second test and gives 404.
        const auto friendship = std::ranges::find_if(
            account.friends, [&](const Json& item) { return item["peer"]["publicId"] == publicID; });
        const auto peer = std::ranges::find_if(
            accounts_, [&](const auto& item) { return item.second->publicID == publicID; });
        if (friendship == account.friends.end() || peer == accounts_.end()) return Reply::error(404, "NOT_FOUND");
        Json devices = Json::array();
        for (const auto& entry : sharingDevices_) {
            // A peer sees active devices only, while "/devices" shows the account its revoked ones
            // as well.
            if (entry->email == peer->first && entry->device["state"] == "active") devices.push_back(entry->device);
        }
        reply.data = {{"sharingContract", kSharingContract},
                      {"peerUserID", peer->second->userID},
                      {"friendship",
                       {{"friendshipID", (*friendship)["relationshipId"]},
                        {"friendshipGeneration", (*friendship)["generation"]}}},
                      {"devices", devices}};
        return reply;
    }
    if (request.method == "POST" && path == "/grants/reserve") return reserveSharingGrant(session, body);
    if (request.method == "GET" && path == "/grants") {
        // In pages of at most `limit`, oldest first, a cursor naming the offset.
        const auto query = queryOf(request.target);
        // Any other direction, or none, lists the grants the caller owns.
        const bool incoming = query.count("direction") && query.at("direction") == "incoming";
        const std::size_t limit = query.count("limit") ? std::stoul(query.at("limit")) : 50;
        std::size_t offset = 0;
        if (const auto cursor = query.find("cursor"); cursor != query.end()) {
            if (!cursor->second.starts_with("after.")) return Reply::error(400, "INVALID_INPUT");
            offset = std::stoul(cursor->second.substr(6));
        }
        std::vector<const SharingGrantEntry*> listed;
        for (auto& [id, entry] : sharingGrants_) {
            // Settled before listing, so a grant whose time has run out shows up as expired and
            // not in its last stored state.
            settleSharingGrant(*entry);
            if ((incoming ? entry->recipientEmail : entry->ownerEmail) == session.email) listed.push_back(entry.get());
        }
        // The map is keyed by grant ID, whose order says nothing about age; the sequence number
        // puts the grants back in the order of reservation.
        std::ranges::sort(listed, [](const SharingGrantEntry* left, const SharingGrantEntry* right) {
            return left->sequence < right->sequence;
        });
        Json items = Json::array();
        for (std::size_t index = offset; index < listed.size() && items.size() < limit; ++index) {
            items.push_back(listed[index]->grant);
        }
        const std::size_t end = offset + items.size();
        reply.data = {{"sharingContract", kSharingContract},
                      {"items", items},
                      {"nextCursor", end < listed.size() ? Json("after." + std::to_string(end)) : Json(nullptr)}};
        return reply;
    }
    if (request.method == "POST" && path == "/device/challenges") return sharingDeviceChallenge(session, body);
    if (request.method == "POST" && path == "/device/complete") return completeSharingDevice(session, body);
    if (request.method == "POST" && path.starts_with("/devices/") && path.ends_with("/revoke")) {
        // Drops "/devices/" (nine characters) and "/revoke" (seven), so "/devices/d1/revoke"
        // leaves "d1".
        return revokeSharingDevice(session, path.substr(9, path.size() - 9 - 7), body);
    }
    if (path.starts_with("/grants/")) {
        const std::string rest = path.substr(8);
        const auto slash = rest.find('/');
        const auto found = sharingGrants_.find(rest.substr(0, slash));
        // A grant between two other accounts gets the same 404 as an unknown one, so its existence
        // is not revealed.
        if (found == sharingGrants_.end() ||
            (found->second->ownerEmail != session.email && found->second->recipientEmail != session.email)) {
            return Reply::error(404, "NOT_FOUND");
        }
        SharingGrantEntry& entry = *found->second;
        // Has to come before the step, which would otherwise act on a grant whose time is over.
        settleSharingGrant(entry);
        if (request.method == "GET" && slash == std::string::npos) {
            reply.data = {{"sharingContract", kSharingContract}, {"grant", entry.grant}};
            return reply;
        }
        if (request.method == "POST" && slash != std::string::npos) {
            return sharingGrantStep(session, entry, rest.substr(slash + 1), body);
        }
    }
    return Reply::error(404, "NOT_FOUND");
}

// Creates a grant from the session's device to one device of a friend. The client names the
// friendship and both keys as it knows them, and any value that is out of date is a conflict.
FakeAccountService::Reply FakeAccountService::reserveSharingGrant(Session& session, const Json& body) {
    const std::string operation = text(body, "operationID");
    if (operation.empty()) return Reply::error(400, "INVALID_INPUT");
    Reply reply;
    reply.session = &session;
    // Answers of all sharing operations share one map, keyed by the operation ID alone, so a
    // client must use a new ID for each operation. A repeat shows the grant as it was when
    // reserved.
    if (const auto repeated = sharingAnswers_.find(operation); repeated != sharingAnswers_.end()) {
        reply.status = 201;
        reply.data = repeated->second;
        return reply;
    }
    const Account& owner = accountFor(session.email);
    const std::string recipientPublicID = text(body, "recipientPublicID");
    const auto friendship = std::ranges::find_if(
        owner.friends, [&](const Json& item) { return item["peer"]["publicId"] == recipientPublicID; });
    const auto recipient = std::ranges::find_if(
        accounts_, [&](const auto& item) { return item.second->publicID == recipientPublicID; });
    if (friendship == owner.friends.end() || recipient == accounts_.end()) return Reply::error(404, "NOT_FOUND");
    if ((*friendship)["relationshipId"] != text(body, "friendshipID") ||
        (*friendship)["generation"] != text(body, "friendshipGeneration")) {
        return Reply::error(409, "SHARING_STATE_CONFLICT");
    }
    const SharingDeviceEntry* sender = nullptr;
    for (const auto& entry : sharingDevices_) {
        // The sender's device follows from the session and is not taken from the body.
        if (entry->email == session.email && entry->sessionDeviceID == lowered(session.deviceID)) sender = entry.get();
    }
    const SharingDeviceEntry* target = sharingDeviceOf(recipient->first, text(body, "recipientDeviceID"));
    if (sender == nullptr || target == nullptr) return Reply::error(404, "NOT_FOUND");
    // Key ID and epoch must both be current. A client that still knows the key from before a
    // rotation is stopped here and has to fetch the devices again.
    const auto active = [](const Json& device, const std::string& keyID, const std::string& epoch) {
        return device["state"] == "active" && device["keyID"] == keyID && device["keyEpoch"] == epoch;
    };
    if (!active(sender->device, text(body, "senderKeyID"), text(body, "senderKeyEpoch")) ||
        !active(target->device, text(body, "recipientKeyID"), text(body, "recipientKeyEpoch"))) {
        return Reply::error(409, "SHARING_STATE_CONFLICT");
    }
    const auto duration = body.value("durationSeconds", std::int64_t{0});
    // From one minute to seven days, both ends included. A missing duration counts as 0 and is
    // refused.
    if (duration < 60 || duration > 604'800) return Reply::error(400, "INVALID_INPUT");
    const Clock now = nowLocked();
    const Clock end = now + std::chrono::seconds(duration);
    const std::string grantID = newID();
    // The context is fixed from here on. publish compares the envelope's context with it as a
    // whole, so the client has to return every field unchanged.
    Json grant = {{"context",
                   {{"sharingContract", kSharingContract},
                    {"suite", "HPKE_P256_HKDF_SHA256_AES256GCM_ECDSA_P256_V1"},
                    {"environment", "dev2"},
                    {"audience", options_.audience},
                    {"ownerUserID", owner.userID},
                    {"recipientUserID", recipient->second->userID},
                    {"grantID", grantID},
                    {"resourceID", text(body, "resourceID")},
                    {"friendshipID", text(body, "friendshipID")},
                    {"friendshipGeneration", text(body, "friendshipGeneration")},
                    {"senderDeviceID", sender->device["deviceID"]},
                    {"senderKeyID", text(body, "senderKeyID")},
                    {"senderKeyEpoch", text(body, "senderKeyEpoch")},
                    {"recipientDeviceID", text(body, "recipientDeviceID")},
                    {"recipientKeyID", text(body, "recipientKeyID")},
                    {"recipientKeyEpoch", text(body, "recipientKeyEpoch")},
                    {"grantEpoch", "1"},
                    {"envelopeRevision", "1"},
                    {"notAfter", wireTime(end)},
                    {"payloadVersion", "1"}}},
                  {"currentGrantEpoch", "1"},
                  {"lifecycleRevision", "1"},
                  {"state", "reserved"},
                  {"ownerPublicID", owner.publicID},
                  {"recipientPublicID", recipientPublicID},
                  {"createdAt", wireTime(now)},
                  {"reservationExpiresAt", wireTime(std::min(end, now + kLongestReservation))}};
    // The label stays outside the context, so it plays no part in the comparison at publish.
    if (body.contains("resourceLabel")) grant["resourceLabel"] = body["resourceLabel"];
    auto entry = std::make_unique<SharingGrantEntry>();
    entry->ownerEmail = session.email;
    entry->recipientEmail = recipient->first;
    entry->senderSigningPublicKey = sender->device["signingPublicKey"];
    entry->grant = grant;
    entry->sequence = ++sharingGrantSequence_;
    sharingGrants_[grantID] = std::move(entry);
    reply.status = 201;
    reply.data = {{"sharingContract", kSharingContract}, {"grant", grant}};
    sharingAnswers_[operation] = reply.data;
    return reply;
}

// Performs one step on a grant. Each branch tests the role along with the step's name, so the
// wrong side gets 404 as for an unknown step, while the right side at the wrong time gets a
// conflict.
FakeAccountService::Reply FakeAccountService::sharingGrantStep(Session& session, SharingGrantEntry& entry,
                                                               const std::string& step, const Json& body) {
    const std::string operation = text(body, "operationID");
    if (operation.empty()) return Reply::error(400, "INVALID_INPUT");
    Reply reply;
    reply.session = &session;
    if (const auto repeated = sharingAnswers_.find(operation); repeated != sharingAnswers_.end()) {
        reply.data = repeated->second;
        return reply;
    }
    Json& grant = entry.grant;
    const std::string state = grant["state"];
    const bool isOwner = entry.ownerEmail == session.email;
    const bool isRecipient = entry.recipientEmail == session.email;
    const auto conflict = [] { return Reply::error(409, "SHARING_STATE_CONFLICT"); };
    // Each change of state raises this number, so a client that has missed one is refused instead
    // of acting on an old state.
    if (text(body, "expectedLifecycleRevision") != grant["lifecycleRevision"]) return conflict();
    // These two steps also have to name the current epoch and the envelope's hash. The hash exists
    // only between publishing and the end of the grant, so both steps fail outside that time.
    const bool sensitive = step == "envelope" || step == "authorize";
    if (sensitive && (text(body, "expectedGrantEpoch") != grant["currentGrantEpoch"] ||
                      !grant.contains("envelopeHash") || text(body, "envelopeHash") != grant["envelopeHash"])) {
        return conflict();
    }
    const auto advance = [&](const std::string& next) {
        grant["state"] = next;
        grant["lifecycleRevision"] = nextCounter(grant["lifecycleRevision"]);
    };
    // Ends the grant before its time. Raising the epoch and dropping the hash makes later
    // sensitive steps fail: an accepted grant at revision 3 and epoch 1 becomes revision 4 and
    // epoch 2.
    const auto end = [&](const std::string& reason) {
        advance(step == "decline" ? "declined" : "revoked");
        grant["reason"] = reason;
        grant["currentGrantEpoch"] = nextCounter(grant["currentGrantEpoch"]);
        grant.erase("envelopeHash");
        entry.envelope = nullptr;
    };
    const Clock now = nowLocked();
    if (step == "publish" && isOwner) {
        if (state != "reserved") return conflict();
        if (!body.contains("envelope") || body["envelope"]["context"] != grant["context"] || !envelopeHasher_) {
            return Reply::error(400, "INVALID_INPUT");
        }
        // The hash is computed before anything changes, so when it fails the grant stays reserved
        // and can be published again.
        const auto hash = envelopeHasher_(body["envelope"]);
        if (!hash) return Reply::error(400, "INVALID_INPUT");
        entry.envelope = body["envelope"];
        grant["envelopeHash"] = *hash;
        advance("offered");
    } else if (step == "accept" && isRecipient) {
        if (state != "offered") return conflict();
        advance("accepted");
    } else if (step == "decline" && isRecipient) {
        if (state != "offered") return conflict();
        end("recipient_declined");
    } else if (step == "revoke" && (isOwner || isRecipient)) {
        if (state != "reserved" && state != "offered" && state != "accepted") return conflict();
        // The recipient can also end a grant after accepting it. The state is then "revoked", but
        // the reason still says that the recipient declined.
        end(isOwner ? "owner_revoked" : "recipient_declined");
    } else if (step == "envelope" && isRecipient) {
        // The envelope goes out under one operation ID. Repeating that ID gives the stored answer
        // again, and a new ID is a conflict.
        if (state != "accepted" || entry.delivered) return conflict();
        entry.delivered = true;
        reply.data = {{"sharingContract", kSharingContract},
                      {"grant", grant},
                      {"envelope", entry.envelope},
                      {"senderSigningPublicKey", entry.senderSigningPublicKey},
                      {"delivery",
                       {{"operationID", operation}, {"checkedAt", wireTime(now)},
                        {"notAfter", grant["context"]["notAfter"]}}}};
        sharingAnswers_[operation] = reply.data;
        return reply;
    } else if (step == "authorize" && isRecipient) {
        // Unlike the envelope, an authorization can be asked for as often as needed, each time
        // with a new operation ID. It leaves the grant and its revision as they are.
        if (state != "accepted") return conflict();
        reply.data = {{"sharingContract", kSharingContract},
                      {"grant", grant},
                      {"authorization",
                       {{"operationID", operation}, {"action", text(body, "action")}, {"checkedAt", wireTime(now)},
                        {"notAfter", grant["context"]["notAfter"]}}}};
        sharingAnswers_[operation] = reply.data;
        return reply;
    } else {
        return Reply::error(404, "NOT_FOUND");
    }
    reply.data = {{"sharingContract", kSharingContract}, {"grant", grant}};
    sharingAnswers_[operation] = reply.data;
    return reply;
}

// --- the social changes -------------------------------------------------------

Json FakeAccountService::socialOf(const std::string& email) const {
    std::lock_guard lock(mutex_);
    const auto found = accounts_.find(email);
    // An unknown address gives an empty object without creating an account; a known one has all
    // three lists, even if they are empty.
    if (found == accounts_.end()) return Json::object();
    const Account& account = *found->second;
    return {{"friendRequests", account.friendRequests}, {"friends", account.friends}, {"blocks", account.blocks}};
}

// Returns null when no account has this ID. Peers made by makePeer() are such a case, so callers
// must test the result.
FakeAccountService::Account* FakeAccountService::accountByPublicID(const std::string& publicID) {
    for (auto& [email, account] : accounts_) {
        if (account->publicID == publicID) return account.get();
    }
    return nullptr;
}

namespace {

Json peerRecord(const std::string& publicID, const std::string& displayName) {
    return {{"publicId", publicID}, {"displayName", displayName}};
}

// Looks under "peer", so it suits the lists of friends and requests but not the blocks, whose
// records have no such part.
bool lists(const std::vector<Json>& records, const char* key, const std::string& value) {
    return std::ranges::any_of(records, [&](const Json& record) { return record["peer"][key] == value; });
}

} // namespace

FakeAccountService::Reply FakeAccountService::socialChange(const TestHttpRecordedRequest& request, Session& session,
                                                           const Json& body) {
    Account& caller = accountFor(session.email);
    const std::string& path = request.path;
    // A DELETE carries its key in a header and a POST in the body. Without a key the change is
    // refused.
    std::string key = request.method == "DELETE" ? request.header("Idempotency-Key").value_or("")
                                                 : text(body, "idempotencyKey");
    if (key.empty()) return Reply::error(400, "INVALID_REQUEST");
    // The address in front keeps apart two accounts that happen to use the same key.
    key = session.email + ":" + key;
    if (const auto known = socialAnswers_.find(key); known != socialAnswers_.end()) {
        Reply reply;
        reply.status = known->second.first;
        reply.data = known->second.second;
        reply.noContent = reply.status == 204;
        reply.session = &session;
        return reply;
    }
    Reply reply;
    reply.session = &session;
    // The end of the changes that return no data. Storing the 204 lets a repeated removal succeed
    // again, although the record is gone by then.
    const auto done = [&] {
        reply.status = 204;
        reply.noContent = true;
        socialAnswers_[key] = {204, Json()};
        return reply;
    };
    if (request.method == "POST" && path == "/v1/friend-requests") {
        return sendFriendRequest(session, accountByPublicID(text(body, "targetPublicId")), key);
    }
    if (request.method == "POST" && path.starts_with("/v1/friend-requests/")) {
        const std::string rest = path.substr(std::string_view("/v1/friend-requests/").size());
        const auto slash = rest.find('/');
        if (slash == std::string::npos) return Reply::error(404, "NOT_FOUND");
        reply = answerFriendRequest(session, rest.substr(0, slash), rest.substr(slash + 1), body);
        // Successes alone are stored, so a refused answer can be sent again under the same key
        // once its cause is gone.
        if (reply.errorCode.empty()) socialAnswers_[key] = {reply.status, reply.data};
        return reply;
    }
    if (request.method == "DELETE" && path.starts_with("/v1/friends/")) {
        const std::string relationship = path.substr(std::string_view("/v1/friends/").size());
        const auto found = std::ranges::find_if(
            caller.friends, [&](const Json& record) { return record["relationshipId"] == relationship; });
        if (found == caller.friends.end()) return Reply::error(404, "NOT_FOUND");
        // The revision comes in the query. If it is missing, the lookup gives an empty string,
        // which matches no revision.
        if (queryOf(request.target)["expectedRevision"] != (*found)["revision"].get<std::string>()) {
            return Reply::error(409, "REVISION_CONFLICT");
        }
        // The other side goes first, while found still points to the record that names the peer;
        // the erase below makes that iterator invalid.
        if (Account* other = accountByPublicID((*found)["peer"]["publicId"])) {
            std::erase_if(other->friends, [&](const Json& record) { return record["relationshipId"] == relationship; });
        }
        caller.friends.erase(found);
        return done();
    }
    if (request.method == "POST" && path == "/v1/blocks") {
        const std::string target = text(body, "targetPublicId");
        Account* other = accountByPublicID(target);
        if (target == caller.publicID) return Reply::error(400, "SELF_REQUEST");
        // A target without an account can be blocked if it appears among the caller's friends or
        // requests. A stranger without an account gives 404.
        if (other == nullptr && !lists(caller.friends, "publicId", target) &&
            !lists(caller.friendRequests, "publicId", target)) {
            return Reply::error(404, "NOT_FOUND");
        }
        // The name in the friend record is preferred, then the account's own. A peer known just
        // from a request and without an account is listed as "Someone".
        std::string name = other != nullptr ? other->displayName : std::string("Someone");
        for (const Json& record : caller.friends) {
            if (record["peer"]["publicId"] == target) name = record["peer"]["displayName"];
        }
        // A block ends the friendship and the open requests between the two.
        std::erase_if(caller.friends, [&](const Json& record) { return record["peer"]["publicId"] == target; });
        if (other != nullptr) {
            std::erase_if(other->friends,
                          [&](const Json& record) { return record["peer"]["publicId"] == caller.publicID; });
        }
        // Open requests are marked as cancelled and not removed. Their revision rises too, so an
        // answer based on the old one no longer fits.
        const auto cancelBetween = [](std::vector<Json>& records, const std::string& peer) {
            for (Json& record : records) {
                if (record["peer"]["publicId"] == peer && record["state"] == "pending") {
                    record["state"] = "cancelled";
                    record["revision"] = nextCounter(record["revision"]);
                }
            }
        };
        cancelBetween(caller.friendRequests, target);
        if (other != nullptr) cancelBetween(other->friendRequests, caller.publicID);
        // Blocking the same peer again under another key succeeds but adds no second record.
        if (!std::ranges::any_of(caller.blocks, [&](const Json& record) { return record["publicId"] == target; })) {
            caller.blocks.push_back(peerRecord(target, name));
        }
        return done();
    }
    if (request.method == "DELETE" && path.starts_with("/v1/blocks/")) {
        const std::string target = path.substr(std::string_view("/v1/blocks/").size());
        if (std::erase_if(caller.blocks, [&](const Json& record) { return record["publicId"] == target; }) == 0) {
            return Reply::error(404, "NOT_FOUND");
        }
        return done();
    }
    return Reply::error(404, "NOT_FOUND");
}

// Used by the social route and the profile route. Each passes its own key, and the stored answer
// is looked up here because the profile route does not do so before the call.
FakeAccountService::Reply FakeAccountService::sendFriendRequest(Session& session, Account* target,
                                                                const std::string& key) {
    Account& caller = accountFor(session.email);
    if (const auto known = socialAnswers_.find(key); known != socialAnswers_.end()) {
        Reply reply;
        reply.status = known->second.first;
        reply.data = known->second.second;
        reply.session = &session;
        return reply;
    }
    if (target == nullptr) return Reply::error(404, "NOT_FOUND");
    // Comparing addresses is enough, since accounts_ holds one object per account.
    if (target == &caller) return Reply::error(400, "SELF_REQUEST");
    const auto blocks = [](const Account& account, const std::string& publicID) {
        return std::ranges::any_of(account.blocks, [&](const Json& record) { return record["publicId"] == publicID; });
    };
    // A block either way hides the account.
    if (blocks(caller, target->publicID) || blocks(*target, caller.publicID)) return Reply::error(404, "NOT_FOUND");
    if (lists(caller.friends, "publicId", target->publicID)) return Reply::error(409, "ALREADY_FRIENDS");
    // The caller's list holds requests in both directions. If the other side has already asked,
    // the caller has to answer that request and cannot send one of their own.
    for (const Json& record : caller.friendRequests) {
        if (record["peer"]["publicId"] == target->publicID && record["state"] == "pending") {
            return Reply::error(409, "STATE_CONFLICT");
        }
    }
    const Clock now = nowLocked();
    const std::string id = newID();
    // Both accounts get a record with the same ID, each naming the other as peer. The shared ID
    // lets an answer on one side find the copy on the other.
    const auto record = [&](const Account& peer, const char* direction) {
        return Json{{"requestId", id},
                    {"direction", direction},
                    {"peer", peerRecord(peer.publicID, peer.displayName)},
                    {"state", "pending"},
                    {"createdAt", wireTime(now)},
                    {"expiresAt", wireTime(now + kIdleLifetime)},
                    {"revision", "1"}};
    };
    caller.friendRequests.push_back(record(*target, "outgoing"));
    target->friendRequests.push_back(record(caller, "incoming"));
    Reply reply;
    reply.status = 201;
    reply.data = {{"request", caller.friendRequests.back()}};
    reply.session = &session;
    socialAnswers_[key] = {reply.status, reply.data};
    return reply;
}

// Settles a pending request on both sides and, when it is accepted, makes the friendship.
FakeAccountService::Reply FakeAccountService::answerFriendRequest(Session& session, const std::string& requestID,
                                                                  const std::string& action, const Json& body) {
    Account& caller = accountFor(session.email);
    const auto found = std::ranges::find_if(
        caller.friendRequests, [&](const Json& record) { return record["requestId"] == requestID; });
    if (found == caller.friendRequests.end()) return Reply::error(404, "NOT_FOUND");
    Json& record = *found;
    // Just the sender can cancel, and just the receiver can accept or decline; the direction in
    // the caller's own record tells which side this is.
    const std::string wanted = action == "cancel" ? "outgoing" : "incoming";
    const char* state = action == "accept" ? "accepted" : action == "decline" ? "declined" : "cancelled";
    if ((action != "accept" && action != "decline" && action != "cancel")) return Reply::error(404, "NOT_FOUND");
    if (record["direction"] != wanted || record["state"] != "pending") return Reply::error(409, "STATE_CONFLICT");
    if (text(body, "expectedRevision") != record["revision"].get<std::string>()) {
        return Reply::error(409, "REVISION_CONFLICT");
    }
    Account* other = accountByPublicID(record["peer"]["publicId"]);
    // Applied to both copies, so their state and revision stay in step: a pending request at "1"
    // becomes an accepted one at "2" in both lists.
    const auto settle = [&](Json& entry) {
        entry["state"] = state;
        entry["revision"] = nextCounter(entry["revision"]);
    };
    settle(record);
    if (other != nullptr) {
        for (Json& entry : other->friendRequests) {
            if (entry["requestId"] == requestID) settle(entry);
        }
    }
    Reply reply;
    reply.session = &session;
    reply.data = {{"request", record}};
    if (action == "accept") {
        const std::string relationship = newID();
        const auto friendship = [&](const Json& peer) {
            return Json{{"relationshipId", relationship}, {"peer", peer}, {"generation", "1"}, {"revision", "1"}};
        };
        // Each side stores the other as peer under one relationship ID. With a peer that has no
        // account, the caller's record is the only one.
        caller.friends.push_back(friendship(record["peer"]));
        if (other != nullptr) other->friends.push_back(friendship(peerRecord(caller.publicID, caller.displayName)));
        reply.data["friend"] = caller.friends.back();
    }
    return reply;
}

// --- sharing device registration -------------------------------------------------

struct FakeAccountService::SharingChallengeEntry {
    // The challenge belongs to this account and device. completeSharingDevice() compares both and
    // answers 404 to anyone else.
    std::string email;
    std::string sessionDeviceID;
    std::string deviceLabel;
    Json challenge; // the wire record
    FakeServerKey server; // its ephemeral key, for this challenge alone
    Clock notAfter;
    // Set as soon as proofs have been checked, whether they hold or not.
    bool used = false;
};

namespace {

constexpr milliseconds kChallengeLifetime = std::chrono::minutes(4);

std::string randomBase64Url(std::size_t count) {
    const auto bytes = platform::secureRandomBytes(count);
    return base64Url(bytes.data(), bytes.size());
}

// The possession transcript of a challenge, field by field as the protocol frames it.
platform::Bytes challengeTranscript(const Json& challenge) {
    // The order of the fields is part of what gets signed. A client must frame the same values in
    // the same order, and a change here breaks all three proofs at once.
    std::vector<std::string> fields{"dev2", "tessory-user-dev2-v1"};
    for (const char* name : {"actorUserID", "deviceID", "keyID", "keyEpoch", "challengeID", "sessionBinding",
                             "notAfter", "signingPublicKey", "agreementPublicKey", "serverEphemeralPublicKey", "salt"}) {
        fields.push_back(challenge[name].get<std::string>());
    }
    return fakeproof::frame("QV_CHATGPT_SHARE_POSSESSION_V1\n", fields);
}

} // namespace

// Finds the session's device if it is active. After a revocation the result is null, so the next
// registration counts as a first key and starts again from revision "0".
FakeAccountService::SharingDeviceEntry* FakeAccountService::currentSharingDevice(const Session& session) {
    for (const auto& entry : sharingDevices_) {
        if (entry->email == session.email && entry->sessionDeviceID == lowered(session.deviceID) &&
            entry->device["state"] == "active") {
            return entry.get();
        }
    }
    return nullptr;
}

// First half of registering a key: hands out a challenge and stores it. The directory does not
// change until completeSharingDevice() has accepted the proofs.
FakeAccountService::Reply FakeAccountService::sharingDeviceChallenge(Session& session, const Json& body) {
    const std::string operation = text(body, "operationID");
    if (operation.empty()) return Reply::error(400, "INVALID_INPUT");
    Reply reply;
    reply.session = &session;
    if (const auto repeated = sharingAnswers_.find(operation); repeated != sharingAnswers_.end()) {
        reply.status = 201;
        reply.data = repeated->second;
        return reply;
    }
    const Account& account = accountFor(session.email);
    const SharingDeviceEntry* current = currentSharingDevice(session);
    const std::string expected = text(body, "expectedDirectoryRevision");
    // A first key against revision "0"; a rotation against the device's revision.
    if (expected != (current != nullptr ? current->device["directoryRevision"].get<std::string>() : "0")) {
        return Reply::error(409, "DEVICE_REVISION_CONFLICT");
    }
    const Clock now = nowLocked();
    auto entry = std::make_unique<SharingChallengeEntry>();
    entry->email = session.email;
    entry->sessionDeviceID = lowered(session.deviceID);
    entry->deviceLabel = session.deviceLabel;
    entry->notAfter = now + kChallengeLifetime;
    const std::string challengeID = newID();
    // Everything the proofs will cover is fixed here. A first key gets epoch "1", and a rotation
    // of a key at epoch "3" gets "4". The session appears as a hash of its token, so the token
    // itself is not in the challenge.
    Json challenge = {{"challengeID", challengeID},
                      {"actorUserID", account.userID},
                      {"deviceID", entry->sessionDeviceID},
                      {"keyID", text(body, "keyID")},
                      {"keyEpoch", current != nullptr ? nextCounter(current->device["keyEpoch"]) : std::string("1")},
                      {"expectedDirectoryRevision", expected},
                      {"signingPublicKey", text(body, "signingPublicKey")},
                      {"agreementPublicKey", text(body, "agreementPublicKey")},
                      {"serverEphemeralPublicKey", entry->server.publicKey()},
                      {"salt", randomBase64Url(32)},
                      {"sessionBinding", base64Url(platform::sha256(std::string_view(session.token)).data(), 32)},
                      {"notAfter", wireTime(entry->notAfter)}};
    // Added last, because the transcript is built from the fields above and does not include its
    // own hash.
    challenge["transcriptHash"] = platform::sha256Hex(challengeTranscript(challenge));
    entry->challenge = challenge;
    sharingChallenges_[challengeID] = std::move(entry);
    reply.status = 201;
    reply.data = {{"sharingContract", kSharingContract},
                  {"challenge", challenge},
                  {"device", current != nullptr ? current->device : Json(nullptr)}};
    sharingAnswers_[operation] = reply.data;
    return reply;
}

// Second half of registering a key: checks the proofs against the stored challenge and enters the
// new device. Key and epoch are taken from that challenge, so the body cannot alter them.
FakeAccountService::Reply FakeAccountService::completeSharingDevice(Session& session, const Json& body) {
    const std::string operation = text(body, "operationID");
    if (operation.empty()) return Reply::error(400, "INVALID_INPUT");
    Reply reply;
    reply.session = &session;
    if (const auto repeated = sharingAnswers_.find(operation); repeated != sharingAnswers_.end()) {
        reply.data = repeated->second;
        return reply;
    }
    const auto found = sharingChallenges_.find(text(body, "challengeID"));
    if (found == sharingChallenges_.end() || found->second->email != session.email ||
        found->second->sessionDeviceID != lowered(session.deviceID)) {
        return Reply::error(404, "NOT_FOUND");
    }
    SharingChallengeEntry& entry = *found->second;
    const Json& challenge = entry.challenge;
    if (entry.used || nowLocked() >= entry.notAfter) return Reply::error(409, "SHARING_STATE_CONFLICT");
    SharingDeviceEntry* current = currentSharingDevice(session);
    // Checked again, since the device may have been rotated or revoked between the challenge and
    // this call.
    if ((current != nullptr ? current->device["directoryRevision"].get<std::string>() : std::string("0")) !=
        challenge["expectedDirectoryRevision"]) {
        return Reply::error(409, "DEVICE_REVISION_CONFLICT");
    }
    // The proof: possession of the agreement key, then the candidate's
    // signature and, for a rotation, the previous key's.
    const platform::Bytes transcript = challengeTranscript(challenge);
    const std::string transcriptText = platform::base64UrlEncode(transcript);
    const std::string agreement = text(body, "agreementProof");
    const bool possession = fakeproof::possessionHolds(entry.server, challenge["agreementPublicKey"].get<std::string>(),
                                                       challenge["salt"].get<std::string>(), transcript, agreement);
    // The signature covers the transcript and the agreement proof together, so a proof taken from
    // another exchange does not fit.
    const bool signedByCandidate = fakeproof::signatureHolds(
        challenge["signingPublicKey"].get<std::string>(),
        fakeproof::frame("QV_CHATGPT_SHARE_DEVICE_SIGN_V1\n", {transcriptText, agreement}),
        text(body, "signingProof"));
    // A first key has no predecessor, so this holds only if the client sent no signature for one.
    // In a rotation the value is replaced by the real check below.
    bool signedByPrevious = current == nullptr && !body.contains("previousSigningProof");
    if (current != nullptr) {
        signedByPrevious = fakeproof::signatureHolds(
            current->device["signingPublicKey"].get<std::string>(),
            fakeproof::frame("QV_CHATGPT_SHARE_DEVICE_ROTATE_V1\n",
                             {transcriptText, agreement, challenge["expectedDirectoryRevision"].get<std::string>()}),
            text(body, "previousSigningProof"));
    }
    // Set before the result is looked at, so each challenge allows one attempt; after a refused
    // proof the client has to ask for a new challenge.
    entry.used = true;
    if (!possession || !signedByCandidate || !signedByPrevious) return Reply::error(401, "DEVICE_PROOF_REFUSED");
    const std::string revision =
        current != nullptr ? nextCounter(current->device["directoryRevision"]) : std::string("1");
    if (current != nullptr) {
        // The rotated key retires the old one; the device keeps its place.
        current->device["state"] = "revoked";
        current->device["directoryRevision"] = revision;
    }
    auto device = std::make_unique<SharingDeviceEntry>();
    device->email = session.email;
    device->sessionDeviceID = entry.sessionDeviceID;
    device->device = {{"userID", challenge["actorUserID"]},
                      {"deviceID", entry.sessionDeviceID},
                      {"keyID", challenge["keyID"]},
                      {"keyEpoch", challenge["keyEpoch"]},
                      {"directoryRevision", revision},
                      {"signingPublicKey", challenge["signingPublicKey"]},
                      {"agreementPublicKey", challenge["agreementPublicKey"]},
                      {"deviceLabel", entry.deviceLabel.empty() ? std::string("Device") : entry.deviceLabel},
                      {"state", "active"}};
    // Removes the old entry, so the device has one record again. current points to nothing after
    // this line, which is why the revision was computed earlier.
    if (current != nullptr) std::erase_if(sharingDevices_, [&](const auto& item) { return item.get() == current; });
    reply.data = {{"sharingContract", kSharingContract}, {"device", device->device}};
    sharingDevices_.push_back(std::move(device));
    sharingAnswers_[operation] = reply.data;
    return reply;
}

// Works for any device of the account, not just the one that makes the request. It ends the open
// grants of that device in the same step.
FakeAccountService::Reply FakeAccountService::revokeSharingDevice(Session& session, const std::string& deviceID,
                                                                  const Json& body) {
    const std::string operation = text(body, "operationID");
    if (operation.empty()) return Reply::error(400, "INVALID_INPUT");
    Reply reply;
    reply.session = &session;
    if (const auto repeated = sharingAnswers_.find(operation); repeated != sharingAnswers_.end()) {
        reply.data = repeated->second;
        return reply;
    }
    SharingDeviceEntry* target = nullptr;
    for (const auto& entry : sharingDevices_) {
        if (entry->email == session.email && entry->device["deviceID"] == deviceID) target = entry.get();
    }
    if (target == nullptr) return Reply::error(404, "NOT_FOUND");
    // Revoking a second time under a new operation ID is a conflict, as is a revision that is out
    // of date.
    if (target->device["state"] != "active" ||
        text(body, "expectedDirectoryRevision") != target->device["directoryRevision"]) {
        return Reply::error(409, "DEVICE_REVISION_CONFLICT");
    }
    target->device["state"] = "revoked";
    target->device["directoryRevision"] = nextCounter(target->device["directoryRevision"]);
    // Grants to or from a retired key end with it.
    for (auto& [id, grant] : sharingGrants_) {
        Json& record = grant->grant;
        const Json& context = record["context"];
        // The device counts on either side, so grants it was to receive end along with those it
        // sent.
        const bool involved = context["senderDeviceID"] == deviceID || context["recipientDeviceID"] == deviceID;
        const std::string state = record["state"];
        // Only open grants are touched; one that was declined, revoked or had expired keeps its
        // state and reason.
        if (involved && (state == "reserved" || state == "offered" || state == "accepted")) {
            record["state"] = "revoked";
            record["reason"] = "key_retired";
            record["currentGrantEpoch"] = nextCounter(record["currentGrantEpoch"]);
            record["lifecycleRevision"] = nextCounter(record["lifecycleRevision"]);
            record.erase("envelopeHash");
        }
    }
    reply.data = {{"sharingContract", kSharingContract}, {"device", target->device}};
    sharingAnswers_[operation] = reply.data;
    return reply;
}

} // namespace tessory::testing
