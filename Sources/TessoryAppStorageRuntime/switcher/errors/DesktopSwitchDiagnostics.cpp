#include "TessoryAppStorageRuntime/switcher/errors/DesktopSwitchDiagnostics.hpp"

#include "TessoryPlatform/runtime/Task.hpp"

namespace tessory::storage {

DesktopRecoveryReadDiagnostic::Failure DesktopRecoveryReadDiagnostic::classify(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::CancellationError&) {
        return DesktopSwitchError::Case::cancelled;
    } catch (const DesktopSwitchError& switchError) {
        return switchError.errorCase();
    } catch (...) {
        return Failure::Kind::unknown;
    }
}

} // namespace tessory::storage
