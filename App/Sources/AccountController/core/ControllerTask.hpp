#pragma once
// The handle of a controller task and the date of a never-delayed attempt,
// shared by the field groups.

#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <optional>

namespace tessory::app {

// The earliest date: a "next attempt" that has never been pushed back.
inline constexpr platform::WallTime kDistantPast = platform::WallTime::min();

// The handle of a cancellable main-thread task that produces nothing.
using ControllerTask = std::optional<platform::DetachedTask>;

} // namespace tessory::app
