#pragma once
// A whole account controller over the real desktop side: the production
// desktop bridge (switcher and host) over the stand-in desktop application
// installed in a temporary folder with its own Codex home, and the harness
// for everything else (transport, readers, runtime, preferences). The saved
// accounts and the import ledger live in the harness's memory stores, or in
// owner-only keychain files when a keychain folder is given (a run that is
// killed leaves them on disk for the next one).
//
//     WholeSwitch world;
//     world.start();                      // the application runs, the controller is enabled
//     world.controller->switchDesktopAccount(world.target.seatID());
//     world.runUntilIdle();
//
// With the command-line host instead, the switch runs over a private Codex
// home (outside /tmp) that no desktop application reads: nothing is launched.
//
// The runtime's clock follows real time while it runs, so the host's waits
// for real processes end. Main thread only.

#include "../../CodexAccounts/host/DesktopHostFixture.hpp"
#include "App/AccountController/support/ControllerHarness.hpp"
#include "App/AccountController/support/HarnessController.hpp"
#include "AccountController/ZudoRerazAccountController.hpp"
#include "CodexAccounts/host/ChatGPTDesktopAccountBridge.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "TessoryPlatform/keychain/Keychain.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::testing {

struct CrashPoint;

// The fault point a killed-switch scenario passes just before its click.
inline constexpr const char* kClickPoint = "test.wholeSwitch.click";
// The durable steps of the switch after the click: each write of the
// controller's protection record and each step of the switcher's handoff, as
// named points with their occurrence (the number of other points, such as
// the flushes of the defaults, depends on timing).
std::vector<CrashPoint> switchSteps(const std::vector<std::string>& points);

// The login that a saved account holds, made as the issuer makes it (an
// access token valid for an hour after `now`), with a queue binding and the
// refresh time the switch needs.
app::ZudoRerazAccount desktopLoginAccount(const std::string& accountID, const std::string& refreshToken,
                                          platform::WallTime now);

enum class WholeSwitchHost { desktopApplication, commandLine };

struct WholeSwitch {
    // The folder whose keychain files hold the accounts and the ledger; none:
    // the harness's memory stores.
    explicit WholeSwitch(std::optional<std::filesystem::path> keychainHome = std::nullopt,
                         WholeSwitchHost host = WholeSwitchHost::desktopApplication);
    ~WholeSwitch();

    WholeSwitchHost hostKind;
    app::testing::DesktopHostFixture desktop;
    // The command-line host's private folder: "user/.codex" is its Codex home.
    std::optional<TemporaryDirectory> commandLineRoot;
    ControllerHarness harness;
    std::optional<std::filesystem::path> keychainHome;
    std::shared_ptr<platform::Keychain> keychain;
    std::shared_ptr<app::ChatGPTDesktopAccountBridge> bridge;
    std::shared_ptr<app::ZudoRerazAccountController> controller;
    // The command line's login is observed as the application observes it
    // (the default reader over the bridge) instead of by the harness's fake.
    bool observesLoginOverTheBridge = false;
    // Saved before the start: the account the switch chooses. The login in
    // the Codex home before the switch belongs to no saved account.
    app::ZudoRerazAccount target;

    // The Codex home the switch writes.
    std::filesystem::path home() const;
    // Its options: the desktop fixture's, or the command line's home with no
    // desktop installation to find.
    app::ChatGPTDesktopProcessOptions hostOptions() const;

    // Saves the target (when the store is empty), writes the login the
    // application starts on, builds the bridge and the controller, launches
    // the application unless told not to (never with the command-line host),
    // and enables the controller.
    void start(bool launchApplication = true);
    // Builds a new bridge and controller over what the stores, the keychain,
    // the preferences and the Codex home hold (a restart), and enables it.
    void restart();
    // Drives the runtime with the clock following real time until `done`
    // holds (checked while idle) or the bound passes; false when it did not.
    bool runUntil(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(30));
    // Until the controller has no switch running.
    bool runUntilIdle(std::chrono::seconds bound = std::chrono::seconds(30));

    std::string authText() const;
    // The login that "auth.json" holds, if it decodes.
    std::optional<storage::DesktopLoginGrant> authGrant() const;
    bool journalLeft() const;

private:
    void openKeychain();
    void build();
};

// The service's readings answer for `account` from now on (its usage, no
// profile name).
void answerReadsFor(WholeSwitch& world, const app::ZudoRerazAccount& account);

// One run of a kill sweep of the switch: the stores in keychain files, so
// that what the killed process wrote is there for the next one.
struct KilledSwitch {
    explicit KilledSwitch(WholeSwitchHost host) : host(host) {}

    WholeSwitchHost host;
    std::unique_ptr<TemporaryDirectory> keychainHome;
    std::unique_ptr<WholeSwitch> world;

    // In the parent, before the fork: nothing here starts a thread.
    void prepare();
    // In the child: the home holds another login (the application runs on
    // it), the user clicks the target; throws unless the switch ended on it.
    void scenario();
    // Runs the scenario killed at `step`, then restarts over what it left:
    // "auth.json" must hold one of the two logins whole, and the published
    // state must say whether a recovery waits. Test failures on the way.
    void killAndRestart(const CrashPoint& step);
};

} // namespace tessory::testing
