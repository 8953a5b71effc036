#pragma once
// A sealed credential: its context, the seal's encapsulated key, the
// ciphertext with its tag, and the sender's ECDSA P-256 signature (r and s,
// low-S) over the signature transcript. Exists only in a valid form: the
// context's rules, then invalidData or invalidKey for `enc`, invalidData for
// the ciphertext, invalidProof for a signature outside the low-S form. Prints
// as "<sharing-envelope>". Immutable; any thread.

#include "TessorySharingWire/records/SharingContext.hpp"

#include "TessoryPlatform/base/Bytes.hpp"

#include <nlohmann/json_fwd.hpp>

#include <iosfwd>
#include <string>
#include <string_view>

namespace tessory::sharing {

class SharingEnvelope {
public:
    struct Fields {
        SharingContext context;
        std::string enc;
        std::string ciphertext; // 16 ... 32784 bytes
        std::string signature; // 64 bytes

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    explicit SharingEnvelope(Fields fields);

    const Fields& fields() const noexcept { return fields_; }

    static void validate(const Fields& fields);
    void validate() const { validate(fields_); }

    // The signed transcript: base64url of the associated data, the enc text
    // and the digest of the ciphertext bytes, framed (at most 8192 bytes).
    platform::Bytes signatureTranscript() const;
    // The digest of the signature transcript: how a grant names its envelope.
    std::string envelopeHash() const;

    nlohmann::json toJson() const;
    static SharingEnvelope decodeJson(const platform::JsonValueReader& value);

    static constexpr std::string_view description() noexcept { return "<sharing-envelope>"; }

    friend bool operator==(const SharingEnvelope&, const SharingEnvelope&) = default;

private:
    Fields fields_;
};

std::ostream& operator<<(std::ostream& stream, const SharingEnvelope& envelope);

// 64 bytes of r and s (big-endian) with r in 1 ... n - 1 and s in 1 ... n / 2
// of the P-256 group order n. Throws SharingError(invalidProof) otherwise.
void validateLowSSignature(platform::ByteView signature);

} // namespace tessory::sharing
