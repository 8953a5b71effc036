/*
 * Parses and merges status board snapshots, renders task cards and turns a returned report into an
 * ingest proposal. A merge works on a copy of the board, so its outcome is a new snapshot plus
 * previews. The sweep finds the controller label with its own line reading, compares it with the
 * current controller, and only then gives the text to the short report parser.
 */
#include "CollaborationRuntime/reports/CollaborationStatusBoardRuntime.hpp"

#include "CollaborationRuntime/routing/CVTEntryText.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <map>
#include <unordered_map>

namespace tessory::collaboration {

namespace {

using Outcome = CollaborationParserOutcome;
using OutcomeKind = CollaborationParserOutcomeKind;
using Format = CollaborationParserFormat;

// The sweeper's reading of labels: split at every full-width colon when the
// line has one, else at every ASCII colon, the value being the pieces after
// the first joined again.
std::map<std::string, std::string, std::less<>> sweepFields(std::string_view text) {
    std::map<std::string, std::string, std::less<>> fields;
    std::size_t start = 0;
    const auto takeLine = [&](std::string_view line) {
        // The full-width colon wins wherever it stands, unlike in the short report parser:
        // "controller: a：b" gives the label "controller: a" and the value "b" here.
        std::string_view separator = "：";
        auto at = line.find(separator);
        if (at == std::string_view::npos) {
            separator = ":";
            at = line.find(separator);
        }
        if (at == std::string_view::npos) return;
        // The map owns its strings, and a repeated label keeps its last value.
        fields.insert_or_assign(entryText(platform::trimWhitespaceAndNewlines(line.substr(0, at))),
                                entryText(platform::trimWhitespaceAndNewlines(line.substr(at + separator.size()))));
    };
    for (std::size_t offset = 0; offset < text.size();) {
        const auto decoded = platform::decodeCodePoint(text, offset);
        const auto length = decoded ? decoded->length : 1;
        if (decoded && platform::isNewline(decoded->value)) {
            takeLine(text.substr(start, offset - start));
            start = offset + length;
        }
        offset += length;
    }
    takeLine(text.substr(start));
    return fields;
}

} // namespace

platform::Expected<CollaborationStatusBoardSnapshot, Outcome> CollaborationStatusBoardRuntime::parseSnapshot(
    std::string_view data) const {
    try {
        // Both exception types below end in the same outcome, so the detail of the failure is
        // dropped; other exceptions pass through.
        return decodeStatusBoardSnapshot(data);
    } catch (const CollaborationRecordError&) {
    } catch (const platform::TextError&) {
    }
    return platform::unexpected(Outcome{OutcomeKind::malformed, Format::statusBoardJSON, "malformed_status_board_json"});
}

CollaborationStatusBoardMerge CollaborationStatusBoardRuntime::dryRunMerge(
    const CollaborationStatusBoardSnapshot& existing, const std::vector<CollaborationStatusBoardLane>& incoming) const {
    CollaborationStatusBoardMerge merge{existing, {}};
    auto& lanes = merge.snapshot.lanes;
    // The first lane of each key; keys compare as Unicode compares them.
    std::unordered_map<std::string, std::size_t> firstByKey;
    firstByKey.reserve(lanes.size() + incoming.size());
    for (std::size_t index = 0; index < lanes.size(); ++index) {
        // An index already stored is kept, so a later lane of the board with the same key stays as
        // it is.
        firstByKey.try_emplace(entryText(lanes[index].stableMergeKey()), index);
    }
    merge.previews.reserve(incoming.size());
    for (const auto& lane : incoming) {
        const auto key = lane.stableMergeKey();
        auto action = CollaborationStatusBoardPatchAction::create;
        // The size is read before the push, so it is the index the new lane will get: on a board
        // of two lanes, the first new key maps to 2. If that key comes again in the input, an
        // equal lane is a noOp and a different one an update. Indices stay valid when the vector
        // grows.
        if (const auto [found, inserted] = firstByKey.try_emplace(entryText(key), lanes.size()); inserted) {
            lanes.push_back(lane);
        } else if (lanes[found->second] == lane) {
            action = CollaborationStatusBoardPatchAction::noOp;
        } else {
            lanes[found->second] = lane;
            action = CollaborationStatusBoardPatchAction::update;
        }
        // Each incoming lane gives one preview, in input order, with the key as the lane returned
        // it and not the converted form used for lookup.
        merge.previews.push_back({.action = action,
                                  .mergeKey = key,
                                  .laneID = lane.laneID,
                                  .title = lane.title,
                                  .taskStatus = lane.taskStatus,
                                  .deliveryState = lane.deliveryState,
                                  .wouldWriteRealStatusBoard = false});
    }
    return merge;
}

platform::Expected<std::string, CollaborationValidationFailure> CollaborationTaskCardRuntime::render(
    const CollaborationTaskCard& card) {
    if (auto issues = card.validationIssues(); !issues.empty()) {
        return platform::unexpected(CollaborationValidationFailure{std::move(issues)});
    }
    return card.safeMarkdown();
}

platform::Expected<CollaborationReturnSweepProposal, Outcome> CollaborationReturnSweeper::propose(
    const CollaborationReturnSweepInput& input) {
    const Outcome missing{OutcomeKind::needsReview, Format::labeledShortReport, "missing_controller_id"};
    const auto text = validText(input.text);
    const auto fields = sweepFields(text);
    if (fields.empty()) return platform::unexpected(missing);
    auto controller = fields.find("controller");
    // The second label is only a fallback: when both are present, the value of "controller" alone
    // is compared, even if the other would match.
    if (controller == fields.end()) controller = fields.find("回传给");
    if (controller == fields.end()) return platform::unexpected(missing);
    // Compared before the report is parsed, so a report for another controller gives drift even
    // when its body could not be read.
    if (controller->second != entryText(input.currentControllerID)) {
        return platform::unexpected(Outcome{OutcomeKind::controllerDrift, Format::labeledShortReport, "controller_id_drift"});
    }
    const auto parsed = CollaborationShortReportParser::parse(text);
    if (!parsed) return platform::unexpected(parsed.error());
    // A blocked or failed report is proposed for ingest too; parsedStatus carries the difference.
    return CollaborationReturnSweepProposal{.shouldIngest = true, .reason = "controller_match", .parsedStatus = parsed->status};
}

} // namespace tessory::collaboration
