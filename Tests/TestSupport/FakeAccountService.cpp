#include "TestSupport/FakeAccountService.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/json/JsonDate.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <algorithm>

namespace tessory::testing {

using Json = nlohmann::json;
using std::chrono::milliseconds;

namespace {

constexpr const char* kContract = "QV_USER_ACCOUNT_V1";
constexpr milliseconds kIdleLifetime = std::chrono::hours(24 * 7);
constexpr int kVerifyAttempts = 5;

std::string newID() { return platform::Uuid::random().lowercaseString(); }

std::string wireTime(FakeAccountService::Clock time) {
    return platform::formatIso8601(time, platform::Iso8601Fraction::milliseconds);
}

std::string base64Url(const std::uint8_t* bytes, std::size_t count) {
    return platform::base64UrlEncode(platform::ByteView(bytes, count));
}

std::string s256(const std::string& verifier) {
    const auto digest = platform::sha256(std::string_view(verifier));
    return base64Url(digest.data(), digest.size());
}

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

std::string text(const Json& body, const char* key) {
    const auto found = body.find(key);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<std::string> bearer(const TestHttpRecordedRequest& request) {
    const auto value = request.header("Authorization");
    if (!value || !value->starts_with("Bearer ")) return std::nullopt;
    return value->substr(7);
}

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
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return items;
}

} // namespace

struct FakeAccountService::Flow {
    std::string id;
    std::string email;
    std::string challenge;
    std::string deviceID;
    std::string code;
    Clock expiresAt;
    Clock resendAfter;
    int failedAttempts = 0;
    bool closed = false;
    std::string startBody; // what the idempotency key stands for
    // The verification that used the flow, its answer and session.
    std::optional<std::string> verifiedBy;
    Json verifiedAnswer;
    std::string sessionToken;
};

struct FakeAccountService::Session {
    std::string token;
    std::string email;
    Clock absoluteExpiresAt;
    Clock idleExpiresAt;
    Clock lastSeenAt;
    bool revoked = false;
};

struct FakeAccountService::Account {
    std::string userID;
    std::string publicID;
    std::string displayName;
    std::string email;
    std::int64_t revision = 1;
    std::vector<Json> friendRequests;
    std::vector<Json> friends;
    std::vector<Json> blocks;

    Json profile() const {
        return {{"userId", userID},
                {"publicId", publicID},
                {"displayName", displayName},
                {"email", email},
                {"revision", std::to_string(revision)}};
    }
};

struct FakeAccountService::Reply {
    int status = 200;
    Json data;
    std::string errorCode;
    const Session* session = nullptr; // the expiry headers come from it
    bool noContent = false;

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
    server_->setRequestHandler([this](const TestHttpRecordedRequest& request) { return handle(request); });
}

FakeAccountService::~FakeAccountService() { server_.reset(); }

std::string FakeAccountService::origin() const {
    return std::string("https://") + kHost + ":" + std::to_string(server_->port());
}

platform::HttpCurlClientOptions FakeAccountService::clientOptions() const {
    platform::HttpCurlClientOptions options;
    options.caBundlePath = server_->caCertificatePath();
    options.resolveOverrides.push_back({kHost, server_->port(), "127.0.0.1"});
    return options;
}

FakeAccountService::Clock FakeAccountService::nowLocked() const {
    if (pinned_) return *pinned_;
    return std::chrono::time_point_cast<milliseconds>(std::chrono::system_clock::now());
}

FakeAccountService::Clock FakeAccountService::now() const {
    std::lock_guard lock(mutex_);
    return nowLocked();
}

void FakeAccountService::pinClock(Clock time) {
    std::lock_guard lock(mutex_);
    pinned_ = std::chrono::time_point_cast<milliseconds>(time);
}

void FakeAccountService::advanceClock(milliseconds by) {
    std::lock_guard lock(mutex_);
    pinned_ = nowLocked() + by;
}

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

std::optional<std::string> FakeAccountService::latestCode(std::string_view email) const {
    std::lock_guard lock(mutex_);
    for (auto sent = outbox_.rbegin(); sent != outbox_.rend(); ++sent) {
        if (sent->email == email) return sent->code;
    }
    return std::nullopt;
}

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

std::vector<std::string> FakeAccountService::revokedTokens() const {
    std::lock_guard lock(mutex_);
    return revoked_;
}

std::optional<std::int64_t> FakeAccountService::profileRevision(std::string_view email) const {
    std::lock_guard lock(mutex_);
    const auto found = accounts_.find(std::string(email));
    if (found == accounts_.end()) return std::nullopt;
    return found->second->revision;
}

FakeAccountService::Account& FakeAccountService::accountFor(const std::string& email) {
    auto& slot = accounts_[email];
    if (!slot) {
        slot = std::make_unique<Account>();
        slot->userID = newID();
        slot->publicID = randomPublicID();
        slot->displayName = email.substr(0, std::min<std::size_t>(email.find('@'), 30));
        slot->email = email;
    }
    return *slot;
}

FakePeer FakeAccountService::createAccount(const std::string& email, const std::string& displayName) {
    std::lock_guard lock(mutex_);
    Account& account = accountFor(email);
    account.displayName = displayName;
    return {account.publicID, account.displayName};
}

FakePeer FakeAccountService::makePeer(std::string displayName) { return {randomPublicID(), std::move(displayName)}; }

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
    std::lock_guard lock(mutex_);
    if (down_) return TestHttpReply::closeWithoutResponse();
    std::optional<FakeAccountFault> fault;
    if (auto found = faults_.find(request.path); found != faults_.end() && !found->second.empty()) {
        fault = found->second.front();
        found->second.pop_front();
    }
    if (fault == FakeAccountFault::serviceUnavailable) return envelope(Reply::error(503, "UNAVAILABLE"));
    if (fault == FakeAccountFault::malformedEnvelope) {
        return TestHttpReply::text(200, R"({"contract":"QV_USER_ACCOUNT_V1","data":{})")
            .withHeader("Content-Type", "application/json")
            .withHeader("Cache-Control", "no-store");
    }
    Reply reply;
    if (request.header("X-Tessory-Contract") != kContract ||
        request.header("X-Tessory-Audience") != options_.audience) {
        reply = Reply::error(400, "CONTRACT_MISMATCH");
    } else {
        Json body = Json::object();
        if (!request.body.empty()) body = Json::parse(request.body, nullptr, false);
        reply = body.is_object() ? route(request, body) : Reply::error(400, "INVALID_REQUEST");
    }
    if (fault == FakeAccountFault::loseReplyAfterCommit) return TestHttpReply::closeWithoutResponse();
    return envelope(reply);
}

