#pragma once
// Small pieces the editor's operations share.

#include "TessoryUserAccounts/session/ProfileServiceError.hpp"

#include <functional>
#include <mutex>
#include <utility>

namespace tessory::useraccounts::editorsupport {

[[noreturn]] inline void refuse(ProfileServiceErrorCase errorCase) { throw ProfileServiceError(errorCase); }

// Clears `busy` and publishes when the operation ends, on every path; the
// editor's lock is held again by then. Never copied or moved, so it clears
// exactly once: a function hands one out only as the object it makes.
struct BusyScope {
    bool& busy;
    std::function<void()> publish;
    BusyScope(bool& flag, std::function<void()> tell) : busy(flag), publish(std::move(tell)) {}
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    ~BusyScope() {
        busy = false;
        publish();
    }
};

// Runs `call` with the lock released; the lock is held again afterwards,
// also when `call` throws.
template <class Call>
auto unlocked(std::unique_lock<std::mutex>& lock, Call&& call) {
    struct Relock {
        std::unique_lock<std::mutex>& lock;
        ~Relock() { lock.lock(); }
    };
    lock.unlock();
    Relock relock{lock};
    return std::forward<Call>(call)();
}

} // namespace tessory::useraccounts::editorsupport
