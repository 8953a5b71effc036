/*
 * Seeds the harness stores and rebuilds them as a new process would find them.
 */
#include "App/AccountController/support/ControllerHarness.hpp"

namespace tessory::testing {

void ControllerHarness::seedAccounts(const std::vector<app::ZudoRerazAccount>& saved) {
    for (const auto& account : saved) accounts->put(account);
}

void ControllerHarness::seedLedger(const ImportLedgerContents& contents) {
    // Swaps the pointer, so a holder of the earlier store does not see these contents.
    imports = std::make_shared<FaultyImportStore>(faults, contents);
}

std::function<bool(const std::string&)> ControllerHarness::openAuthorization() {
    // Captures this, so the harness must outlive the returned function.
    return [this](const std::string& url) {
        openedAuthorizations.push_back(url);
        return openAuthorizationAnswer;
    };
}

void ControllerHarness::restart() {
    auto savedAccounts = accounts->contents();
    const auto ledger = imports->contents();
    auto queueBytes = queue->contents();
    // Renewed before the stores are built, because they take the injector in their constructors.
    faults = std::make_shared<StoreFaultInjector>();
    accounts = std::make_shared<MemoryAccountStore>(faults, std::move(savedAccounts));
    imports = std::make_shared<FaultyImportStore>(faults, ledger);
    queue = std::make_shared<MemoryQueueStorage>(faults, std::move(queueBytes));
    preferences.reopen();
}

} // namespace tessory::testing
