#pragma once
// Two checks a controller runs over its workers' records:
//   - the watchdog turns heartbeats into recovery actions: finished work is
//     left alone, fresh work kept, and work whose heartbeat is missing or
//     older than its own threshold marked stale with a compact handoff note;
//   - the safe-metadata validator refuses display texts of handoffs and
//     artefacts that are empty, overlong, hold control characters, look like
//     a path or a log file, or carry an unsafe marker, also one split by
//     separators or written in other capitals.
// The watchdog reads the time only from its `now` argument. A heartbeat at
// the threshold's age is fresh, and a threshold that is not a number makes
// every present heartbeat fresh (the check fails open). Pure; any thread.

#include "CollaborationCore/reports/CollaborationRecords.hpp"

#include "TessoryPlatform/base/JsonDate.hpp"

#include <string>
#include <vector>

namespace tessory::collaboration {

namespace CollaborationWatchdogPlanner {

// One action per record, in record order.
std::vector<CollaborationRecoveryAction> plan(const std::vector<CollaborationHeartbeatRecord>& records,
                                              platform::SystemTime now);

} // namespace CollaborationWatchdogPlanner

namespace CollaborationSafeMetadataValidator {

// The label's codes ("label_…"), then the source's ("source_…"): each of
// _empty, _too_long, _control_character, _path_like, _log_like,
// _unsafe_marker that applies, in that order.
std::vector<std::string> validate(const CollaborationHandoffMetadata& handoff);
// The artefact's own validation issues.
std::vector<std::string> validate(const CollaborationArtifactMetadata& artifact);

} // namespace CollaborationSafeMetadataValidator

} // namespace tessory::collaboration
