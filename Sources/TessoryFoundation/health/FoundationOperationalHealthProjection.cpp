/*
 * Condenses a snapshot into counts, enum kinds and flags, and moves that view to and from JSON.
 * The public constructor reads only the snapshot's accessors and relies on its requirements
 * already being in priority order, so it never sorts. Decoding takes the other path: it fills an
 * empty projection member by member and derives nothing.
 */
#include "TessoryFoundation/health/FoundationOperationalHealthProjection.hpp"

#include "TessoryFoundation/health/FoundationOperationalHealthError.hpp"

#include <algorithm>

namespace tessory::foundation {

FoundationOperationalHealthProjection::FoundationOperationalHealthProjection(
    const FoundationOperationalHealthSnapshot& snapshot, std::int64_t maximumVisibleRequirements) {
    // The range check must come before the cast to size_t below: a negative bound would turn into
    // a huge unsigned number and let every requirement through.
    if (maximumVisibleRequirements < 0 || maximumVisibleRequirements > kMaximumVisibleRequirementsBound) {
        throw FoundationOperationalHealthError(FoundationOperationalHealthError::Case::invalidProjectionBound);
    }
    const auto& requirements = snapshot.requirements();
    state_ = snapshot.state();
    freshness_ = snapshot.freshness();
    observedAt_ = snapshot.observedAt();
    sourceCount_ = static_cast<std::int64_t>(snapshot.sourceKinds().size());
    requirementCount_ = static_cast<std::int64_t>(requirements.size());
    // The front is the most pressing kind because the snapshot keeps priority order. It is set
    // even when the bound is 0 and no kind is listed.
    if (!requirements.empty()) highestPriorityRequirement_ = requirements.front().kind();
    // With 7 requirements and a bound of 5, five kinds are listed and overflowCount_ becomes 2;
    // with 3 requirements all three are listed and it becomes 0.
    const auto visible = std::min(requirements.size(), static_cast<std::size_t>(maximumVisibleRequirements));
    for (std::size_t index = 0; index < visible; ++index) visibleRequirements_.push_back(requirements[index].kind());
    overflowCount_ = std::max<std::int64_t>(requirementCount_ - static_cast<std::int64_t>(visible), 0);
    willExecute_ = false;
}

nlohmann::json
JsonCoding<FoundationOperationalHealthProjection>::encode(const FoundationOperationalHealthProjection& projection) {
    auto visible = nlohmann::json::array();
    for (const auto kind : projection.visibleRequirements()) visible.push_back(encodeRawEnum(kind));
    nlohmann::json object{
        {"state", encodeRawEnum(projection.state())},        {"freshness", encodeRawEnum(projection.freshness())},
        {"observedAt", encodeJson(projection.observedAt())}, {"sourceCount", projection.sourceCount()},
        {"requirementCount", projection.requirementCount()}, {"visibleRequirements", std::move(visible)},
        {"overflowCount", projection.overflowCount()},       {"willExecute", projection.willExecute()},
    };
    // Added after the fixed members so that an absent kind leaves no key at all instead of a null.
    if (const auto& kind = projection.highestPriorityRequirement()) {
        object["highestPriorityRequirement"] = encodeRawEnum(*kind);
    }
    return object;
}

FoundationOperationalHealthProjection
JsonCoding<FoundationOperationalHealthProjection>::decode(JsonValueReader reader) {
    auto object = reader.object();
    // Starts from the private default constructor, so the limit on visible kinds is not applied to
    // the decoded list.
    FoundationOperationalHealthProjection projection;
    projection.state_ = decodeRawEnum<FoundationOperationalHealthState>(object.required("state"));
    projection.freshness_ = decodeRawEnum<FoundationOperationalFreshness>(object.required("freshness"));
    projection.observedAt_ = decodeMember<FoundationDate>(object, "observedAt");
    projection.sourceCount_ = object.required("sourceCount").readInt64();
    projection.requirementCount_ = object.required("requirementCount").readInt64();
    if (auto member = object.optional("highestPriorityRequirement")) {
        projection.highestPriorityRequirement_ = decodeRawEnum<FoundationRecoveryRequirementKind>(*member);
    }
    object.required("visibleRequirements").array().forEach([&](JsonValueReader element) {
        projection.visibleRequirements_.push_back(decodeRawEnum<FoundationRecoveryRequirementKind>(element));
    });
    projection.overflowCount_ = object.required("overflowCount").readInt64();
    projection.willExecute_ = object.required("willExecute").readBool();
    return projection;
}

} // namespace tessory::foundation
