/*
 * Checks the texts that describe a sealed envelope and turns them into associated data or JSON.
 * One member table drives the associated data, toJson and decodeJson, and a name table in the same
 * order supplies the JSON keys. Decoding checks the key set, fills the fields and hands them to
 * the constructor, which validates before a context exists. authenticatedData() validates once
 * more and then frames the texts.
 */
#include "TessorySharingWire/records/SharingContext.hpp"

#include "TessorySharingWire/records/SharingLabels.hpp"
#include "TessorySharingWire/records/SharingRecordJson.hpp"
#include "TessorySharingWire/wire/SharingBody.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include <nlohmann/json.hpp>

namespace tessory::sharing {
namespace {

using ContextFields = SharingContext::Fields;

// The members in field order, so the names, the frame and the JSON agree.
constexpr std::array<std::string ContextFields::*, 20> kContextMembers = {
    &ContextFields::sharingContract,   &ContextFields::suite,          &ContextFields::environment,       &ContextFields::audience,
    &ContextFields::ownerUserID,       &ContextFields::recipientUserID, &ContextFields::grantID,          &ContextFields::resourceID,
    &ContextFields::friendshipID,      &ContextFields::friendshipGeneration, &ContextFields::senderDeviceID, &ContextFields::senderKeyID,
    &ContextFields::senderKeyEpoch,    &ContextFields::recipientDeviceID, &ContextFields::recipientKeyID, &ContextFields::recipientKeyEpoch,
    &ContextFields::grantEpoch,        &ContextFields::envelopeRevision, &ContextFields::notAfter,        &ContextFields::payloadVersion,
};

// Must stay in step with kContextMembers, index by index: 0 is sharingContract, 4 is ownerUserID,
// 19 is payloadVersion.
constexpr std::array<std::string_view, 20> kContextNames = {
    "sharingContract",   "suite",          "environment",       "audience",
    "ownerUserID",       "recipientUserID", "grantID",          "resourceID",
    "friendshipID",      "friendshipGeneration", "senderDeviceID", "senderKeyID",
    "senderKeyEpoch",    "recipientDeviceID", "recipientKeyID", "recipientKeyEpoch",
    "grantEpoch",        "envelopeRevision", "notAfter",        "payloadVersion",
};

constexpr std::size_t kAuthenticatedDataLimit = 2048;

// One cause for every rule checked directly in validate(), so the error does not tell which text
// was refused.
[[noreturn]] void refuseContext() { throw SharingError(SharingErrorCase::invalidData); }

} // namespace

const std::array<std::string_view, 20>& SharingContext::fieldNames() noexcept { return kContextNames; }

SharingContext::SharingContext(Fields fields) : fields_(std::move(fields)) { validate(fields_); }

void SharingContext::validate(const Fields& fields) {
    // These four must equal the constants built into the wire code, so a context made for another
    // contract, suite, environment or audience is refused before its identifiers are looked at.
    if (fields.sharingContract != SharingWire::contract || fields.suite != SharingWire::suite ||
        fields.environment != SharingWire::environment || fields.audience != SharingWire::audience) {
        refuseContext();
    }
    // Compared as text, not as numbers: "1" passes, while "2" and "01" are both refused.
    if (fields.payloadVersion != "1" || fields.grantEpoch != "1" || fields.envelopeRevision != "1") refuseContext();
    if (fields.ownerUserID == fields.recipientUserID) refuseContext();
    for (const auto* uuid : {&fields.ownerUserID, &fields.recipientUserID, &fields.grantID, &fields.resourceID,
                             &fields.friendshipID, &fields.senderDeviceID, &fields.senderKeyID,
                             &fields.recipientDeviceID, &fields.recipientKeyID}) {
        SharingWire::uuid(*uuid);
    }
    // The last two are already held to "1" above; the generation and the two key epochs are
    // limited only by this check.
    for (const auto* counter : {&fields.friendshipGeneration, &fields.senderKeyEpoch, &fields.recipientKeyEpoch,
                                &fields.grantEpoch, &fields.envelopeRevision}) {
        SharingWire::counter(*counter, false);
    }
    (void)SharingWire::time(fields.notAfter);
}

std::array<std::string, 20> SharingContext::aadFields() const {
    std::array<std::string, 20> texts;
    // The table order becomes the order of the texts in the associated data. Sealing and opening
    // must use identical associated data, so moving a row would keep existing envelopes from
    // opening.
    for (std::size_t index = 0; index < kContextMembers.size(); ++index) texts[index] = fields_.*kContextMembers[index];
    return texts;
}

platform::Bytes SharingContext::authenticatedData() const {
    // A context that was moved from may no longer hold its texts, and this check refuses it before
    // anything is framed.
    validate();
    const auto texts = aadFields();
    return SharingWire::frame(SharingLabels::authenticatedData, texts, kAuthenticatedDataLimit);
}

nlohmann::json SharingContext::toJson() const {
    nlohmann::json object = nlohmann::json::object();
    for (std::size_t index = 0; index < kContextMembers.size(); ++index) {
        // nlohmann::json sorts object keys by default, so the table order does not show in the
        // output.
        object[std::string(kContextNames[index])] = fields_.*kContextMembers[index];
    }
    return object;
}

SharingContext SharingContext::decodeJson(const platform::JsonValueReader& value) {
    // The key set is checked before any value is read, against the same names the loop below then
    // looks up.
    sharingKeys(value, kContextNames);
    auto object = value.object();
    ContextFields fields;
    for (std::size_t index = 0; index < kContextMembers.size(); ++index) {
        fields.*kContextMembers[index] = detail::requiredText(object, kContextNames[index]);
    }
    // Going through the constructor means decoded fields meet the same rules as fields set in
    // code.
    return SharingContext(std::move(fields));
}

} // namespace tessory::sharing
