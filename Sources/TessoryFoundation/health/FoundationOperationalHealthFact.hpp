#pragma once
// One durable source's health observation, optionally with what it needs.
// The constructor refuses a requirement that names another source; decoding
// does not repeat that check (the reducer judges decoded facts as they are).
// Immutable value; any thread.

#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/health/FoundationOperationalHealthVocabulary.hpp"
#include "TessoryFoundation/health/FoundationRecoveryRequirement.hpp"

#include <optional>

namespace tessory::foundation {

class FoundationOperationalHealthFact {
public:
    // Throws FoundationOperationalHealthError::sourceMismatch. Any state,
    // provenance and date are accepted, a date in the future included.
    FoundationOperationalHealthFact(FoundationOperationalSourceKind sourceKind, FoundationOperationalHealthState state,
                                    FoundationOperationalProvenance provenance,
                                    std::optional<FoundationDate> observedAt = std::nullopt,
                                    std::optional<FoundationRecoveryRequirement> requirement = std::nullopt);

    FoundationOperationalSourceKind sourceKind() const noexcept { return sourceKind_; }
    FoundationOperationalHealthState state() const noexcept { return state_; }
    FoundationOperationalProvenance provenance() const noexcept { return provenance_; }
    const std::optional<FoundationDate>& observedAt() const noexcept { return observedAt_; }
    const std::optional<FoundationRecoveryRequirement>& requirement() const noexcept { return requirement_; }

    friend bool operator==(const FoundationOperationalHealthFact&, const FoundationOperationalHealthFact&) = default;

private:
    friend struct JsonCoding<FoundationOperationalHealthFact>;
    struct Decoded {};
    FoundationOperationalHealthFact(Decoded, FoundationOperationalSourceKind sourceKind,
                                    FoundationOperationalHealthState state, FoundationOperationalProvenance provenance,
                                    std::optional<FoundationDate> observedAt,
                                    std::optional<FoundationRecoveryRequirement> requirement)
        : sourceKind_(sourceKind), state_(state), provenance_(provenance), observedAt_(observedAt),
          requirement_(std::move(requirement)) {}

    FoundationOperationalSourceKind sourceKind_;
    FoundationOperationalHealthState state_;
    FoundationOperationalProvenance provenance_;
    std::optional<FoundationDate> observedAt_;
    std::optional<FoundationRecoveryRequirement> requirement_;
};

// {"sourceKind", "state", "provenance", "observedAt"?, "requirement"?}; the
// optional members are left out when absent and read as absent when missing
// or null. Dates are milliseconds since 1970.
template <>
struct JsonCoding<FoundationOperationalHealthFact> {
    static nlohmann::json encode(const FoundationOperationalHealthFact& fact);
    static FoundationOperationalHealthFact decode(JsonValueReader reader);
};

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::FoundationOperationalHealthFact> {
    std::size_t operator()(const tessory::foundation::FoundationOperationalHealthFact& fact) const noexcept {
        using tessory::foundation::detail::combineHash;
        std::size_t seed = static_cast<std::size_t>(fact.sourceKind());
        combineHash(seed, static_cast<std::size_t>(fact.state()));
        combineHash(seed, static_cast<std::size_t>(fact.provenance()));
        combineHash(seed, fact.observedAt() ? 1u : 0u);
        if (fact.observedAt()) {
            combineHash(seed, std::hash<double>{}(tessory::foundation::millisecondsSince1970(*fact.observedAt())));
        }
        combineHash(seed, fact.requirement() ? 1u : 0u);
        if (fact.requirement()) {
            combineHash(seed, std::hash<tessory::foundation::FoundationRecoveryRequirement>{}(*fact.requirement()));
        }
        return seed;
    }
};
