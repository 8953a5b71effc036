#pragma once
// The decisions of keeping a desktop-delegated account in step with the login
// the desktop application holds: whether the host's state admits a
// synchronisation at all, whether a durable record of this application proves
// the saved account's lineage, which account the host's login proposes, and
// the record that guards a take-over.
//
// Pure functions of their arguments; any thread.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/HostSyncRecords.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace tessory::app {

// A take-over is refused once this many pending imports are held.
inline constexpr std::size_t kDesktopGrantSyncPendingImportLimit = 128;
// How long a re-acknowledged handoff stays valid after its verification read.
inline constexpr double kDesktopReacknowledgementSeconds = 120;

// The switch journal, when there is one, has reached "launched".
bool desktopJournalAllowsSync(const storage::DesktopAccountUpdateSource& source);

// The host's login exists and names the saved account's workspace and user.
bool desktopLoginBelongsTo(const storage::DesktopCurrentAccessAdmission& admission, const ZudoRerazAccount& account);

// The saved account carrying the host's login: its five login fields, the
// host's last refresh (also when absent) and the refresh date of the host's
// access token at `now`. Requires admission.grant.
ZudoRerazAccount proposedDesktopAccount(const ZudoRerazAccount& saved,
                                        const storage::DesktopCurrentAccessAdmission& admission,
                                        platform::WallTime now);

// Both canonical encodings exist and are equal; anything else is a change.
bool desktopLoginUnchanged(const ZudoRerazAccount& saved, const ZudoRerazAccount& proposed);

// A settled handoff or synchronisation into the admitted desktop configuration
// whose result is exactly `account`: the proof that the desktop's login
// descends from the saved account.
bool isDesktopLineageRecord(const ZudoRerazPendingImport& record, const ZudoRerazAccount& account,
                            const storage::DesktopCurrentAccessAdmission& admission);
bool hasDesktopLineageRecord(const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports,
                             const ZudoRerazAccount& account, const storage::DesktopCurrentAccessAdmission& admission);

// While a switch journal exists, the handoff that put the login into the
// desktop application is complete: the snapshot is launched, of the admitted
// descriptor and the account's binding, and its own record is an active
// handoff that matches it exactly.
bool desktopHandoffComplete(const std::optional<storage::DesktopCurrentAccessSnapshot>& snapshot,
                            const storage::DesktopCurrentAccessAdmission& admission, const ZudoRerazAccount& account,
                            const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports);

// The record a re-acknowledgement names: the first, in the map's order, of
// the admitted descriptor and the account's binding whose proposed account
// encodes like `account`, as an active handoff or a committed sync. Unlike the
// lineage test it does not look at the source or at cancellation: those the
// acknowledgement checks itself.
std::optional<ZudoRerazPendingImport>
reacknowledgedRecord(const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports,
                     const ZudoRerazAccount& account, const storage::DesktopCurrentAccessAdmission& admission);

// The admission in the form the recovery records compare against.
ChatGPTAuthorizationUpdateAdmission authorizationAdmissionOf(const storage::DesktopCurrentAccessAdmission& admission);

struct DesktopGrantSyncRecordInputs {
    platform::Uuid operationID;
    const ZudoRerazAccount& saved;
    const ZudoRerazAccount& proposed;
    std::string owner;
    std::string namespace_;
    const storage::DesktopCurrentAccessAdmission& admission;
    platform::WallTime preparedAt;
    std::map<std::string, std::string> referencedRecords;
};

// The pending import (version 4, prepared) whose host-sync recovery record
// guards taking the desktop's login over into the saved account.
ZudoRerazPendingImport desktopGrantSyncRecord(const DesktopGrantSyncRecordInputs& inputs);

} // namespace tessory::app
