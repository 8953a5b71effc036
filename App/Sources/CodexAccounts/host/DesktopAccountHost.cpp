/*
 * Turns a host kind into its fixed word; a value outside the enum reads as "desktopApplication".
 */
#include "CodexAccounts/host/DesktopAccountHost.hpp"

namespace tessory::app {

std::string_view toString(DesktopHostKind kind) noexcept {
    switch (kind) {
    case DesktopHostKind::desktopApplication: return "desktopApplication";
    case DesktopHostKind::commandLine: return "commandLine";
    }
    return "desktopApplication";
}

} // namespace tessory::app
