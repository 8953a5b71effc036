#pragma once
// Reads the pasteboard's metadata (change count and read permission, never
// its content) through a provider that may take any time, one reading at a
// time, and hands each answer to the capture authority.
//
// Guarantees:
// - single flight: a request during a reading joins it (at most 8
//   asynchronous waiters; the ninth is answered occupied);
// - deadline: a reading not answered within the timeout is settled as
//   timedOut and the authority is told, which ends every grant;
// - no overlap: until a stalled provider call returns, every request is
//   answered occupied at once and the provider is not called again;
// - late answers are dropped, never given to the authority; the drain
//   handler runs each time the lane becomes free;
// - kept current (when asked): a reading that no other follows within
//   kKeepCurrentDelay is followed by one the lane takes itself, so the
//   authority keeps a current receipt while the thread that samples is held
//   up (a busy main thread on a loaded machine), not only while it ticks.
// Thread-safe. The provider runs on the provider queue, deadlines on the
// deadline queue; callbacks and the drain handler run with no lock held.

#include "ClipboardHistory/authority/ClipboardCaptureAuthority.hpp"
#include "TessoryPlatform/runtime/SerialWorkQueue.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <variant>

namespace tessory::clipboard {

struct ClipboardMetadataCompleted {
    ClipboardPrivacyMetadata metadata;
    std::optional<ClipboardMetadataReceipt> receipt;
};
using ClipboardMetadataResult = std::variant<ClipboardMetadataCompleted, ClipboardAuthorityFailure>;

class ClipboardMetadataLane {
public:
    using Provider = std::function<ClipboardPrivacyMetadata(const ClipboardMetadataQuery&)>;
    using Callback = std::function<void(const ClipboardMetadataResult&)>;

    static constexpr std::size_t kMaximumWaiters = 8;
    // Longer than the half-second tick that samples, well within a receipt's
    // one-second life.
    static constexpr std::chrono::milliseconds kKeepCurrentDelay{600};

    // A timeout below 1 ms is raised to 1 ms. Requires: the authority and the
    // queues outlive the lane and every reading it started.
    ClipboardMetadataLane(ClipboardCaptureAuthority& authority, std::chrono::nanoseconds timeout, Provider provider,
                          platform::SerialWorkQueue& providerQueue, platform::SerialWorkQueue& deadlineQueue);
    ~ClipboardMetadataLane();
    ClipboardMetadataLane(const ClipboardMetadataLane&) = delete;
    ClipboardMetadataLane& operator=(const ClipboardMetadataLane&) = delete;

    void setDrainHandler(std::function<void()> handler);
    // Whether readings are kept current while nobody samples; off at first.
    // Turned off, no reading is begun by the lane after this returns.
    void setKeepCurrent(bool keep);
    bool isOccupied() const;
    // Answers once the reading settles, at the latest about one timeout after it began.
    void sample(Callback callback);
    // Blocks for at most one timeout: whether a fresh reading, accepted under
    // the current epochs, admits the lease.
    bool admit(const ClipboardCaptureAuthority::Lease& lease);

    std::chrono::nanoseconds timeout() const noexcept { return timeout_; }

    struct Flight;
    struct Slot;

private:
    ClipboardCaptureAuthority& authority_;
    std::chrono::nanoseconds timeout_;
    std::shared_ptr<Slot> slot_;
};

} // namespace tessory::clipboard
