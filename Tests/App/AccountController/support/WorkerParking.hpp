#pragma once
// What the stepped worker pool and the fakes that hold a worker share: one
// mutex and condition, the number of pool jobs running, and how many of those
// are parked in a scripted call waiting for the test.
//
// A fake parks a pool thread by counting it in `parked` (under `mutex`), and
// whoever wakes it (the test's release, a stop request, shut-down) takes it
// out of the count in the same locked step. So `running == parked` means that
// every job either finished or waits for the test, with no thread half-way.
// Everything here is guarded by `mutex`; notify `changed` after a change.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tessory::testing {

struct WorkerParking {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t running = 0;
    std::size_t parked = 0;
    // Set when the pool goes away: parked calls end, new ones end at once.
    bool shutDown = false;

    // True on a thread the stepped worker pool started.
    static bool onPoolThread() noexcept;
};

} // namespace tessory::testing
