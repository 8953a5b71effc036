#pragma once
// The controller's side of a worker's completion callback: records the
// completion once in the parent ingestion ledger and the controller event
// ledger, says what to do next (acknowledge the delivery to the worker, read
// its result), and later, given the result's short report, checks that it
// parses, moves the receipt to ingested and says to update the status board.
// A repeated callback or result is answered by one no-op action, never an
// error. It performs none of the actions it returns. A value whose two
// operations change only itself; refusals throw CVTParentIngestionError.

#include "CollaborationRuntime/ingress/CVTCompletionSignal.hpp"
#include "CollaborationRuntime/routing/CVTControllerEventLedger.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

class CVTControllerCallbackAction {
public:
    enum class Kind { sendACK, readResult, parseAndUpdateStatusBoard, noOpDuplicate };

    static CVTControllerCallbackAction sendACK(std::string workerThreadID, std::string stableDeliveryKey) {
        return {Kind::sendACK, std::move(workerThreadID), std::move(stableDeliveryKey), std::nullopt};
    }
    static CVTControllerCallbackAction readResult(std::string workerThreadID, std::optional<std::string> resultLocation) {
        return {Kind::readResult, std::move(workerThreadID), {}, std::move(resultLocation)};
    }
    static CVTControllerCallbackAction parseAndUpdateStatusBoard(std::string stableDeliveryKey) {
        return {Kind::parseAndUpdateStatusBoard, {}, std::move(stableDeliveryKey), std::nullopt};
    }
    static CVTControllerCallbackAction noOpDuplicate(std::string stableDeliveryKey) {
        return {Kind::noOpDuplicate, {}, std::move(stableDeliveryKey), std::nullopt};
    }

    Kind kind() const noexcept { return kind_; }
    // sendACK and readResult.
    const std::string& workerThreadID() const noexcept { return workerThreadID_; }
    // sendACK, parseAndUpdateStatusBoard and noOpDuplicate.
    const std::string& stableDeliveryKey() const noexcept { return stableDeliveryKey_; }
    // readResult.
    const std::optional<std::string>& resultLocation() const noexcept { return resultLocation_; }

    friend bool operator==(const CVTControllerCallbackAction&, const CVTControllerCallbackAction&) = default;

private:
    CVTControllerCallbackAction(Kind kind, std::string workerThreadID, std::string stableDeliveryKey,
                                std::optional<std::string> resultLocation)
        : kind_(kind), workerThreadID_(std::move(workerThreadID)), stableDeliveryKey_(std::move(stableDeliveryKey)),
          resultLocation_(std::move(resultLocation)) {}

    Kind kind_;
    std::string workerThreadID_;
    std::string stableDeliveryKey_;
    std::optional<std::string> resultLocation_;
};

class CVTControllerCallbackIngress {
public:
    explicit CVTControllerCallbackIngress(std::string_view controllerThreadID);

    const std::string& controllerThreadID() const noexcept { return controllerThreadID_; }
    const CVTParentIngestionLedger& parentLedger() const noexcept { return parentLedger_; }
    const CVTControllerEventLedger& controllerEvents() const noexcept { return controllerEvents_; }

    // sendACK then readResult for a new completion; noOpDuplicate for one
    // handled before.
    std::vector<CVTControllerCallbackAction> observe(const CVTMinimalCompletionSignal& signal);
    // parseAndUpdateStatusBoard once the report parses and the receipt reaches
    // ingested; noOpDuplicate for a key ingested before (its text unread);
    // invalidTransition for a report that does not parse or a receipt that
    // cannot take the steps.
    CVTControllerCallbackAction ingestResult(std::string_view stableDeliveryKey, std::string_view shortReportText);

private:
    std::string controllerThreadID_;
    CVTParentIngestionLedger parentLedger_;
    CVTControllerEventLedger controllerEvents_;
    std::set<std::string> resultIngestedKeys_;
};

} // namespace tessory::collaboration
