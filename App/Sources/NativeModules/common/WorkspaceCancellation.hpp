#pragma once
// Whether a task's failure was its cancellation, which the native module
// controllers drop rather than report.

#include "TessoryPlatform/runtime/Task.hpp"

#include <exception>

namespace tessory::app {

inline bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace tessory::app
