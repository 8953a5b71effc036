/*
 * Runs one open of the desktop application at a time and judges its result. openOrReconcile()
 * guards run(), which settles an earlier attempt, activates the single running instance, or
 * records an attempt, requests the open and polls its receipt. reconcile() then decides from the
 * receipt, or from the instance list once the window has passed. An attempt is cleared only by a
 * report or by that late confirmation, so cancellation and unknown results leave it for the next
 * call.
 */
#include "CodexAccounts/host/DesktopApplicationOpenCoordinator.hpp"

#include "CodexAccounts/host/DesktopApplicationDiscoveryError.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <cmath>

namespace tessory::app {

namespace {

using storage::DesktopSwitchError;
using Code = DesktopSwitchError::Case;

constexpr double kOpenWindow = 15.0;

[[noreturn]] void failDesktopApplicationOpenCoordinator(Code code) { throw DesktopSwitchError(code); }

} // namespace

void DesktopApplicationOpenCoordinator::Receipt::finish(std::optional<Instance> reported) {
    const std::lock_guard guard(lock);
    if (complete) return;
    instance = std::move(reported);
    complete = true;
}

DesktopApplicationOpenCoordinator::DesktopApplicationOpenCoordinator(Functions functions)
    : functions_(std::move(functions)) {
    // Only the clock and the pause have defaults; the other six functions must be supplied by the
    // caller.
    if (!functions_.clock) {
        functions_.clock = [] { return std::chrono::duration<double>(platform::SystemClock::shared().uptime()).count(); };
    }
    if (!functions_.pause) {
        functions_.pause = []() -> platform::Task<void> {
            co_await platform::sleepFor(std::chrono::milliseconds(100), platform::MonotonicClock::uptime);
        };
    }
}

platform::Task<void> DesktopApplicationOpenCoordinator::openOrReconcile() {
    if (waiting_) failDesktopApplicationOpenCoordinator(Code::busy);
    waiting_ = true;
    // The error is kept so that the flag is cleared on both paths; without that, one failed open
    // would answer busy for good.
    std::exception_ptr error;
    try {
        co_await run();
    } catch (...) {
        error = std::current_exception();
    }
    waiting_ = false;
    if (error) std::rethrow_exception(error);
}

platform::Task<void> DesktopApplicationOpenCoordinator::run() {
    co_await platform::checkCancellation();
    if (pending_) {
        reconcile();
        co_return;
    }
    auto identity = co_await functions_.resolve();
    co_await platform::checkCancellation();
    functions_.validate(identity);
    const auto list = functions_.instances();
    if (list.size() > 1) {
        throw DesktopApplicationDiscoveryError(DesktopApplicationDiscoveryError::Case::ambiguousInstallation);
    }
    if (list.size() == 1) {
        const auto& instance = list.front();
        if (instance.canonicalBundle != identity.application.bundleURL) {
            throw DesktopApplicationDiscoveryError(DesktopApplicationDiscoveryError::Case::ambiguousInstallation);
        }
        if (!functions_.isReady(instance) || !functions_.activate(instance)) failDesktopApplicationOpenCoordinator(Code::launchFailed);
        // Reading the list again catches an instance that quit, or a second one that appeared,
        // during activation.
        if (functions_.instances() != std::vector<Instance>{instance}) failDesktopApplicationOpenCoordinator(Code::launchFailed);
        co_return;
    }
    auto receipt = std::make_shared<Receipt>();
    const double startedAt = functions_.clock();
    const auto bundle = identity.application.bundleURL;
    // Recorded before the request, so a request that throws still leaves an attempt to settle.
    pending_ = Attempt{std::move(identity), receipt, startedAt};
    // The callback holds the receipt, not the coordinator, so a report after the attempt is
    // dropped still has valid memory to write to.
    functions_.requestOpen(bundle, [receipt](std::optional<Instance> instance) { receipt->finish(std::move(instance)); });
    while (true) {
        bool complete = false;
        {
            const std::lock_guard guard(receipt->lock);
            complete = receipt->complete;
        }
        const double elapsed = functions_.clock() - startedAt;
        // Written as a negated range so that a negative or NaN time also ends the polling: 14.9
        // polls on, 15.0 and -1 go to reconcile().
        if (complete || !(elapsed >= 0 && elapsed < kOpenWindow)) {
            co_await platform::checkCancellation();
            reconcile();
            co_return;
        }
        co_await platform::checkCancellation();
        co_await functions_.pause();
    }
}

void DesktopApplicationOpenCoordinator::reconcile() {
    if (!pending_) failDesktopApplicationOpenCoordinator(Code::conflict);
    bool complete = false;
    std::optional<Instance> instance;
    {
        const std::lock_guard guard(pending_->receipt->lock);
        complete = pending_->receipt->complete;
        instance = pending_->receipt->instance;
    }
    if (complete) {
        // Cleared before the checks: a report is final, so even a failed one lets the next call
        // start a new open.
        const auto attempt = std::move(*pending_);
        pending_.reset();
        if (!instance || instance->canonicalBundle != attempt.identity.application.bundleURL) failDesktopApplicationOpenCoordinator(Code::launchFailed);
        if (functions_.instances() != std::vector<Instance>{*instance}) failDesktopApplicationOpenCoordinator(Code::launchFailed);
        functions_.validate(attempt.identity);
        return;
    }
    const double elapsed = functions_.clock() - pending_->startedAt;
    // Within the window, silence proves nothing, so the attempt stays; so it does when the clock
    // gives no finite time.
    if (!std::isfinite(elapsed) || elapsed < kOpenWindow) failDesktopApplicationOpenCoordinator(Code::replacementActivationUnknown);
    try {
        const auto list = functions_.instances();
        if (list.size() != 1 || list.front().canonicalBundle != pending_->identity.application.bundleURL ||
            !functions_.isReady(list.front())) {
            failDesktopApplicationOpenCoordinator(Code::replacementActivationUnknown);
        }
        functions_.validate(pending_->identity);
        if (functions_.instances() != list) failDesktopApplicationOpenCoordinator(Code::replacementActivationUnknown);
    } catch (...) {
        // Any failure here, even one from validate, becomes the same unknown outcome, and the
        // attempt stays recorded.
        failDesktopApplicationOpenCoordinator(Code::replacementActivationUnknown);
    }
    pending_.reset();
}

} // namespace tessory::app
