#pragma once
// How long the controller harness lets a test wait for another thread, and
// what happens when that is exceeded: the test fails with the reason and the
// wait ends with HarnessWaitExceeded, so no test hangs on a call nobody
// releases. The bound is generous on purpose: it is a safety net, never a
// way of measuring time.

#include <chrono>
#include <stdexcept>
#include <string>

namespace tessory::testing {

inline constexpr std::chrono::seconds kHarnessWaitBound{30};

class HarnessWaitExceeded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Records a test failure naming `what` and throws HarnessWaitExceeded.
[[noreturn]] void failHarnessWait(const std::string& what);

} // namespace tessory::testing
