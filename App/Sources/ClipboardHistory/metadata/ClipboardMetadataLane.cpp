#include "ClipboardHistory/metadata/ClipboardMetadataLane.hpp"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace tessory::clipboard {

struct ClipboardMetadataLane::Flight {
    std::mutex mutex;
    std::condition_variable settledCondition;
    std::optional<ClipboardMetadataResult> value;
    std::vector<Callback> callbacks;

    // Sets the value once; wakes the blocking waiters and hands back the callbacks to call.
    std::vector<Callback> settleLocked(ClipboardMetadataResult result) {
        value = std::move(result);
        settledCondition.notify_all();
        return std::exchange(callbacks, {});
    }
};

// The lane's shared state; queued jobs keep it alive.
struct ClipboardMetadataLane::Slot {
    Slot(ClipboardCaptureAuthority& authority, Provider provider, platform::SerialWorkQueue& providerQueue,
         platform::SerialWorkQueue& deadlineQueue)
        : authority(authority), provider(std::move(provider)), providerQueue(providerQueue),
          deadlineQueue(deadlineQueue) {}

    ClipboardCaptureAuthority& authority;
    Provider provider;
    platform::SerialWorkQueue& providerQueue;
    platform::SerialWorkQueue& deadlineQueue;

    std::mutex mutex; // guards the four fields below; never held while a flight's lock is taken
    std::shared_ptr<Flight> active;
    bool settled = false;
    bool successful = false;
    std::function<void()> drainHandler;

    // Settles `flight` as timed out when nobody settled it yet. Requires: the flight's lock is held.
    std::vector<Callback> timeOutLocked(const std::shared_ptr<Flight>& flight) {
        if (flight->value) return {};
        {
            std::lock_guard lock(mutex);
            if (active == flight) {
                settled = true;
                successful = false;
            }
        }
        authority.withdraw(ClipboardAuthorityFailure::timedOut);
        return flight->settleLocked(ClipboardAuthorityFailure::timedOut);
    }
};

namespace {

void callAll(const std::vector<ClipboardMetadataLane::Callback>& callbacks, const ClipboardMetadataResult& result) {
    for (const auto& callback : callbacks) callback(result);
}

} // namespace

ClipboardMetadataLane::ClipboardMetadataLane(ClipboardCaptureAuthority& authority, std::chrono::nanoseconds timeout,
                                             Provider provider, platform::SerialWorkQueue& providerQueue,
                                             platform::SerialWorkQueue& deadlineQueue)
    : authority_(authority), timeout_(std::max<std::chrono::nanoseconds>(timeout, std::chrono::milliseconds(1))),
      slot_(std::make_shared<Slot>(authority, std::move(provider), providerQueue, deadlineQueue)) {}

ClipboardMetadataLane::~ClipboardMetadataLane() {
    std::lock_guard lock(slot_->mutex);
    slot_->drainHandler = nullptr;
}

void ClipboardMetadataLane::setDrainHandler(std::function<void()> handler) {
    std::lock_guard lock(slot_->mutex);
    slot_->drainHandler = std::move(handler);
}

bool ClipboardMetadataLane::isOccupied() const {
    std::lock_guard lock(slot_->mutex);
    return slot_->active != nullptr;
}

std::shared_ptr<ClipboardMetadataLane::Flight> ClipboardMetadataLane::begin() {
    auto flight = std::make_shared<Flight>();
    {
        std::lock_guard lock(slot_->mutex);
        if (slot_->active) {
            if (slot_->settled && slot_->successful) return slot_->active;
            if (slot_->settled) {
                flight->value = ClipboardAuthorityFailure::occupied;
                return flight;
            }
            return slot_->active;
        }
        slot_->active = flight;
        slot_->settled = false;
        slot_->successful = false;
    }

    authority_.expireIfNeeded();
    const auto query = authority_.query();
    slot_->deadlineQueue.asyncAfter(timeout_, [slot = slot_, flight] {
        std::vector<Callback> callbacks;
        std::optional<ClipboardMetadataResult> value;
        {
            std::lock_guard lock(flight->mutex);
            callbacks = slot->timeOutLocked(flight);
            value = flight->value;
        }
        if (!callbacks.empty()) callAll(callbacks, *value);
    });
    slot_->providerQueue.async([slot = slot_, flight, query] {
        const auto metadata = slot->provider(query);
        std::vector<Callback> callbacks;
        std::optional<ClipboardMetadataResult> value;
        {
            std::lock_guard lock(flight->mutex);
            if (!flight->value) {
                slot->authority.accept(metadata, query);
                auto receipt = slot->authority.receipt(query);
                {
                    std::lock_guard slotLock(slot->mutex);
                    slot->settled = true;
                    slot->successful = receipt.has_value();
                }
                callbacks = flight->settleLocked(ClipboardMetadataCompleted{metadata, receipt});
                value = flight->value;
            }
        }
        if (value) callAll(callbacks, *value);
        std::function<void()> drain;
        {
            std::lock_guard lock(slot->mutex);
            slot->active.reset();
            slot->settled = false;
            slot->successful = false;
            drain = slot->drainHandler;
        }
        if (drain) drain();
    });
    return flight;
}

void ClipboardMetadataLane::sample(Callback callback) {
    const auto flight = begin();
    std::optional<ClipboardMetadataResult> answer;
    {
        std::lock_guard lock(flight->mutex);
        if (flight->value) {
            answer = flight->value;
        } else if (flight->callbacks.size() >= kMaximumWaiters) {
            answer = ClipboardAuthorityFailure::occupied;
        } else {
            flight->callbacks.push_back(std::move(callback));
            return;
        }
    }
    callback(*answer);
}

bool ClipboardMetadataLane::admit(const ClipboardCaptureAuthority::Lease& lease) {
    if (!authority_.isCurrent(lease, false)) return false;
    const auto flight = begin();
    std::optional<ClipboardMetadataResult> value;
    std::vector<Callback> callbacks;
    {
        std::unique_lock lock(flight->mutex);
        const bool settled =
            flight->settledCondition.wait_for(lock, timeout_, [&] { return flight->value.has_value(); });
        if (!settled) callbacks = slot_->timeOutLocked(flight);
        value = flight->value;
    }
    if (!callbacks.empty()) callAll(callbacks, *value);
    const auto* completed = std::get_if<ClipboardMetadataCompleted>(&*value);
    if (completed == nullptr || !completed->receipt || !authority_.holdsContextOf(*completed->receipt)) return false;
    return authority_.isCurrent(lease, true);
}

} // namespace tessory::clipboard
