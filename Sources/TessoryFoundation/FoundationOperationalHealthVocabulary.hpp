/*
 * Each enum is paired with a RawValueTable that fixes its texts, and ranking is kept apart from
 * both. Sources and provenances are compared through their raw text, while requirement kinds and
 * health states are mapped to integers by constexpr switches. Reordering enumerators therefore
 * changes no ranking, but changing a source or provenance text can change its sort position. The
 * functions hold no state.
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

#include "TessoryFoundation/RawValueEnum.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tessory::foundation {

// storageBootstrap is declared first yet sorts last, because "storage_bootstrap" is the greatest
// of the seven texts.
enum class FoundationOperationalSourceKind {
    storageBootstrap,
    durableLedger,
    durableConsent,
    compensationOutbox,
    compensationClaim,
    projectContext,
    executionPlacement,
};

// The declared order happens to match the byte order of the texts; a new case may break that
// match, so compare with precedesInProvenanceOrder.
enum class FoundationOperationalProvenance {
    authoritativeHost,
    authoritativeLocal,
    packageLocal,
    synthetic,
    unavailable,
};

// Do not compare these by enumerator value: unavailable is declared last, but its severity of 400
// is below that of blocked, 500.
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

// The declared order is no ranking: consentRequired stands first here but has priority 600, behind
// six other kinds.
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

// informationStale is also a requirement kind with the same raw text, "information_stale", so the
// text alone does not tell which enum is meant.
enum class FoundationRecoveryDisposition {
    requiresConfirmation,
    requiresRecovery,
    currentlyUnavailable,
    informationStale,
    hostDeferred,
};

// unknown is a value of its own, distinct from stale. No ranking is defined for these cases here,
// so do not read one into their sequence.
enum class FoundationOperationalFreshness { fresh, aging, stale, unknown };

// These texts are both the JSON form and the sort key. Changing one makes documents written with
// the old text unreadable and may move the source in every sorted list.
template <>
struct RawValueTable<FoundationOperationalSourceKind> {
    static constexpr std::array<std::pair<FoundationOperationalSourceKind, std::string_view>, 7> entries{{
        {FoundationOperationalSourceKind::storageBootstrap, "storage_bootstrap"},
        {FoundationOperationalSourceKind::durableLedger, "durable_ledger"},
        {FoundationOperationalSourceKind::durableConsent, "durable_consent"},
        {FoundationOperationalSourceKind::compensationOutbox, "compensation_outbox"},
        {FoundationOperationalSourceKind::compensationClaim, "compensation_claim"},
        {FoundationOperationalSourceKind::projectContext, "project_context"},
        {FoundationOperationalSourceKind::executionPlacement, "execution_placement"},
    }};
};

// As with the sources, a changed text here affects both stored JSON and the provenance order.
template <>
struct RawValueTable<FoundationOperationalProvenance> {
    static constexpr std::array<std::pair<FoundationOperationalProvenance, std::string_view>, 5> entries{{
        {FoundationOperationalProvenance::authoritativeHost, "authoritative_host"},
        {FoundationOperationalProvenance::authoritativeLocal, "authoritative_local"},
        {FoundationOperationalProvenance::packageLocal, "package_local"},
        {FoundationOperationalProvenance::synthetic, "synthetic"},
        {FoundationOperationalProvenance::unavailable, "unavailable"},
    }};
};

// These texts play no part in severity: "corrupt" sorts before "healthy" as text but ranks far
// above it in operationalHealthSeverity.
template <>
struct RawValueTable<FoundationOperationalHealthState> {
    static constexpr std::array<std::pair<FoundationOperationalHealthState, std::string_view>, 8> entries{{
        {FoundationOperationalHealthState::healthy, "healthy"},
        {FoundationOperationalHealthState::degraded, "degraded"},
        {FoundationOperationalHealthState::stale, "stale"},
        {FoundationOperationalHealthState::recoveryRequired, "recovery_required"},
        {FoundationOperationalHealthState::blocked, "blocked"},
        {FoundationOperationalHealthState::corrupt, "corrupt"},
        {FoundationOperationalHealthState::futureUnsupported, "future_unsupported"},
        {FoundationOperationalHealthState::unavailable, "unavailable"},
    }};
};

// A kind added here also needs a case in recoveryRequirementPriority, or it gets priority 0 and
// ranks behind all the others.
template <>
struct RawValueTable<FoundationRecoveryRequirementKind> {
    static constexpr std::array<std::pair<FoundationRecoveryRequirementKind, std::string_view>, 11> entries{{
        {FoundationRecoveryRequirementKind::consentRequired, "consent_required"},
        {FoundationRecoveryRequirementKind::leaseClaimConflict, "lease_claim_conflict"},
        {FoundationRecoveryRequirementKind::preparedAwaitingReconciliation, "prepared_awaiting_reconciliation"},
        {FoundationRecoveryRequirementKind::corruptSnapshot, "corrupt_snapshot"},
        {FoundationRecoveryRequirementKind::futureSnapshot, "future_snapshot"},
        {FoundationRecoveryRequirementKind::storageMigration, "storage_migration"},
        {FoundationRecoveryRequirementKind::storageRecovery, "storage_recovery"},
        {FoundationRecoveryRequirementKind::executionPlacementDeferred, "execution_placement_deferred"},
        {FoundationRecoveryRequirementKind::informationStale, "information_stale"},
        {FoundationRecoveryRequirementKind::hostCapabilityDeferred, "host_capability_deferred"},
        {FoundationRecoveryRequirementKind::sourceUnavailable, "source_unavailable"},
    }};
};

template <>
struct RawValueTable<FoundationRecoveryDisposition> {
    static constexpr std::array<std::pair<FoundationRecoveryDisposition, std::string_view>, 5> entries{{
        {FoundationRecoveryDisposition::requiresConfirmation, "requires_confirmation"},
        {FoundationRecoveryDisposition::requiresRecovery, "requires_recovery"},
        {FoundationRecoveryDisposition::currentlyUnavailable, "currently_unavailable"},
        {FoundationRecoveryDisposition::informationStale, "information_stale"},
        {FoundationRecoveryDisposition::hostDeferred, "host_deferred"},
    }};
};

// "stale" is a health state's text as well, so a reader must know from the field which of the two
// enums to build.
template <>
struct RawValueTable<FoundationOperationalFreshness> {
    static constexpr std::array<std::pair<FoundationOperationalFreshness, std::string_view>, 4> entries{{
        {FoundationOperationalFreshness::fresh, "fresh"},
        {FoundationOperationalFreshness::aging, "aging"},
        {FoundationOperationalFreshness::stale, "stale"},
        {FoundationOperationalFreshness::unknown, "unknown"},
    }};
};

// Source order: ascending raw-value text, "compensation_claim" first.
inline bool precedesInSourceOrder(FoundationOperationalSourceKind left, FoundationOperationalSourceKind right) {
    // "compensation_claim" precedes "compensation_outbox" because c comes before o at the first
    // differing byte. Equal kinds give false in both directions, as std::sort requires of a
    // comparison.
    return toRaw(left) < toRaw(right);
}

// Provenance order: ascending raw-value text.
inline bool precedesInProvenanceOrder(FoundationOperationalProvenance left, FoundationOperationalProvenance right) {
    return toRaw(left) < toRaw(right);
}

// The urgency of a requirement kind; higher comes first in a snapshot.
constexpr int recoveryRequirementPriority(FoundationRecoveryRequirementKind kind) noexcept {
    using Kind = FoundationRecoveryRequirementKind;
    // The values are all different, so two different kinds never tie. Only their order counts:
    // storageRecovery, at 750, fits between 800 and 700.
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
    // For a value outside the enumerators; it ranks below the lowest listed priority, 200.
    return 0;
}

// How bad a state is; the reducer keeps the state of the highest severity.
constexpr int operationalHealthSeverity(FoundationOperationalHealthState state) noexcept {
    using State = FoundationOperationalHealthState;
    // With healthy (100), unavailable (400) and blocked (500) together, the highest severity is
    // that of blocked.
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
    // A value outside the enumerators ranks even below healthy, so it never outweighs a listed
    // state.
    return 0;
}

namespace detail {

// Order-dependent combination for the hashes of the health and evidence values.
inline void combineHash(std::size_t& seed, std::size_t value) noexcept {
    // The shifted seed carries the earlier values along, so feeding a then b generally gives
    // another result than b then a; equal objects must combine their fields in the same order. The
    // constant makes even a zero value change a zero seed. Overflow simply wraps, as the type is
    // unsigned.
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

} // namespace detail

} // namespace tessory::foundation
