/*
 * Reads a worker's report text and builds the receipt preview that answers it. The text is cut
 * into lines, and its significant lines or a known label choose one of three forms; the two forms
 * with fields share the label splitting, status lookup and redaction. The helpers pass views into
 * one string held by the parse call, and results copy what they keep. Building the receipt is a
 * separate step that checks the conclusion and next step again.
 */
#include "CollaborationRuntime/reports/CollaborationShortReportParser.hpp"

#include "CollaborationRuntime/routing/CVTEntryText.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tessory::collaboration {

namespace {

using Outcome = CollaborationParserOutcome;
using OutcomeKind = CollaborationParserOutcomeKind;
using Format = CollaborationParserFormat;
using ReportStatus = CollaborationTaskStatus;

constexpr std::string_view kHeader = "【短回传】";
constexpr std::string_view kTaskCompleted = "任务已完成";
constexpr std::string_view kFullWidthColon = "：";

// The text cut at every newline character; the pieces are not trimmed.
std::vector<std::string_view> reportLines(std::string_view text) {
    // The pieces are views, so the text must outlive them. A text ending in a newline gives a
    // final empty piece, and an empty text gives one empty piece. A byte that does not decode is
    // stepped over alone, so the loop still advances.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const auto decoded = platform::decodeCodePoint(text, offset);
        const auto length = decoded ? decoded->length : 1;
        if (decoded && platform::isNewline(decoded->value)) {
            lines.push_back(text.substr(start, offset - start));
            start = offset + length;
        }
        offset += length;
    }
    lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string_view> significantLines(const std::vector<std::string_view>& lines) {
    std::vector<std::string_view> significant;
    for (const auto line : lines) {
        if (const auto trimmed = platform::trimWhitespaceAndNewlines(line); !trimmed.empty()) {
            significant.push_back(trimmed);
        }
    }
    return significant;
}

struct ReportField {
    std::string_view label;
    std::string_view value;
};

std::vector<ReportField> fieldsOf(const std::vector<std::string_view>& lines) {
    std::vector<ReportField> fields;
    for (const auto line : lines) {
        const auto ascii = line.find(':');
        const auto fullWidth = line.find(kFullWidthColon);
        if (ascii == std::string_view::npos && fullWidth == std::string_view::npos) continue;
        // The first test covers a line with no full-width colon. For "状态: a：b" the ASCII colon
        // comes first, giving the label "状态" and the value "a：b".
        const bool asciiFirst = fullWidth == std::string_view::npos || (ascii != std::string_view::npos && ascii < fullWidth);
        const auto at = asciiFirst ? ascii : fullWidth;
        // Offsets are in bytes and the full-width colon takes three in UTF-8, so stepping by one
        // would leave part of it in the value.
        const auto width = asciiFirst ? 1 : kFullWidthColon.size();
        fields.push_back({platform::trimWhitespaceAndNewlines(line.substr(0, at)),
                          platform::trimWhitespaceAndNewlines(line.substr(at + width))});
    }
    return fields;
}

using ReportFieldMap = std::map<std::string_view, std::string_view, std::less<>>;

ReportFieldMap fieldMapOf(const std::vector<ReportField>& fields) {
    ReportFieldMap map;
    // A repeated label keeps its last value: two "结论" lines holding x and then y leave y.
    for (const auto& field : fields) map.insert_or_assign(field.label, field.value);
    return map;
}

ReportStatus statusOf(std::string_view word) {
    // Lowercasing lets "Blocked" and "BLOCKED" match, so a new Latin key in the table must be
    // written in lower case. A word outside the table, the empty one included, becomes
    // unsupported.
    const auto lowered = platform::lowercased(platform::trimWhitespaceAndNewlines(word));
    static const std::map<std::string, ReportStatus, std::less<>> words{
        {"needs_confirmation", ReportStatus::needsConfirmation}, {"需确认", ReportStatus::needsConfirmation},
        {"需要确认", ReportStatus::needsConfirmation},           {"blocked", ReportStatus::blocked},
        {"阻塞", ReportStatus::blocked},                         {"已阻塞", ReportStatus::blocked},
        {"completed", ReportStatus::completed},                  {"完成", ReportStatus::completed},
        {"已完成", ReportStatus::completed},                     {"任务已完成", ReportStatus::completed},
        {"failed", ReportStatus::failed},                        {"失败", ReportStatus::failed},
        {"已失败", ReportStatus::failed},
    };
    const auto found = words.find(lowered);
    return found == words.end() ? ReportStatus::unsupported : found->second;
}

// Several status lines, even agreeing ones, make the status unsupported.
ReportStatus declaredStatus(const std::vector<ReportField>& fields, ReportStatus defaultWhenAbsent) {
    // Both spellings fill the same slot, so one "status" line and one "状态" line already count as
    // two. A status line with an empty value is still present, so it gives unsupported and not the
    // default.
    std::optional<std::string_view> value;
    for (const auto& field : fields) {
        if (field.label != "status" && field.label != "状态") continue;
        if (value) return ReportStatus::unsupported;
        value = field.value;
    }
    return value ? statusOf(*value) : defaultWhenAbsent;
}

std::optional<std::string_view> firstOf(const ReportFieldMap& map, std::initializer_list<std::string_view> labels) {
    // The order of the labels decides, not the order of the lines. A label with an empty value is
    // returned as found, so the caller's fallback applies only when no label is there.
    for (const auto label : labels) {
        if (const auto found = map.find(label); found != map.end()) return found->second;
    }
    return std::nullopt;
}

std::string redacted(std::optional<std::string_view> value, std::string_view fallback) {
    return value ? CollaborationRedactor::redact(*value) : std::string(fallback);
}

platform::Expected<CollaborationParsedShortReport, Outcome> parseLabeledShortReport(
    const std::vector<std::string_view>& lines) {
    const auto fields = fieldsOf(lines);
    // The default makes a report without a status line go to review, just like one with an unknown
    // word.
    const auto status = declaredStatus(fields, ReportStatus::unsupported);
    if (status == ReportStatus::unsupported) {
        return platform::unexpected(Outcome{OutcomeKind::needsReview, Format::labeledShortReport, "unknown_labeled_status"});
    }
    const auto map = fieldMapOf(fields);
    return CollaborationParsedShortReport{
        .taskTitle = std::string(firstOf(map, {"任务"}).value_or("labeled_short_report")),
        .status = status,
        .conclusion = redacted(firstOf(map, {"结论"}), ""),
        .nextStep = redacted(firstOf(map, {"下一步"}), ""),
        .format = Format::labeledShortReport,
    };
}

platform::Expected<CollaborationParsedShortReport, Outcome> parseLegacyCompletionReport(
    const std::vector<std::string_view>& lines) {
    const auto fields = fieldsOf(lines);
    // A missing status line counts as completed here, but an unknown or repeated one still goes to
    // review. The opening "completion_report" line has no colon and yields no field; with only
    // "task: build" after it, the title is build and the other values are the defaults.
    const auto status = declaredStatus(fields, ReportStatus::completed);
    if (status == ReportStatus::unsupported) {
        return platform::unexpected(
            Outcome{OutcomeKind::needsReview, Format::legacyCompletionReport, "unknown_legacy_status"});
    }
    const auto map = fieldMapOf(fields);
    return CollaborationParsedShortReport{
        .taskTitle = std::string(firstOf(map, {"task", "任务"}).value_or("legacy_completion_report")),
        .status = status,
        .conclusion = redacted(firstOf(map, {"conclusion", "结论"}), "completed"),
        .nextStep = redacted(firstOf(map, {"next", "下一步"}), "controller_reads_receipt"),
        .format = Format::legacyCompletionReport,
    };
}

} // namespace

