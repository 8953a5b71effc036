#pragma once
// Device keys, challenges and sealed envelopes to vary in the sharing tests.

#include "../TessorySharingWire/records/SharingRecordFixtures.hpp"

#include "TessorySharing/crypto/SharingCrypto.hpp"
#include "TessorySharing/keys/SharingDeviceKeys.hpp"

#include "TessorySharingWire/wire/SharingWire.hpp"

namespace tessory::sharing::testing {

inline platform::SwiftDate wireTime(std::string_view text) { return SharingWire::time(text); }

inline platform::SwiftDate secondsAfter(platform::SwiftDate time, double seconds) {
    return {time.secondsSinceReferenceDate + seconds};
}

// A 65-byte protected representation of two scalars.
inline platform::Bytes representationOf(std::uint8_t signingLast, std::uint8_t agreementLast) {
    platform::Bytes bytes(65, 0);
    bytes[0] = 0x01;
    bytes[32] = signingLast;
    bytes[64] = agreementLast;
    return bytes;
}

// A challenge for the candidate keys, answered by the server's ephemeral key.
inline SharingChallenge::Fields challengeFor(const SharingDeviceKeys& candidate, const curve::PrivateKey& server,
                                             std::string_view expectedDirectoryRevision, std::string_view notAfter) {
    auto fields = challengeFields();
    fields.signingPublicKey = candidate.signingPublicKey();
    fields.agreementPublicKey = candidate.agreementPublicKey();
    fields.serverEphemeralPublicKey = SharingWire::base64(server.publicPoint());
    fields.expectedDirectoryRevision = std::string(expectedDirectoryRevision);
    fields.notAfter = std::string(notAfter);
    fields.transcriptHash = SharingWire::digest(SharingChallenge::transcript(fields));
    return fields;
}

} // namespace tessory::sharing::testing
