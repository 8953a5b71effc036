/*
 * Each request starts a Flight, which stands for one provider call, or joins the active one.
 * Starting one queues a deadline job and a provider job; whichever first finds the flight without
 * a value settles it, and a blocked admit may settle it as timed out too. The Slot keeps the
 * flight active until the provider's job has ended, so a timed-out reading still holds the lane.
 */
#include "ClipboardHistory/metadata/ClipboardMetadataLane.hpp"

#include <condition_variable>
#include <mutex>
#include <shared_mutex>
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
    Slot(ClipboardCaptureAuthority& authority, std::chrono::nanoseconds timeout, Provider provider,
         platform::SerialWorkQueue& providerQueue, platform::SerialWorkQueue& deadlineQueue)
        : authority(authority), timeout(timeout), provider(std::move(provider)), providerQueue(providerQueue),
          deadlineQueue(deadlineQueue) {}

    ClipboardCaptureAuthority& authority;
    const std::chrono::nanoseconds timeout;
    Provider provider;
    platform::SerialWorkQueue& providerQueue;
    platform::SerialWorkQueue& deadlineQueue;

    // Held shared by a keep-current job while it begins a reading, and
    // whole by the lane's end: no such job begins one after the lane is gone.
    std::shared_mutex life;

    std::mutex mutex; // guards the fields below; never held while a flight's lock is taken
    std::shared_ptr<Flight> active;
    // True while the active flight has an outcome but its provider job has not finished;
    // `successful` matters only then.
    bool settled = false;
    bool successful = false;
    std::function<void()> drainHandler;
    bool alive = true;
    bool keepCurrent = false;
    std::uint64_t begun = 0; // readings begun so far

    // Settles `flight` as timed out when nobody settled it yet. Requires: the flight's lock is held.
    std::vector<Callback> timeOutLocked(const std::shared_ptr<Flight>& flight) {
        if (flight->value) return {};
        {
            std::lock_guard lock(mutex);
            if (active == flight) {
                // The flight stays in `active`, which only the provider's job clears; until then
                // beginFlight answers occupied.
                settled = true;
                successful = false;
            }
        }
        // Done under the flight's lock, so it cannot fall between the provider job's accept and
        // its settling.
        authority.withdraw(ClipboardAuthorityFailure::timedOut);
        return flight->settleLocked(ClipboardAuthorityFailure::timedOut);
    }
};

namespace {

void callAll(const std::vector<ClipboardMetadataLane::Callback>& callbacks, const ClipboardMetadataResult& result) {
    for (const auto& callback : callbacks) callback(result);
}

} // namespace

// The slot takes the already raised timeout_, which relies on timeout_ being declared before
// slot_: a timeout of 0 reaches both as 1 ms.
ClipboardMetadataLane::ClipboardMetadataLane(ClipboardCaptureAuthority& authority, std::chrono::nanoseconds timeout,
                                             Provider provider, platform::SerialWorkQueue& providerQueue,
                                             platform::SerialWorkQueue& deadlineQueue)
    : authority_(authority), timeout_(std::max<std::chrono::nanoseconds>(timeout, std::chrono::milliseconds(1))),
      slot_(std::make_shared<Slot>(authority, timeout_, std::move(provider), providerQueue, deadlineQueue)) {}

// Taking `life` whole waits out a keep-current job that is beginning a reading. Provider and
// deadline jobs already queued still run on the Slot they hold and still answer their waiters.
ClipboardMetadataLane::~ClipboardMetadataLane() {
    std::unique_lock life(slot_->life);
    std::lock_guard lock(slot_->mutex);
    slot_->drainHandler = nullptr;
    slot_->alive = false;
}

void ClipboardMetadataLane::setKeepCurrent(bool keep) {
    // Taken whole, so a job that already decided to begin a reading has begun it.
    std::unique_lock life(slot_->life);
    std::lock_guard lock(slot_->mutex);
    // Turning this on begins no reading by itself: beginFlight looks at the flag when the next one
    // starts.
    slot_->keepCurrent = keep;
}

void ClipboardMetadataLane::setDrainHandler(std::function<void()> handler) {
    std::lock_guard lock(slot_->mutex);
    slot_->drainHandler = std::move(handler);
}

bool ClipboardMetadataLane::isOccupied() const {
    std::lock_guard lock(slot_->mutex);
    return slot_->active != nullptr;
}

