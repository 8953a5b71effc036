/*
 * Sorts stored bytes into load decisions and converts envelopes to and from canonical JSON.
 * Reading runs from the strict parse through assessTree to decodeEnvelopeFields, with
 * parseSupported turning unsupported trees into validation errors. Writing makes the header
 * members canonical on their own and joins them as text around the finished payload, so payload
 * bytes reach the envelope unchanged. The functions share no state; the steps are tied together by
 * their arguments.
 */
#include "TessoryFoundation/records/FoundationPersistenceCodec.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <nlohmann/json.hpp>

namespace tessory::foundation {

namespace {

// An integer member in the load decision's sense: a JSON integer token that a
// signed 64-bit integer holds.
std::optional<std::int64_t> integerMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    // Tested first because nlohmann's is_number_integer is also true for unsigned values. Without
    // this branch 9223372036854775808, one above the signed maximum, would be converted to a
    // signed number instead of being rejected.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    // Negative integers arrive here and are returned, leaving the range check to the caller. A
    // floating-point 1.0 is not an integer token and yields nothing.
    if (found->is_number_integer()) return found->get<std::int64_t>();
    return std::nullopt;
}

// Missing or mistyped version members count as damage, not as an old format. The minor version
// must be an integer, but its value does not affect the decision: format 1 with schema 1.7 is
// supported.
PersistenceLoadDecision assessTree(const nlohmann::json& tree) {
    if (!tree.is_object()) return PersistenceLoadDecision::recoveryRequired();
    const auto format = integerMember(tree, "persistenceFormatVersion");
    if (!format) return PersistenceLoadDecision::recoveryRequired();
    const auto schema = tree.find("schemaVersion");
    if (schema == tree.end() || !schema->is_object()) return PersistenceLoadDecision::recoveryRequired();
    const auto major = integerMember(*schema, "major");
    const auto minor = integerMember(*schema, "minor");
    if (!major || !minor) return PersistenceLoadDecision::recoveryRequired();
    if (*format < 0 || *major < 0) return PersistenceLoadDecision::recoveryRequired();
    // Checked before the zero test, so a mix of old and new counts as new: format 0 with major 2
    // gives futureUnsupported, not a migration.
    if (*format > 1 || *major > 1) return PersistenceLoadDecision::futureUnsupported(*format, *major);
    if (*format == 0 || *major == 0) return PersistenceLoadDecision::requiresMigration(*format, *major);
    return PersistenceLoadDecision::supported();
}

} // namespace

// Reads the versions without judging them, so a header from an older or newer record decodes as
// long as these five members keep their shape. The payload is not decoded, but the whole text must
// still parse.
RawPersistenceHeader RawPersistenceHeader::decode(platform::ByteView bytes) {
    const auto tree = parseRecordJson(bytes);
    JsonValueReader root(tree);
    auto object = root.object();
    const auto format = object.required("persistenceFormatVersion").readInt64();
    auto schema = decodeMember<FoundationSchemaVersion>(object, "schemaVersion");
    auto recordID = decodeMember<DomainID<RecordDomain>>(object, "recordID");
    const auto revision = object.required("revision").readUInt64();
    const auto createdAt = decodeMember<FoundationDate>(object, "createdAt");
    return {format, schema, std::move(recordID), revision, createdAt};
}

namespace FoundationIntegrity {

IntegrityMetadata digest(platform::ByteView bytes) {
    return IntegrityMetadata(IntegrityMetadata::Algorithm::sha256, platform::sha256Hex(bytes));
}

} // namespace FoundationIntegrity

