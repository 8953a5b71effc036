/*
 * Defines five enumerations, gives each a table of raw texts, and builds an exception on one of
 * them. The tables specialize a platform template, so the collaboration namespace closes before
 * them and reopens after; they must be declared before the first use that would instantiate the
 * template for their enumeration. platform::toRaw turns a value into its text for JSON, and
 * readSubagentRawValue goes the other way through platform::fromRaw.
 */
#pragma once
// The states of one child's completion delivery, the bridge's error cases and
// its decisions, with the raw values their JSON and callers rely on. Constant
// tables; any thread.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace tessory::collaboration {

// How far the child itself has got, kept apart from how far the news of it has got: a ledger entry
// starts as spawned with delivery state none, and a receipt pairs completed with none by default.
enum class SubagentChildExecutionState { spawned, awaitingCompletion, completed, timedOut, failed, cancelled };

enum class SubagentCompletionDeliveryState {
    none,
    deliveryPending,
    deliveryPrepared,
    delivered,
    acknowledged,
    recoveryRequired,
};

// A supervisor error carries one of these unchanged in bridgeError(), so callers above the bridge
// can depend on the cases too.
enum class SubagentCompletionBridgeErrorCase {
    invalidIdentifier,
    duplicateChild,
    unknownChild,
    identityMismatch,
    invalidTransition,
    conflictingCompletion,
    missingCompletion,
    invalidAcknowledgement,
    staleHostEvidence,
    unsupportedSnapshot,
    invalidSnapshot,
};

enum class SubagentCompletionCloseDecision { closed, recoveryRequired, alreadyClosed };

enum class SubagentCompletionRecoveryDecision { resumedAwaitingCompletion, resumedDeliveryPending, noAction };

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::SubagentChildExecutionState> {
    using E = collaboration::SubagentChildExecutionState;
    // The extent must match the number of rows. A row too many does not compile, but a row too few
    // does: with five rows the sixth would become spawned with an empty text.
    static constexpr std::array<std::pair<E, std::string_view>, 6> entries{{
        {E::spawned, "spawned"},
        {E::awaitingCompletion, "awaiting_completion"},
        {E::completed, "completed"},
        {E::timedOut, "timed_out"},
        {E::failed, "failed"},
        {E::cancelled, "cancelled"},
    }};
};

template <>
struct RawValueTable<collaboration::SubagentCompletionDeliveryState> {
    using E = collaboration::SubagentCompletionDeliveryState;
    // Changing a text breaks JSON already written with it, because a reader given a text that is
    // not in the table fails with invalidValue.
    static constexpr std::array<std::pair<E, std::string_view>, 6> entries{{
        {E::none, "none"},
        {E::deliveryPending, "delivery_pending"},
        {E::deliveryPrepared, "delivery_prepared"},
        {E::delivered, "delivered"},
        {E::acknowledged, "acknowledged"},
        {E::recoveryRequired, "recovery_required"},
    }};
};

template <>
struct RawValueTable<collaboration::SubagentCompletionBridgeErrorCase> {
    using E = collaboration::SubagentCompletionBridgeErrorCase;
    static constexpr std::array<std::pair<E, std::string_view>, 11> entries{{
        {E::invalidIdentifier, "invalid_identifier"},
        {E::duplicateChild, "duplicate_child"},
        {E::unknownChild, "unknown_child"},
        {E::identityMismatch, "identity_mismatch"},
        {E::invalidTransition, "invalid_transition"},
        {E::conflictingCompletion, "conflicting_completion"},
        {E::missingCompletion, "missing_completion"},
        {E::invalidAcknowledgement, "invalid_acknowledgement"},
        {E::staleHostEvidence, "stale_host_evidence"},
        {E::unsupportedSnapshot, "unsupported_snapshot"},
        {E::invalidSnapshot, "invalid_snapshot"},
    }};
};

template <>
struct RawValueTable<collaboration::SubagentCompletionCloseDecision> {
    using E = collaboration::SubagentCompletionCloseDecision;
    // recovery_required is also a text of the delivery state; lookup goes by enumeration type, so
    // the two do not collide.
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::closed, "closed"},
        {E::recoveryRequired, "recovery_required"},
        {E::alreadyClosed, "already_closed"},
    }};
};

template <>
struct RawValueTable<collaboration::SubagentCompletionRecoveryDecision> {
    using E = collaboration::SubagentCompletionRecoveryDecision;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::resumedAwaitingCompletion, "resumed_awaiting_completion"},
        {E::resumedDeliveryPending, "resumed_delivery_pending"},
        {E::noAction, "no_action"},
    }};
};

} // namespace tessory::platform

namespace tessory::collaboration {

// The bridge's one error; what() is the case's raw value.
class SubagentCompletionBridgeError : public platform::CaseError<SubagentCompletionBridgeErrorCase> {
public:
    using CaseError::CaseError;
};

} // namespace tessory::collaboration
