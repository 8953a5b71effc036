#include "TessoryAppStorageRuntime/switcher/DesktopSwitchDiagnostics.hpp"

#include "TessoryPlatform/runtime/Task.hpp"

namespace tessory::storage {

DesktopRecoveryReadDiagnostic::Failure DesktopRecoveryReadDiagnostic::classify(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::CancellationError&) {
        return Failure::cancelled;
    } catch (const DesktopSwitchError& switchError) {
        // Every switch error has the failure of the same name.
        if (const auto failure = platform::fromRaw<Failure>(platform::toRaw(switchError.errorCase()))) return *failure;
        return Failure::unknown;
    } catch (...) {
        return Failure::unknown;
    }
}

} // namespace tessory::storage
