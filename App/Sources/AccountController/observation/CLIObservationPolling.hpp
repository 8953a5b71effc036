#pragma once
// The loop that looks at the command line's login once a second while
// command-line observation is on.
//
// The first look happens one interval after the start. `observe` is called on
// the main executor and answers whether the loop goes on: it holds its owner
// weakly and answers false once the owner is gone or observation was turned
// off. Cancelling or destroying the poll ends it.
//
// Main thread only.

#include "AccountController/core/ControllerPoll.hpp"

#include <chrono>
#include <functional>

namespace tessory::app {

inline constexpr std::chrono::seconds kCLIObservationInterval{1};

ControllerPoll pollCLIObservation(platform::Scheduler& scheduler, std::function<bool()> observe);

} // namespace tessory::app
