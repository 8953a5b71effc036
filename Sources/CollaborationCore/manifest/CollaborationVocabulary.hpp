/*
 * Defines small closed sets of values and ties each enumerator to the text that stands for it in
 * JSON. The enums live in the collaboration namespace, while their RawValueTable specialisations
 * sit in the platform namespace, because a template can only be specialised in a namespace that
 * encloses it. A lookup such as platform::fromRaw is chosen by enum type, so an enumerator and its
 * row have to be changed together. CollaborationReceiptState is the one record here and joins two
 * of the enums to a task identifier.
 */
#pragma once
// The small enumerations the collaboration records share, with their JSON
// raw values. The raw values mix two styles and are kept exactly as they
// are: "projectKit" and "timedOut" in camel case, the others with
// underscores. Constant tables; any thread.

#include "CollaborationCore/text/CollaborationTextEquality.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace tessory::collaboration {

enum class CollaborationResourceKind {
    projectKit,
    schema,
    // "template": the word is the language's own.
    template_,
};

enum class CollaborationResourceInclusion { included, excluded, semanticReviewRequired };

// The two kinds of actor the boundary keeps apart.
enum class CollaborationActorKind { cvtWorker, executionSeat };

enum class CollaborationStatusBoardRole { projection };

enum class CollaborationRuntimeTruthSource { runtimeLedgerProcess };

// Narrower than CollaborationTaskStatus: an active or stale task cannot be expressed. The two
// enums are separate types, and one shared name has different texts: timedOut is "timedOut" here
// and "timed_out" there, so a text of one must not be read through the other's table.
enum class CollaborationTerminalTaskState { completed, failed, timedOut, cancelled };

// Follows the report, not the task, so failed here is a failed delivery. A receipt of {failed,
// sent} is a failed task whose report went out.
enum class CollaborationShortReportDeliveryState { none, pending, sent, failed, manualFallback, duplicateSuppressed };

// A task's terminal state and its short report's delivery: two independent fields.
struct CollaborationReceiptState {
    std::string taskID;
    CollaborationTerminalTaskState terminalState;
    CollaborationShortReportDeliveryState deliveryState;

    // The compared fields are listed by hand: a field added to the struct is ignored by equality
    // until its pointer is added here.
    friend bool operator==(const CollaborationReceiptState& a, const CollaborationReceiptState& b) {
        return textequality::sameFields(a, b, &CollaborationReceiptState::taskID,
                                        &CollaborationReceiptState::terminalState,
                                        &CollaborationReceiptState::deliveryState);
    }
};

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::CollaborationResourceKind> {
    // The length is written by hand. One row too many fails to compile, but one too few does
    // compile: two rows with a length of 3 would leave a last entry of projectKit with an empty
    // text.
    static constexpr std::array<std::pair<collaboration::CollaborationResourceKind, std::string_view>, 3> entries{{
        {collaboration::CollaborationResourceKind::projectKit, "projectKit"},
        {collaboration::CollaborationResourceKind::schema, "schema"},
        {collaboration::CollaborationResourceKind::template_, "template"},
    }};
};

template <>
struct RawValueTable<collaboration::CollaborationResourceInclusion> {
    static constexpr std::array<std::pair<collaboration::CollaborationResourceInclusion, std::string_view>, 3>
        entries{{
            {collaboration::CollaborationResourceInclusion::included, "included"},
            {collaboration::CollaborationResourceInclusion::excluded, "excluded"},
            {collaboration::CollaborationResourceInclusion::semanticReviewRequired, "semantic_review_required"},
        }};
};

template <>
struct RawValueTable<collaboration::CollaborationActorKind> {
    static constexpr std::array<std::pair<collaboration::CollaborationActorKind, std::string_view>, 2> entries{{
        {collaboration::CollaborationActorKind::cvtWorker, "cvt_worker"},
        {collaboration::CollaborationActorKind::executionSeat, "execution_seat"},
    }};
};

template <>
struct RawValueTable<collaboration::CollaborationStatusBoardRole> {
    // With a single row, "projection" is the only text that has a value in this type.
    static constexpr std::array<std::pair<collaboration::CollaborationStatusBoardRole, std::string_view>, 1> entries{{
        {collaboration::CollaborationStatusBoardRole::projection, "projection"},
    }};
};

template <>
struct RawValueTable<collaboration::CollaborationRuntimeTruthSource> {
    static constexpr std::array<std::pair<collaboration::CollaborationRuntimeTruthSource, std::string_view>, 1>
        entries{{
            {collaboration::CollaborationRuntimeTruthSource::runtimeLedgerProcess, "runtime_ledger_process"},
        }};
};

template <>
struct RawValueTable<collaboration::CollaborationTerminalTaskState> {
    static constexpr std::array<std::pair<collaboration::CollaborationTerminalTaskState, std::string_view>, 4>
        entries{{
            {collaboration::CollaborationTerminalTaskState::completed, "completed"},
            {collaboration::CollaborationTerminalTaskState::failed, "failed"},
            {collaboration::CollaborationTerminalTaskState::timedOut, "timedOut"},
            {collaboration::CollaborationTerminalTaskState::cancelled, "cancelled"},
        }};
};

template <>
struct RawValueTable<collaboration::CollaborationShortReportDeliveryState> {
    // "failed" is also a text of the terminal state table, so only the field it is read from tells
    // which of the two is meant.
    static constexpr std::array<std::pair<collaboration::CollaborationShortReportDeliveryState, std::string_view>, 6>
        entries{{
            {collaboration::CollaborationShortReportDeliveryState::none, "none"},
            {collaboration::CollaborationShortReportDeliveryState::pending, "pending"},
            {collaboration::CollaborationShortReportDeliveryState::sent, "sent"},
            {collaboration::CollaborationShortReportDeliveryState::failed, "failed"},
            {collaboration::CollaborationShortReportDeliveryState::manualFallback, "manual_fallback"},
            {collaboration::CollaborationShortReportDeliveryState::duplicateSuppressed, "duplicate_suppressed"},
        }};
};

} // namespace tessory::platform
