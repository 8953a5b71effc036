/*
 * Parses record text strictly, writes trees canonically and codes schema versions, provenance and
 * integrity data. Each decoder takes its members through an object reader and passes them to the
 * value's constructor or checks them itself, so shape errors surface before value errors. Both
 * text directions go through the platform's JSON functions, with the read limits chosen here.
 */
#include "TessoryFoundation/records/FoundationJsonCoding.hpp"

#include "TessoryFoundation/records/FoundationValidationError.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <limits>

namespace tessory::foundation {

namespace {

// Record files have no size bound of their own; the store caps what it reads.
constexpr std::size_t kMaximumRecordParseBytes = std::numeric_limits<std::size_t>::max();

} // namespace

void failCaseKeyCount(const JsonValueReader& object) {
    throw platform::JsonReadError(JsonReadErrorCategory::typeMismatch, object.path(),
                                  "Invalid number of keys found, expected one.");
}

platform::Bytes canonicalBytes(const nlohmann::json& tree) { return platform::canonicalJsonBytes(tree); }

std::string canonicalText(const nlohmann::json& tree) { return platform::canonicalJson(tree); }

nlohmann::json parseRecordJson(platform::ByteView bytes) {
    platform::StrictJsonOptions limits;
    limits.maximumBytes = kMaximumRecordParseBytes;
    // Nesting stays bounded even though the byte limit is lifted.
    limits.maximumDepth = platform::kMaximumReadDepth;
    // The parser gets a view of the caller's bytes, not a copy.
    return platform::parseStrictJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                     limits);
}

nlohmann::json JsonCoding<FoundationSchemaVersion>::encode(const FoundationSchemaVersion& version) {
    return nlohmann::json{{"major", version.major}, {"minor", version.minor}};
}

FoundationSchemaVersion JsonCoding<FoundationSchemaVersion>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto major = object.required("major").readInt64();
    const auto minor = object.required("minor").readInt64();
    // Reading as signed integers lets -1 pass the shape check and fail here as corruptPayload.
    // Zero is accepted; whether such a version can be loaded is decided by the load assessment.
    if (major < 0 || minor < 0) throw FoundationValidationError::corruptPayload();
    return {major, minor};
}

nlohmann::json JsonCoding<RecordProvenance>::encode(const RecordProvenance& provenance) {
    nlohmann::json object{{"producer", encodeRawEnum(provenance.producer())}};
    // Leaving the member out, rather than writing null, gives a record without a source a single
    // byte form.
    if (provenance.sourceRecordID()) object["sourceRecordID"] = *provenance.sourceRecordID();
    return object;
}

RecordProvenance JsonCoding<RecordProvenance>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto producer = decodeRawEnum<FoundationComponent>(object.required("producer"));
    std::optional<std::string> source;
    // A missing or null member leaves source empty, which is distinct from an empty string.
    if (auto member = object.optional("sourceRecordID")) source = member->readString();
    return RecordProvenance(producer, std::move(source));
}

nlohmann::json JsonCoding<IntegrityMetadata>::encode(const IntegrityMetadata& integrity) {
    return nlohmann::json{{"algorithm", encodeRawEnum(integrity.algorithm())}, {"digest", integrity.digest()}};
}

IntegrityMetadata JsonCoding<IntegrityMetadata>::decode(JsonValueReader reader) {
    auto object = reader.object();
    // Read before the digest, so an unknown algorithm is the error reported when both members are
    // bad.
    const auto algorithm = decodeRawEnum<IntegrityMetadata::Algorithm>(object.required("algorithm"));
    return IntegrityMetadata(algorithm, object.required("digest").stringRef());
}

} // namespace tessory::foundation