FakeAccountService::Reply FakeAccountService::route(const TestHttpRecordedRequest& request, const Json& body) {
    const std::string& path = request.path;
    if (request.method == "POST" && path == "/v1/auth/email/start") return start(body);
    if (request.method == "POST" && path == "/v1/auth/email/verify") return verify(body);
    if (request.method == "POST" && path == "/v1/auth/email/reconcile") return reconcile(body);
    if (request.method == "POST" && path == "/v1/auth/logout") return logout(bearer(request).value_or(""));
    Session* session = authenticated(request);
    if (session == nullptr) return Reply::error(401, "SESSION_INVALID");
    if (path == "/v1/me" && (request.method == "GET" || request.method == "PATCH")) return me(request, *session, body);
    if (request.method == "GET" && (path == "/v1/friend-requests" || path == "/v1/friends" || path == "/v1/blocks")) {
        return listing(request, *session);
    }
    return Reply::error(404, "NOT_FOUND");
}

FakeAccountService::Reply FakeAccountService::start(const Json& body) {
    const Clock now = nowLocked();
    const std::string key = text(body, "idempotencyKey");
    const std::string email = text(body, "email");
    if (key.empty() || text(body, "flowChallenge").size() != 43) return Reply::error(400, "INVALID_REQUEST");
    if (email.find('@') == std::string::npos) return Reply::error(400, "INVALID_EMAIL");
    const std::string canonical = body.dump();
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
    for (const auto& [id, flow] : flows_) {
        if (flow->email == email && !flow->closed && now < flow->resendAfter) return Reply::error(429, "SEND_LIMIT");
    }
    auto flow = std::make_unique<Flow>();
    flow->id = newID();
    flow->email = email;
    flow->challenge = text(body, "flowChallenge");
    flow->deviceID = text(body, "deviceId");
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
    flows_[flow->id] = std::move(flow);
    return reply;
}

