#pragma once
// Everything an account controller test builds the controller with, wired
// together with defaults that do nothing surprising: the runtime (manual
// executor, scheduler, clock; stepped workers), the scripted transport parked
// on the runtime's workers, the three stores in memory sharing one fault
// injector, the fake desktop bridge and login readers, a sign-in that waits
// in the transport's exchange, and the user defaults in a private folder with
// the flush callback.
//
//     ControllerHarness h;
//     h.seedAccounts(savedAccounts(2));
//     auto controller = ...(h.transport, h.accounts, h.imports, h.preferences.defaults(), h.runtime.dateNow(),
//                            h.desktop, h.queue, h.preferences.commit(), ..., h.runtime.monotonicNow());
//     h.drain();
//
// In coroutines, name an awaiter that holds a capturing lambda or other
// non-trivial state before awaiting it (`auto read = onWorker(...); co_await
// read;`): g++ 12 mishandles such temporaries inside a co_await expression.
//
// Declare the controller after the harness, so it goes first. Members go in
// reverse order: the fakes and the transport (its waiting calls end), then
// the preferences, then the runtime (threads joined).
// Main thread only.

#include "App/AccountController/support/FakeDesktopBridge.hpp"
#include "App/AccountController/support/FakeReaders.hpp"
#include "App/AccountController/support/MemoryStores.hpp"
#include "App/AccountController/support/PreferencesFixture.hpp"
#include "App/AccountController/support/RuntimeFixture.hpp"
#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "App/AccountController/support/ScriptedSignIn.hpp"
#include "App/AccountController/support/ScriptedTransport.hpp"
#include "App/AccountController/support/StoreFaultInjector.hpp"

#include <memory>
#include <vector>

namespace tessory::testing {

struct ControllerHarness {
    RuntimeFixture runtime;
    PreferencesFixture preferences;
    std::shared_ptr<StoreFaultInjector> faults = std::make_shared<StoreFaultInjector>();
    std::shared_ptr<MemoryAccountStore> accounts = std::make_shared<MemoryAccountStore>(faults);
    std::shared_ptr<FaultyImportStore> imports = std::make_shared<FaultyImportStore>(faults);
    std::shared_ptr<MemoryQueueStorage> queue = std::make_shared<MemoryQueueStorage>(faults);
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>(runtime.parking);
    std::shared_ptr<FakeDesktopBridge> desktop = std::make_shared<FakeDesktopBridge>();
    std::shared_ptr<FakeCLIMetadataReader> cliReader = std::make_shared<FakeCLIMetadataReader>();
    std::shared_ptr<FakeDisplayObserver> displayObserver = std::make_shared<FakeDisplayObserver>();
    std::shared_ptr<ScriptedSignIn> signIn = std::make_shared<ScriptedSignIn>();
    // The browser opener handed to the controller: logs the URL, answers openAuthorizationAnswer.
    bool openAuthorizationAnswer = true;
    std::vector<std::string> openedAuthorizations;
    std::function<bool(const std::string&)> openAuthorization();

    // Runs main and worker jobs until quiet (RuntimeFixture::drain).
    std::size_t drain() { return runtime.drain(); }

    // Puts accounts in the account store as a previous run left them (not counted).
    void seedAccounts(const std::vector<app::ZudoRerazAccount>& saved);
    // Replaces the ledger by one holding `contents` (before the controller is built).
    void seedLedger(const ImportLedgerContents& contents);

    // The next process after a crash (or a clean stop): new stores holding
    // what the old ones kept, a fresh fault injector, the same suite reopened.
    // The transport, the desktop fake and the readers stay: they stand for the
    // world outside the process. Drop the old controller first.
    void restart();
};

} // namespace tessory::testing
