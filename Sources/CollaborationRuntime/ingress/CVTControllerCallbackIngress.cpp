#include "CollaborationRuntime/ingress/CVTControllerCallbackIngress.hpp"

#include "CollaborationRuntime/reports/CollaborationShortReportParser.hpp"
#include "CollaborationRuntime/routing/CVTEntryText.hpp"

namespace tessory::collaboration {

CVTControllerCallbackIngress::CVTControllerCallbackIngress(std::string_view controllerThreadID)
    : controllerThreadID_(entryText(controllerThreadID)), parentLedger_(controllerThreadID_) {}

std::vector<CVTControllerCallbackAction> CVTControllerCallbackIngress::observe(const CVTMinimalCompletionSignal& given) {
    const auto signal = enteredSignal(given);
    const auto receipt = parentLedger_.observe(signal);
    if (!controllerEvents_.ingest(CVTControllerEvent::workerCompletion(receipt.key))) {
        return {CVTControllerCallbackAction::noOpDuplicate(receipt.key)};
    }
    // The event is taken before the receipt moves; a failed move keeps it.
    parentLedger_.markDelivered(receipt.key);
    return {
        CVTControllerCallbackAction::sendACK(signal.childTaskID, receipt.key),
        CVTControllerCallbackAction::readResult(signal.childTaskID, signal.resultLocation),
    };
}

CVTControllerCallbackAction CVTControllerCallbackIngress::ingestResult(std::string_view givenKey,
                                                                       std::string_view shortReportText) {
    const auto key = entryText(givenKey);
    if (resultIngestedKeys_.contains(key)) return CVTControllerCallbackAction::noOpDuplicate(key);
    if (!CollaborationShortReportParser::parse(shortReportText)) {
        throw CVTParentIngestionError(CVTParentIngestionErrorCase::invalidTransition);
    }
    // Both steps or neither: only a receipt not yet delivered (or none) would
    // fail one, and it fails the first, before anything moved.
    parentLedger_.acknowledgeAfterParentRead(key);
    parentLedger_.markIngested(key);
    resultIngestedKeys_.insert(key);
    return CVTControllerCallbackAction::parseAndUpdateStatusBoard(key);
}

} // namespace tessory::collaboration