FakeAccountService::Reply FakeAccountService::verify(const Json& body) {
    const Clock now = nowLocked();
    const auto found = flows_.find(text(body, "flowId"));
    if (found == flows_.end()) return Reply::error(404, "NOT_FOUND");
    Flow& flow = *found->second;
    const std::string operation = text(body, "operationId");
    if (flow.verifiedBy) {
        // The same verification again gets the first answer.
        if (*flow.verifiedBy == operation) {
            Reply reply;
            reply.data = flow.verifiedAnswer;
            return reply;
        }
        return Reply::error(409, "STATE_CONFLICT");
    }
    if (flow.closed || now >= flow.expiresAt) return Reply::error(401, "VERIFICATION_REFUSED");
    if (flow.failedAttempts >= kVerifyAttempts) return Reply::error(429, "VERIFY_LIMIT");
    if (s256(text(body, "flowVerifier")) != flow.challenge || text(body, "deviceId") != flow.deviceID ||
        text(body, "code") != flow.code) {
        ++flow.failedAttempts;
        return Reply::error(401, "VERIFICATION_REFUSED");
    }
    const bool created = !accounts_.contains(flow.email);
    Account& account = accountFor(flow.email);
    auto session = std::make_unique<Session>();
    session->token = randomToken();
    session->email = flow.email;
    session->lastSeenAt = now;
    session->absoluteExpiresAt = now + options_.sessionLifetime;
    session->idleExpiresAt = std::min(now + kIdleLifetime, session->absoluteExpiresAt);
    flow.verifiedBy = operation;
    flow.closed = true;
    flow.sessionToken = session->token;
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

FakeAccountService::Reply FakeAccountService::reconcile(const Json& body) {
    const auto found = flows_.find(text(body, "flowId"));
    if (found == flows_.end()) return Reply::error(404, "NOT_FOUND");
    Flow& flow = *found->second;
    if (s256(text(body, "flowVerifier")) != flow.challenge || text(body, "deviceId") != flow.deviceID) {
        return Reply::error(404, "NOT_FOUND");
    }
    const std::string operation = text(body, "operationId");
    std::string outcome = "closed_reauthentication_required";
    if (flow.verifiedBy == operation) {
        // The session the lost answer carried was never handed out: end it.
        if (const auto session = sessions_.find(flow.sessionToken); session != sessions_.end()) {
            session->second->revoked = true;
        }
        outcome = "confirmed_reauthentication_required";
    }
    flow.closed = true;
    Reply reply;
    reply.data = {{"outcome", outcome}, {"flowId", flow.id}, {"operationId", operation}};
    return reply;
}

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

FakeAccountService::Session* FakeAccountService::authenticated(const TestHttpRecordedRequest& request) {
    const auto token = bearer(request);
    if (!token) return nullptr;
    const auto found = sessions_.find(*token);
    if (found == sessions_.end() || found->second->revoked) return nullptr;
    Session& session = *found->second;
    const Clock now = nowLocked();
    if (now >= session.idleExpiresAt || now >= session.absoluteExpiresAt) return nullptr;
    session.lastSeenAt = now;
    session.idleExpiresAt = std::min(now + kIdleLifetime, session.absoluteExpiresAt);
    return &session;
}

FakeAccountService::Reply FakeAccountService::me(const TestHttpRecordedRequest& request, Session& session,
                                                 const Json& body) {
    Account& account = accountFor(session.email);
    if (request.method == "PATCH") {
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

FakeAccountService::Reply FakeAccountService::listing(const TestHttpRecordedRequest& request, Session& session) {
    Account& account = accountFor(session.email);
    const std::vector<Json>& records = request.path == "/v1/friend-requests" ? account.friendRequests
        : request.path == "/v1/friends"                                      ? account.friends
                                                                             : account.blocks;
    const auto query = queryOf(request.target);
    std::size_t offset = 0;
    if (const auto cursor = query.find("cursor"); cursor != query.end()) {
        const auto dot = cursor->second.find('.');
        if (dot == std::string::npos || cursor->second.substr(0, dot) != "after") {
            return Reply::error(400, "INVALID_CURSOR");
        }
        offset = std::stoul(cursor->second.substr(dot + 1));
    }
    std::size_t limit = options_.pageSize;
    if (const auto asked = query.find("limit"); asked != query.end()) {
        limit = std::min<std::size_t>(limit, std::stoul(asked->second));
    }
    Json items = Json::array();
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

TestHttpReply FakeAccountService::envelope(const Reply& reply) const {
    TestHttpReply http;
    http.status = reply.status;
    http.headers.emplace_back("Cache-Control", "no-store");
    if (reply.session != nullptr) {
        http.headers.emplace_back("X-Tessory-Session-Absolute-Expires-At", wireTime(reply.session->absoluteExpiresAt));
        http.headers.emplace_back("X-Tessory-Session-Idle-Expires-At", wireTime(reply.session->idleExpiresAt));
        http.headers.emplace_back("X-Tessory-Session-Last-Seen-At", wireTime(reply.session->lastSeenAt));
    }
    if (reply.noContent) return http;
    Json document = {{"contract", kContract}, {"httpRequestId", newID()}, {"serverTime", wireTime(nowLocked())}};
    if (reply.errorCode.empty()) {
        document["data"] = reply.data;
    } else {
        document["error"] = {{"code", reply.errorCode}, {"message", "refused"}, {"retryable", reply.status >= 500}};
    }
    http.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    http.body = document.dump();
    return http;
}

} // namespace tessory::testing
