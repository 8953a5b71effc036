/*
 * Defines six enums, gives each a compile-time table of case and JSON text, then ranks or orders
 * four of them. The enums come first because the tables specialize a platform template on them,
 * and the ordering functions come last because toRaw must see those tables. A recovery requirement
 * is encoded by text, sorted by priority and hashed by numeric enum value through combineHash, so
 * the text, the rank and the declaration position of a case each matter on their own.
 */
#pragma once
// The closed words of operational health: which durable source a fact is about,
// where its observation came from, how healthy it is, what it needs and how that
// need stands, and how fresh the observations are. Every case has one raw value,
// its JSON string; a text that names no case builds nothing.
//
// The orders used across the health family are stated here and never follow the
// declaration order: sources and provenances sort by raw-value text (byte order),
// requirement kinds by their priority, states by their severity.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tessory::foundation {

// storageBootstrap is declared first but sorts last by text, so use precedesInSourceOrder and not
// a comparison of the enum values. Moving a case changes the hash of a recovery requirement, yet
// not its JSON.
enum class FoundationOperationalSourceKind {
    storageBootstrap,
    durableLedger,
    durableConsent,
    compensationOutbox,
    compensationClaim,
    projectContext,
    executionPlacement,
};

// Declaration order and text order agree for these five cases, but only by their present spelling;
// a case inserted out of place would part them, so sort with precedesInProvenanceOrder.
enum class FoundationOperationalProvenance {
    authoritativeHost,
    authoritativeLocal,
    packageLocal,
    synthetic,
    unavailable,
};

// The built-in < does not rank these cases: unavailable is declared last, yet its severity of 400
// lies below blocked at 500. Compare through operationalHealthSeverity.
enum class FoundationOperationalHealthState {
    healthy,
    degraded,
    stale,
    recoveryRequired,
    blocked,
    corrupt,
    futureUnsupported,
    unavailable,
};

// A new case needs a table entry, a larger table size and a line in recoveryRequirementPriority;
// without the last it would fall to priority 0 and sort behind the other kinds.
enum class FoundationRecoveryRequirementKind {
    consentRequired,
    leaseClaimConflict,
    preparedAwaitingReconciliation,
    corruptSnapshot,
    futureSnapshot,
    storageMigration,
    storageRecovery,
    executionPlacementDeferred,
    informationStale,
    hostCapabilityDeferred,
    sourceUnavailable,
};

// Independent of the requirement kind: the FoundationRecoveryRequirement constructor takes both
// and checks no pairing. The text information_stale occurs in this table and in that of the kinds,
// so a text has meaning only together with its JSON key.
enum class FoundationRecoveryDisposition {
    requiresConfirmation,
    requiresRecovery,
    currentlyUnavailable,
    informationStale,
    hostDeferred,
};

enum class FoundationOperationalFreshness { fresh, aging, stale, unknown };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::FoundationOperationalSourceKind> {
    // The size is written by hand. One entry too many fails to compile, but one too few compiles
    // and leaves a value-initialized pair at the end, which would carry the enum value 0,
    // storageBootstrap.
    static constexpr std::array<std::pair<foundation::FoundationOperationalSourceKind, std::string_view>, 7> entries{{
        {foundation::FoundationOperationalSourceKind::storageBootstrap, "storage_bootstrap"},
        {foundation::FoundationOperationalSourceKind::durableLedger, "durable_ledger"},
        {foundation::FoundationOperationalSourceKind::durableConsent, "durable_consent"},
        {foundation::FoundationOperationalSourceKind::compensationOutbox, "compensation_outbox"},
        {foundation::FoundationOperationalSourceKind::compensationClaim, "compensation_claim"},
        {foundation::FoundationOperationalSourceKind::projectContext, "project_context"},
        {foundation::FoundationOperationalSourceKind::executionPlacement, "execution_placement"},
    }};
};

template <>
struct RawValueTable<foundation::FoundationOperationalProvenance> {
    static constexpr std::array<std::pair<foundation::FoundationOperationalProvenance, std::string_view>, 5> entries{{
        {foundation::FoundationOperationalProvenance::authoritativeHost, "authoritative_host"},
        {foundation::FoundationOperationalProvenance::authoritativeLocal, "authoritative_local"},
        {foundation::FoundationOperationalProvenance::packageLocal, "package_local"},
        {foundation::FoundationOperationalProvenance::synthetic, "synthetic"},
        {foundation::FoundationOperationalProvenance::unavailable, "unavailable"},
    }};
};

template <>
struct RawValueTable<foundation::FoundationOperationalHealthState> {
    static constexpr std::array<std::pair<foundation::FoundationOperationalHealthState, std::string_view>, 8> entries{{
        {foundation::FoundationOperationalHealthState::healthy, "healthy"},
        {foundation::FoundationOperationalHealthState::degraded, "degraded"},
        {foundation::FoundationOperationalHealthState::stale, "stale"},
        {foundation::FoundationOperationalHealthState::recoveryRequired, "recovery_required"},
        {foundation::FoundationOperationalHealthState::blocked, "blocked"},
        {foundation::FoundationOperationalHealthState::corrupt, "corrupt"},
        {foundation::FoundationOperationalHealthState::futureUnsupported, "future_unsupported"},
        {foundation::FoundationOperationalHealthState::unavailable, "unavailable"},
    }};
};

