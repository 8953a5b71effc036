#pragma once
// The byte form of records and the digests that protect them.
//
// Every envelope, every payload digest and every record file uses one canonical
// JSON form: no white space, object members sorted by key bytes at every
// depth, "/" escaped, absent optionals left out, times as numbers of
// milliseconds since 1970, non-finite numbers refused. The payload digest is
// the SHA-256 of exactly the bytes the "payload" member occupies in the file,
// so a digest computed anywhere equals the one the store checks.
//
// assess classifies stored bytes by their two version members alone; decode
// reads only records that assess as supported. Pure functions; any thread.

#include "TessoryFoundation/records/DurableStoreError.hpp"
#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/records/FoundationValidationError.hpp"
#include "TessoryFoundation/records/PersistenceEnvelope.hpp"
#include "TessoryFoundation/records/PersistenceLoadDecision.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"

#include <functional>
#include <optional>

namespace tessory::foundation {

// The part of an envelope read before a file is trusted.
struct RawPersistenceHeader {
    std::int64_t persistenceFormatVersion;
    FoundationSchemaVersion schemaVersion;
    DomainID<RecordDomain> recordID;
    std::uint64_t revision;
    FoundationDate createdAt;

    // Throws platform::JsonReadError or FoundationValidationError.
    static RawPersistenceHeader decode(platform::ByteView bytes);
};

// The canonical bytes of a payload (canonicalBytes(encodeJson(payload))). A
// payload type may overload it in its own namespace to write the same bytes
// without building a tree (FoundationLedgerSnapshot does).
template <class Payload>
platform::Bytes canonicalPayloadBytes(const Payload& payload) {
    return canonicalBytes(encodeJson(payload));
}

// Room that a payload's text keeps beyond its end for the envelope's other
// members, which a store puts around it in place (wrapEnvelopeAround).
inline constexpr std::size_t kEnvelopeRoom = 1024;

// The same bytes as text, with kEnvelopeRoom to spare. A payload type that
// writes its text itself may overload it too, to hand the text over without
// a copy.
template <class Payload>
std::string canonicalPayloadText(const Payload& payload) {
    const auto bytes = canonicalPayloadBytes(payload);
    std::string text;
    text.reserve(bytes.size() + kEnvelopeRoom);
    text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text;
}

namespace FoundationIntegrity {

// "sha256" and the 64 lower-case hexadecimal digits of the bytes' SHA-256.
IntegrityMetadata digest(platform::ByteView bytes);

// The digest of the value's canonical JSON. Encoding errors pass unchanged.
template <class T>
IntegrityMetadata payloadDigest(const T& value) {
    return digest(canonicalPayloadBytes(value));
}

// Throws DurableStoreError::integrityMismatch when the envelope's digest is not
// that of its payload; encoding errors pass unchanged.
template <class Payload>
void validate(const PersistenceEnvelope<Payload>& envelope) {
    if (payloadDigest(envelope.payload()).digest() != envelope.integrity().digest()) {
        throw DurableStoreError(DurableStoreError::Case::integrityMismatch);
    }
}

} // namespace FoundationIntegrity

namespace FoundationPersistenceCodec {

// Never throws and never looks at the payload.
PersistenceLoadDecision assess(platform::ByteView bytes) noexcept;
// The same of bytes already parsed (parseRecordJson).
PersistenceLoadDecision assessParsed(const nlohmann::json& tree) noexcept;

// The envelope members in canonical form around an already encoded payload.
platform::Bytes encodeEnvelope(const EnvelopeHeaderFields& header, const nlohmann::json& payload);
// The same around the payload's canonical bytes, which it copies unchanged.
// Requires: `payload` is canonical JSON (canonicalBytes).
platform::Bytes encodeEnvelopeAround(const EnvelopeHeaderFields& header, platform::ByteView payload);
// The same, with where the payload's bytes begin in the result.
platform::Bytes encodeEnvelopeAround(const EnvelopeHeaderFields& header, platform::ByteView payload,
                                     std::size_t& payloadOffset);
// The same bytes made in the payload's own text: the members before the
// payload go in front of it, those after it behind, so a payload of megabytes
// is not copied into a second buffer when the text has the room.
void wrapEnvelopeAround(const EnvelopeHeaderFields& header, std::string& payloadText, std::size_t& payloadOffset);

// Reads the envelope members in their fixed order, handing the payload member
// to decodePayload in its place (the envelope checks run when the envelope is
// built from the result). Throws what the
// members' own readers throw (platform::JsonReadError, FoundationValidationError).
EnvelopeHeaderFields decodeEnvelopeFields(const nlohmann::json& tree,
                                          const std::function<void(JsonValueReader)>& decodePayload);

// Shared steps of decode: assess and parse; throws FoundationValidationError.
nlohmann::json parseSupported(platform::ByteView bytes);

// Runs a decoding step, keeping FoundationValidationError and turning every
// other failure into corruptPayload.
template <class Step>
decltype(auto) mappingDecodeFailures(Step&& step) {
    try {
        return step();
    } catch (const FoundationValidationError&) {
        throw;
    } catch (const std::exception&) {
        throw FoundationValidationError::corruptPayload();
    }
}

// The canonical bytes of the whole envelope. Encoding errors pass unchanged.
template <class Payload>
platform::Bytes encode(const PersistenceEnvelope<Payload>& envelope) {
    return encodeEnvelope(envelope.header(), encodeJson(envelope.payload()));
}

// Throws FoundationValidationError: unsupportedPersistenceVersion(-1) for a
// record that needs migration or is newer, corruptPayload for damage; the
// value checks' own cases unchanged. Does not compare the digest.
template <class Payload>
PersistenceEnvelope<Payload> decodeParsed(const nlohmann::json& tree);

template <class Payload>
PersistenceEnvelope<Payload> decode(platform::ByteView bytes) {
    return decodeParsed<Payload>(parseSupported(bytes));
}

// The same of a tree that parseRecordJson made and assess found supported.
template <class Payload>
PersistenceEnvelope<Payload> decodeParsed(const nlohmann::json& tree) {
    return mappingDecodeFailures([&] {
        std::optional<Payload> payload;
        auto header =
            decodeEnvelopeFields(tree, [&](JsonValueReader reader) { payload = decodeJson<Payload>(reader); });
        return PersistenceEnvelope<Payload>(std::move(header), std::move(*payload));
    });
}

} // namespace FoundationPersistenceCodec

} // namespace tessory::foundation
