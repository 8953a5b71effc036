#pragma once
// The small view of a health snapshot that the panel shows and the evidence
// reducer turns into facts: state, freshness, time, counts, the most pressing
// requirement kind, the kinds of at most five leading requirements and how many
// were left out. It carries no stable keys, dispositions, sources, provenances
// or digest, and a projection built from a snapshot never executes anything.
//
// Decoding checks types only: a decoded projection keeps the counts, kinds and
// flag its document holds. Immutable value; any thread.

#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/health/FoundationOperationalHealthSnapshot.hpp"
#include "TessoryFoundation/health/FoundationOperationalHealthVocabulary.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace tessory::foundation {

class FoundationOperationalHealthProjection {
public:
    static constexpr std::int64_t kMaximumVisibleRequirementsBound = 5;

    // Throws FoundationOperationalHealthError::invalidProjectionBound unless
    // 0 <= maximumVisibleRequirements <= 5.
    FoundationOperationalHealthProjection(const FoundationOperationalHealthSnapshot& snapshot,
                                          std::int64_t maximumVisibleRequirements);

    FoundationOperationalHealthState state() const noexcept { return state_; }
    FoundationOperationalFreshness freshness() const noexcept { return freshness_; }
    FoundationDate observedAt() const noexcept { return observedAt_; }
    std::int64_t sourceCount() const noexcept { return sourceCount_; }
    std::int64_t requirementCount() const noexcept { return requirementCount_; }
    const std::optional<FoundationRecoveryRequirementKind>& highestPriorityRequirement() const noexcept {
        return highestPriorityRequirement_;
    }
    const std::vector<FoundationRecoveryRequirementKind>& visibleRequirements() const noexcept {
        return visibleRequirements_;
    }
    std::int64_t overflowCount() const noexcept { return overflowCount_; }
    bool willExecute() const noexcept { return willExecute_; }

    friend bool operator==(const FoundationOperationalHealthProjection&,
                           const FoundationOperationalHealthProjection&) = default;

private:
    friend struct JsonCoding<FoundationOperationalHealthProjection>;
    FoundationOperationalHealthProjection() = default;

    FoundationOperationalHealthState state_ = FoundationOperationalHealthState::unavailable;
    FoundationOperationalFreshness freshness_ = FoundationOperationalFreshness::unknown;
    FoundationDate observedAt_{};
    std::int64_t sourceCount_ = 0;
    std::int64_t requirementCount_ = 0;
    std::optional<FoundationRecoveryRequirementKind> highestPriorityRequirement_;
    std::vector<FoundationRecoveryRequirementKind> visibleRequirements_;
    std::int64_t overflowCount_ = 0;
    bool willExecute_ = false;
};

// {"state", "freshness", "observedAt", "sourceCount", "requirementCount",
//  "highestPriorityRequirement"? (left out when absent; missing or null reads
//  as absent), "visibleRequirements", "overflowCount", "willExecute"}.
template <>
struct JsonCoding<FoundationOperationalHealthProjection> {
    static nlohmann::json encode(const FoundationOperationalHealthProjection& projection);
    static FoundationOperationalHealthProjection decode(JsonValueReader reader);
};

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::FoundationOperationalHealthProjection> {
    std::size_t
    operator()(const tessory::foundation::FoundationOperationalHealthProjection& projection) const noexcept {
        using tessory::foundation::detail::combineHash;
        std::size_t seed = static_cast<std::size_t>(projection.state());
        combineHash(seed, static_cast<std::size_t>(projection.freshness()));
        combineHash(seed, std::hash<double>{}(tessory::foundation::millisecondsSince1970(projection.observedAt())));
        combineHash(seed, std::hash<std::int64_t>{}(projection.sourceCount()));
        combineHash(seed, std::hash<std::int64_t>{}(projection.requirementCount()));
        combineHash(seed, projection.highestPriorityRequirement() ? 1u : 0u);
        if (projection.highestPriorityRequirement()) {
            combineHash(seed, static_cast<std::size_t>(*projection.highestPriorityRequirement()));
        }
        for (const auto kind : projection.visibleRequirements()) combineHash(seed, static_cast<std::size_t>(kind));
        combineHash(seed, std::hash<std::int64_t>{}(projection.overflowCount()));
        combineHash(seed, projection.willExecute() ? 1u : 0u);
        return seed;
    }
};