template <>
struct RawValueTable<foundation::FoundationRecoveryRequirementKind> {
    // Decoding a recovery requirement turns the kind text back into a case, so a respelled text
    // makes documents written with the old one unreadable.
    static constexpr std::array<std::pair<foundation::FoundationRecoveryRequirementKind, std::string_view>, 11> entries{
        {
            {foundation::FoundationRecoveryRequirementKind::consentRequired, "consent_required"},
            {foundation::FoundationRecoveryRequirementKind::leaseClaimConflict, "lease_claim_conflict"},
            {foundation::FoundationRecoveryRequirementKind::preparedAwaitingReconciliation,
             "prepared_awaiting_reconciliation"},
            {foundation::FoundationRecoveryRequirementKind::corruptSnapshot, "corrupt_snapshot"},
            {foundation::FoundationRecoveryRequirementKind::futureSnapshot, "future_snapshot"},
            {foundation::FoundationRecoveryRequirementKind::storageMigration, "storage_migration"},
            {foundation::FoundationRecoveryRequirementKind::storageRecovery, "storage_recovery"},
            {foundation::FoundationRecoveryRequirementKind::executionPlacementDeferred, "execution_placement_deferred"},
            {foundation::FoundationRecoveryRequirementKind::informationStale, "information_stale"},
            {foundation::FoundationRecoveryRequirementKind::hostCapabilityDeferred, "host_capability_deferred"},
            {foundation::FoundationRecoveryRequirementKind::sourceUnavailable, "source_unavailable"},
        }};
};

template <>
struct RawValueTable<foundation::FoundationRecoveryDisposition> {
    static constexpr std::array<std::pair<foundation::FoundationRecoveryDisposition, std::string_view>, 5> entries{{
        {foundation::FoundationRecoveryDisposition::requiresConfirmation, "requires_confirmation"},
        {foundation::FoundationRecoveryDisposition::requiresRecovery, "requires_recovery"},
        {foundation::FoundationRecoveryDisposition::currentlyUnavailable, "currently_unavailable"},
        {foundation::FoundationRecoveryDisposition::informationStale, "information_stale"},
        {foundation::FoundationRecoveryDisposition::hostDeferred, "host_deferred"},
    }};
};

template <>
struct RawValueTable<foundation::FoundationOperationalFreshness> {
    static constexpr std::array<std::pair<foundation::FoundationOperationalFreshness, std::string_view>, 4> entries{{
        {foundation::FoundationOperationalFreshness::fresh, "fresh"},
        {foundation::FoundationOperationalFreshness::aging, "aging"},
        {foundation::FoundationOperationalFreshness::stale, "stale"},
        {foundation::FoundationOperationalFreshness::unknown, "unknown"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

// Source order: ascending raw-value text, "compensation_claim" first.
inline bool precedesInSourceOrder(FoundationOperationalSourceKind left, FoundationOperationalSourceKind right) {
    // Equal kinds give false both ways, as std::sort requires of a comparator. For
    // compensation_claim and compensation_outbox the first difference is c against o, so the claim
    // comes first.
    return platform::toRaw(left) < platform::toRaw(right);
}

// Provenance order: ascending raw-value text.
inline bool precedesInProvenanceOrder(FoundationOperationalProvenance left, FoundationOperationalProvenance right) {
    return platform::toRaw(left) < platform::toRaw(right);
}

// The urgency of a requirement kind; higher comes first in a snapshot.
constexpr int recoveryRequirementPriority(FoundationRecoveryRequirementKind kind) noexcept {
    using Kind = FoundationRecoveryRequirementKind;
    // The numbers are all different, so two kinds never tie and the key text decides only between
    // requirements of one kind. There is no default label, which lets a compiler warn when a new
    // case is not handled.
    switch (kind) {
    case Kind::corruptSnapshot: return 1000;
    case Kind::futureSnapshot: return 900;
    case Kind::preparedAwaitingReconciliation: return 800;
    case Kind::storageRecovery: return 750;
    case Kind::storageMigration: return 700;
    case Kind::leaseClaimConflict: return 650;
    case Kind::consentRequired: return 600;
    case Kind::sourceUnavailable: return 500;
    case Kind::informationStale: return 400;
    case Kind::executionPlacementDeferred: return 300;
    case Kind::hostCapabilityDeferred: return 200;
    }
    // Reached for a value outside the named cases, such as a cast integer; it ranks below the
    // lowest real priority, 200.
    return 0;
}

// How bad a state is; the reducer keeps the state of the highest severity.
constexpr int operationalHealthSeverity(FoundationOperationalHealthState state) noexcept {
    using State = FoundationOperationalHealthState;
    // Of healthy at 100, degraded at 200 and stale at 300, stale is kept. An unavailable state at
    // 400 outranks it, yet yields to blocked at 500.
    switch (state) {
    case State::healthy: return 100;
    case State::degraded: return 200;
    case State::stale: return 300;
    case State::unavailable: return 400;
    case State::blocked: return 500;
    case State::recoveryRequired: return 600;
    case State::futureUnsupported: return 700;
    case State::corrupt: return 800;
    }
    return 0;
}

namespace detail {

// Order-dependent combination for the hashes of the health and evidence values.
inline void combineHash(std::size_t& seed, std::size_t value) noexcept {
    // The right side uses the old seed, and its two shifts make the result depend on what was
    // mixed in before. A value of 0 still changes a seed of 0, so the first case of an enum is not
    // lost. Callers must feed fields in one fixed order, or equal values would hash differently.
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

} // namespace detail

} // namespace tessory::foundation
