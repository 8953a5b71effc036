#pragma once
// Runs a job on the main thread from a worker and waits for it: how a blocking
// transport call hands a step (the rotation's checkpoint) to the controller.
//
// On the main thread the job runs at once. From another thread it is posted
// to the main executor and the caller blocks until it ran; its exception is
// rethrown to the caller. A job the executor drops without running (it went
// away) fails with ZudoRerazError(secureStorage), as a controller that is gone.
// The main thread must never wait for the calling worker.

#include <functional>

namespace tessory::platform {
class MainExecutor;
}

namespace tessory::app {

// Requires: `executor` outlives every call of the returned function.
std::function<void(const std::function<void()>&)> mainThreadCall(platform::MainExecutor& executor);

} // namespace tessory::app
