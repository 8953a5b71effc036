#pragma once
// The throttle of automatic retries of a failed import of the Codex command
// line's cached login, and the key that names such a failure.
//
// Guarantees: a key that has a deadline is refused until the uptime reaches it;
// a recorded failure allows the next automatic attempt 300 seconds of uptime
// after it at the earliest, and the first sight of a durable witness without a
// deadline holds retries back for 300 seconds. Deadlines never move earlier and
// are never removed. An uptime that is not a finite number of zero or more
// seconds is refused and never stored.
// Not promised: anything across a restart of the application; the gate lives
// in memory only.
// Threads: a plain value owned by the account controller and changed only on
// its main thread; no lock of its own.

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>

namespace tessory::app {

struct ZudoRerazCachedFailureKey {
    std::string owner;
    std::string channel;
    std::string namespace_;
    std::string credentialDigest;

    friend bool operator==(const ZudoRerazCachedFailureKey&, const ZudoRerazCachedFailureKey&) = default;
};

} // namespace tessory::app

template <>
struct std::hash<tessory::app::ZudoRerazCachedFailureKey> {
    std::size_t operator()(const tessory::app::ZudoRerazCachedFailureKey& key) const noexcept;
};

namespace tessory::app {

class ZudoRerazCachedFailureRetryGate {
public:
    static constexpr double kRetryDelaySeconds = 300;

    // Whether an automatic import of the key may run at `uptime` (seconds).
    // Without a durable witness: true. With one and no deadline yet: the deadline
    // becomes uptime + 300 and the answer is false.
    bool permits(const ZudoRerazCachedFailureKey& key, bool hasDurableWitness, double uptime);

    // Moves the key's deadline to uptime + 300 unless it is already later.
    void recordFailure(const ZudoRerazCachedFailureKey& key, double uptime);

    const std::unordered_map<ZudoRerazCachedFailureKey, double>& deadlines() const noexcept { return deadlines_; }

private:
    std::unordered_map<ZudoRerazCachedFailureKey, double> deadlines_;
};

} // namespace tessory::app
