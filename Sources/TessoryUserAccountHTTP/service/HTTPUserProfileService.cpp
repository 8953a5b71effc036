/*
 * Turns one profile command into an HTTP request, sends it through the executor and turns the
 * reply into a typed result or a thrown failure. profile() drives it: routeOf() picks method,
 * path, body and limits for the command's payload type, the executor sends the request, and
 * readReply() checks the reply before decodeData() reads it against the same command. The command
 * travels through both halves because a reply is accepted only when it fits what was asked, down
 * to matching identifiers where the payload has them. Secrets in the body are wiped on the way
 * out. Once the executor has been called, anything unexpected becomes unknownCommit for a method
 * other than GET, since the server may have acted, and unavailable for GET.
 */
#include "TessoryUserAccountHTTP/service/HTTPUserProfileService.hpp"

#include "TessoryUserAccountHTTP/transport/BearerAuthorization.hpp"
#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"
#include "TessoryUserAccountHTTP/service/ReplyChecks.hpp"
#include "TessoryUserAccountHTTP/service/SessionActivityAccumulator.hpp"
#include "TessoryUserAccountHTTP/wire/AccountWire.hpp"

#include "TessoryUserAccounts/avatar/ProfileAvatarNormalizer.hpp"
#include "TessoryUserAccounts/input/AccountInput.hpp"
#include "TessoryUserAccounts/wire/ProfileWire.hpp"

#include "TessorySharingWire/wire/SharingBody.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/http/HttpDate.hpp"
#include "TessoryPlatform/http/UrlComponents.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>

