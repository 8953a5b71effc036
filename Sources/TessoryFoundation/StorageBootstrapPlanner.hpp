#pragma once
// What may be done with the storage root now. The caller describes what it
// observed of the root and of its consent (StorageBootstrapFacts) and what it
// wants to do (StorageBootstrapIntent); the planner answers one bootstrap
// state and exactly one next action. A pure function: it reads no file, clock
// or ledger, and never fails (a confirmation plan that cannot be built gives
// blocked). Whether a grant has lapsed is part of the consent state passed in.

#include "TessoryFoundation/PersistenceLoadDecision.hpp"
#include "TessoryFoundation/StorageConfirmationPlan.hpp"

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

template <>
struct RawValueTable<StorageObservedCondition> {
    static constexpr std::array<std::pair<StorageObservedCondition, std::string_view>, 6> entries{{
        {StorageObservedCondition::notObserved, "not_observed"},
        {StorageObservedCondition::healthy, "healthy"},
        {StorageObservedCondition::migrationRequired, "migration_required"},
        {StorageObservedCondition::recoveryRequired, "recovery_required"},
        {StorageObservedCondition::futureUnsupported, "future_unsupported"},
        {StorageObservedCondition::unavailable, "unavailable"},
    }};
};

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

template <>
struct RawValueTable<StorageBootstrapState> {
    static constexpr std::array<std::pair<StorageBootstrapState, std::string_view>, 8> entries{{
        {StorageBootstrapState::unconfigured, "unconfigured"},
        {StorageBootstrapState::needsConsent, "needs_consent"},
        {StorageBootstrapState::ready, "ready"},
        {StorageBootstrapState::migrationRequired, "migration_required"},
        {StorageBootstrapState::recoveryRequired, "recovery_required"},
        {StorageBootstrapState::futureUnsupported, "future_unsupported"},
        {StorageBootstrapState::unavailable, "unavailable"},
        {StorageBootstrapState::blocked, "blocked"},
    }};
};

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
    virtual StorageBootstrapPlan plan(const StorageBootstrapFacts& facts, const StorageBootstrapIntent& intent) const = 0;
};

// Stateless; safe to share between threads.
class StorageBootstrapPlanner final : public StorageBootstrapPlanning {
public:
    StorageBootstrapPlan plan(const StorageBootstrapFacts& facts, const StorageBootstrapIntent& intent) const override;
};

} // namespace tessory::foundation
