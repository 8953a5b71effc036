#include "TessorySharingWire/records/SharingEnvelope.hpp"

#include "TessorySharingWire/records/SharingLabels.hpp"
#include "TessorySharingWire/records/SharingRecordJson.hpp"
#include "TessorySharingWire/wire/SharingBody.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <ostream>

namespace tessory::sharing {
namespace {

constexpr std::size_t kSignatureTranscriptLimit = 8192;
constexpr std::size_t kShortestCiphertext = 16;
constexpr std::size_t kLongestCiphertext = 32'784;

// The P-256 group order n and n / 2 (rounded down), big-endian.
constexpr std::array<std::uint8_t, 32> kGroupOrder = {
    0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17, 0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x51};
constexpr std::array<std::uint8_t, 32> kHalfGroupOrder = {
    0x7f, 0xff, 0xff, 0xff, 0x80, 0x00, 0x00, 0x00, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xde, 0x73, 0x7d, 0x56, 0xd3, 0x8b, 0xcf, 0x42, 0x79, 0xdc, 0xe5, 0x61, 0x7e, 0x31, 0x92, 0xa8};

// Compares equal-length big-endian numbers.
int compareBigEndian(platform::ByteView left, std::span<const std::uint8_t, 32> right) {
    const auto mismatch = std::mismatch(left.begin(), left.end(), right.begin());
    if (mismatch.first == left.end()) return 0;
    return *mismatch.first < *mismatch.second ? -1 : 1;
}

bool isZero(platform::ByteView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

constexpr std::array<std::string_view, 4> kEnvelopeNames = {"context", "enc", "ciphertext", "signature"};

} // namespace

void validateLowSSignature(platform::ByteView signature) {
    if (signature.size() != 64) throw SharingError(SharingErrorCase::invalidProof);
    const auto r = signature.first(32);
    const auto s = signature.last(32);
    if (isZero(r) || compareBigEndian(r, kGroupOrder) >= 0) throw SharingError(SharingErrorCase::invalidProof);
    if (isZero(s) || compareBigEndian(s, kHalfGroupOrder) > 0) throw SharingError(SharingErrorCase::invalidProof);
}

SharingEnvelope::SharingEnvelope(Fields fields) : fields_(std::move(fields)) { validate(fields_); }

void SharingEnvelope::validate(const Fields& fields) {
    fields.context.validate();
    (void)SharingWire::publicKey(fields.enc);
    (void)SharingWire::binary(fields.ciphertext, kShortestCiphertext, kLongestCiphertext);
    validateLowSSignature(SharingWire::binary(fields.signature, 64, 64));
}

platform::Bytes SharingEnvelope::signatureTranscript() const {
    validate();
    const std::array<std::string, 3> texts = {
        SharingWire::base64(fields_.context.authenticatedData()),
        fields_.enc,
        SharingWire::digest(SharingWire::binary(fields_.ciphertext, kShortestCiphertext, kLongestCiphertext)),
    };
    return SharingWire::frame(SharingLabels::signature, texts, kSignatureTranscriptLimit);
}

std::string SharingEnvelope::envelopeHash() const { return SharingWire::digest(signatureTranscript()); }

nlohmann::json SharingEnvelope::toJson() const {
    nlohmann::json object = nlohmann::json::object();
    object["context"] = fields_.context.toJson();
    object["enc"] = fields_.enc;
    object["ciphertext"] = fields_.ciphertext;
    object["signature"] = fields_.signature;
    return object;
}

SharingEnvelope SharingEnvelope::decodeJson(const platform::JsonValueReader& value) {
    sharingKeys(value, kEnvelopeNames);
    auto object = value.object();
    auto context = SharingContext::decodeJson(object.required("context"));
    auto enc = detail::requiredText(object, "enc");
    auto ciphertext = detail::requiredText(object, "ciphertext");
    auto signature = detail::requiredText(object, "signature");
    return SharingEnvelope(Fields{std::move(context), std::move(enc), std::move(ciphertext), std::move(signature)});
}

std::ostream& operator<<(std::ostream& stream, const SharingEnvelope&) {
    return stream << SharingEnvelope::description();
}

} // namespace tessory::sharing