namespace tessory::accounthttp {

using namespace useraccounts;
namespace command = useraccounts::profilecommand;
using Json = nlohmann::json;

namespace {

// Default byte limit for requests and replies. Error replies are held to it even on routes that
// allow large successful ones.
constexpr std::size_t kProfileLimit = 16'384;
// Limit for bodies that carry an image. A 128 by 128 RGBA image is 65,536 bytes, or roughly 87,400
// characters in base64, which would not fit the default limit but fits here with room for the
// other members.
constexpr std::size_t kProfileLargeLimit = 98'304;
// Equals 2^53 - 1. Integers up to this size convert to double without rounding, which the
// floating-point branch of profileInteger() relies on when it compares against its bounds.
constexpr std::int64_t kLargestCounter = 9'007'199'254'740'991;

// Used for replies that break a rule. The AccountError does not reach the caller of profile(),
// which catches it and throws the fallback failure chosen by the request method instead.
[[noreturn]] void refuseReply() { throw AccountError(AccountErrorCase::unavailable); }

// What one command needs on the wire. The defaults describe a small call that answers 200, so
// routeOf() sets only what differs; a status outside the set is read as an error envelope.
struct ProfileRoute {
    std::string method;
    std::string path;
    std::optional<Json> body;
    std::set<int> statuses{200};
    // Compared with the serialised body in profile(), before anything is sent.
    std::size_t maximumRequestBytes = kProfileLimit;
    std::size_t maximumResponseBytes = kProfileLimit;
};

// Wraps the text in a Json value so that outgoing identifiers pass through the same AccountWire
// reader as incoming ones.
std::string profileIdentifier(const platform::Uuid& uuid) {
    const Json text = uuid.lowercaseString();
    return AccountWire::uuid(&text);
}

// Runs before the text is joined into a URL path, so the path is built from what
// AccountWire::publicID returns and not from the raw argument.
std::string profilePublicID(std::string_view text) {
    const Json value = std::string(text);
    return AccountWire::publicID(&value);
}

// Copies the secret out of its holder, so the copy needs wiping by whoever ends up owning it. Here
// it lands in a route body, which profile() cleanses.
std::string verifierValue(const FlowVerifier& verifier) {
    return verifier.withValue([](std::string_view value) { return std::string(value); });
}

// Builds the parts shared by the confirm, send, commit and cancel calls. The flow identifier is
// returned separately because it belongs in the path, while the operation identifier and verifier
// go in the body.
std::pair<std::string, Json> proof(const platform::Uuid& flowID, const platform::Uuid& operationID,
                                   const FlowVerifier& verifier) {
    auto flow = profileIdentifier(flowID);
    Json body = Json::object();
    body["operationID"] = profileIdentifier(operationID);
    body["flowVerifier"] = verifierValue(verifier);
    return {std::move(flow), std::move(body)};
}

// Keep and remove carry only an action, so no stale image data is sent with them. The final
// std::get relies on pixels being the one alternative left after the two tests above it.
Json avatarBody(const ProfileAvatarEdit& edit) {
    if (std::holds_alternative<ProfileAvatarKeep>(edit)) return {{"action", "keep"}};
    if (std::holds_alternative<ProfileAvatarRemove>(edit)) return {{"action", "remove"}};
    const auto& pixels = std::get<ProfileAvatarPixels>(edit);
    return {{"action", "replace"},
            {"format", "RGBA8_SRGB"},
            {"width", pixels.width()},
            {"height", pixels.height()},
            {"pixelsBase64URL", sharing::SharingWire::base64(pixels.rgba8())}};
}

// Chooses the route at compile time from the payload type held by the command. It may throw for
// bad input, which happens before any request exists and so is reported as such and not as an
// unknown outcome.
ProfileRoute routeOf(const ProfileCommand& profileCommand) {
    return std::visit(
        [](const auto& payload) -> ProfileRoute {
            using Payload = std::decay_t<decltype(payload)>;
            ProfileRoute route;
            if constexpr (std::is_same_v<Payload, command::Activity>) {
                // One payload type serves two calls: recording today's activity is a POST with an
                // empty object as its body, while only reading is a GET with no body. The method
                // also decides later whether a failure counts as unknownCommit.
                route.method = payload.recordToday ? "POST" : "GET";
                route.path = "/v1/profile/activity";
                if (payload.recordToday) route.body = Json::object();
            } else if constexpr (std::is_same_v<Payload, command::PeerDetails>) {
                route.method = "GET";
                route.path = "/v1/profile/peers/" + profilePublicID(payload.canonicalPublicID) + "/details";
            } else if constexpr (std::is_same_v<Payload, command::PeerAvatar>) {
                route.method = "GET";
                route.path = "/v1/profile/peers/" + profilePublicID(payload.canonicalPublicID) + "/avatar";
                route.maximumResponseBytes = kProfileLargeLimit;
            } else if constexpr (std::is_same_v<Payload, command::Invite>) {
                route.method = "POST";
                route.path = "/v1/profile/friend-requests";
                Json body = Json::object();
                body["targetID"] = ProfileWire::inviteTarget(payload.target);
                body["idempotencyKey"] = profileIdentifier(payload.operationID);
                route.body = std::move(body);
                // 201 is accepted beside 200 here and for Start. Without it a successful creation
                // would be read as an error envelope and refused.
                route.statuses = {200, 201};
            } else if constexpr (std::is_same_v<Payload, command::Start>) {
                route.method = "POST";
                route.path = "/v1/profile/changes";
                // Revisions start at 1. Checking the upper bound here keeps the number within the
                // 16 digits that profileCounter() accepts when a revision comes back.
                if (payload.expectedRevision < 1 || payload.expectedRevision > kLargestCounter) {
                    throw ProfileServiceError(ProfileServiceErrorCase::invalidInput);
                }
                Json avatar = avatarBody(payload.values.avatar());
                Json body = Json::object();
                body["flowID"] = profileIdentifier(payload.flowID);
                body["operationID"] = profileIdentifier(payload.operationID);
                // Sent as decimal text and not as a JSON number, the same form in which
                // profileCounter() reads revisions from replies.
                body["expectedRevision"] = std::to_string(payload.expectedRevision);
                body["displayName"] = AccountInput::displayName(payload.values.displayName());
                // An unchanged email is sent as an explicit null, so the member is present in the
                // body either way.
                body["newEmail"] = payload.values.newEmail() ? Json(*payload.values.newEmail()) : Json(nullptr);
                body["avatar"] = std::move(avatar);
                // Only the challenge derived from the verifier is sent when a flow starts. The
                // verifier itself goes out in the later calls built by proof() and in Reconcile.
                body["flowChallenge"] = payload.verifier.challenge();
                route.body = std::move(body);
                route.statuses = {200, 201};
                route.maximumRequestBytes = kProfileLargeLimit;
            } else if constexpr (std::is_same_v<Payload, command::Flow>) {
                route.method = "GET";
                route.path = "/v1/profile/changes/" + profileIdentifier(payload.flowID);
            } else if constexpr (std::is_same_v<Payload, command::Reconcile>) {
                // Recovery names the flow in the body instead of the path, and adds the device and
                // the operation identifier of the commit whose outcome is being asked about.
                route.method = "POST";
                route.path = "/v1/profile/reconcile";
                Json body = Json::object();
                body["flowID"] = profileIdentifier(payload.flowID);
                body["deviceID"] = profileIdentifier(payload.deviceID);
                body["flowVerifier"] = verifierValue(payload.verifier);
                body["commitOperationID"] = profileIdentifier(payload.commitOperationID);
                route.body = std::move(body);
            } else if constexpr (std::is_same_v<Payload, command::Details>) {
                route.method = "GET";
                route.path = "/v1/profile/details";
            } else if constexpr (std::is_same_v<Payload, command::Avatar>) {
                route.method = "GET";
                route.path = "/v1/profile/avatar";
                route.maximumResponseBytes = kProfileLargeLimit;
            } else {
                route.method = "POST";
                // The remaining payloads share one shape, POST to a flow's path with a proof, and
                // differ only in the suffix and an optional code.
                auto [flow, body] = proof(payload.flowID, payload.operationID, payload.verifier);
                std::string suffix;
                if constexpr (std::is_same_v<Payload, command::ConfirmCurrent>) {
                    suffix = "/current/confirm";
                } else if constexpr (std::is_same_v<Payload, command::ConfirmNew>) {
                    suffix = "/new/confirm";
                } else if constexpr (std::is_same_v<Payload, command::SendNew>) {
                    suffix = "/new/send";
                } else if constexpr (std::is_same_v<Payload, command::Commit>) {
                    suffix = "/commit";
                } else {
                    // Stops the build if a new payload type is added without a route, instead of
                    // letting it fall through and be sent as a cancel.
                    static_assert(std::is_same_v<Payload, command::Cancel>);
                    suffix = "/cancel";
                }
                // Tests for a code member, so payloads that have one send it and the others
                // compile without it. A new payload with a member of that name would send it too.
                if constexpr (requires { payload.code; }) {
                    body["code"] = payload.code.withValue([](std::string_view code) { return std::string(code); });
                }
                route.path = "/v1/profile/changes/" + flow + suffix;
                // Moved, not copied, so the tree holding the verifier and code is handed over to
                // the route that profile() wipes.
                route.body = std::move(body);
            }
            return route;
        },
        profileCommand.value());
}

// --- reading ------------------------------------------------------------------

struct ProfileObjectCheck {
    // Gives decodeBody() a type to decode when only its checks are wanted. Asking for the object
    // is the whole test; the members are read later from the nlohmann tree.
    static ProfileObjectCheck decodeJson(const platform::JsonValueReader& value) {
        (void)value.object();
        return {};
    }
};

const Json* profileMember(const AccountWire::Object& object, std::string_view key) {
    return AccountWire::member(object, key);
}

// Reads a counter sent as decimal text of at most 16 characters. The from_chars result is not
// examined, so the SharingWire::counter() call must stay ahead of it. Sixteen digits cannot
// overflow a 64-bit integer, whose maximum has nineteen.
std::int64_t profileCounter(const Json* value) {
    const std::string text = AccountWire::string(value, 16);
    sharing::SharingWire::counter(text, false);
    std::int64_t number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

// Reads a JSON number as a whole number within an inclusive range. Both spellings of an integer
// are allowed: with bounds 1 to 128, 128 and 128.0 give 128, while 128.5, 129 and the string "128"
// are refused. The highest bound must not be negative, because it is cast to unsigned below.
std::int64_t profileInteger(const Json* value, std::int64_t lowest, std::int64_t highest) {
    if (value == nullptr || !value->is_number()) refuseReply();
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // These tests must come before the cast, since converting a double that is not finite or
        // lies outside the target range to an integer is undefined behaviour.
        if (!std::isfinite(number) || std::trunc(number) != number || number < static_cast<double>(lowest) ||
            number > static_cast<double>(highest)) {
            refuseReply();
        }
        const auto integral = static_cast<std::int64_t>(number);
        if (integral < lowest || integral > highest) refuseReply();
        return integral;
    }
    // nlohmann stores non-negative integers as unsigned. A value above the signed maximum, such as
    // 2^64 - 1, would turn into -1 on conversion, so it is compared while still unsigned.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(highest)) {
        refuseReply();
    }
    const auto integral = value->get<std::int64_t>();
    if (integral < lowest || integral > highest) refuseReply();
    return integral;
}

// Maps text to an enum and refuses values the enum does not know, so a new server state is
// reported as a failure and not passed on as a wrong case. The length limit applies before the
// lookup.
template <class Enum>
Enum profileCase(const Json* value, std::size_t max) {
    const auto parsed = platform::fromRaw<Enum>(AccountWire::string(value, max));
    if (!parsed) refuseReply();
    return *parsed;
}

// Tells two kinds of absence apart: JSON null means there is no avatar and gives nullopt, while a
// missing member is refused.
std::optional<ProfileAvatarMetadata> avatarMetadata(const Json* value) {
    if (value == nullptr) refuseReply();
    if (value->is_null()) return std::nullopt;
    const auto& members =
        AccountWire::object(*value, {"contentType", "revision", "width", "height", "sha256", "byteLength"});
    if (AccountWire::string(profileMember(members, "contentType"), 16) != "image/png") refuseReply();
    const auto revision = profileCounter(profileMember(members, "revision"));
    const auto width = profileInteger(profileMember(members, "width"), 1, 128);
    const auto height = profileInteger(profileMember(members, "height"), 1, 128);
    auto digest = AccountWire::string(profileMember(members, "sha256"), 64);
    // This length is later used by avatarContent() as the exact size of the decoded image, and its
    // maximum of 66,000 bytes fixes the text limit there.
    const auto length = profileInteger(profileMember(members, "byteLength"), 1, 66'000);
    return ProfileAvatarMetadata::make(revision, width, height, std::move(digest), length);
}

std::string friendCodeOf(const Json* value) { return ProfileWire::friendCode(AccountWire::string(value, 12)); }

// Shared by the Details reply and by the profile inside a Commit reply, so both are held to the
// same rules.
UserProfileDetails detailsOf(const Json& value) {
    const auto& members = AccountWire::object(
        value, {"userID", "canonicalPublicID", "displayName", "email", "revision", "friendCode", "avatar"});
    const std::string email = AccountWire::string(profileMember(members, "email"), 254);
    // The address must come back from the input normaliser unchanged. A reply whose email is valid
    // but not in that normal form is refused, not silently corrected.
    if (AccountInput::email(email) != email) refuseReply();
    UserProfile profile{.userID = AccountWire::uuid(profileMember(members, "userID")),
                        .publicID = AccountWire::publicID(profileMember(members, "canonicalPublicID")),
                        .displayName = AccountWire::name(profileMember(members, "displayName")),
                        .email = email,
                        .revision = profileCounter(profileMember(members, "revision"))};
    auto code = friendCodeOf(profileMember(members, "friendCode"));
    return UserProfileDetails::make(std::move(profile), std::move(code),
                                    avatarMetadata(profileMember(members, "avatar")));
}

// JSON null means no delivery state and gives nullopt. A missing member is not treated that way;
// it goes on to profileCase() as a null pointer.
std::optional<ProfileDeliveryState> delivery(const AccountWire::Object& members, std::string_view key) {
    const Json* value = profileMember(members, key);
    if (value != nullptr && value->is_null()) return std::nullopt;
    return profileCase<ProfileDeliveryState>(value, 12);
}

// Reads the state of a change flow. The initialisers run in order, so the first member that breaks
// a rule ends the reading. Whether the flow is the one asked for is checked by the caller.
ProfileChangeFlow flowOf(const Json& value) {
    const auto& members = AccountWire::object(
        value, {"flowID", "state", "expectedRevision", "expiresAt", "currentDelivery", "newDelivery"});
    const auto flowID = platform::Uuid::parse(AccountWire::uuid(profileMember(members, "flowID")));
    if (!flowID) refuseReply();
    return {.flowID = *flowID,
            .state = profileCase<ProfileFlowState>(profileMember(members, "state"), 24),
            .expectedRevision = profileCounter(profileMember(members, "expectedRevision")),
            .expiresAt = AccountWire::date(profileMember(members, "expiresAt")),
            .currentDelivery = delivery(members, "currentDelivery"),
            .newDelivery = delivery(members, "newDelivery")};
}

// Adds the contract marker to the expected keys, so callers list only their own members, and
// checks its value before they read them. The key set is taken by value because it is altered
// here. Do not let the returned reference outlive the Json passed in.
const AccountWire::Object& profileData(const Json& value, std::set<std::string> keys) {
    keys.insert("profileContract");
    const auto& members = AccountWire::object(value, keys);
    if (AccountWire::string(profileMember(members, "profileContract"), 32) != ProfileWire::contract) refuseReply();
    return members;
}

ProfileAvatarContent avatarContent(const Json& value) {
    const auto& members = profileData(value, {"avatar", "pngBase64URL"});
    auto metadata = avatarMetadata(profileMember(members, "avatar"));
    const Json* png = profileMember(members, "pngBase64URL");
    // Metadata and image must be absent together. With a null avatar the image must be an explicit
    // null as well, and the result is empty content.
    if (!metadata) {
        if (png == nullptr || !png->is_null()) refuseReply();
        return {};
    }
    // Base64 turns 3 bytes into 4 characters, so the largest permitted image of 66,000 bytes takes
    // 88,000 characters.
    const auto text = AccountWire::string(png, 88'000);
    const auto length = static_cast<std::size_t>(metadata->byteLength);
    // The declared length is passed as both lower and upper bound, so an image one byte shorter or
    // longer than its metadata says does not match. The PNG check then compares the bytes with the
    // rest of the metadata.
    auto bytes = sharing::SharingWire::binary(text, length, length);
    ProfileAvatarNormalizer::validateServerPNG(bytes, *metadata);
    return {std::move(metadata), std::move(bytes)};
}

// Decodes successful data by the type of the command that was sent, not by anything the reply says
// about itself. Replies that echo an identifier are compared with the payload, so an answer about
// another peer, flow or operation is refused.
ProfileResponse decodeData(const Json& data, const ProfileCommand& profileCommand) {
    return std::visit(
        [&](const auto& payload) -> ProfileResponse {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, command::Activity>) {
                const auto& members = AccountWire::object(data, {"activeDays"});
                return ProfileActivityDays{profileInteger(profileMember(members, "activeDays"), 0, kLargestCounter)};
            } else if constexpr (std::is_same_v<Payload, command::PeerDetails>) {
                const auto& members = profileData(data, {"peer"});
                const auto& peer = AccountWire::object(*profileMember(members, "peer"),
                                                       {"canonicalPublicID", "friendCode", "displayName", "avatar"});
                ProfilePeerDetails result;
                result.canonicalPublicID = AccountWire::publicID(profileMember(peer, "canonicalPublicID"));
                if (result.canonicalPublicID != payload.canonicalPublicID) refuseReply();
                const Json* code = profileMember(peer, "friendCode");
                // An explicit null leaves the friend code unset. A missing member still goes to
                // friendCodeOf(), so it is not mistaken for a peer without a code.
                if (code == nullptr || !code->is_null()) result.friendCode = friendCodeOf(code);
                result.displayName = AccountWire::name(profileMember(peer, "displayName"));
                result.avatar = avatarMetadata(profileMember(peer, "avatar"));
                return result;
            } else if constexpr (std::is_same_v<Payload, command::PeerAvatar> ||
                                 std::is_same_v<Payload, command::Avatar>) {
                return avatarContent(data);
            } else if constexpr (std::is_same_v<Payload, command::Invite>) {
                const auto& members = profileData(data, {"request"});
                auto request = AccountWire::friendRequest(*profileMember(members, "request"));
                // An invitation just sent has to be outgoing from this user's side; any other
                // direction does not answer this command.
                if (request.direction != "outgoing") refuseReply();
                // The value is a member of a local and not the local itself, so it would be copied
                // without the explicit move.
                return std::move(request.value);
            } else if constexpr (std::is_same_v<Payload, command::Details>) {
                const auto& members = profileData(data, {"profile"});
                return detailsOf(*profileMember(members, "profile"));
            } else if constexpr (std::is_same_v<Payload, command::Commit>) {
                const auto& members = profileData(data, {"flowID", "operationID", "outcome", "profile"});
                if (AccountWire::uuid(profileMember(members, "flowID")) != payload.flowID.lowercaseString() ||
                    AccountWire::uuid(profileMember(members, "operationID")) != payload.operationID.lowercaseString()) {
                    refuseReply();
                }
                const auto outcome = profileCase<ProfileCommitOutcome>(profileMember(members, "outcome"), 40);
                const Json* profile = profileMember(members, "profile");
                std::optional<UserProfileDetails> details;
                if (profile == nullptr) refuseReply();
                if (!profile->is_null()) details = detailsOf(*profile);
                // A profile must be present exactly when the outcome is applied. Applied with a
                // null profile is refused, and so is any other outcome that brings a profile
                // along.
                if (details.has_value() != (outcome == ProfileCommitOutcome::applied)) refuseReply();
                return ProfileCommitResult{payload.flowID, payload.operationID, outcome, std::move(details)};
            } else if constexpr (std::is_same_v<Payload, command::Reconcile>) {
                const auto& members = profileData(data, {"flowID", "commitOperationID", "outcome"});
                if (AccountWire::uuid(profileMember(members, "flowID")) != payload.flowID.lowercaseString() ||
                    AccountWire::uuid(profileMember(members, "commitOperationID")) !=
                        payload.commitOperationID.lowercaseString()) {
                    refuseReply();
                }
                return ProfileRecoveryResult{payload.flowID, payload.commitOperationID,
                                             profileCase<ProfileRecoveryOutcome>(profileMember(members, "outcome"), 40)};
            } else {
                // Start, Flow, Cancel, SendNew and both confirmations land here, since they all
                // answer with the current flow. A payload type without its own branch above needs
                // a flowID member to compile.
                const auto& members = profileData(data, {"flow"});
                auto flow = flowOf(*profileMember(members, "flow"));
                if (flow.flowID != payload.flowID) refuseReply();
                return flow;
            }
        },
        profileCommand.value());
}

// Requires usable session activity: if the accumulator has nothing after reading the headers, the
// reply is refused. Callers for which the headers are optional must ask carriesSessionHeaders()
// first.
SessionActivity activityOf(const std::map<std::string, std::string>& headers) {
    SessionActivityAccumulator accumulator;
    accumulator.include(headers);
    if (!accumulator.latest()) refuseReply();
    return *accumulator.latest();
}

// One of the three headers is enough. An incomplete set therefore still counts as present and goes
// to activityOf(), or is refused where no session headers may appear.
bool carriesSessionHeaders(const std::map<std::string, std::string>& headers) {
    return headers.contains(kAbsoluteExpiryHeader) || headers.contains(kIdleExpiryHeader) ||
           headers.contains(kLastSeenHeader);
}

// Checks run from the outside in: headers, sizes, content type, envelope, then data or error.
// Returns only for an accepted status. A well-formed error reply throws ProfileServiceFailure,
// which profile() passes on; any other exception makes it throw the fallback failure.
ProfileServiceResponse readReply(const AccountHTTPResponse& response, const ProfileRoute& route,
                                 const ProfileCommand& profileCommand, bool withCredential, bool mutating) {
    std::map<std::string, std::string> headers;
    std::size_t headerBytes = 0;
    for (const auto& [name, value] : response.headers) {
        auto lower = replychecks::asciiLower(name);
        headerBytes += lower.size() + value.size();
        // Names are compared in lower case, so Retry-After and retry-after in one reply are
        // duplicates. Refusing them avoids having to choose which value counts.
        if (!headers.emplace(std::move(lower), value).second) refuseReply();
    }
    if (headerBytes > kReplyHeaderLimit) refuseReply();
    const bool accepted = route.statuses.contains(response.status);
    // The large limit applies only to accepted statuses. An avatar route that answers 404 with a
    // 20,000-byte body is refused although its successful replies may be larger.
    const std::size_t limit = accepted ? route.maximumResponseBytes : kProfileLimit;
    if (response.body.size() > limit) refuseReply();
    const auto cacheControl = headers.find("cache-control");
    if (cacheControl == headers.end() || !replychecks::listsNoStore(cacheControl->second)) refuseReply();
    const auto contentType = headers.find("content-type");
    if (contentType == headers.end() || !replychecks::isJsonContentType(replychecks::asciiLower(contentType->second))) {
        refuseReply();
    }
    (void)sharing::SharingWire::decodeBody<ProfileObjectCheck>(response.body, limit);
    // Parsed only after decodeBody() has been through the same bytes. Its result is dropped, so
    // this tree is the one that is read.
    Json envelope = Json::parse(response.body.begin(), response.body.end());
    const auto& members =
        AccountWire::object(envelope, {"contract", "httpRequestId", "serverTime", accepted ? "data" : "error"});
    if (AccountWire::string(profileMember(members, "contract"), 32) != kAccountContract) refuseReply();
    AccountWire::uuid(profileMember(members, "httpRequestId"));
    // Kept because a Retry-After date is measured against the server's clock, which makes the
    // delay independent of a wrong local clock.
    const auto serverTime = AccountWire::date(profileMember(members, "serverTime"));

    if (accepted) {
        auto value = decodeData(members.at("data"), profileCommand);
        const auto* committed = std::get_if<ProfileCommitResult>(&value);
        // A recovery result and a commit that demands signing in again have no session to report
        // on, so session headers there contradict the reply. All other successes must carry them,
        // which activityOf() enforces.
        if (std::holds_alternative<ProfileRecoveryResult>(value) ||
            (committed != nullptr && committed->outcome == ProfileCommitOutcome::reauthenticationRequired)) {
            if (carriesSessionHeaders(headers)) refuseReply();
            return {std::move(value), std::nullopt};
        }
        return {std::move(value), activityOf(headers)};
    }

    const auto& error =
        AccountWire::object(members.at("error"), {"code", "message", "retryable"}, {"retryAfterSeconds"});
    const std::string code = AccountWire::string(profileMember(error, "code"), 64);
    AccountWire::string(profileMember(error, "message"), 512);
    AccountWire::boolean(profileMember(error, "retryable"));
    const auto cause = HTTPUserProfileService::refusal(response.status, code, mutating);
    // Thrown before retry delay and session activity are read, so neither is reported for a
    // session that has ended.
    if (cause == ProfileServiceErrorCase::sessionInvalid) throw ProfileServiceFailure(cause, std::nullopt, std::nullopt);
    std::optional<std::int64_t> delay;
    if (const Json* seconds = profileMember(error, "retryAfterSeconds")) {
        if (seconds->is_boolean()) refuseReply();
        delay = profileInteger(seconds, 1, kLongestProfileRetryDelay);
    }
    if (const auto header = headers.find("retry-after"); header != headers.end()) {
        const auto fromHeader = HTTPUserProfileService::retryDelay(header->second, serverTime);
        // With a delay in both the body and the header the longer one wins: 30 seconds in the body
        // and 45 in the header give 45.
        delay = delay ? std::max(*delay, fromHeader) : fromHeader;
    }
    std::optional<SessionActivity> activity;
    // Activity on an error is optional, and is looked at only if a credential was sent. Headers on
    // a reply to a recovery call are ignored here.
    if (withCredential && carriesSessionHeaders(headers)) activity = activityOf(headers);
    throw ProfileServiceFailure(cause, activity, delay);
}

} // namespace

// Both arguments are taken over by move. The executor must not be null, because profile()
// dereferences it without a test.
HTTPUserProfileService::HTTPUserProfileService(AccountHTTPConfiguration configuration,
                                               std::shared_ptr<AccountHTTPExecuting> executor)
    : configuration_(std::move(configuration)), executor_(std::move(executor)) {}

// Looks up status and code as a pair, so a known code under another status does not match: 409
// with NOT_FOUND falls through to the last line. It is a pure function of its arguments and cannot
// throw.
ProfileServiceErrorCase HTTPUserProfileService::refusal(int status, std::string_view code, bool mutating) noexcept {
    using Cause = ProfileServiceErrorCase;
    struct Row {
        int status;
        std::string_view code;
        Cause cause;
    };
    // Keep the size equal to the number of rows. Too small does not compile; too large leaves
    // extra rows with status 0 and an empty code.
    static constexpr std::array<Row, 18> kRows{{
        {400, "INVALID_EMAIL", Cause::invalidEmail},
        {400, "INVALID_AVATAR", Cause::invalidAvatar},
        {400, "INVALID_INPUT", Cause::invalidInput},
        {400, "CONTRACT_MISMATCH", Cause::invalidInput},
        {400, "INVALID_ORIGIN", Cause::invalidInput},
        {401, "SESSION_INVALID", Cause::sessionInvalid},
        {401, "PROFILE_VERIFICATION_REFUSED", Cause::proofRefused},
        {404, "NOT_FOUND", Cause::notFound},
        {409, "EMAIL_UNAVAILABLE", Cause::emailUnavailable},
        {409, "OPERATION_CONFLICT", Cause::conflict},
        {409, "REVISION_CONFLICT", Cause::conflict},
        {409, "PROFILE_STATE_CONFLICT", Cause::conflict},
        {413, "PROFILE_BODY_TOO_LARGE", Cause::invalidInput},
        {429, "SEND_LIMIT", Cause::rateLimited},
        {429, "PROFILE_LIMIT", Cause::rateLimited},
        {429, "PROFILE_LOOKUP_LIMIT", Cause::rateLimited},
        {429, "VERIFY_LIMIT", Cause::rateLimited},
        {503, "DELIVERY_UNCONFIRMED", Cause::deliveryUnconfirmed},
    }};
    for (const auto& row : kRows) {
        if (row.status == status && row.code == code) return row.cause;
    }
    // An error outside the table says nothing certain about what the server did. For a mutating
    // call the change may have been made, so the caller is told the outcome is unknown.
    return mutating ? Cause::unknownCommit : Cause::unavailable;
}

// Accepts both forms of Retry-After: a number of seconds, or an HTTP date that is turned into a
// delay from the server's own time. Text that fits neither form, or a delay above the limit,
// refuses the whole reply.
std::int64_t HTTPUserProfileService::retryDelay(std::string_view text, platform::SwiftDate serverTime) {
    // The empty test is needed because all_of is true for an empty range, which would send empty
    // text down the digits branch.
    if (text.empty() || text.size() > 64) refuseReply();
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::int64_t seconds = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        // A number too large for 64 bits sets the error and is refused below, just like one that
        // parses but exceeds the limit.
        if (error == std::errc() && end == text.data() + text.size() && seconds <= kLongestProfileRetryDelay) {
            return seconds;
        }
        refuseReply();
    }
    const auto date = platform::parseHttpDate(text);
    if (!date) refuseReply();
    const double interval = platform::SwiftDate::fromSystemTime(*date).secondsSinceReferenceDate -
                            serverTime.secondsSinceReferenceDate;
    // Rounded up so that the caller does not retry too early: a date 29.6 seconds ahead gives 30.
    // A date already past gives 0.
    const double seconds = std::max(0.0, std::ceil(interval));
    if (!(seconds <= static_cast<double>(kLongestProfileRetryDelay))) refuseReply();
    return static_cast<std::int64_t>(seconds);
}

