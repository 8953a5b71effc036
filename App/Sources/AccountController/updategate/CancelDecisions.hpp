#pragma once
// What the accounts area's one stop control stops, decided from values: the
// launch wait of the desktop application, a rebind sign-in, an add, import or
// switch, or a plain sign-in; which ledger records are marked cancelled; and
// whether the desktop task goes too.
//
// Stopping keeps what already reached disk or the service: credentials the
// service returned stay in their record, marked cancelled, and a request
// already sent is allowed to finish. These functions decide; the controller
// carries the decision out and never waits for a cancelled task.
//
// Pure; any thread.

#include "AccountController/state/ZudoRerazSurfaceState.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessory::app {

enum class CancelBranch {
    // Only the wait for the desktop application to open ends.
    endLaunchWait,
    rebindSignIn,
    // An add or import (or an owned preparation or replacement the controller holds).
    addOrImport,
    // A desktop switch: its protection record stays.
    desktopSwitch,
    plainSignIn,
};

struct CancelFacts {
    bool appLaunchInProgress = false;
    bool rebinding = false;
    ZudoRerazSurfaceState::Phase phase = ZudoRerazSurfaceState::Phase::idle;
    bool desktopTaskPresent = false;
    bool ownedPreparationPresent = false;
    bool ownedReplacementPresent = false;
    bool activeImportsPresent = false;
};

// The first branch that applies, in the stop control's order.
CancelBranch cancelBranch(const CancelFacts& facts);

// The notice an add, import or switch branch shows while the work winds down.
std::string cancelNotice(CancelBranch branch);

inline constexpr const char* kLaunchWaitEndingNotice = "正在结束打开等待；请在 ChatGPT 查看结果。";
inline constexpr const char* kRebindStoppingNotice = "正在停止重新绑定，等待本次请求结束…";
inline constexpr const char* kSignInStoppingNotice = "正在停止登录，等待本次请求结束…";

// One ledger record to mark cancelled and persist.
struct CancelledRecordWrite {
    platform::Uuid id;
    // The record carries a "430" recovery: it is written through the guarded
    // recovery write, and its operation counts as revoked.
    bool throughRecovery = false;

    friend bool operator==(const CancelledRecordWrite&, const CancelledRecordWrite&) = default;
};

// The records to mark: every active import and the held replacement's
// operation that has a pending record holding saved accounts (leased groups),
// in identifier order, each once.
std::vector<CancelledRecordWrite>
cancelledRecordWrites(const std::set<platform::Uuid>& activeImportIDs,
                      const std::optional<platform::Uuid>& ownedReplacementOperationID,
                      const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports);

// Whether stopping an add or import must also stop the desktop task: some
// active import's record hands access to the desktop application.
bool activeImportHandsOffAccess(const std::set<platform::Uuid>& activeImportIDs,
                                const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports);

// A plain sign-in's stop. While a sign-in's task still runs the notice tells
// the user it is ending; when its task has already ended, nothing will end the
// phase, so the stop returns it to idle itself.
struct PlainSignInStop {
    std::optional<ZudoRerazSurfaceState::Phase> phase;
    // Absent: the notice stays as it is; present with none: it is cleared.
    std::optional<std::optional<std::string>> notice;

    friend bool operator==(const PlainSignInStop&, const PlainSignInStop&) = default;
};

PlainSignInStop plainSignInStop(ZudoRerazSurfaceState::Phase phase, bool authTaskPresent);

} // namespace tessory::app
