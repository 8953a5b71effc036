/*
 * Checks task cards, renders them as a text block, finds or replaces marker literals, and converts
 * cards and receipt previews to and from JSON. The marker functions share the
 * syntheticMarkerLiterals table: containsUnsafeMarker only reports a match, while redact replaces
 * it. safeMarkdown writes its lines in a fixed order and passes the list items and the expected
 * report through redact. validationIssues and rejectIfUnsafe return issue codes, whereas the
 * decoders throw on a bad document.
 */
#include "CollaborationCore/reports/CollaborationTaskCard.hpp"

#include "CollaborationCore/json/CollaborationJsonFields.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <nlohmann/json.hpp>

namespace tessory::collaboration {

using namespace jsonfields;

namespace {

// A text made only of spaces and line breaks counts as missing, just like an empty one.
bool blank(std::string_view text) { return platform::trimWhitespaceAndNewlines(text).empty(); }

// Maps one byte to one byte and leaves all but A to Z alone, so positions found with it also hold
// in the original UTF-8 text.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool matchesIgnoringAsciiCase(std::string_view text, std::size_t at, std::string_view literal) {
    // Needs at to be no greater than text.size(), or the unsigned subtraction wraps. With 10
    // bytes, at 7 and a literal of 4 bytes, only 3 remain and there is no match.
    if (text.size() - at < literal.size()) return false;
    for (std::size_t index = 0; index < literal.size(); ++index) {
        if (asciiLower(text[at + index]) != asciiLower(literal[index])) return false;
    }
    return true;
}

// Writes nothing for an empty list, not even the label. {"a", "b"} under "stopLines:" becomes the
// label line, then "- a" and "- b": each item brings the line break before it, and the final one
// ends the last item.
void appendList(std::string& block, const char* label, const std::vector<std::string>& items) {
    if (items.empty()) return;
    block += label;
    for (const auto& item : items) block += "\n- " + CollaborationRedactor::redact(item);
    block += '\n';
}

} // namespace

std::vector<std::string> CollaborationTaskCard::validationIssues() const {
    std::vector<std::string> issues;
    if (blank(taskID)) issues.emplace_back("missing_task_id");
    if (blank(dispatchBatchID)) issues.emplace_back("missing_dispatch_batch_id");
    if (blank(controllerThreadID)) issues.emplace_back("missing_controller_thread_id");
    // A blank expectedReport is an issue only when a report is required.
    if (reportRequired && blank(expectedReport)) issues.emplace_back("missing_expected_report");
    if (boundaries.empty()) issues.emplace_back("missing_boundaries");
    if (stopLines.empty()) issues.emplace_back("missing_stop_lines");
    return issues;
}

std::string CollaborationTaskCard::safeMarkdown() const {
    std::string block = "<TaskCard>\n";
    block += "taskId: " + taskID + "\n";
    block += "dispatchBatchId: " + dispatchBatchID + "\n";
    block += "controllerThreadId: " + controllerThreadID + "\n";
    block += "title: " + title + "\n";
    // The explicit std::string is needed, since a literal and the chosen const char* cannot be
    // added.
    block += std::string("reportRequired: ") + (reportRequired ? "true" : "false") + "\n";
    appendList(block, "boundaries:", boundaries);
    appendList(block, "stopLines:", stopLines);
    // Written even when expectedReport is empty, unlike the lists.
    block += "expectedReport: " + CollaborationRedactor::redact(expectedReport) + "\n";
    block += "</TaskCard>";
    return block;
}

namespace CollaborationRedactor {

bool containsUnsafeMarker(std::string_view text) {
    const auto lowered = platform::lowercased(text);
    for (const auto literal : syntheticMarkerLiterals) {
        if (lowered.find(platform::lowercased(literal)) != std::string::npos) return true;
    }
    return false;
}

std::string redact(std::string_view text) {
    std::string current(text);
    // One pass per literal, each over the result of the pass before, so the table's order can
    // matter where literals overlap. Each literal must be non-empty: an empty one would match
    // without moving at forward, and the inner loop would not end.
    for (const auto literal : syntheticMarkerLiterals) {
        std::string next;
        next.reserve(current.size());
        for (std::size_t at = 0; at < current.size();) {
            if (matchesIgnoringAsciiCase(current, at, literal)) {
                // The token goes into next and not back into current, so this pass does not scan
                // it. With a literal "abc", the text "xABCabcy" becomes "x", two tokens and "y".
                next += kRedactionToken;
                at += literal.size();
            } else {
                next += current[at++];
            }
        }
        current = std::move(next);
    }
    return current;
}

std::vector<std::string> rejectIfUnsafe(std::string_view text, std::size_t maxLength) {
    std::vector<std::string> issues;
    // The limit itself is allowed: with a maxLength of 5, a text of 5 characters passes and one of
    // 6 does not.
    if (platform::characterCount(text) > maxLength) issues.emplace_back("payload_oversized");
    if (containsUnsafeMarker(text)) issues.emplace_back("unsafe_marker_present");
    if (text.find_first_of("/~") != std::string_view::npos) issues.emplace_back("path_like_content_present");
    return issues;
}

// The view points at a string literal, so it stays valid for the whole run.
std::string_view syntheticMarkerPolicy() {
    return "Synthetic marker literals are allowed only in package-local negative tests and fixtures to assert "
           "redaction or rejection. They must never contain, read, generate, or persist real credential values.";
}

} // namespace CollaborationRedactor

nlohmann::json toJson(const CollaborationTaskCard& card) {
    return {{"taskID", card.taskID},
            {"dispatchBatchID", card.dispatchBatchID},
            {"controllerThreadID", card.controllerThreadID},
            {"title", card.title},
            {"reportRequired", card.reportRequired},
            {"boundaries", card.boundaries},
            {"stopLines", card.stopLines},
            {"expectedReport", card.expectedReport}};
}

nlohmann::json toJson(const CollaborationReceiptPreview& receipt) {
    return {{"taskID", receipt.taskID},
            {"taskStatus", raw(receipt.taskStatus)},
            {"deliveryState", raw(receipt.deliveryState)},
            {"tinyControllerReceipt", receipt.tinyControllerReceipt}};
}

CollaborationTaskCard decodeTaskCard(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "task card", [](JsonValueReader value) {
        auto object = value.object();
        // Filled by position, with neighbouring fields of the same type: swapping boundaries and
        // stopLines would compile and exchange their meaning.
        return CollaborationTaskCard{text(object, "taskID"),         text(object, "dispatchBatchID"),
                                     text(object, "controllerThreadID"), text(object, "title"),
                                     boolean(object, "reportRequired"), texts(object, "boundaries"),
                                     texts(object, "stopLines"),        text(object, "expectedReport")};
    });
}

CollaborationReceiptPreview decodeReceiptPreview(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "receipt preview", [](JsonValueReader value) {
        auto object = value.object();
        // taskStatus may be a status that is not terminal, such as "active", unlike the
        // terminalState of CollaborationReceiptState.
        return CollaborationReceiptPreview{text(object, "taskID"),
                                           enumeration<CollaborationTaskStatus>(object, "taskStatus"),
                                           enumeration<CollaborationShortReportDeliveryState>(object, "deliveryState"),
                                           text(object, "tinyControllerReceipt")};
    });
}

} // namespace tessory::collaboration
