/*
 * Gives each kind of decoded sharing answer its own plain value type and gathers them in one
 * variant, so a single call can return any of them. A top-level answer is built by its static
 * decodeJson from a JSON reader, and the parts nested in it have decoders of their own. Operation
 * records name their action and outcome through enums whose text forms sit in the RawValueTable
 * specializations. The envelope and authorization answers enter the variant together with the time
 * their request was sent. A failed call travels apart from all this, as the exception
 * SharingServiceFailure.
 */
#pragma once
// The answers of the sharing interface, each judged twice before anything
// trusts it: a strict decoder checks its shape (the exact keys, the value
// rules, the sharing contract), and the command that asked checks that it
// belongs to the request (the same grant, device, operation, keys and
// revisions). Every failure of the first is SharingError(invalidData); an
// answer that does not belong to its command is invalidBinding. Values; any
// thread.

#include "TessorySharingWire/records/SharingChallenge.hpp"
#include "TessorySharingWire/records/SharingDevice.hpp"
#include "TessorySharingWire/records/SharingEnvelope.hpp"
#include "TessorySharingWire/records/SharingGrant.hpp"

#include "TessorySharingWire/errors/SharingServiceError.hpp"

#include "TessoryUserAccounts/session/SessionActivity.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <chrono>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessory::sharing {

// A new case also needs its row in the RawValueTable below, with the array size raised to match.
// The texts are not always the names: authorizeBind is written "grant.authorize.bind".
enum class SharingOperationAction {
    deviceChallenge,
    deviceComplete,
    deviceRevoke,
    grantReserve,
    grantPublish,
    grantAccept,
    grantDecline,
    grantRevoke,
    grantEnvelope,
    authorizeBind,
    authorizeLoad,
    authorizeVerifyAccess,
    authorizeUseHost,
};

// conflict and proofRefused are data in a decoded record, not exceptions, so a caller that got a
// SharingOperationRecord still has to look at its outcome before treating the operation as done.
enum class SharingOperationOutcome { applied, conflict, proofRefused };

} // namespace tessory::sharing

