/*
 * Orders recovery requirements and converts them to and from JSON, where decoding reads all five
 * members before it refuses a true willExecute flag.
 */
#include "TessoryFoundation/health/FoundationRecoveryRequirement.hpp"

#include "TessoryFoundation/health/FoundationOperationalHealthError.hpp"

namespace tessory::foundation {

bool precedesInRequirementOrder(const FoundationRecoveryRequirement& left, const FoundationRecoveryRequirement& right) {
    const int leftPriority = recoveryRequirementPriority(left.kind());
    const int rightPriority = recoveryRequirementPriority(right.kind());
    if (leftPriority != rightPriority) return leftPriority > rightPriority;
    // Priorities differ between kinds, so this line compares two requirements of one kind. Equal
    // keys give false both ways, even when disposition or source differ.
    return left.stableKey().rawValue() < right.stableKey().rawValue();
}

nlohmann::json JsonCoding<FoundationRecoveryRequirement>::encode(const FoundationRecoveryRequirement& requirement) {
    return nlohmann::json{
        {"stableKey", encodeJson(requirement.stableKey())},
        {"kind", encodeRawEnum(requirement.kind())},
        {"disposition", encodeRawEnum(requirement.disposition())},
        {"sourceKind", encodeRawEnum(requirement.sourceKind())},
        {"willExecute", requirement.willExecute()},
    };
}

FoundationRecoveryRequirement JsonCoding<FoundationRecoveryRequirement>::decode(JsonValueReader reader) {
    auto object = reader.object();
    // The flag is judged last so that a malformed member is reported first.
    const bool willExecute = object.required("willExecute").readBool();
    auto stableKey = decodeMember<IdempotencyKey>(object, "stableKey");
    const auto kind = decodeRawEnum<FoundationRecoveryRequirementKind>(object.required("kind"));
    const auto disposition = decodeRawEnum<FoundationRecoveryDisposition>(object.required("disposition"));
    const auto sourceKind = decodeRawEnum<FoundationOperationalSourceKind>(object.required("sourceKind"));
    // A document with willExecute true and an unknown kind therefore fails on the kind, not with
    // executablePlanRejected.
    if (willExecute) {
        throw FoundationOperationalHealthError(FoundationOperationalHealthError::Case::executablePlanRejected);
    }
    // The flag has no constructor parameter: past the check it can only be false, which is what
    // the new value reports and encodes.
    return FoundationRecoveryRequirement(std::move(stableKey), kind, disposition, sourceKind);
}

} // namespace tessory::foundation