namespace FoundationPersistenceCodec {

// The catch-all keeps the noexcept promise, since an escaping exception would end the process.
// Malformed text, duplicate keys and even a failed allocation therefore all come back as
// recoveryRequired.
PersistenceLoadDecision assess(platform::ByteView bytes) noexcept {
    try {
        return assessTree(parseRecordJson(bytes));
    } catch (...) {
        return PersistenceLoadDecision::recoveryRequired();
    }
}

PersistenceLoadDecision assessParsed(const nlohmann::json& tree) noexcept {
    try {
        return assessTree(tree);
    } catch (...) {
        return PersistenceLoadDecision::recoveryRequired();
    }
}

platform::Bytes encodeEnvelope(const EnvelopeHeaderFields& header, const nlohmann::json& payload) {
    return encodeEnvelopeAround(header, canonicalBytes(payload));
}

namespace {

// The envelope's text on either side of its payload: the members sorted by
// key, the two before "payload" with the key itself, then the six after.
struct EnvelopeAroundText {
    std::string before;
    std::string after;
};

// The split relies on byte order: "integrity" sorts before "payload", and "payload" before
// "persistenceFormatVersion". A new header member must go into the group its key belongs to, or
// the joined text is no longer canonical.
EnvelopeAroundText envelopeAroundText(const EnvelopeHeaderFields& header) {
    const nlohmann::json before{
        {"createdAt", encodeJson(header.createdAt)},
        {"integrity", encodeJson(header.integrity)},
    };
    const nlohmann::json after{
        {"persistenceFormatVersion", header.persistenceFormatVersion},
        {"provenance", encodeJson(header.provenance)},
        {"recordID", encodeJson(header.recordID)},
        {"revision", header.revision},
        {"schemaVersion", encodeJson(header.schemaVersion)},
        {"updatedAt", encodeJson(header.updatedAt)},
    };
    // The two objects become one by trimming braces: {"createdAt":0,"integrity":{}} would turn
    // into {"createdAt":0,"integrity":{},"payload": and the tail's opening brace into a comma.
    // Both groups must stay non-empty, or a stray comma would result.
    const auto head = platform::toString(canonicalBytes(before));
    const auto tail = platform::toString(canonicalBytes(after));
    // The head without its "}", the tail without its "{".
    return {head.substr(0, head.size() - 1) + ",\"payload\":", "," + tail.substr(1)};
}

} // namespace

platform::Bytes encodeEnvelopeAround(const EnvelopeHeaderFields& header, platform::ByteView payload) {
    std::size_t payloadOffset = 0;
    return encodeEnvelopeAround(header, payload, payloadOffset);
}

platform::Bytes encodeEnvelopeAround(const EnvelopeHeaderFields& header, platform::ByteView payload,
                                     std::size_t& payloadOffset) {
    const auto around = envelopeAroundText(header);
    const auto before = platform::asBytes(around.before);
    const auto after = platform::asBytes(around.after);
    platform::Bytes envelope;
    envelope.reserve(before.size() + payload.size() + after.size());
    envelope.insert(envelope.end(), before.begin(), before.end());
    // Taken between the two inserts, so the payload occupies payload.size() bytes from this
    // offset, the range its digest covers.
    payloadOffset = envelope.size();
    envelope.insert(envelope.end(), payload.begin(), payload.end());
    envelope.insert(envelope.end(), after.begin(), after.end());
    return envelope;
}

// On return payloadText holds the whole envelope, so a caller that needs the payload's length must
// note it beforehand.
void wrapEnvelopeAround(const EnvelopeHeaderFields& header, std::string& payloadText, std::size_t& payloadOffset) {
    const auto around = envelopeAroundText(header);
    const auto size = around.before.size() + payloadText.size() + around.after.size();
    // A payload of 5000 characters with capacity 6024 and 700 characters of members needs 5700 and
    // is wrapped in place. With less capacity, one buffer of the final size is built, which avoids
    // separate reallocations for the insert and the append.
    if (payloadText.capacity() < size) {
        std::string envelope;
        envelope.reserve(size);
        envelope += around.before;
        envelope += payloadText;
        // Until this move the old and new buffers exist together, so the short-capacity path
        // briefly needs room for the payload twice.
        payloadText = std::move(envelope);
    } else {
        payloadText.insert(0, around.before);
    }
    payloadOffset = around.before.size();
    payloadText += around.after;
}

// The readers work on the caller's tree, which must outlive the call. The order of reads decides
// which error is reported when several members are bad.
EnvelopeHeaderFields decodeEnvelopeFields(const nlohmann::json& tree,
                                          const std::function<void(JsonValueReader)>& decodePayload) {
    JsonValueReader root(tree);
    auto object = root.object();
    auto recordID = decodeMember<DomainID<RecordDomain>>(object, "recordID");
    const auto revision = object.required("revision").readUInt64();
    const auto createdAt = decodeMember<FoundationDate>(object, "createdAt");
    const auto updatedAt = decodeMember<FoundationDate>(object, "updatedAt");
    auto provenance = decodeMember<RecordProvenance>(object, "provenance");
    auto integrity = decodeMember<IntegrityMetadata>(object, "integrity");
    // The callback runs after the integrity member and before the schema version, so a payload may
    // already be decoded when a later member throws. It must hold a callable, as an empty
    // std::function throws here.
    decodePayload(object.required("payload"));
    const auto schemaVersion = decodeMember<FoundationSchemaVersion>(object, "schemaVersion");
    const auto format = object.required("persistenceFormatVersion").readInt64();
    // Filled by position, so this list must follow the field order of EnvelopeHeaderFields.
    return {std::move(recordID),  revision,      createdAt, updatedAt, std::move(provenance),
            std::move(integrity), schemaVersion, format};
}

nlohmann::json parseSupported(platform::ByteView bytes) {
    nlohmann::json tree;
    try {
        tree = parseRecordJson(bytes);
    } catch (...) {
        // Drops the parser's category and path; callers see one kind of damage whatever the syntax
        // error was.
        throw FoundationValidationError::corruptPayload();
    }
    switch (assessTree(tree).kind) {
    case PersistenceLoadDecision::Kind::supported: return tree;
    case PersistenceLoadDecision::Kind::requiresMigration:
    case PersistenceLoadDecision::Kind::futureUnsupported:
        // Older and newer records give the same error here; a caller that must tell them apart
        // uses assess or assessParsed.
        throw FoundationValidationError::unsupportedPersistenceVersion(-1);
    // Leaves the switch for the final throw, which also covers a kind outside the listed values.
    case PersistenceLoadDecision::Kind::recoveryRequired: break;
    }
    throw FoundationValidationError::corruptPayload();
}

} // namespace FoundationPersistenceCodec

} // namespace tessory::foundation
