#pragma once
// The fourteen operations of the account service's sharing interface, each a
// command that checks its arguments against the wire rules and becomes a
// transport-neutral request: method, path under "/v1/sharing", query, compact
// sorted JSON body and the largest body it may carry. Building is pure: the
// same command always gives the same request, and no argument reaches a path
// before it passed its rule. The answer goes back to the same command
// (SharingResponse.hpp). Commands print as "<sharing-command>".
//
// Refusals are SharingError (invalidData unless stated) and, for a body over
// its limit, SharingServiceError(bodyTooLarge). Values; any thread.

#include "TessorySharing/keys/SharingDeviceKeys.hpp"

#include "TessorySharingWire/records/SharingEnvelope.hpp"
#include "TessorySharingWire/records/SharingGrant.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tessory::sharing {

enum class SharingDirection { incoming, outgoing };
enum class SharingDecision { accept, decline, revoke };

} // namespace tessory::sharing

template <>
struct tessory::platform::RawValueTable<tessory::sharing::SharingDirection> {
    static constexpr std::array<std::pair<sharing::SharingDirection, std::string_view>, 2> entries{{
        {sharing::SharingDirection::incoming, "incoming"},
        {sharing::SharingDirection::outgoing, "outgoing"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::sharing::SharingDecision> {
    static constexpr std::array<std::pair<sharing::SharingDecision, std::string_view>, 3> entries{{
        {sharing::SharingDecision::accept, "accept"},
        {sharing::SharingDecision::decline, "decline"},
        {sharing::SharingDecision::revoke, "revoke"},
    }};
};

namespace tessory::sharing {

// "qv_" and 32 lower-case hexadecimal digits.
void sharingPublicID(std::string_view text);
// Absent, or a label of at most 80 characters without surrounding white space
// and without bidirectional controls or line and paragraph separators.
void sharingResourceLabel(const std::optional<std::string>& text);
// Two base64url-alphabet segments joined by one dot, 1 ... 1024 bytes.
void sharingCursor(std::string_view text);

struct SharingChallengeInput {
    std::string operationID;
    std::string keyID;
    std::string signingPublicKey;
    std::string agreementPublicKey;
    std::string expectedDirectoryRevision; // "0" allowed

    SharingChallengeInput(std::string operationID, std::string keyID, std::string signingPublicKey,
                          std::string agreementPublicKey, std::string expectedDirectoryRevision);
    void validate() const;
};

struct SharingCompletionInput {
    std::string operationID;
    std::string challengeID;
    SharingDeviceProof proof; // checked when the request is built

    SharingCompletionInput(std::string operationID, std::string challengeID, SharingDeviceProof proof);
    static constexpr std::string_view description() noexcept { return "<sharing-completion-input>"; }
};

struct SharingReservationInput {
    std::string operationID;
    std::string resourceID;
    std::string recipientPublicID;
    std::string friendshipID;
    std::string friendshipGeneration;
    std::string senderKeyID;
    std::string senderKeyEpoch;
    std::string recipientDeviceID;
    std::string recipientKeyID;
    std::string recipientKeyEpoch;
    std::int64_t durationSeconds = 0; // 60 ... 604800
    std::optional<std::string> resourceLabel;

    void validate() const;
};

struct SharingSensitiveInput {
    std::string grantID;
    std::string operationID;
    std::string expectedLifecycleRevision;
    std::string expectedGrantEpoch;
    std::string envelopeHash;

    SharingSensitiveInput(std::string grantID, std::string operationID, std::string expectedLifecycleRevision,
                          std::string expectedGrantEpoch, std::string envelopeHash);
    void validate() const;
};

struct SharingHTTPRequest {
    std::string method; // "GET" or "POST"
    std::string path; // "/v1/sharing..."
    std::map<std::string, std::string> query;
    std::optional<platform::Bytes> body;
    std::int64_t maximumBodyBytes = 16'384;

    static constexpr std::string_view description() noexcept { return "<sharing-http-request>"; }
    friend bool operator==(const SharingHTTPRequest&, const SharingHTTPRequest&) = default;
};

class SharingResponse;

class SharingCommand {
public:
    struct PeerDevices {
        std::string publicID;
    };
    struct Challenge {
        SharingChallengeInput input;
    };
    struct Complete {
        SharingCompletionInput input;
    };
    struct RevokeDevice {
        std::string deviceID;
        std::string operationID;
        std::string expectedDirectoryRevision;
    };
    struct Reserve {
        SharingReservationInput input;
    };
    struct Publish {
        std::string grantID;
        std::string operationID;
        std::string expectedLifecycleRevision;
        SharingEnvelope envelope;
    };
    struct Grants {
        SharingDirection direction;
        std::int64_t limit;
        std::optional<std::string> cursor;
    };
    struct Grant {
        std::string grantID;
    };
    struct Decide {
        std::string grantID;
        SharingDecision decision;
        std::string operationID;
        std::string expectedLifecycleRevision;
    };
    struct Envelope {
        SharingSensitiveInput input;
    };
    struct Authorize {
        SharingSensitiveInput input;
        SharingAuthorizationAction action;
    };
    struct Operation {
        std::string operationID;
    };
    struct Device {};
    struct Devices {};

    using Case = std::variant<PeerDevices, Challenge, Complete, RevokeDevice, Reserve, Publish, Grants, Grant, Decide,
                              Envelope, Authorize, Operation, Device, Devices>;

    template <class C>
    requires std::is_constructible_v<Case, C> SharingCommand(C command) : case_(std::move(command)) {}

    const Case& value() const noexcept { return case_; }

    SharingHTTPRequest request() const;
    // Decodes and checks the answer's data; requestSentAt is carried, not read.
    SharingResponse decodeResponse(platform::ByteView data, std::chrono::nanoseconds requestSentAt) const;

    static constexpr std::string_view description() noexcept { return "<sharing-command>"; }
    friend std::ostream& operator<<(std::ostream& stream, const SharingCommand& command);

private:
    Case case_;
};

} // namespace tessory::sharing
