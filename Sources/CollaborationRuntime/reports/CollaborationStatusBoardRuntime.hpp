#pragma once
// Three controller-side steps over the collaboration records, none of which
// writes anything:
//   - the status-board runtime reads a board snapshot from JSON and works out,
//     as a dry run, what merging incoming lanes into it would change;
//   - the task-card runtime renders a card once it validates;
//   - the return sweeper checks that a returned report names this controller
//     before the report is parsed for ingestion.
// Failures are values (outcomes, issue lists); the runtime error below is
// declared for callers and raised by none of these. Pure; any thread.

#include "CollaborationRuntime/reports/CollaborationShortReportParser.hpp"

#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

class CollaborationRuntimeError : public std::runtime_error {
public:
    enum class Case { malformedInput };

    // The detail is the caller's own code, never outside text.
    static CollaborationRuntimeError malformedInput(std::string detail) {
        return CollaborationRuntimeError(Case::malformedInput, std::move(detail));
    }
    Case errorCase() const noexcept { return case_; }
    const std::string& detail() const noexcept { return detail_; }

    friend bool operator==(const CollaborationRuntimeError& left, const CollaborationRuntimeError& right) {
        return left.case_ == right.case_ && left.detail_ == right.detail_;
    }

private:
    CollaborationRuntimeError(Case errorCase, std::string detail)
        : std::runtime_error("malformedInput"), case_(errorCase), detail_(std::move(detail)) {}

    Case case_;
    std::string detail_;
};

struct CollaborationStatusBoardMerge {
    CollaborationStatusBoardSnapshot snapshot;
    // One per incoming lane, in incoming order.
    std::vector<CollaborationStatusBoardPatchPreview> previews;

    friend bool operator==(const CollaborationStatusBoardMerge&, const CollaborationStatusBoardMerge&) = default;
};

// The board's JSON form is the records' own (dates as ISO 8601 text); no size
// limit applies here.
class CollaborationStatusBoardRuntime {
public:
    CollaborationStatusBoardRuntime() = default;

    // Any decoding failure: malformed, statusBoardJSON, "malformed_status_board_json".
    platform::Expected<CollaborationStatusBoardSnapshot, CollaborationParserOutcome> parseSnapshot(
        std::string_view data) const;

    // Each incoming lane, in order, replaces the first lane with its merge key
    // (update), leaves it when equal in every field (noOp), or is appended
    // (create); lanes appended earlier in the same run count. Cost grows with
    // the lanes, not with their product.
    CollaborationStatusBoardMerge dryRunMerge(const CollaborationStatusBoardSnapshot& existing,
                                              const std::vector<CollaborationStatusBoardLane>& incoming) const;
};

namespace CollaborationTaskCardRuntime {

// The card's own validation issues, or its safe Markdown.
platform::Expected<std::string, CollaborationValidationFailure> render(const CollaborationTaskCard& card);

} // namespace CollaborationTaskCardRuntime

struct CollaborationReturnSweepInput {
    std::string currentControllerID;
    std::string text;

    friend bool operator==(const CollaborationReturnSweepInput&, const CollaborationReturnSweepInput&) = default;
};

struct CollaborationReturnSweepProposal {
    bool shouldIngest = false;
    std::string reason;
    std::optional<CollaborationTaskStatus> parsedStatus;

    friend bool operator==(const CollaborationReturnSweepProposal&, const CollaborationReturnSweepProposal&) = default;
};

namespace CollaborationReturnSweeper {

// The controller is named by a "controller" line, else a "回传给" line (a
// full-width colon splits a line before an ASCII one does); without one the
// report is "missing_controller_id", naming another controller
// "controller_id_drift", and a match is parsed as a short report. A proposal
// always says to ingest: what must not be ingested is an outcome.
platform::Expected<CollaborationReturnSweepProposal, CollaborationParserOutcome> propose(
    const CollaborationReturnSweepInput& input);

} // namespace CollaborationReturnSweeper

} // namespace tessory::collaboration
