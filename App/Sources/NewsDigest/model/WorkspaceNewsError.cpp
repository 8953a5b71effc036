#include "NewsDigest/model/WorkspaceNewsError.hpp"

#include <string>

namespace tessory::app {

WorkspaceNewsFailure::WorkspaceNewsFailure(WorkspaceNewsError error)
    : std::runtime_error("WorkspaceNewsError." + std::string(platform::toRaw(error))), error_(error) {}

} // namespace tessory::app
