/*
 * Holds the JSON forms of the migration key and receipt, and the checks a stored record must pass
 * before it is migrated. verifySource classifies the bytes, confirms that a transform exists, then
 * checks identity and digest, and hands back the key, header and canonical payload bytes.
 * migrationProvenance turns the same key and the source revision into a provenance stamp.
 */
#include "TessoryFoundation/records/PersistenceMigrationRegistry.hpp"

#include <nlohmann/json.hpp>

#include <limits>

namespace tessory::foundation {

const char* PersistenceMigrationError::what() const noexcept {
    return platform::rawText(errorCase(), "PersistenceMigrationError");
}

nlohmann::json PersistenceMigrationKey::toJson() const {
    return nlohmann::json{{"fromFormat", fromFormat}, {"fromSchemaMajor", fromSchemaMajor}};
}

PersistenceMigrationKey PersistenceMigrationKey::fromJson(const nlohmann::json& json) {
    JsonValueReader root(json);
    auto object = root.object();
    const auto format = object.required("fromFormat").readInt64();
    return {format, object.required("fromSchemaMajor").readInt64()};
}

nlohmann::json PersistenceMigrationReceipt::toJson() const {
    return nlohmann::json{{"recordID", recordID.rawValue()},
                          {"sourceFormat", sourceFormat},
                          {"sourceSchemaMajor", sourceSchemaMajor},
                          {"sourceRevision", sourceRevision},
                          {"targetRevision", targetRevision},
                          {"migratedAt", encodeJson(migratedAt)},
                          {"sourceDigest", sourceDigest}};
}

// Member names and integer kinds must match toJson: formats and schema majors are signed,
// revisions unsigned.
PersistenceMigrationReceipt PersistenceMigrationReceipt::fromJson(const nlohmann::json& json) {
    JsonValueReader root(json);
    auto object = root.object();
    auto recordID = decodeMember<DomainID<RecordDomain>>(object, "recordID");
    const auto sourceFormat = object.required("sourceFormat").readInt64();
    const auto sourceSchemaMajor = object.required("sourceSchemaMajor").readInt64();
    const auto sourceRevision = object.required("sourceRevision").readUInt64();
    const auto targetRevision = object.required("targetRevision").readUInt64();
    const auto migratedAt = decodeMember<FoundationDate>(object, "migratedAt");
    auto sourceDigest = object.required("sourceDigest").readString();
    return {std::move(recordID), sourceFormat, sourceSchemaMajor,      sourceRevision,
            targetRevision,      migratedAt,   std::move(sourceDigest)};
}

namespace migration {

namespace {

using Error = PersistenceMigrationError;

// [[noreturn]] tells the compiler that control does not continue past a call, as in the switch
// below, where the recoveryRequired case has no break.
[[noreturn]] void corruptSource() { throw Error(Error::Case::corruptSource); }

} // namespace

// The order of the checks decides which error is reported when several apply: version class,
// missing transform, record identity, payload integrity, then revision.
VerifiedSource verifySource(platform::ByteView data, const DomainID<RecordDomain>& expectedRecordID,
                            const std::function<bool(const PersistenceMigrationKey&)>& hasTransform) {
    const auto decision = FoundationPersistenceCodec::assess(data);
    switch (decision.kind) {
    case PersistenceLoadDecision::Kind::supported: throw Error(Error::Case::notRequired);
    case PersistenceLoadDecision::Kind::futureUnsupported: throw Error(Error::Case::futureUnsupported);
    case PersistenceLoadDecision::Kind::recoveryRequired: corruptSource();
    case PersistenceLoadDecision::Kind::requiresMigration: break;
    }
    // The key comes from the assessed versions: format 0 with schema major 1 gives {0, 1}.
    const PersistenceMigrationKey key{decision.format, decision.schemaMajor};
    // Asked before the payload is parsed, so a missing step is reported even when the payload is
    // damaged too.
    if (!hasTransform(key)) throw Error::unregisteredStep(key);

    // Declared outside the try block because the header is still needed after it; optional lets it
    // start empty until decoding succeeds.
    std::optional<RawPersistenceHeader> header;
    platform::Bytes payloadBytes;
    try {
        header.emplace(RawPersistenceHeader::decode(data));
        if (header->recordID != expectedRecordID) throw Error(Error::Case::recordMismatch);

        const auto tree = parseRecordJson(data);
        if (!tree.is_object()) corruptSource();
        const auto payload = tree.find("payload");
        const auto integrity = tree.find("integrity");
        if (payload == tree.end() || integrity == tree.end() || !integrity->is_object()) corruptSource();
        const auto algorithm = integrity->find("algorithm");
        const auto digest = integrity->find("digest");
        // Each end() test must stay ahead of the dereference of the same iterator; || stops at the
        // first true operand.
        if (algorithm == integrity->end() || *algorithm != "sha256" || digest == integrity->end() ||
            !digest->is_string()) {
            corruptSource();
        }
        // Only an object or an array can be written as a canonical document.
        if (!payload->is_object() && !payload->is_array()) corruptSource();
        // The digest is taken over the payload written out again in canonical form, so the spacing
        // of the stored text does not affect it.
        payloadBytes = canonicalBytes(*payload);
        if (FoundationIntegrity::digest(payloadBytes).digest() != digest->get_ref<const std::string&>()) {
            corruptSource();
        }
    } catch (const Error&) {
        // Keeps the specific case, such as recordMismatch; without this handler the one below
        // would turn it into corruptSource.
        throw;
    } catch (...) {
        // Failures of the decoding, parsing and digest calls reach the caller as this one case.
        corruptSource();
    }

    // The largest revision has no successor: adding 1 would wrap to 0, which
    // EnvelopeHeaderFields::validate refuses.
    if (header->revision == std::numeric_limits<std::uint64_t>::max()) {
        throw Error(Error::Case::invalidRevisionTransition);
    }
    return {key, std::move(*header), std::move(payloadBytes)};
}

// Key {0, 1} at source revision 7 gives "migration-f0-s1-r7", so the same source always yields the
// same text.
RecordProvenance migrationProvenance(const PersistenceMigrationKey& key, std::uint64_t sourceRevision) {
    return RecordProvenance(FoundationComponent::foundation,
                            "migration-f" + std::to_string(key.fromFormat) + "-s" +
                                std::to_string(key.fromSchemaMajor) + "-r" + std::to_string(sourceRevision));
}

} // namespace migration

} // namespace tessory::foundation
