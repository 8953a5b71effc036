/*
 * Builds, verifies and codes the self-checking snapshot. Both constructors end in check(): the
 * public one sorts its lists and computes the digest first, while the decoding one keeps what it
 * was given, so a wrong order or digest is refused. One payload function feeds the digest and the
 * encoder alike, which keeps the written fields and the hashed fields the same.
 */
#include "TessoryFoundation/health/FoundationOperationalHealthSnapshot.hpp"

#include "TessoryFoundation/health/FoundationOperationalHealthError.hpp"
#include "TessoryFoundation/records/FoundationPersistenceCodec.hpp"

#include <algorithm>
#include <set>
#include <string>

namespace tessory::foundation {

namespace {

using HealthSnapshotError = FoundationOperationalHealthError;

[[noreturn]] void corruptHealthSnapshot() { throw HealthSnapshotError(HealthSnapshotError::Case::corruptSnapshot); }

// Takes its list by value, so isInOrder can sort a copy and leave the member it is checking
// untouched.
template <class Element, class Less>
std::vector<Element> stablySorted(std::vector<Element> elements, Less less) {
    std::stable_sort(elements.begin(), elements.end(), less);
    return elements;
}

// A list is in order when a stable sort changes nothing. Equal neighbours keep their places and
// pass, which is why repeats need their own test.
template <class Element, class Less>
bool isInOrder(const std::vector<Element>& elements, Less less) {
    return stablySorted(elements, less) == elements;
}

// The call to front() sits inside decltype and is never evaluated; it only names the key type for
// the set.
template <class Element, class Key>
bool hasRepeats(const std::vector<Element>& elements, Key key) {
    std::set<decltype(key(elements.front()))> seen;
    for (const auto& element : elements) {
        if (!seen.insert(key(element)).second) return true;
    }
    return false;
}

// Leaves out contentDigest, since a digest cannot cover itself. A new payload field has to be
// added here to be both hashed and written, and adding one changes the digest of every snapshot.
nlohmann::json payloadJson(const FoundationOperationalHealthSnapshot& snapshot) {
    auto sourceKinds = nlohmann::json::array();
    for (const auto kind : snapshot.sourceKinds()) sourceKinds.push_back(encodeRawEnum(kind));
    auto provenance = nlohmann::json::array();
    for (const auto value : snapshot.provenance()) provenance.push_back(encodeRawEnum(value));
    return nlohmann::json{
        {"schemaVersion", snapshot.schemaVersion()},
        {"observedAt", encodeJson(snapshot.observedAt())},
        {"state", encodeRawEnum(snapshot.state())},
        {"freshness", encodeRawEnum(snapshot.freshness())},
        {"sourceKinds", std::move(sourceKinds)},
        {"provenance", std::move(provenance)},
        {"requirements", encodeJson(snapshot.requirements())},
    };
}

// A placeholder the constructor replaces before anyone can see it.
IntegrityMetadata placeholderDigest() {
    return IntegrityMetadata(IntegrityMetadata::Algorithm::sha256, std::string(64, '0'));
}

} // namespace

// The lists are sorted in the initializers, before the body hashes them, so the same entries
// handed over in a different order give the same digest.
FoundationOperationalHealthSnapshot::FoundationOperationalHealthSnapshot(
    FoundationDate observedAt, FoundationOperationalHealthState state, FoundationOperationalFreshness freshness,
    std::vector<FoundationOperationalSourceKind> sourceKinds, std::vector<FoundationOperationalProvenance> provenance,
    std::vector<FoundationRecoveryRequirement> requirements)
    : schemaVersion_(kSchemaVersion), observedAt_(observedAt), state_(state), freshness_(freshness),
      sourceKinds_(stablySorted(std::move(sourceKinds), precedesInSourceOrder)),
      provenance_(stablySorted(std::move(provenance), precedesInProvenanceOrder)),
      requirements_(stablySorted(std::move(requirements), precedesInRequirementOrder)),
      contentDigest_(placeholderDigest()) {
    // Has to follow the initialization of all payload members, because payloadDigest() reads them
    // through the accessors. check() then computes the digest a second time.
    contentDigest_ = payloadDigest();
    check();
}

// Used by decode. The schema version and digest come from the document and are judged as they
// stand.
FoundationOperationalHealthSnapshot::FoundationOperationalHealthSnapshot(
    std::int64_t schemaVersion, FoundationDate observedAt, FoundationOperationalHealthState state,
    FoundationOperationalFreshness freshness, std::vector<FoundationOperationalSourceKind> sourceKinds,
    std::vector<FoundationOperationalProvenance> provenance, std::vector<FoundationRecoveryRequirement> requirements,
    IntegrityMetadata contentDigest)
    : schemaVersion_(schemaVersion), observedAt_(observedAt), state_(state), freshness_(freshness),
      sourceKinds_(std::move(sourceKinds)), provenance_(std::move(provenance)), requirements_(std::move(requirements)),
      contentDigest_(std::move(contentDigest)) {
    check();
}

IntegrityMetadata FoundationOperationalHealthSnapshot::payloadDigest() const {
    return FoundationIntegrity::digest(canonicalBytes(payloadJson(*this)));
}

void FoundationOperationalHealthSnapshot::check() const {
    // The version is judged before any other rule, so version 0 reports migrationUnsupported and
    // version 2 futureUnsupported, even if the lists or digest would fail too.
    if (schemaVersion_ < kSchemaVersion) throw HealthSnapshotError(HealthSnapshotError::Case::migrationUnsupported);
    if (schemaVersion_ > kSchemaVersion) throw HealthSnapshotError(HealthSnapshotError::Case::futureUnsupported);
    // Requirements have no count limit here; only sources and provenances do.
    if (sourceKinds_.size() > kMaximumSourceKinds || provenance_.size() > kMaximumProvenanceValues) corruptHealthSnapshot();
    if (!isInOrder(sourceKinds_, precedesInSourceOrder) || !isInOrder(provenance_, precedesInProvenanceOrder) ||
        !isInOrder(requirements_, precedesInRequirementOrder)) {
        corruptHealthSnapshot();
    }
    if (!sourceKinds_.empty() && hasRepeats(sourceKinds_, [](auto kind) { return kind; })) corruptHealthSnapshot();
    if (!provenance_.empty() && hasRepeats(provenance_, [](auto value) { return value; })) corruptHealthSnapshot();
    // Compares stable keys alone, so two requirements that differ elsewhere but share a key are
    // refused as well.
    if (!requirements_.empty() && hasRepeats(requirements_, [](const FoundationRecoveryRequirement& requirement) {
            return requirement.stableKey().rawValue();
        })) {
        corruptHealthSnapshot();
    }
    for (const auto& requirement : requirements_) {
        if (requirement.willExecute()) corruptHealthSnapshot();
    }
    // Hashes the payload as it is now held, schema version included, so a document with one
    // payload value changed but its old digest kept is refused here.
    if (payloadDigest().digest() != contentDigest_.digest()) corruptHealthSnapshot();
}

nlohmann::json
JsonCoding<FoundationOperationalHealthSnapshot>::encode(const FoundationOperationalHealthSnapshot& snapshot) {
    // Starts from the hashed payload and adds the digest as the one extra member.
    auto object = payloadJson(snapshot);
    object["contentDigest"] = encodeJson(snapshot.contentDigest());
    return object;
}

FoundationOperationalHealthSnapshot JsonCoding<FoundationOperationalHealthSnapshot>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto schemaVersion = object.required("schemaVersion").readInt64();
    const auto observedAt = decodeMember<FoundationDate>(object, "observedAt");
    const auto state = decodeRawEnum<FoundationOperationalHealthState>(object.required("state"));
    const auto freshness = decodeRawEnum<FoundationOperationalFreshness>(object.required("freshness"));
    std::vector<FoundationOperationalSourceKind> sourceKinds;
    object.required("sourceKinds").array().forEach([&](JsonValueReader element) {
        sourceKinds.push_back(decodeRawEnum<FoundationOperationalSourceKind>(element));
    });
    std::vector<FoundationOperationalProvenance> provenance;
    object.required("provenance").array().forEach([&](JsonValueReader element) {
        provenance.push_back(decodeRawEnum<FoundationOperationalProvenance>(element));
    });
    auto requirements = decodeMember<std::vector<FoundationRecoveryRequirement>>(object, "requirements");
    auto contentDigest = decodeMember<IntegrityMetadata>(object, "contentDigest");
    // The version is checked only here, after all eight members have been read. A document of
    // another version that lacks a required member therefore fails with the read error, not with a
    // version error.
    return FoundationOperationalHealthSnapshot(schemaVersion, observedAt, state, freshness, std::move(sourceKinds),
                                               std::move(provenance), std::move(requirements),
                                               std::move(contentDigest));
}

} // namespace tessory::foundation
