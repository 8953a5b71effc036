// Reads arbitrary bytes as a worker's short return report, and as a returned
// report swept for controller "A": nothing throws, an accepted report has one
// of the four report statuses and one of the three forms, its receipt either
// builds or names issues, a refusal carries a known message, and a sweep
// ingests only a report that the parser accepts with the same status.

#include "CollaborationRuntime/reports/CollaborationShortReportParser.hpp"
#include "CollaborationRuntime/reports/CollaborationStatusBoardRuntime.hpp"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory::collaboration;
    using Status = CollaborationTaskStatus;
    using Format = CollaborationParserFormat;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto parsed = CollaborationShortReportParser::parse(text);
    if (parsed) {
        const auto status = parsed->status;
        if (status != Status::completed && status != Status::blocked && status != Status::failed &&
            status != Status::needsConfirmation) {
            std::abort();
        }
        const auto format = parsed->format;
        if (format != Format::labeledShortReport && format != Format::legacyCompletionReport &&
            format != Format::receiptFirstMinimal) {
            std::abort();
        }
        const auto receipt =
            CollaborationShortReportParser::receipt(*parsed, "task", CollaborationShortReportDeliveryState::sent);
        if (receipt && !receipt->tinyControllerReceipt.starts_with("【短回传】\n")) std::abort();
        if (!receipt && receipt.error().issues.empty()) std::abort();
    } else {
        static const std::set<std::string, std::less<>> messages{"payload_oversized", "unsupported_short_report_format",
                                                                 "empty_report", "unknown_labeled_status",
                                                                 "unknown_legacy_status"};
        if (!messages.contains(parsed.error().message)) std::abort();
    }

    const auto swept = CollaborationReturnSweeper::propose({"A", std::string(text)});
    if (swept) {
        if (!swept->shouldIngest || !parsed || swept->parsedStatus != parsed->status) std::abort();
    }
    return 0;
}
