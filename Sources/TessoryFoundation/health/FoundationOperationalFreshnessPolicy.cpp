#include "TessoryFoundation/health/FoundationOperationalFreshnessPolicy.hpp"

#include "TessoryFoundation/health/FoundationOperationalHealthError.hpp"

namespace tessory::foundation {

FoundationOperationalFreshnessPolicy::FoundationOperationalFreshnessPolicy(double freshFor, double staleAfter)
    : freshFor_(freshFor), staleAfter_(staleAfter) {
    // Written so that a NaN fails every comparison and is refused.
    const bool valid = freshFor > 0 && freshFor < staleAfter && staleAfter <= kMaximumStaleAfter;
    if (!valid) throw FoundationOperationalHealthError(FoundationOperationalHealthError::Case::invalidFreshnessPolicy);
}

nlohmann::json
JsonCoding<FoundationOperationalFreshnessPolicy>::encode(const FoundationOperationalFreshnessPolicy& policy) {
    return nlohmann::json{{"freshFor", policy.freshFor()}, {"staleAfter", policy.staleAfter()}};
}

FoundationOperationalFreshnessPolicy JsonCoding<FoundationOperationalFreshnessPolicy>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const double freshFor = object.required("freshFor").readDouble();
    const double staleAfter = object.required("staleAfter").readDouble();
    return FoundationOperationalFreshnessPolicy(FoundationOperationalFreshnessPolicy::Decoded{}, freshFor, staleAfter);
}

} // namespace tessory::foundation
