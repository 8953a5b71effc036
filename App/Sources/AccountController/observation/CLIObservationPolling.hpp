#pragma once
// The loop that looks at the command line's login once a second while
// command-line observation is on.
//
// The first look happens one interval after the start. Cancellation is tested
// before and after every sleep and after every look; a cancelled sleep ends
// the loop. `observe` is called on the main executor and answers whether the
// loop goes on: it holds its owner weakly and answers false once the owner is
// gone or observation was turned off.
//
// Main thread only: run it as a detached task of the controller's runtime.

#include "TessoryPlatform/runtime/Task.hpp"

#include <chrono>
#include <functional>

namespace tessory::app {

inline constexpr std::chrono::seconds kCLIObservationInterval{1};

platform::Task<> pollCLIObservation(std::function<bool()> observe);

} // namespace tessory::app
