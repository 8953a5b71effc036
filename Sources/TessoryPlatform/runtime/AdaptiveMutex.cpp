#include "TessoryPlatform/runtime/AdaptiveMutex.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tessory::platform {
namespace {

// About a microsecond of waiting: several times the sections this lock guards.
constexpr int kSpinRounds = 100;

void relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

long futex(std::atomic<std::uint32_t>& word, int operation, std::uint32_t value) noexcept {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), operation | FUTEX_PRIVATE_FLAG, value,
                     nullptr, nullptr, 0);
}

} // namespace

void AdaptiveMutex::lockContended() noexcept {
    for (int round = 0; round < kSpinRounds; ++round) {
        // Read until free, so the spinning cores share the line instead of
        // taking it from the holder at every round.
        if (word_.load(std::memory_order_relaxed) == 0) {
            std::uint32_t expected = 0;
            if (word_.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
        }
        relax();
    }
    // Mark the lock as having sleepers, and sleep while it is held; whoever
    // takes it here keeps the mark, so its unlock wakes the next sleeper.
    while (word_.exchange(2, std::memory_order_acquire) != 0) futex(word_, FUTEX_WAIT, 2);
}

void AdaptiveMutex::wakeOne() noexcept { futex(word_, FUTEX_WAKE, 1); }

} // namespace tessory::platform
