#include "TessoryFoundation/health/FoundationOperationalHealthFact.hpp"

#include "TessoryFoundation/health/FoundationOperationalHealthError.hpp"

namespace tessory::foundation {

FoundationOperationalHealthFact::FoundationOperationalHealthFact(
    FoundationOperationalSourceKind sourceKind, FoundationOperationalHealthState state,
    FoundationOperationalProvenance provenance, std::optional<FoundationDate> observedAt,
    std::optional<FoundationRecoveryRequirement> requirement)
    : sourceKind_(sourceKind), state_(state), provenance_(provenance), observedAt_(observedAt),
      requirement_(std::move(requirement)) {
    if (requirement_ && requirement_->sourceKind() != sourceKind_) {
        throw FoundationOperationalHealthError(FoundationOperationalHealthError::Case::sourceMismatch);
    }
}

nlohmann::json JsonCoding<FoundationOperationalHealthFact>::encode(const FoundationOperationalHealthFact& fact) {
    nlohmann::json object{
        {"sourceKind", encodeRawEnum(fact.sourceKind())},
        {"state", encodeRawEnum(fact.state())},
        {"provenance", encodeRawEnum(fact.provenance())},
    };
    encodeOptionalMember(object, "observedAt", fact.observedAt());
    encodeOptionalMember(object, "requirement", fact.requirement());
    return object;
}

FoundationOperationalHealthFact JsonCoding<FoundationOperationalHealthFact>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto sourceKind = decodeRawEnum<FoundationOperationalSourceKind>(object.required("sourceKind"));
    const auto state = decodeRawEnum<FoundationOperationalHealthState>(object.required("state"));
    const auto provenance = decodeRawEnum<FoundationOperationalProvenance>(object.required("provenance"));
    const auto observedAt = decodeOptionalMember<FoundationDate>(object, "observedAt");
    auto requirement = decodeOptionalMember<FoundationRecoveryRequirement>(object, "requirement");
    return FoundationOperationalHealthFact(FoundationOperationalHealthFact::Decoded{}, sourceKind, state, provenance,
                                           observedAt, std::move(requirement));
}

} // namespace tessory::foundation
