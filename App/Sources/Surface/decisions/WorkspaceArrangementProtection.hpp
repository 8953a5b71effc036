#pragma once
// Whether work is open that a change of the module arrangement must not
// disturb: notes work or a draft, a running account operation, an account
// form or pending removal, an update installing, the quit question, the
// launch-at-login question. Asked before a card drag or an arrangement change
// starts. Pure; any thread.

#include "Surface/decisions/WorkspaceNavigationGates.hpp"

namespace tessory::app {

bool workspaceArrangementHasProtectedOperation(const WorkspaceNavigationFacts& facts,
                                               bool quitConfirmationActive) noexcept;

} // namespace tessory::app