template <>
struct tessory::platform::RawValueTable<tessory::sharing::SharingOperationAction> {
    using Case = sharing::SharingOperationAction;
    // The size must equal the number of rows. Too small does not compile, but too large does: a 14
    // here with 13 rows would add a zeroed pair, mapping an empty text to deviceChallenge, the
    // case with value 0.
    static constexpr std::array<std::pair<Case, std::string_view>, 13> entries{{
        {Case::deviceChallenge, "device.challenge"},
        {Case::deviceComplete, "device.complete"},
        {Case::deviceRevoke, "device.revoke"},
        {Case::grantReserve, "grant.reserve"},
        {Case::grantPublish, "grant.publish"},
        {Case::grantAccept, "grant.accept"},
        {Case::grantDecline, "grant.decline"},
        {Case::grantRevoke, "grant.revoke"},
        {Case::grantEnvelope, "grant.envelope"},
        {Case::authorizeBind, "grant.authorize.bind"},
        {Case::authorizeLoad, "grant.authorize.load"},
        {Case::authorizeVerifyAccess, "grant.authorize.verify_access"},
        {Case::authorizeUseHost, "grant.authorize.use_host"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::sharing::SharingOperationOutcome> {
    using Case = sharing::SharingOperationOutcome;
    // The same size rule holds here; a spare zeroed row would pair an empty text with applied,
    // which would turn a missing outcome into a success.
    static constexpr std::array<std::pair<Case, std::string_view>, 3> entries{{
        {Case::applied, "applied"},
        {Case::conflict, "conflict"},
        {Case::proofRefused, "proof_refused"},
    }};
};

namespace tessory::sharing {

// At most 5 devices with pairwise different device identifiers.
void sharingDevices(const std::vector<SharingDevice>& devices);

struct SharingDeviceResponse {
    std::string sharingContract;
    // An answer can hold no device, so test this before reading it.
    std::optional<SharingDevice> device;
    static SharingDeviceResponse decodeJson(const platform::JsonValueReader& value);
};

struct SharingDevicesResponse {
    std::string sharingContract;
    std::vector<SharingDevice> devices;
    static SharingDevicesResponse decodeJson(const platform::JsonValueReader& value);
};

// Nested inside SharingPeerDevicesResponse, which is why it has no sharingContract of its own; the
// enclosing answer carries it. The same goes for the two authority types and
// SharingOperationRecord.
struct SharingFriendship {
    std::string friendshipID;
    std::string friendshipGeneration;
    static SharingFriendship decodeJson(const platform::JsonValueReader& value);
};

struct SharingPeerDevicesResponse {
    std::string sharingContract;
    std::string peerUserID;
    SharingFriendship friendship;
    std::vector<SharingDevice> devices;
    static SharingPeerDevicesResponse decodeJson(const platform::JsonValueReader& value);
};

struct SharingChallengeResponse {
    std::string sharingContract;
    SharingChallenge challenge;
    std::optional<SharingDevice> device;
    static SharingChallengeResponse decodeJson(const platform::JsonValueReader& value);
};

struct SharingGrantResponse {
    std::string sharingContract;
    SharingGrant grant;
    static SharingGrantResponse decodeJson(const platform::JsonValueReader& value);
};

struct SharingGrantsResponse {
    std::string sharingContract;
    std::vector<SharingGrant> items;
    // Without a value there is no cursor to ask for a further page with.
    std::optional<std::string> nextCursor;
    static SharingGrantsResponse decodeJson(const platform::JsonValueReader& value);
};

// Both times stay in their text form, so they must be parsed before they can be compared with a
// clock.
struct SharingDeliveryAuthority {
    std::string operationID;
    std::string checkedAt;
    std::string notAfter;
    static SharingDeliveryAuthority decodeJson(const platform::JsonValueReader& value);
};

// Has the fields of SharingDeliveryAuthority plus the action it was given for. Being a separate
// type, it cannot be passed by mistake where a delivery authority is wanted, or the other way
// round.
struct SharingActionAuthority {
    std::string operationID;
    SharingAuthorizationAction action;
    std::string checkedAt;
    std::string notAfter;
    static SharingActionAuthority decodeJson(const platform::JsonValueReader& value);
};

// SharingCrypto::open takes the envelope and the sender's signing key, but also a context and an
// envelope hash that it treats as expected values and compares with the envelope's own.
struct SharingEnvelopeResponse {
    std::string sharingContract;
    SharingGrant grant;
    SharingEnvelope envelope;
    std::string senderSigningPublicKey;
    SharingDeliveryAuthority delivery;
    static SharingEnvelopeResponse decodeJson(const platform::JsonValueReader& value);
    static constexpr std::string_view description() noexcept { return "<sharing-envelope-response>"; }
    // Streams (logs, test failures) show the fixed description, never the sealed credential.
    friend std::ostream& operator<<(std::ostream& stream, const SharingEnvelopeResponse& response);
};

struct SharingAuthorizationResponse {
    std::string sharingContract;
    SharingGrant grant;
    SharingActionAuthority authorization;
    static SharingAuthorizationResponse decodeJson(const platform::JsonValueReader& value);
    static constexpr std::string_view description() noexcept { return "<sharing-authorization-response>"; }
    friend std::ostream& operator<<(std::ostream& stream, const SharingAuthorizationResponse& response);
};

// The struct does not tie the three optional results to the action or the outcome, so a reader
// tests the one it needs.
struct SharingOperationRecord {
    std::string operationID;
    SharingOperationAction action;
    std::string targetID;
    SharingOperationOutcome outcome;
    std::optional<SharingGrant> grant;
    std::optional<SharingDevice> device;
    std::optional<SharingChallenge> challenge;
    static SharingOperationRecord decodeJson(const platform::JsonValueReader& value);
};

struct SharingOperationResponse {
    std::string sharingContract;
    SharingOperationRecord operation;
    static SharingOperationResponse decodeJson(const platform::JsonValueReader& value);
};

// Each alternative of Case is a different type, so code can pick one by type or visit them all. A
// new alternative makes visitors without a matching overload fail to compile.
class SharingResponse {
public:
    struct EnvelopeCase {
        SharingEnvelopeResponse response;
        // A bare duration does not say which clock it was read from; compare it only with readings
        // of that same clock.
        std::chrono::nanoseconds requestSentAt;
    };
    struct AuthorizationCase {
        SharingAuthorizationResponse response;
        std::chrono::nanoseconds requestSentAt;
    };
    using Case = std::variant<SharingDeviceResponse, SharingDevicesResponse, SharingPeerDevicesResponse,
                              SharingChallengeResponse, SharingGrantResponse, SharingGrantsResponse, EnvelopeCase,
                              AuthorizationCase, SharingOperationResponse>;

    explicit SharingResponse(Case value) : case_(std::move(value)) {}
    // The reference points into this object and is valid only as long as the object lives; copy
    // the value to keep it longer.
    const Case& value() const noexcept { return case_; }

    static constexpr std::string_view description() noexcept { return "<sharing-response>"; }
    friend std::ostream& operator<<(std::ostream& stream, const SharingResponse& response);

private:
    Case case_;
};

// The error the sharing interface throws to its callers: the cause and the
// session activity the service reported with the failing answer, if one was
// read. Its text is a fixed "<sharing-service-failure>".
class SharingServiceFailure : public std::runtime_error {
public:
    // Since what() is the same for every cause, handlers must branch on cause(), and a log of
    // what() alone does not tell failures apart.
    SharingServiceFailure(SharingServiceErrorCase cause, std::optional<useraccounts::SessionActivity> activity)
        : std::runtime_error("<sharing-service-failure>"), cause_(cause), activity_(activity) {}

    SharingServiceErrorCase cause() const noexcept { return cause_; }
    const std::optional<useraccounts::SessionActivity>& activity() const noexcept { return activity_; }

private:
    SharingServiceErrorCase cause_;
    std::optional<useraccounts::SessionActivity> activity_;
};

} // namespace tessory::sharing
