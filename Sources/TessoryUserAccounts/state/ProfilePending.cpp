/*
 * Builds the start and reconcile commands from the record's own fields alone, so a repeated call
 * carries the same identifiers.
 */
#include "TessoryUserAccounts/state/ProfilePending.hpp"

#include <ostream>

namespace tessory::useraccounts {

ProfileCommand ProfilePendingRecord::startCommand() const {
    return profilecommand::Start{.flowID = flowID,
                                 .operationID = startOperationID,
                                 .expectedRevision = expectedRevision,
                                 .values = values,
                                 .verifier = verifier};
}

// The commit identifier is fixed at creation, so this can be built at any stage, even before a
// commit was sent.
ProfileCommand ProfilePendingRecord::recoveryCommand() const {
    return profilecommand::Reconcile{
        .flowID = flowID, .deviceID = deviceID, .verifier = verifier, .commitOperationID = commitOperationID};
}

std::ostream& operator<<(std::ostream& stream, const ProfilePendingRecord&) {
    return stream << ProfilePendingRecord::description();
}

} // namespace tessory::useraccounts
