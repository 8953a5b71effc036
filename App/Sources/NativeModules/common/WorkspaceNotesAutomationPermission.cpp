/*
 * Answers unavailable for either argument value; the parameter is unnamed because nothing reads
 * it.
 */
#include "NativeModules/common/WorkspaceNotesAutomationPermission.hpp"

namespace tessory::app {

WorkspaceNotesAutomationPermission checkWorkspaceNotesAutomationPermission(bool) noexcept {
    return WorkspaceNotesAutomationPermission::unavailable;
}

} // namespace tessory::app
