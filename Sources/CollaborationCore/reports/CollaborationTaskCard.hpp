#pragma once
// The task card a controller hands a worker, the receipt preview it gets
// back, and the redactor: the one place of the rules for marker words that
// must not travel in collaboration text (found without regard to case,
// replaced by "[redacted-marker]") and for rejecting oversized, marker-bearing
// or path-like text. The markers are words and field names only: nothing
// here holds, reads or makes a credential value. Values and pure functions;
// nothing fails (problems are issue codes). Any thread.

#include "CollaborationCore/manifest/CollaborationVocabulary.hpp"
#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"
#include "CollaborationCore/text/CollaborationTextEquality.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

struct CollaborationTaskCard {
    std::string taskID;
    std::string dispatchBatchID;
    std::string controllerThreadID;
    std::string title;
    bool reportRequired = false;
    std::vector<std::string> boundaries;
    std::vector<std::string> stopLines;
    std::string expectedReport;

    // In check order: "missing_task_id", "missing_dispatch_batch_id",
    // "missing_controller_thread_id", "missing_expected_report" (only when a
    // report is required), "missing_boundaries", "missing_stop_lines". Blank
    // is empty once white space and line breaks are cut from both ends.
    std::vector<std::string> validationIssues() const;
    // The card as one "<TaskCard>" block, line-feed separated. Identifiers and
    // the title go in as they are; boundaries, stop lines and the expected
    // report pass through the redactor. Nothing is escaped.
    std::string safeMarkdown() const;

    friend bool operator==(const CollaborationTaskCard& a, const CollaborationTaskCard& b) {
        return textequality::sameFields(a, b, &CollaborationTaskCard::taskID, &CollaborationTaskCard::dispatchBatchID,
                                        &CollaborationTaskCard::controllerThreadID, &CollaborationTaskCard::title,
                                        &CollaborationTaskCard::reportRequired, &CollaborationTaskCard::boundaries,
                                        &CollaborationTaskCard::stopLines, &CollaborationTaskCard::expectedReport);
    }
};

struct CollaborationReceiptPreview {
    std::string taskID;
    CollaborationTaskStatus taskStatus = CollaborationTaskStatus::active;
    CollaborationShortReportDeliveryState deliveryState = CollaborationShortReportDeliveryState::none;
    std::string tinyControllerReceipt;

    friend bool operator==(const CollaborationReceiptPreview& a, const CollaborationReceiptPreview& b) {
        return textequality::sameFields(
            a, b, &CollaborationReceiptPreview::taskID, &CollaborationReceiptPreview::taskStatus,
            &CollaborationReceiptPreview::deliveryState, &CollaborationReceiptPreview::tinyControllerReceipt);
    }
};

namespace CollaborationRedactor {

inline constexpr std::string_view kRedactionToken = "[redacted-marker]";
inline constexpr std::array<std::string_view, 15> syntheticMarkerLiterals{
    "access_token", "refresh_token", "Authorization", "Bearer",      "cookie",
    "api key",      "password",      "client_secret", "auth.json",   "accountID",
    "accountName",  "detailsRef",    "artifactRef",   "stdout",      "stderr",
};

// Whether the text, lower-cased, holds a lower-cased marker anywhere (inside
// longer words too).
bool containsUnsafeMarker(std::string_view text);
// Every marker occurrence, in list order and without regard to ASCII case,
// replaced by the token; the text around it stays.
std::string redact(std::string_view text);
// "payload_oversized" (more than maxLength characters), "unsafe_marker_present",
// "path_like_content_present" ("/" or "~"), each independent, in that order.
std::vector<std::string> rejectIfUnsafe(std::string_view text, std::size_t maxLength);
std::string_view syntheticMarkerPolicy();

} // namespace CollaborationRedactor

nlohmann::json toJson(const CollaborationTaskCard& card);
nlohmann::json toJson(const CollaborationReceiptPreview& receipt);
// Throw CollaborationRecordError.
CollaborationTaskCard decodeTaskCard(std::string_view json);
CollaborationReceiptPreview decodeReceiptPreview(std::string_view json);

} // namespace tessory::collaboration