namespace {

using Flight = ClipboardMetadataLane::Flight;
using Slot = ClipboardMetadataLane::Slot;
using Callback = ClipboardMetadataLane::Callback;

void keepCurrentAfter(const std::shared_ptr<Slot>& slot, std::uint64_t number);

// A reading, or the one under way.
std::shared_ptr<Flight> beginFlight(const std::shared_ptr<Slot>& shared) {
    auto flight = std::make_shared<Flight>();
    std::uint64_t number = 0;
    bool keep = false;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->active) {
            // The reading succeeded but its job is still calling callbacks, so its value is
            // shared. A callback that calls sample again gets this same answer, not a new reading.
            if (shared->settled && shared->successful) return shared->active;
            if (shared->settled) {
                // Set without the flight's mutex because no other thread can see this flight yet;
                // it never becomes active or reaches a queue.
                flight->value = ClipboardAuthorityFailure::occupied;
                return flight;
            }
            return shared->active;
        }
        shared->active = flight;
        shared->settled = false;
        shared->successful = false;
        number = ++shared->begun;
        keep = shared->keepCurrent;
    }

    shared->authority.expireIfNeeded();
    const auto query = shared->authority.query();
    // Queued before the provider's job, so time spent waiting in the provider queue counts against
    // the timeout. When the reading has already settled, timeOutLocked returns no callbacks and
    // this job does nothing.
    shared->deadlineQueue.asyncAfter(shared->timeout, [slot = shared, flight] {
        std::vector<Callback> callbacks;
        std::optional<ClipboardMetadataResult> value;
        {
            std::lock_guard lock(flight->mutex);
            callbacks = slot->timeOutLocked(flight);
            value = flight->value;
        }
        if (!callbacks.empty()) callAll(callbacks, *value);
    });
    shared->providerQueue.async([slot = shared, flight, query] {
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
        // Empty when the deadline or admit settled the flight first; they call the waiters
        // themselves.
        if (value) callAll(callbacks, *value);
        std::function<void()> drain;
        {
            std::lock_guard lock(slot->mutex);
            // Cleared whoever settled the flight, and before the drain handler runs, so the
            // handler can start the next reading.
            slot->active.reset();
            slot->settled = false;
            slot->successful = false;
            drain = slot->drainHandler;
        }
        if (drain) drain();
    });
    if (keep) keepCurrentAfter(shared, number);
    return flight;
}

// When no reading has begun since this one, the lane takes the next itself.
void keepCurrentAfter(const std::shared_ptr<Slot>& slot, std::uint64_t number) {
    slot->deadlineQueue.asyncAfter(ClipboardMetadataLane::kKeepCurrentDelay, [slot, number] {
        std::shared_lock life(slot->life);
        {
            std::lock_guard lock(slot->mutex);
            // With samples at 0 and 500 ms, the first one's job at 600 ms finds `begun` at 2, not
            // its own 1, and returns. If the second sample is held up, it still finds 1 and goes
            // on.
            if (!slot->alive || !slot->keepCurrent || slot->begun != number) return;
        }
        beginFlight(slot);
    });
}

} // namespace

// The value check and the adding of the callback share one lock, so a settling cannot slip between
// them and miss the callback. An immediate answer runs on the caller's thread, a later one on the
// thread that settles the flight. Threads blocked in admit do not count towards the limit.
void ClipboardMetadataLane::sample(Callback callback) {
    const auto flight = beginFlight(slot_);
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
    // Turns away an outdated lease before a reading is spent on it; the lease is checked again at
    // the end because it may lapse during the wait.
    if (!authority_.isCurrent(lease, false)) return false;
    const auto flight = beginFlight(slot_);
    std::optional<ClipboardMetadataResult> value;
    std::vector<Callback> callbacks;
    {
        std::unique_lock lock(flight->mutex);
        const bool settled =
            flight->settledCondition.wait_for(lock, timeout_, [&] { return flight->value.has_value(); });
        // The caller times the flight out itself rather than rely on the deadline job, so `value`
        // is set on both paths and can be dereferenced below.
        if (!settled) callbacks = slot_->timeOutLocked(flight);
        value = flight->value;
    }
    if (!callbacks.empty()) callAll(callbacks, *value);
    const auto* completed = std::get_if<ClipboardMetadataCompleted>(&*value);
    // A timeout, an occupied lane and a completed reading without a receipt all refuse the lease.
    if (completed == nullptr || !completed->receipt || !authority_.holdsContextOf(*completed->receipt)) return false;
    return authority_.isCurrent(lease, true);
}

} // namespace tessory::clipboard
