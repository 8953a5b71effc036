#pragma once
// A mutex for critical sections of a few dozen nanoseconds taken by several
// threads at once (the diagnostics recorder's state). A waiter first spins,
// reading the lock word until it looks free, for about as long as such a
// section lasts, and only then sleeps in the kernel. The unlock enters the
// kernel only when somebody sleeps.
//
// Why not std::mutex or glibc's adaptive mutex: with std::mutex every
// contended acquisition sleeps and wakes, which costs each caller
// microseconds for a section of nanoseconds; glibc's adaptive spin retries
// with compare-and-swap, which keeps the lock's cache line moving between
// the spinning cores and slows the holder down.
//
// The word: 0 free, 1 held, 2 held with possible sleepers. Not recursive;
// not fair (a spinning waiter may overtake a sleeping one). Meets Lockable:
// use it with std::lock_guard and std::unique_lock
// (std::condition_variable_any).

#include <atomic>
#include <cstdint>

namespace tessory::platform {

class AdaptiveMutex {
public:
    AdaptiveMutex() noexcept = default;
    AdaptiveMutex(const AdaptiveMutex&) = delete;
    AdaptiveMutex& operator=(const AdaptiveMutex&) = delete;

    void lock() noexcept {
        std::uint32_t expected = 0;
        if (word_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
        lockContended();
    }
    bool try_lock() noexcept {
        std::uint32_t expected = 0;
        return word_.load(std::memory_order_relaxed) == 0 &&
               word_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void unlock() noexcept {
        if (word_.exchange(0, std::memory_order_release) == 2) wakeOne();
    }

private:
    void lockContended() noexcept;
    void wakeOne() noexcept;

    std::atomic<std::uint32_t> word_{0};
};

} // namespace tessory::platform
