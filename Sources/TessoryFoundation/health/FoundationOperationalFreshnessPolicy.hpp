#pragma once
// How old a health observation may be: at most freshFor seconds is fresh,
// older than staleAfter seconds is stale, in between it is aging (both bounds
// belong to the younger class). The constructor demands
// 0 < freshFor < staleAfter <= 86400; decoding keeps the two numbers of the
// document unchecked. Immutable value; any thread.

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/health/FoundationOperationalHealthVocabulary.hpp"

namespace tessory::foundation {

class FoundationOperationalFreshnessPolicy {
public:
    static constexpr double kMaximumStaleAfter = 86400;

    // Throws FoundationOperationalHealthError::invalidFreshnessPolicy, also for NaN.
    FoundationOperationalFreshnessPolicy(double freshFor, double staleAfter);

    double freshFor() const noexcept { return freshFor_; }
    double staleAfter() const noexcept { return staleAfter_; }

    friend bool operator==(const FoundationOperationalFreshnessPolicy&,
                           const FoundationOperationalFreshnessPolicy&) = default;

private:
    friend struct JsonCoding<FoundationOperationalFreshnessPolicy>;
    struct Decoded {};
    FoundationOperationalFreshnessPolicy(Decoded, double freshFor, double staleAfter)
        : freshFor_(freshFor), staleAfter_(staleAfter) {}

    double freshFor_;
    double staleAfter_;
};

// {"freshFor": seconds, "staleAfter": seconds}, both required.
template <>
struct JsonCoding<FoundationOperationalFreshnessPolicy> {
    static nlohmann::json encode(const FoundationOperationalFreshnessPolicy& policy);
    static FoundationOperationalFreshnessPolicy decode(JsonValueReader reader);
};

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::FoundationOperationalFreshnessPolicy> {
    std::size_t operator()(const tessory::foundation::FoundationOperationalFreshnessPolicy& policy) const noexcept {
        std::size_t seed = std::hash<double>{}(policy.freshFor());
        tessory::foundation::detail::combineHash(seed, std::hash<double>{}(policy.staleAfter()));
        return seed;
    }
};
