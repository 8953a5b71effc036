#pragma once
// A worker's short return report, headed "【短回传】", read into its task
// title, status, conclusion, next step and form, and the tiny receipt the
// controller returns for it. Three forms are accepted: the labelled short
// report, the legacy completion report and the minimal receipt; everything
// else is answered with a parser outcome naming the reason. Every rejection
// is a value: nothing here throws.
//
// Lines end at every newline character; a line's first colon, ASCII ":" or
// full-width "：", splits its label from its value; labels match exactly.
// Conclusion and next step pass through the redactor; the title does not.
// Text that is not UTF-8 is read with each bad sequence as U+FFFD.
// Pure functions; any thread.

#include "CollaborationCore/manifest/CollaborationVocabulary.hpp"
#include "CollaborationCore/reports/CollaborationRecords.hpp"
#include "CollaborationCore/reports/CollaborationTaskCard.hpp"

#include "TessoryPlatform/base/Expected.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace tessory::collaboration {

struct CollaborationParsedShortReport {
    std::string taskTitle;
    // completed, blocked, failed or needsConfirmation.
    CollaborationTaskStatus status = CollaborationTaskStatus::completed;
    std::string conclusion;
    std::string nextStep;
    // labeledShortReport, legacyCompletionReport or receiptFirstMinimal.
    CollaborationParserFormat format = CollaborationParserFormat::labeledShortReport;

    friend bool operator==(const CollaborationParsedShortReport&, const CollaborationParsedShortReport&) = default;
};

namespace CollaborationShortReportParser {

// In characters (grapheme clusters), not bytes.
inline constexpr std::size_t maxPayloadLength = 4096;

platform::Expected<CollaborationParsedShortReport, CollaborationParserOutcome> parse(std::string_view text);

// The receipt for a parsed report, unless its conclusion and next step
// together are oversized (over 2000 characters), carry a marker or look like
// a path: then the redactor's issues.
platform::Expected<CollaborationReceiptPreview, CollaborationValidationFailure>
receipt(const CollaborationParsedShortReport& report, std::string_view taskID,
        CollaborationShortReportDeliveryState deliveryState);

} // namespace CollaborationShortReportParser

} // namespace tessory::collaboration
