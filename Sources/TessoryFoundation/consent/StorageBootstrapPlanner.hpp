#pragma once
// What may be done with the storage root now. The caller describes what it
// observed of the root and of its consent (StorageBootstrapFacts) and what it
// wants to do (StorageBootstrapIntent); the planner answers one bootstrap
// state and exactly one next action. A pure function: it reads no file, clock
// or ledger, and never fails (a confirmation plan that cannot be built gives
// blocked). Whether a grant has lapsed is part of the consent state passed in.

#include "TessoryFoundation/records/PersistenceLoadDecision.hpp"
#include "TessoryFoundation/consent/StorageConfirmationPlan.hpp"

#include <optional>
#include <variant>
#include <vector>

namespace tessory::foundation {

enum class StorageObservedCondition {
    notObserved,
    healthy,
    migrationRequired,
    recoveryRequired,
    futureUnsupported,
    unavailable,
};

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::StorageObservedCondition> {
    static constexpr std::array<std::pair<foundation::StorageObservedCondition, std::string_view>, 6> entries{{
        {foundation::StorageObservedCondition::notObserved, "not_observed"},
        {foundation::StorageObservedCondition::healthy, "healthy"},
        {foundation::StorageObservedCondition::migrationRequired, "migration_required"},
        {foundation::StorageObservedCondition::recoveryRequired, "recovery_required"},
        {foundation::StorageObservedCondition::futureUnsupported, "future_unsupported"},
        {foundation::StorageObservedCondition::unavailable, "unavailable"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

// The condition a record store load decision stands for.
StorageObservedCondition storageObservedCondition(const PersistenceLoadDecision& loadDecision);

enum class StorageBootstrapState {
    unconfigured,
    needsConsent,
    ready,
    migrationRequired,
    recoveryRequired,
    futureUnsupported,
    unavailable,
    blocked,
};

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::StorageBootstrapState> {
    static constexpr std::array<std::pair<foundation::StorageBootstrapState, std::string_view>, 8> entries{{
        {foundation::StorageBootstrapState::unconfigured, "unconfigured"},
        {foundation::StorageBootstrapState::needsConsent, "needs_consent"},
        {foundation::StorageBootstrapState::ready, "ready"},
        {foundation::StorageBootstrapState::migrationRequired, "migration_required"},
        {foundation::StorageBootstrapState::recoveryRequired, "recovery_required"},
        {foundation::StorageBootstrapState::futureUnsupported, "future_unsupported"},
        {foundation::StorageBootstrapState::unavailable, "unavailable"},
        {foundation::StorageBootstrapState::blocked, "blocked"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

// What the caller wants to do; configure and changeOwnership carry the owner.
struct StorageBootstrapIntent {
    enum class Kind { health, configure, write, migrate, recover, reset, changeOwnership };

    Kind kind;
    std::optional<StorageRootOwnership> owner;

    static StorageBootstrapIntent health() { return {Kind::health, std::nullopt}; }
    static StorageBootstrapIntent configure(StorageRootOwnership owner) { return {Kind::configure, owner}; }
    static StorageBootstrapIntent write() { return {Kind::write, std::nullopt}; }
    static StorageBootstrapIntent migrate() { return {Kind::migrate, std::nullopt}; }
    static StorageBootstrapIntent recover() { return {Kind::recover, std::nullopt}; }
    static StorageBootstrapIntent reset() { return {Kind::reset, std::nullopt}; }
    static StorageBootstrapIntent changeOwnership(StorageRootOwnership owner) { return {Kind::changeOwnership, owner}; }

    // The consent purpose the intent needs.
    StorageConsentPurpose purpose() const;

    friend bool operator==(const StorageBootstrapIntent&, const StorageBootstrapIntent&) = default;
};

struct StorageBootstrapFacts {
    std::optional<StorageRootReference> rootReference;
    StorageObservedCondition condition = StorageObservedCondition::notObserved;
    // The latest consent request known for the root and its state as the
    // caller determined it.
    std::optional<StorageConsentRequest> consentRequest;
    std::optional<StorageConsentState> consentState;

    friend bool operator==(const StorageBootstrapFacts&, const StorageBootstrapFacts&) = default;
};

// The next step of a plan.
struct StorageBootstrapAction {
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    struct ReadHealth {
        friend bool operator==(const ReadHealth&, const ReadHealth&) = default;
    };
    struct RequestConsent {
        StorageConsentPurpose purpose;
        std::vector<StoragePermissionScope> scopes;
        friend bool operator==(const RequestConsent&, const RequestConsent&) = default;
    };
    struct ConfirmationRequired {
        StorageConfirmationPlan plan;
        friend bool operator==(const ConfirmationRequired&, const ConfirmationRequired&) = default;
    };
    struct AllowWrite {
        friend bool operator==(const AllowWrite&, const AllowWrite&) = default;
    };

    std::variant<None, ReadHealth, RequestConsent, ConfirmationRequired, AllowWrite> value;

    template <class Case>
    const Case* as() const noexcept {
        return std::get_if<Case>(&value);
    }

    friend bool operator==(const StorageBootstrapAction&, const StorageBootstrapAction&) = default;
};

struct StorageBootstrapPlan {
    StorageBootstrapState state;
    // Exactly one action when made by the planner.
    std::vector<StorageBootstrapAction> actions;

    friend bool operator==(const StorageBootstrapPlan&, const StorageBootstrapPlan&) = default;
};

class StorageBootstrapPlanning {
public:
    virtual ~StorageBootstrapPlanning() = default;
    virtual StorageBootstrapPlan plan(const StorageBootstrapFacts& facts,
                                      const StorageBootstrapIntent& intent) const = 0;
};

// Stateless; safe to share between threads.
class StorageBootstrapPlanner final : public StorageBootstrapPlanning {
public:
    StorageBootstrapPlan plan(const StorageBootstrapFacts& facts, const StorageBootstrapIntent& intent) const override;
};

} // namespace tessory::foundation