ProfileServiceResponse HTTPUserProfileService::profile(const ProfileCommand& profileCommand,
                                                       const OpaqueCredential* credential, std::stop_token stop) {
    const auto& environment = configuration_.accountEnvironment;
    // In production the three commands about other users stop here, before a route is built or
    // anything is sent.
    if (environment == AccountHTTPConfiguration::productionEnvironment() &&
        (profileCommand.as<command::PeerDetails>() != nullptr || profileCommand.as<command::PeerAvatar>() != nullptr ||
         profileCommand.as<command::Invite>() != nullptr)) {
        throw ProfileServiceFailure(ProfileServiceErrorCase::unavailable, std::nullopt, std::nullopt);
    }
    auto route = routeOf(profileCommand);
    // Wipes the body on every way out, including the throws below. It holds a reference, so it
    // must be declared after route: locals are destroyed in reverse order, and the body is then
    // still alive when the destructor runs.
    const struct WipedRouteBody {
        std::optional<Json>& body;
        ~WipedRouteBody() {
            if (body) platform::cleanse(*body);
        }
    } wipedRouteBody{route.body};
    // Recovery commands must come without a credential and all others with one. Both mismatches
    // are refused, so a credential is never attached to a recovery call.
    if (profileCommand.isRecovery() != (credential == nullptr)) {
        throw ProfileServiceError(ProfileServiceErrorCase::invalidBinding);
    }
    auto url = platform::UrlComponents::parse(configuration_.origin);
    if (!url) throw ProfileServiceError(ProfileServiceErrorCase::invalidInput);
    // Only scheme, host and port of the configured origin matter: its path is replaced, not
    // extended, and any query or fragment is dropped.
    url->path = route.path;
    url->query.reset();
    url->fragment.reset();

    platform::HttpRequest http;
    http.method = route.method;
    http.url = url->string();
    http.requestTimeout = std::chrono::seconds(20);
    http.headers.set("X-Tessory-Contract", kAccountContract);
    http.headers.set("X-Tessory-Profile-Contract", ProfileWire::contract);
    http.headers.set("X-Tessory-Audience", environment.audience);
    http.headers.set("Accept", "application/json");
    http.headers.set("Cache-Control", "no-store");
    if (credential != nullptr) {
        credential->withValue([&](std::string_view value) {
            (void)FlowVerifier::fromProtectedValue(value);
            setBearerAuthorization(http.headers, value);
        });
    }
    if (route.body) {
        // The serialised text is another copy of any secret in the body, so it is wiped straight
        // after the copy into the request and before the size error is thrown, when the text did
        // not fit.
        std::string serialised = route.body->dump();
        const bool fits = serialised.size() <= route.maximumRequestBytes;
        if (fits) http.body = platform::Bytes(serialised.begin(), serialised.end());
        platform::cleanse(serialised);
        if (!fits) throw ProfileServiceError(ProfileServiceErrorCase::invalidInput);
        http.headers.set("Content-Type", "application/json; charset=utf-8");
    }
    const bool mutating = route.method != "GET";
    // Built on demand for failures that have no cause from the server. It carries neither activity
    // nor delay, because nothing in such a reply has been accepted.
    const auto fallback = [&] {
        return ProfileServiceFailure(mutating ? ProfileServiceErrorCase::unknownCommit
                                              : ProfileServiceErrorCase::unavailable,
                                     std::nullopt, std::nullopt);
    };
    AccountHTTPResponse response;
    try {
        response = executor_->execute(http, stop);
    } catch (...) {
        // The request body is wiped on both paths, here and after a normal return, since the
        // executor may throw at any point while the request still holds it.
        platform::cleanse(http.body);
        throw fallback();
    }
    platform::cleanse(http.body);
    try {
        // Past this point the server has answered. Its own refusals are rethrown unchanged by the
        // first handler, which must stay ahead of the catch-all or their cause and delay would be
        // lost.
        return readReply(response, route, profileCommand, credential != nullptr, mutating);
    } catch (const ProfileServiceFailure&) {
        throw;
    } catch (...) {
        throw fallback();
    }
}

} // namespace tessory::accounthttp
