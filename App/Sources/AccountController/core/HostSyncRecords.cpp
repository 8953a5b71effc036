#include "AccountController/core/HostSyncRecords.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <chrono>

namespace tessory::app {

namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;

using platform::swiftDate;

} // namespace

ZudoRerazPendingImport hostSyncRecord(const HostSyncRecordInputs& inputs) {
    ZudoRerazRecovery430 recovery;
    recovery.mode = ZudoRerazRecovery430::Mode::hostSync;
    recovery.owner = inputs.owner;
    recovery.channel = inputs.owner;
    recovery.namespace_ = inputs.namespace_;
    recovery.operation = {inputs.operationID, inputs.saved.queueBindingID.value_or(platform::Uuid()),
                          inputs.saved.accountID, inputs.saved.userID};
    recovery.source = inputs.source;
    recovery.expected = inputs.saved;
    recovery.proposed = inputs.updated;
    recovery.expectedAbsent = false;
    recovery.referencedRecords = inputs.referencedRecords;
    recovery.stage = ZudoRerazRecovery430::Stage::prepared;
    recovery.hostDescriptor = inputs.descriptor;
    recovery.preparedAt = swiftDate(inputs.preparedAt);

    ZudoRerazPendingImport record;
    record.version = 4;
    record.id = inputs.operationID;
    record.candidate = inputs.saved;
    record.received = inputs.updated;
    record.phase = ZudoRerazPendingImport::Phase::prepared;
    record.recovery430 = std::move(recovery);
    return record;
}

bool launchedHandoffRecordFits(const ZudoRerazPendingImport& record,
                               const storage::DesktopCurrentAccessSnapshot& snapshot) {
    if (!record.recovery430) return false;
    const auto& recovery = *record.recovery430;
    return recovery.validates(record) && recovery.mode == Mode::accessHandoff && recovery.stage == Stage::active &&
        !record.cancelled && record.poolRemovalRequested != true && recovery.operation == snapshot.operation &&
        recovery.hostDescriptor == snapshot.descriptor && recovery.hostTargetAuthDigest == snapshot.targetDigest;
}

} // namespace tessory::app
