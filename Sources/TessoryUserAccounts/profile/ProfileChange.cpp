/*
 * Builds the checked values of a profile edit and turns a change flow into JSON and back. Input
 * rules come from AccountInput and ProfileWire, whose errors pass through unchanged. Writing and
 * reading share the same key names and the same raw-value tables, so a change to one side must be
 * made on the other as well.
 */
#include "TessoryUserAccounts/profile/ProfileChange.hpp"

#include "TessoryUserAccounts/session/ProfileServiceError.hpp"
#include "TessoryUserAccounts/input/AccountInput.hpp"
#include "TessoryUserAccounts/wire/ProfileWire.hpp"

#include "TessoryPlatform/json/JsonReadError.hpp"

#include <nlohmann/json.hpp>

#include <ostream>

namespace tessory::useraccounts {
namespace {

// Maps a JSON string to its enum case through the type's RawValueTable, for example "new_pending"
// to ProfileFlowState::newPending. A text outside the table is reported with the path of the
// value, so the error names the field.
template <class Enum>
Enum readRawCase(platform::JsonValueReader value) {
    const auto raw = value.readString();
    const auto parsed = platform::fromRaw<Enum>(raw);
    if (!parsed) throw platform::JsonReadError(platform::JsonReadErrorCategory::invalidValue, value.path());
    return *parsed;
}

} // namespace

UserProfileDetails UserProfileDetails::make(UserProfile profile, std::string friendCode,
                                            std::optional<ProfileAvatarMetadata> avatar) {
    // The text that the check returns is stored, not the argument.
    auto code = ProfileWire::friendCode(friendCode);
    return {std::move(profile), std::move(code), std::move(avatar)};
}

// The name is moved into its member first, so the check in the body must read displayName_ and not
// the emptied parameter. The checked result is dropped because only the throw matters.
ProfileEditValues::ProfileEditValues(std::string displayName, std::optional<std::string> newEmail,
                                     ProfileAvatarEdit avatar)
    : displayName_(std::move(displayName)), avatar_(std::move(avatar)) {
    (void)AccountInput::displayName(displayName_);
    // No address leaves newEmail_ empty. A given one is checked even when it is an empty string,
    // and the returned form replaces what was typed.
    if (newEmail) newEmail_ = AccountInput::email(*newEmail);
}

std::ostream& operator<<(std::ostream& stream, const ProfileEditValues&) {
    return stream << ProfileEditValues::description();
}

nlohmann::ordered_json toJson(const ProfileChangeFlow& flow) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // ordered_json keeps insertion order, so the order of these lines is the order of the keys in
    // the output.
    json["flowID"] = flow.flowID.uuidString();
    json["state"] = platform::toRaw(flow.state);
    json["expectedRevision"] = flow.expectedRevision;
    json["expiresAt"] = flow.expiresAt.secondsSinceReferenceDate;
    // An absent delivery writes no key at all rather than null, which matches the optional lookup
    // in readProfileChangeFlow.
    if (flow.currentDelivery) json["currentDelivery"] = platform::toRaw(*flow.currentDelivery);
    if (flow.newDelivery) json["newDelivery"] = platform::toRaw(*flow.newDelivery);
    return json;
}

ProfileChangeFlow readProfileChangeFlow(platform::JsonValueReader value) {
    auto object = value.object();
    // Braced initialisers run in the written order, so the required fields are read from flowID to
    // expiresAt. Neither the sign of the revision nor an expiry in the past is examined here.
    ProfileChangeFlow flow{.flowID = object.required("flowID").readUuid(),
                           .state = readRawCase<ProfileFlowState>(object.required("state")),
                           .expectedRevision = object.required("expectedRevision").readInt64(),
                           .expiresAt = object.required("expiresAt").readSwiftDate()};
    // A missing key leaves the delivery empty, but a key that is present must hold a known state.
    if (auto delivery = object.optional("currentDelivery")) {
        flow.currentDelivery = readRawCase<ProfileDeliveryState>(*delivery);
    }
    if (auto delivery = object.optional("newDelivery")) flow.newDelivery = readRawCase<ProfileDeliveryState>(*delivery);
    return flow;
}

} // namespace tessory::useraccounts
