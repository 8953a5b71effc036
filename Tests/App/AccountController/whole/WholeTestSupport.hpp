#pragma once
// What the whole-controller tests share: a started controller, the answers of
// the service reads it makes, and the seats it shows and stores.

#include "App/AccountController/support/HarnessController.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessory::testing {

inline app::ZudoRerazUsage readingOf(const app::ZudoRerazAccount& account, const std::string& plan = "pro") {
    app::ZudoRerazUsage usage;
    usage.account_id = account.accountID;
    usage.user_id = account.userID;
    usage.plan_type = plan;
    return usage;
}

// Runs the controller until quiet, answering every quota read that waits
// with `answer` (by default a reading naming the account) and every profile
// read with nothing.
inline void answerReads(ControllerHarness& harness,
                        const std::function<app::ZudoRerazUsage(const app::ZudoRerazAccount&)>& answer = {}) {
    for (int round = 0; round < 64; ++round) {
        harness.drain();
        bool answered = false;
        for (const auto& call : harness.transport->calls()) {
            if (call.state != TransportCallState::waiting) continue;
            answered = true;
            if (call.call == TransportCall::usage) {
                harness.transport->release(
                    call.sequence, TransportAnswer::usage(answer ? answer(*call.account) : readingOf(*call.account)));
            } else if (call.call == TransportCall::profileName || call.call == TransportCall::displayEmail) {
                harness.transport->release(call.sequence, TransportAnswer::text(std::nullopt));
            } else {
                harness.transport->release(
                    call.sequence,
                    TransportAnswer::failure(app::ZudoRerazError(app::ZudoRerazError::Case::unavailable)));
            }
        }
        if (!answered) return;
    }
}

// A controller of the harness, enabled, with the saved accounts restored and
// their first reads answered.
inline std::shared_ptr<app::ZudoRerazAccountController> startController(ControllerHarness& harness) {
    auto controller = makeHarnessController(harness);
    controller->setEnabled(true);
    answerReads(harness);
    return controller;
}

inline std::vector<std::string> cardSeats(const app::ZudoRerazAccountController& controller) {
    std::vector<std::string> seats;
    for (const auto& card : controller.state().accounts) seats.push_back(card.id);
    std::sort(seats.begin(), seats.end());
    return seats;
}

inline std::vector<std::string> storedSeats(const ControllerHarness& harness) {
    std::vector<std::string> seats;
    for (const auto& entry : harness.accounts->contents().accounts) seats.push_back(entry.first);
    return seats;
}

} // namespace tessory::testing
