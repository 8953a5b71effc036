#pragma once
// What one current-access switch keeps for its whole life: the click, the
// desktop's state it was admitted against, the two accounts, the protection
// record and the last version of it known to be stored, the step reached and
// the flags that decide its notice and whether a queued click may run.
//
// Owned by the switch task and shared with the handoff's callbacks; main
// thread only.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/switching/CurrentAccessSwitchSteps.hpp"
#include "CodexAccounts/transport/ZudoRerazUsage.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticScope.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"
#include "TessoryPlatform/defaults/UserDefaultsValue.hpp"

#include <map>
#include <string>

#include <optional>
#include <string_view>

namespace tessory::app {

struct CurrentAccessSwitch {
    platform::Uuid operationID;
    // The clicked account as the entry read it.
    ZudoRerazAccount account;
    bool legacyReexport = false;
    platform::WallTime clickTime;
    UptimeSeconds clickUptime = 0;

    std::optional<storage::DiagnosticScope> scope;
    std::string_view step = kStepReadingDesktop;
    // The desktop login may be changing: from the host recovery until it
    // returns an account, and from the handoff inputs on.
    bool effectInFlight = false;
    bool acknowledged = false;
    bool hostRecoveryAttempted = false;
    bool qualificationFinished = false;

    std::optional<storage::DesktopCurrentAccessAdmission> admission;
    std::optional<ChatGPTAuthorizationUpdateAdmission> capture;
    // The account handed over (a recovered account replaces the clicked one).
    std::optional<ZudoRerazAccount> target;
    std::optional<ZudoRerazAccount> source;
    std::optional<std::uint64_t> sourceEpoch;
    // Validated (finite, at most 60 s ahead) before the handoff inputs.
    std::optional<platform::SwiftDate> refreshDate;
    // The protection record as the task last built or recorded it.
    std::optional<ZudoRerazPendingImport> record;
    std::optional<ZudoRerazPendingImport> latestStored;
    std::optional<ZudoRerazUsage> usage;
    std::optional<HandoffInputs> inputs;
};

// What is read again after the account's access was verified.
struct SwitchVerificationSnapshot {
    std::string recordsGeneration;
    std::string accountStoreDigest;
    std::map<SeatID, std::uint64_t> accountEpochs;
    std::map<std::string, platform::UserDefaultsValue> bindingPreferences;
};

// The controller's three answers to the switcher's handoff.
struct CurrentAccessHandoffCallbacks {
    storage::DesktopTransferAuthorization authorizeTransfer;
    storage::DesktopAccountSwitcher::HandoffAuthorization authorize;
    storage::DesktopAccountSwitcher::PreserveStoppedSource preserveStoppedSource;
};

} // namespace tessory::app
