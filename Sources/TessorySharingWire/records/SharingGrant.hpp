#pragma once
// A grant of one credential from an owner to a recipient, with its lifecycle
// state, and the two enumerations of the sharing records. A grant exists only
// in a valid form: its rules refuse with SharingError(invalidData), except its
// parties' public identifiers, which refuse with the account model's
// AccountError(invalidIdentifier). Immutable; any thread.

#include "TessorySharingWire/records/SharingContext.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessory::sharing {

enum class SharingGrantState { reserved, offered, accepted, declined, revoked, expired };

// declined, revoked and expired.
bool isTerminal(SharingGrantState state) noexcept;

// What an authorization of the service covers.
enum class SharingAuthorizationAction { bind, load, verifyAccess, useHost };

} // namespace tessory::sharing

template <>
struct tessory::platform::RawValueTable<tessory::sharing::SharingGrantState> {
    using Case = sharing::SharingGrantState;
    static constexpr std::array<std::pair<Case, std::string_view>, 6> entries{{
        {Case::reserved, "reserved"},
        {Case::offered, "offered"},
        {Case::accepted, "accepted"},
        {Case::declined, "declined"},
        {Case::revoked, "revoked"},
        {Case::expired, "expired"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::sharing::SharingAuthorizationAction> {
    using Case = sharing::SharingAuthorizationAction;
    static constexpr std::array<std::pair<Case, std::string_view>, 4> entries{{
        {Case::bind, "bind"},
        {Case::load, "load"},
        {Case::verifyAccess, "verify_access"},
        {Case::useHost, "use_host"},
    }};
};

namespace tessory::sharing {

class SharingGrant {
public:
    // The six reasons a grant may carry; not tied to a state.
    static constexpr std::array<std::string_view, 6> kReasons = {
        "owner_revoked", "recipient_declined", "friend_ended", "blocked", "key_retired", "expired"};
    // The longest reservation, from creation to its end.
    static constexpr std::int64_t kLongestReservationMilliseconds = 300'000;

    struct Fields {
        SharingContext context;
        std::string currentGrantEpoch;
        std::string lifecycleRevision;
        SharingGrantState state = SharingGrantState::reserved;
        std::string ownerPublicID;
        std::string recipientPublicID;
        std::string createdAt;
        std::string reservationExpiresAt;
        std::optional<std::string> resourceLabel;
        std::optional<std::string> envelopeHash;
        std::optional<std::string> reason;

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    static const std::array<std::string_view, 11>& fieldNames() noexcept;

    explicit SharingGrant(Fields fields);

    const Fields& fields() const noexcept { return fields_; }

    static void validate(const Fields& fields);
    void validate() const { validate(fields_); }

    // Absent optionals are left out.
    nlohmann::json toJson() const;
    static SharingGrant decodeJson(const platform::JsonValueReader& value);

    friend bool operator==(const SharingGrant&, const SharingGrant&) = default;

private:
    Fields fields_;
};

// A JSON text that equals a raw value exactly; anything else fails with the reader's own error.
SharingGrantState decodeSharingGrantState(const platform::JsonValueReader& value);
SharingAuthorizationAction decodeSharingAuthorizationAction(const platform::JsonValueReader& value);

} // namespace tessory::sharing
