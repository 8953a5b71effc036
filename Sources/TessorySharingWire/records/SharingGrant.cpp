#include "TessorySharingWire/records/SharingGrant.hpp"

#include "TessorySharingWire/accounts/AccountError.hpp"
#include "TessorySharingWire/accounts/AccountIdentifier.hpp"
#include "TessorySharingWire/records/SharingRecordJson.hpp"
#include "TessorySharingWire/wire/SharingBody.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace tessory::sharing {
namespace {

constexpr std::array<std::string_view, 11> kGrantNames = {
    "context",   "currentGrantEpoch",    "lifecycleRevision", "state",        "ownerPublicID", "recipientPublicID",
    "createdAt", "reservationExpiresAt", "resourceLabel",     "envelopeHash", "reason",
};

constexpr std::size_t kGrantLabelCharacters = 80;

[[noreturn]] void refuseGrant() { throw SharingError(SharingErrorCase::invalidData); }

// Requires: a counter that passed its check.
std::uint64_t counterValue(std::string_view text) {
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

template <class Enum>
Enum decodeRawText(const platform::JsonValueReader& value) {
    const auto decoded = platform::fromRaw<Enum>(value.stringRef());
    if (!decoded) value.fail(platform::JsonReadErrorCategory::invalidValue);
    return *decoded;
}

} // namespace

bool isTerminal(SharingGrantState state) noexcept {
    return state == SharingGrantState::declined || state == SharingGrantState::revoked ||
        state == SharingGrantState::expired;
}

const std::array<std::string_view, 11>& SharingGrant::fieldNames() noexcept { return kGrantNames; }

SharingGrant::SharingGrant(Fields fields) : fields_(std::move(fields)) { validate(fields_); }

void SharingGrant::validate(const Fields& fields) {
    fields.context.validate();
    SharingWire::counter(fields.currentGrantEpoch, false);
    SharingWire::counter(fields.lifecycleRevision, false);
    for (const auto* identifier : {&fields.ownerPublicID, &fields.recipientPublicID}) {
        if (!useraccounts::isAccountIdentifier(*identifier)) {
            throw useraccounts::AccountError(useraccounts::AccountErrorCase::invalidIdentifier);
        }
    }
    // Whole milliseconds, so the five-minute bound is exact.
    const std::int64_t created = SharingWire::timeMilliseconds(fields.createdAt);
    const std::int64_t reservationEnd = SharingWire::timeMilliseconds(fields.reservationExpiresAt);
    const std::int64_t notAfter = SharingWire::timeMilliseconds(fields.context.fields().notAfter);
    if (reservationEnd <= created || reservationEnd > notAfter ||
        reservationEnd - created > kLongestReservationMilliseconds) {
        refuseGrant();
    }
    const bool terminal = isTerminal(fields.state);
    const std::string& contextEpoch = fields.context.fields().grantEpoch;
    if (!terminal && fields.currentGrantEpoch != contextEpoch) refuseGrant();
    if (terminal && counterValue(fields.currentGrantEpoch) <= counterValue(contextEpoch)) refuseGrant();
    if (fields.envelopeHash) {
        SharingWire::hash(*fields.envelopeHash);
        if (terminal) refuseGrant();
    } else if (fields.state == SharingGrantState::offered || fields.state == SharingGrantState::accepted) {
        refuseGrant();
    }
    if (fields.reason && std::find(kReasons.begin(), kReasons.end(), *fields.reason) == kReasons.end()) refuseGrant();
    SharingWire::label(fields.resourceLabel, kGrantLabelCharacters);
}

nlohmann::json SharingGrant::toJson() const {
    nlohmann::json object = nlohmann::json::object();
    object["context"] = fields_.context.toJson();
    object["currentGrantEpoch"] = fields_.currentGrantEpoch;
    object["lifecycleRevision"] = fields_.lifecycleRevision;
    object["state"] = std::string(platform::toRaw(fields_.state));
    object["ownerPublicID"] = fields_.ownerPublicID;
    object["recipientPublicID"] = fields_.recipientPublicID;
    object["createdAt"] = fields_.createdAt;
    object["reservationExpiresAt"] = fields_.reservationExpiresAt;
    if (fields_.resourceLabel) object["resourceLabel"] = *fields_.resourceLabel;
    if (fields_.envelopeHash) object["envelopeHash"] = *fields_.envelopeHash;
    if (fields_.reason) object["reason"] = *fields_.reason;
    return object;
}

SharingGrant SharingGrant::decodeJson(const platform::JsonValueReader& value) {
    sharingKeys(value, kGrantNames);
    auto object = value.object();
    auto context = SharingContext::decodeJson(object.required("context"));
    Fields fields{std::move(context),
                  detail::requiredText(object, "currentGrantEpoch"),
                  detail::requiredText(object, "lifecycleRevision"),
                  decodeSharingGrantState(object.required("state")),
                  detail::requiredText(object, "ownerPublicID"),
                  detail::requiredText(object, "recipientPublicID"),
                  detail::requiredText(object, "createdAt"),
                  detail::requiredText(object, "reservationExpiresAt"),
                  detail::optionalText(object, "resourceLabel"),
                  detail::optionalText(object, "envelopeHash"),
                  detail::optionalText(object, "reason")};
    return SharingGrant(std::move(fields));
}

SharingGrantState decodeSharingGrantState(const platform::JsonValueReader& value) {
    return decodeRawText<SharingGrantState>(value);
}

SharingAuthorizationAction decodeSharingAuthorizationAction(const platform::JsonValueReader& value) {
    return decodeRawText<SharingAuthorizationAction>(value);
}

} // namespace tessory::sharing
