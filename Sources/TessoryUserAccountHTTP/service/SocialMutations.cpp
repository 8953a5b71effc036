// Social changes: friend requests sent, answered and withdrawn, friendships
// ended, users blocked and unblocked. Each change is one request; what the
// service says it did is checked, then the whole graph is read again so the
// caller replaces its lists with the service's.

#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"

#include "TessoryUserAccountHTTP/wire/AccountWire.hpp"

namespace tessory::accounthttp {

using namespace useraccounts;
using Json = nlohmann::json;

namespace {

[[noreturn]] void refuseChange(AccountErrorCase errorCase) { throw AccountError(errorCase); }

constexpr std::int64_t kLargestSocialCounter = 999'999'999'999'999;

// Counters run from 1 up to the limit; zero and negative values are refused here, before a request
// is made.
void checkSocialCounter(std::int64_t value) {
    if (value < 1 || value > kLargestSocialCounter) refuseChange(AccountErrorCase::invalidIdentifier);
}

std::string socialPublicID(const std::string& text) {
    // The wire check reads a JSON value, so the text is wrapped in a local one. Callers put the
    // checked result, not the raw text, into paths and bodies.
    const Json value = text;
    return AccountWire::publicID(&value);
}

std::string socialUuid(const std::string& text) {
    const Json value = text;
    return AccountWire::uuid(&value);
}

// What one change sends and which of its replies count as done.
struct SocialRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;
    std::optional<Json> body;
    // Set only for the two DELETE changes, which have no body; the POST changes carry the key
    // inside their body instead.
    std::optional<std::string> idempotencyKey;
    std::set<int> statuses;
    std::optional<std::string> action; // the reply is checked for these
    std::optional<std::string> requestID;
};

// Builds the request without sending it, so a bad identifier or counter throws before the service
// has seen anything. Accepting request R at revision 7, for example, gives a POST to
// "/v1/friend-requests/R/accept" with expectedRevision "7" and 200 as the only accepted status.
SocialRequest socialRequestOf(const SocialMutation& mutation, const std::string& key) {
    return std::visit(
        [&](const auto& change) -> SocialRequest {
            using Change = std::decay_t<decltype(change)>;
            SocialRequest request;
            if constexpr (std::is_same_v<Change, SocialMutation::Send> ||
                          std::is_same_v<Change, SocialMutation::Block>) {
                const std::string publicID = socialPublicID(change.publicID);
                const bool send = std::is_same_v<Change, SocialMutation::Send>;
                request.method = "POST";
                request.path = send ? "/v1/friend-requests" : "/v1/blocks";
                request.body = Json{{"targetPublicId", publicID}, {"idempotencyKey", key}};
                request.statuses = send ? std::set<int>{200, 201} : std::set<int>{204};
                // A block leaves the action unset, because its 204 reply is not checked for
                // content. A send sets no requestID, as the identifier is first known from the
                // reply.
                if (send) request.action = "send";
            } else if constexpr (std::is_same_v<Change, SocialMutation::Unblock>) {
                request.method = "DELETE";
                request.path = "/v1/blocks/" + socialPublicID(change.publicID);
                request.idempotencyKey = key;
                request.statuses = {204};
            } else if constexpr (std::is_same_v<Change, SocialMutation::Delete>) {
                checkSocialCounter(change.generation);
                const std::string relationship = socialUuid(change.relationshipID);
                checkSocialCounter(change.revision);
                request.method = "DELETE";
                request.path = "/v1/friends/" + relationship;
                // The revision the caller last saw travels with the deletion, as decimal text in
                // the query.
                request.query = {{"expectedRevision", std::to_string(change.revision)}};
                request.idempotencyKey = key;
                request.statuses = {204};
            } else {
                const std::string id = socialUuid(change.requestID);
                checkSocialCounter(change.revision);
                // Whatever is neither Accept nor Decline is sent as "cancel" here, so a new kind
                // of change needs its own branch above.
                const char* action = std::is_same_v<Change, SocialMutation::Accept> ? "accept"
                    : std::is_same_v<Change, SocialMutation::Decline>               ? "decline"
                                                                                    : "cancel";
                request.method = "POST";
                request.path = "/v1/friend-requests/" + id + "/" + action;
                request.body = Json{{"expectedRevision", std::to_string(change.revision)}, {"idempotencyKey", key}};
                request.statuses = {200};
                request.action = action;
                request.requestID = id;
            }
            return request;
        },
        mutation.change);
}

} // namespace

