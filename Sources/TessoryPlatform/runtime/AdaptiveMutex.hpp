#pragma once
// A mutex for critical sections of a few dozen nanoseconds taken by several
// threads at once (the diagnostics recorder's queue). A waiter first spins
// for about as long as such a section lasts, and only then sleeps in the
// kernel: with std::mutex every contended acquisition sleeps and wakes, which
// costs each caller microseconds for a section of nanoseconds.
//
// glibc's adaptive mutex (PTHREAD_MUTEX_ADAPTIVE_NP), so the sanitizers and
// debuggers see an ordinary pthread mutex. Not recursive; not fair (a
// spinning waiter may overtake a sleeping one). Meets Lockable: use it with
// std::lock_guard and std::unique_lock (std::condition_variable_any).

#include <pthread.h>

namespace tessory::platform {

class AdaptiveMutex {
public:
    AdaptiveMutex() noexcept;
    ~AdaptiveMutex();
    AdaptiveMutex(const AdaptiveMutex&) = delete;
    AdaptiveMutex& operator=(const AdaptiveMutex&) = delete;

    void lock() noexcept { ::pthread_mutex_lock(&mutex_); }
    bool try_lock() noexcept { return ::pthread_mutex_trylock(&mutex_) == 0; }
    void unlock() noexcept { ::pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_;
};

} // namespace tessory::platform