platform::Expected<CollaborationParsedShortReport, Outcome> CollaborationShortReportParser::parse(
    std::string_view given) {
    const auto text = validText(given);
    // A text of at most that many bytes cannot hold more characters.
    if (text.size() > maxPayloadLength && platform::characterCount(text) > maxPayloadLength) {
        return platform::unexpected(Outcome{OutcomeKind::oversized, std::nullopt, "payload_oversized"});
    }
    const auto lines = reportLines(text);
    const auto significant = significantLines(lines);
    // Tested before the labels, so a legacy report that also contains "任务：" is not taken for the
    // labelled form.
    if (!significant.empty() && significant.front() == "completion_report") return parseLegacyCompletionReport(lines);
    // Exactly these two lines are needed; a third significant line moves the text on to the label
    // search.
    if (significant.size() == 2 && significant[0] == kHeader && significant[1] == kTaskCompleted) {
        return CollaborationParsedShortReport{
            .taskTitle = "short_report",
            .status = ReportStatus::completed,
            .conclusion = std::string(kTaskCompleted),
            .nextStep = "controller_reads_receipt",
            .format = Format::receiptFirstMinimal,
        };
    }
    // One of these labels anywhere in the text selects the labelled form. After that either colon
    // works: "任务：build" followed by "状态: blocked" gives title build and status blocked.
    for (const std::string_view label : {"任务：", "状态：", "结论："}) {
        if (text.find(label) != std::string::npos) return parseLabeledShortReport(lines);
    }
    if (!significant.empty()) {
        return platform::unexpected(Outcome{OutcomeKind::unsupported, std::nullopt, "unsupported_short_report_format"});
    }
    return platform::unexpected(Outcome{OutcomeKind::malformed, std::nullopt, "empty_report"});
}

platform::Expected<CollaborationReceiptPreview, CollaborationValidationFailure>
CollaborationShortReportParser::receipt(const CollaborationParsedShortReport& report, std::string_view taskID,
                                        CollaborationShortReportDeliveryState deliveryState) {
    // The two texts are joined and share one limit: 1500 and 600 characters fail together, though
    // each alone is under 2000.
    auto issues = CollaborationRedactor::rejectIfUnsafe(validText(report.conclusion + report.nextStep), 2000);
    if (!issues.empty()) return platform::unexpected(CollaborationValidationFailure{std::move(issues)});
    std::string tiny(kHeader);
    tiny += '\n';
    // Blocked, failed and needsConfirmation reports share the second wording; the exact status
    // travels in taskStatus.
    tiny += report.status == ReportStatus::completed ? kTaskCompleted : std::string_view("任务已记录");
    return CollaborationReceiptPreview{
        .taskID = entryText(taskID),
        .taskStatus = report.status,
        .deliveryState = deliveryState,
        .tinyControllerReceipt = std::move(tiny),
    };
}

} // namespace tessory::collaboration