// Checks that a reply describes the change that was asked for. It runs after the service has
// answered with an accepted status, so a mismatch means the outcome is unknown, not that nothing
// happened.
void HTTPUserAccountService::validateMutation(const Json& data, std::string_view action,
                                              const std::optional<std::string>& requestID) {
    try {
        const bool accept = action == "accept";
        const auto& members = AccountWire::object(
            data, accept ? std::set<std::string>{"request", "friend"} : std::set<std::string>{"request"});
        const AccountWire::Request request = AccountWire::friendRequest(*AccountWire::member(members, "request"));
        // Answering or withdrawing one request must not be confirmed by a reply about another; a
        // send has no identifier to compare.
        if (requestID && request.value.id != *requestID) refuseChange(AccountErrorCase::unknownCommit);
        // Only a request received by this user can be accepted or declined, and only one sent by
        // this user can be cancelled, so the direction must agree with the action.
        if ((accept || action == "decline") && request.direction != "incoming") {
            refuseChange(AccountErrorCase::unknownCommit);
        }
        if (action == "cancel" && request.direction != "outgoing") refuseChange(AccountErrorCase::unknownCommit);
        const std::string_view expected = accept ? "accepted"
            : action == "decline"                ? "declined"
            : action == "cancel"                 ? "cancelled"
                                                 : "";
        // A decline must come back as "declined", for instance. For "send" the expected text is
        // empty, so neither state nor direction is tested and only the reply's form matters.
        if (!expected.empty() && request.state != expected) refuseChange(AccountErrorCase::unknownCommit);
        if (accept) {
            const Json& friendValue = *AccountWire::member(members, "friend");
            // A null friend is tolerated in an accepted reply; one that is present must be the
            // same person as the request's peer.
            if (!friendValue.is_null() &&
                AccountWire::friendRecord(friendValue).peer.publicID != request.value.peer.publicID) {
                refuseChange(AccountErrorCase::unknownCommit);
            }
        }
    } catch (...) {
        // Parsing errors from the wire helpers end up here too. Passing them on unchanged would
        // hide that the service may already have made the change.
        refuseChange(AccountErrorCase::unknownCommit);
    }
}

AuthenticatedResponse<SocialSnapshot> HTTPUserAccountService::mutate(const SocialMutation& mutation,
                                                                     platform::Uuid operationID,
                                                                     const OpaqueCredential& credential,
                                                                     std::stop_token stop) {
    // Social changes exist only in the development channel; refused before
    // anything else, so this error reaches the caller as it is.
    if (configuration_.accountEnvironment != AccountEnvironment::dev2()) refuseChange(AccountErrorCase::unavailable);
    // Declared outside the try block so that the handler below can still read what was collected.
    // Both the change and the graph read report into it.
    SessionActivityAccumulator activity;
    try {
        // The operation's identifier serves as the idempotency key, so a repeat with the same
        // identifier presents the same key to the service.
        const std::string key = socialUuid(operationID.lowercaseString());
        SocialRequest change = socialRequestOf(mutation, key);
        Call request = makeCall(change.method, change.path, change.statuses);
        // The method, path and statuses are used before these moves. The action and requestID stay
        // in the change, because the reply check below still needs them.
        request.query = std::move(change.query);
        request.body = std::move(change.body);
        request.idempotencyKey = std::move(change.idempotencyKey);
        request.credential = &credential;
        request.activity = &activity;
        const Reply reply = call(std::move(request), stop);
        // This comes before the graph is read, so a reply that does not fit the change ends the
        // operation without a second request.
        if (change.action) validateMutation(reply.data, *change.action, change.requestID);
        SocialSnapshot graph;
        try {
            graph = social(credential, activity, stop);
        } catch (const AccountError& error) {
            // The change happened; only its result is unknown.
            if (error.errorCase() == AccountErrorCase::unauthorized ||
                error.errorCase() == AccountErrorCase::invalidSession) {
                // A rejected session keeps its own error, which rethrowFailure passes on bare, so
                // the caller learns that the session has ended.
                throw;
            }
            // A graph read that fails as unavailable, for example, therefore reaches the caller as
            // unknownCommit, with the latest activity attached if one was kept.
            refuseChange(AccountErrorCase::unknownCommit);
        } catch (...) {
            refuseChange(AccountErrorCase::unknownCommit);
        }
        // The result needs an activity, and the dereference below relies on this test.
        if (!activity.latest()) refuseChange(AccountErrorCase::unknownCommit);
        return {std::move(graph), *activity.latest()};
    } catch (...) {
        activity.rethrowFailure(std::current_exception());
    }
}

} // namespace tessory::accounthttp
