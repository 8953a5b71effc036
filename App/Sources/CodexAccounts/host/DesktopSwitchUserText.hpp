#pragma once
// The user texts of a stopped desktop switch, handoff or open. Each is the
// Simplified Chinese text, which is also the key of its English entry in the
// product string table; they are translated only where they are shown. Pure:
// they read only the value.

#include "TessoryAppStorageRuntime/switcher/errors/DesktopHostQuitFailure.hpp"
#include "TessoryAppStorageRuntime/switcher/errors/DesktopSwitchDiagnostics.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <string>

namespace tessory::app {

std::string userMessage(storage::DesktopSwitchError::Case code);
std::string notice(const storage::DesktopCurrentAccessFailure& failure);
std::string userMessage(storage::DesktopHostQuitFailure::Case code);

} // namespace tessory::app
