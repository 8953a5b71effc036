/*
 * Builds the exception's message from the case's raw name, for example
 * "WorkspaceNewsError.storage".
 */
#include "NewsDigest/model/WorkspaceNewsError.hpp"

#include <string>

namespace tessory::app {

WorkspaceNewsFailure::WorkspaceNewsFailure(Case error)
    : CaseError(error, "WorkspaceNewsError." + std::string(platform::toRaw(error))) {}

} // namespace tessory::app
