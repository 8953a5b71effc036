#pragma once
// One thing a durable source needs before it is healthy again. It describes
// the need and never carries an executable plan: no constructor can set
// willExecute, and decoding refuses a document that says it will execute.
// Immutable value; any thread.

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/health/FoundationOperationalHealthVocabulary.hpp"
#include "TessoryFoundation/records/IdempotencyKey.hpp"

namespace tessory::foundation {

class FoundationRecoveryRequirement {
public:
    // Never fails; the key was validated when it was made.
    FoundationRecoveryRequirement(IdempotencyKey stableKey, FoundationRecoveryRequirementKind kind,
                                  FoundationRecoveryDisposition disposition, FoundationOperationalSourceKind sourceKind)
        : stableKey_(std::move(stableKey)), kind_(kind), disposition_(disposition), sourceKind_(sourceKind) {}

    const IdempotencyKey& stableKey() const noexcept { return stableKey_; }
    FoundationRecoveryRequirementKind kind() const noexcept { return kind_; }
    FoundationRecoveryDisposition disposition() const noexcept { return disposition_; }
    FoundationOperationalSourceKind sourceKind() const noexcept { return sourceKind_; }
    // False in every value that can exist.
    bool willExecute() const noexcept { return false; }

    friend bool operator==(const FoundationRecoveryRequirement&, const FoundationRecoveryRequirement&) = default;

private:
    IdempotencyKey stableKey_;
    FoundationRecoveryRequirementKind kind_;
    FoundationRecoveryDisposition disposition_;
    FoundationOperationalSourceKind sourceKind_;
};

// Requirement order: higher priority of the kind first, then ascending key text.
bool precedesInRequirementOrder(const FoundationRecoveryRequirement& left, const FoundationRecoveryRequirement& right);

// {"stableKey", "kind", "disposition", "sourceKind", "willExecute"}. Decoding
// reads every member first (their errors win), then refuses "willExecute" true
// with FoundationOperationalHealthError::executablePlanRejected. A bad key is
// FoundationValidationError::invalidIdentifier; a bad case is invalidValue.
template <>
struct JsonCoding<FoundationRecoveryRequirement> {
    static nlohmann::json encode(const FoundationRecoveryRequirement& requirement);
    static FoundationRecoveryRequirement decode(JsonValueReader reader);
};

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::FoundationRecoveryRequirement> {
    std::size_t operator()(const tessory::foundation::FoundationRecoveryRequirement& requirement) const noexcept {
        std::size_t seed = std::hash<tessory::foundation::IdempotencyKey>{}(requirement.stableKey());
        tessory::foundation::detail::combineHash(seed, static_cast<std::size_t>(requirement.kind()));
        tessory::foundation::detail::combineHash(seed, static_cast<std::size_t>(requirement.disposition()));
        tessory::foundation::detail::combineHash(seed, static_cast<std::size_t>(requirement.sourceKind()));
        tessory::foundation::detail::combineHash(seed, requirement.willExecute() ? 1u : 0u);
        return seed;
    }
};
