/*
 * Builds, checks and converts a key registration challenge. The public constructor and decodeJson
 * both end in validate(), which checks the form of each text, then recomputes the transcript
 * digest and compares it with the one carried. Both JSON directions walk two parallel tables by
 * index, one of members and one of names. The transcript follows an order of its own, so
 * reordering the tables does not change the digest.
 */
#include "TessorySharingWire/records/SharingChallenge.hpp"

#include "TessorySharingWire/records/SharingLabels.hpp"
#include "TessorySharingWire/records/SharingRecordJson.hpp"
#include "TessorySharingWire/wire/SharingBody.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include "TessoryPlatform/crypto/P256.hpp"

#include <nlohmann/json.hpp>

#include <ostream>

namespace tessory::sharing {
namespace {

using ChallengeFields = SharingChallenge::Fields;

// Entry i must name the same field as entry i of kChallengeNames. The members are all strings, so
// a swapped pair would still compile and exchange two values in the JSON.
constexpr std::array<std::string ChallengeFields::*, 13> kChallengeMembers = {
    &ChallengeFields::challengeID,      &ChallengeFields::actorUserID,        &ChallengeFields::deviceID,
    &ChallengeFields::keyID,            &ChallengeFields::keyEpoch,           &ChallengeFields::expectedDirectoryRevision,
    &ChallengeFields::signingPublicKey, &ChallengeFields::agreementPublicKey, &ChallengeFields::serverEphemeralPublicKey,
    &ChallengeFields::salt,             &ChallengeFields::sessionBinding,     &ChallengeFields::notAfter,
    &ChallengeFields::transcriptHash,
};

constexpr std::array<std::string_view, 13> kChallengeNames = {
    "challengeID",      "actorUserID",        "deviceID",
    "keyID",            "keyEpoch",           "expectedDirectoryRevision",
    "signingPublicKey", "agreementPublicKey", "serverEphemeralPublicKey",
    "salt",             "sessionBinding",     "notAfter",
    "transcriptHash",
};

constexpr std::size_t kChallengeTranscriptLimit = 4096;

} // namespace

const std::array<std::string_view, 13>& SharingChallenge::fieldNames() noexcept { return kChallengeNames; }

// Validates the stored member, since the parameter has been moved from by then; a throw here means
// no object comes into being.
SharingChallenge::SharingChallenge(Fields fields) : fields_(std::move(fields)) { validate(fields_); }

void SharingChallenge::validate(const Fields& fields) {
    for (const auto* uuid : {&fields.challengeID, &fields.actorUserID, &fields.deviceID, &fields.keyID}) {
        SharingWire::uuid(*uuid);
    }
    SharingWire::counter(fields.keyEpoch, false);
    SharingWire::counter(fields.expectedDirectoryRevision, true);
    for (const auto* key : {&fields.signingPublicKey, &fields.agreementPublicKey, &fields.serverEphemeralPublicKey}) {
        (void)SharingWire::publicKey(*key);
    }
    // Signing and agreement need separate keys; the texts are compared as given, after both have
    // passed the key check.
    if (fields.signingPublicKey == fields.agreementPublicKey) throw SharingError(SharingErrorCase::invalidKey);
    (void)SharingWire::binary(fields.salt, 32, 32);
    (void)SharingWire::binary(fields.sessionBinding, 32, 32);
    (void)SharingWire::time(fields.notAfter);
    // The form comes first, which leaves invalidBinding below for a well-formed digest that
    // differs.
    SharingWire::hash(fields.transcriptHash);
    if (SharingWire::digest(transcript(fields)) != fields.transcriptHash) {
        throw SharingError(SharingErrorCase::invalidBinding);
    }
}

platform::Bytes SharingChallenge::transcript(const Fields& fields) {
    // Thirteen texts again, but not the thirteen fields: transcriptHash and
    // expectedDirectoryRevision stay out, and the environment and audience constants go in.
    // transcriptHash could not take part, as it holds the digest of this very frame. Changing the
    // order here changes the digest and makes existing challenges fail validate().
    const std::array<std::string_view, 13> texts = {
        SharingWire::environment,  SharingWire::audience,         fields.actorUserID,
        fields.deviceID,           fields.keyID,                  fields.keyEpoch,
        fields.challengeID,        fields.sessionBinding,         fields.notAfter,
        fields.signingPublicKey,   fields.agreementPublicKey,     fields.serverEphemeralPublicKey,
        fields.salt,
    };
    return SharingWire::frame(SharingLabels::possessionProof, texts, kChallengeTranscriptLimit);
}

nlohmann::json SharingChallenge::toJson() const {
    nlohmann::json object = nlohmann::json::object();
    for (std::size_t index = 0; index < kChallengeMembers.size(); ++index) {
        object[std::string(kChallengeNames[index])] = fields_.*kChallengeMembers[index];
    }
    return object;
}

SharingChallenge SharingChallenge::decodeJson(const platform::JsonValueReader& value) {
    sharingKeys(value, kChallengeNames);
    auto object = value.object();
    ChallengeFields fields;
    for (std::size_t index = 0; index < kChallengeMembers.size(); ++index) {
        fields.*kChallengeMembers[index] = detail::requiredText(object, kChallengeNames[index]);
    }
    return SharingChallenge(std::move(fields));
}

std::ostream& operator<<(std::ostream& stream, const SharingChallenge&) {
    return stream << SharingChallenge::description();
}

} // namespace tessory::sharing
