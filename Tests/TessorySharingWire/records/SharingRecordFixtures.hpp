/*
 * Supplies field sets from which each record type can be built without error, so that a test can
 * change one thing and know what caused the outcome. Device and challenge fields reuse the owner,
 * device and key identifiers of the context, and envelope and grant fields hold a context already
 * built. The values are fixed on purpose: the record tests compare digests and whole JSON texts
 * made from them, so an edit here changes those expectations too.
 */
#pragma once
// Valid sharing records to vary, one field at a time, in the record tests.

#include "TessorySharingWire/records/SharingChallenge.hpp"
#include "TessorySharingWire/records/SharingContext.hpp"
#include "TessorySharingWire/records/SharingDevice.hpp"
#include "TessorySharingWire/records/SharingEnvelope.hpp"
#include "TessorySharingWire/records/SharingGrant.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include <string>
#include <vector>

namespace tessory::sharing::testing {

// Reads two digits at a time. An odd last digit is dropped, so "abc" gives the single byte ab, and
// an empty text gives no bytes. A pair that does not start with a number makes std::stoi throw.
inline platform::Bytes bytesFromHex(std::string_view hex) {
    platform::Bytes bytes;
    for (std::size_t index = 0; index + 1 < hex.size(); index += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(index, 2)), nullptr, 16)));
    }
    return bytes;
}

// G, 2G and 3G of P-256, uncompressed.
inline std::string pointG() {
    // The leading 04 marks an uncompressed point, followed by 32 bytes each of x and y: 65 bytes
    // before base64.
    return SharingWire::base64(bytesFromHex("046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
                                            "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5"));
}
inline std::string point2G() {
    return SharingWire::base64(bytesFromHex("047cf27b188d034f7e8a52380304b51ac3c08969e277f21b35a60b48fc47669978"
                                            "07775510db8ed040293d9ac69f7430dbba7dade63ce982299e04b79d227873d1"));
}
inline std::string point3G() {
    return SharingWire::base64(bytesFromHex("045ecbe4d1a6330a44c8f7ef951d4bf165e6c6b721efada985fb41661bc6e7fd6c"
                                            "8734640c4998ff7e374b06ce1a64a2ecd82ab036384fb83d9a79b127a27d5032"));
}

// Filled by position, with texts of one type, so the order must follow the declaration. The nine
// UUIDs all differ, which lets a swap show in the encoded output.
inline SharingContext::Fields contextFields() {
    return {std::string(SharingWire::contract),
            std::string(SharingWire::suite),
            "dev2",
            "tessory-user-dev2-v1",
            "11111111-1111-4111-8111-111111111111",
            "22222222-2222-4222-9222-222222222222",
            "33333333-3333-4333-a333-333333333333",
            "44444444-4444-4444-b444-444444444444",
            "55555555-5555-4555-8555-555555555555",
            "3",
            "66666666-6666-4666-8666-666666666666",
            "77777777-7777-4777-8777-777777777777",
            "1",
            "88888888-8888-4888-8888-888888888888",
            "99999999-9999-4999-8999-999999999999",
            "2",
            "1",
            "1",
            "2030-01-01T00:10:00.000Z",
            "1"};
}

// The two keys must be different points, as a device with equal keys is refused.
inline SharingDevice::Fields deviceFields() {
    return {"11111111-1111-4111-8111-111111111111", "66666666-6666-4666-8666-666666666666",
            "77777777-7777-4777-8777-777777777777", "1", "4", pointG(), point2G(), "Work laptop", "active"};
}

inline SharingChallenge::Fields challengeFields() {
    SharingChallenge::Fields fields{"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa",
                                    "11111111-1111-4111-8111-111111111111",
                                    "66666666-6666-4666-8666-666666666666",
                                    "77777777-7777-4777-8777-777777777777",
                                    "1",
                                    "0",
                                    pointG(),
                                    point2G(),
                                    point3G(),
                                    SharingWire::base64(platform::Bytes(32, 0x01)),
                                    SharingWire::base64(platform::Bytes(32, 0x02)),
                                    "2030-01-01T00:05:00.000Z",
                                    ""};
    // The digest is computed while its own field is still empty. That works because the transcript
    // leaves this field out; a later change to a covered field, such as the salt, needs the digest
    // computed again.
    fields.transcriptHash = SharingWire::digest(SharingChallenge::transcript(fields));
    return fields;
}

// Lays out r in bytes 0 to 31 and s in bytes 32 to 63, both big-endian, so a small number sits in
// the last byte of its half. With r = 1 and s = 1 both are in range, which is enough to build an
// envelope.
inline std::string signatureOf(std::uint8_t r, std::uint8_t s) {
    platform::Bytes bytes(64, 0);
    bytes[31] = r;
    bytes[63] = s;
    return SharingWire::base64(bytes);
}

// Sixteen bytes is the shortest ciphertext an envelope accepts.
inline SharingEnvelope::Fields envelopeFields() {
    return {SharingContext(contextFields()), pointG(), SharingWire::base64(platform::Bytes(16, 0xcc)),
            signatureOf(1, 1)};
}

// The reservation lasts exactly 300 seconds, the longest allowed, and ends five minutes before the
// context's notAfter. The three empty optionals suit the reserved state, which needs no envelope
// hash.
inline SharingGrant::Fields grantFields() {
    return {SharingContext(contextFields()),
            "1",
            "1",
            SharingGrantState::reserved,
            "qv_0123456789abcdef0123456789abcdef",
            "qv_fedcba9876543210fedcba9876543210",
            "2030-01-01T00:00:00.000Z",
            "2030-01-01T00:05:00.000Z",
            std::nullopt,
            std::nullopt,
            std::nullopt};
}

} // namespace tessory::sharing::testing
