#pragma once
// The host-sync recovery record that takes a desktop login over into a saved
// account, and the fit of an access-handoff record to a launched snapshot:
// shared by the handoff's host sync and the refresh's desktop grant sync.

#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"
#include "TessoryAppStorageRuntime/switcher/records/DesktopCurrentAccessRecords.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <map>
#include <string>

namespace tessory::app {

struct HostSyncRecordInputs {
    platform::Uuid operationID;
    const ZudoRerazAccount& saved;
    const ZudoRerazAccount& updated;
    std::string owner;
    std::string namespace_;
    storage::DesktopAccountUpdateSource source;
    std::string descriptor;
    platform::WallTime preparedAt;
    std::map<std::string, std::string> referencedRecords;
};

// The pending import (generation 4, prepared) carrying the host-sync recovery.
ZudoRerazPendingImport hostSyncRecord(const HostSyncRecordInputs& inputs);

// The access-handoff record of a launched current-access snapshot: a valid,
// active record of the snapshot's exact operation, descriptor and target.
bool launchedHandoffRecordFits(const ZudoRerazPendingImport& record,
                               const storage::DesktopCurrentAccessSnapshot& snapshot);

} // namespace tessory::app
