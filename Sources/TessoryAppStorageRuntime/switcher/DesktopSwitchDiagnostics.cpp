#include "TessoryAppStorageRuntime/switcher/DesktopSwitchDiagnostics.hpp"

#include "TessoryPlatform/runtime/Task.hpp"

namespace tessory::storage {

DesktopRecoveryReadDiagnostic::Failure DesktopRecoveryReadDiagnostic::classify(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::CancellationError&) {
        return Failure::cancelled;
    } catch (const DesktopSwitchError& switchError) {
        // The switch errors sit after none and unknown, in their own order.
        return static_cast<Failure>(static_cast<int>(switchError.errorCase()) + 2);
    } catch (...) {
        return Failure::unknown;
    }
}

} // namespace tessory::storage
