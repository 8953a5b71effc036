#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/files/PrivateDirectory.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticCancellation.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsStore.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/runtime/SerialWorkQueue.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <pthread.h>
#include <thread>

namespace tessory::storage {

namespace {

std::shared_ptr<platform::SerialWorkQueue> queueOrDefault(std::shared_ptr<platform::SerialWorkQueue> given,
                                                          const char* label) {
    if (given) return given;
    return std::make_shared<platform::ThreadSerialWorkQueue>(label);
}

std::filesystem::path withoutTrailingSeparators(const std::filesystem::path& path) {
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Activity identifiers are drawn on the callers' threads, often the main one:
// one call into the secure generator per identifier costs microseconds, so each
// thread takes secure random bytes in blocks and hands them out 16 at a time.
// A forked child discards the block it inherited, so parent and child never
// hand out the same identifier.
std::atomic<std::uint64_t> randomGeneration{0};

platform::Uuid activityIdentifier() {
    static const int registered = ::pthread_atfork(nullptr, nullptr, [] { randomGeneration.fetch_add(1); });
    (void)registered;
    struct Block {
        std::array<std::uint8_t, 4096> bytes{};
        std::size_t used = 4096;
        std::uint64_t generation = 0;
    };
    thread_local Block block;
    const std::uint64_t generation = randomGeneration.load(std::memory_order_relaxed);
    if (block.used + 16 > block.bytes.size() || block.generation != generation) {
        platform::fillSecureRandom(block.bytes);
        block.used = 0;
        block.generation = generation;
    }
    platform::Uuid::Storage bytes{};
    std::copy_n(block.bytes.begin() + static_cast<std::ptrdiff_t>(block.used), bytes.size(), bytes.begin());
    std::fill_n(block.bytes.begin() + static_cast<std::ptrdiff_t>(block.used), bytes.size(), 0);
    block.used += bytes.size();
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return platform::Uuid(bytes);
}

std::optional<std::uint32_t> boundedCount(std::optional<std::int64_t> count) {
    if (!count) return std::nullopt;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(*count, 0, DiagnosticEvent::kMaximumCount));
}

std::optional<std::uint16_t> boundedHttpStatus(std::optional<std::int64_t> status) {
    if (!status || *status < DiagnosticEvent::kMinimumHttpStatus || *status > DiagnosticEvent::kMaximumHttpStatus) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*status);
}

} // namespace

// ---- Creation ------------------------------------------------------------------

ProductDiagnostics::ProductDiagnostics(const Configuration& configuration)
    : queueLimit_(std::clamp<std::int64_t>(configuration.queueLimit, 1, kMaximumQueueLimit)),
      clock_(configuration.clock ? configuration.clock : &platform::SystemClock::shared()),
      session_(platform::Uuid::random()),
      diskLimit_(std::clamp<std::int64_t>(configuration.diskLimit, kMinimumDiskLimit, kMaximumDiskLimit)),
      worker_(queueOrDefault(configuration.worker, "tessory.product-diagnostics")),
      exporter_(queueOrDefault(configuration.exporter, "tessory.product-diagnostics-export")),
      timeouts_(queueOrDefault(configuration.timeouts, "tessory.product-diagnostics-timeout")),
      store_(std::make_unique<diagnostics::Store>(*this)) {}

ProductDiagnostics::~ProductDiagnostics() = default;

std::shared_ptr<ProductDiagnostics> ProductDiagnostics::create(const Configuration& configuration) {
    return std::shared_ptr<ProductDiagnostics>(new ProductDiagnostics(configuration));
}

std::shared_ptr<ProductDiagnostics> ProductDiagnostics::create(std::int64_t queueLimit, std::int64_t diskLimit,
                                                               const platform::Clock& clock) {
    Configuration configuration;
    configuration.queueLimit = queueLimit;
    configuration.diskLimit = diskLimit;
    configuration.clock = &clock;
    return create(configuration);
}

const std::shared_ptr<ProductDiagnostics>& ProductDiagnostics::shared() {
    static const std::shared_ptr<ProductDiagnostics> instance = create(Configuration{});
    return instance;
}

// ---- Starting and status ---------------------------------------------------------

void ProductDiagnostics::start(const std::filesystem::path& directory, const DiagnosticEnvironment& environment) {
    // The slots are made here, outside the lock, and only here: nothing is
    // queued before start, and no recording caller ever allocates.
    auto slots = std::make_unique<Slot[]>(2 * static_cast<std::size_t>(queueLimit_));
    std::lock_guard lock(stateLock_);
    if (statusValue_.enabled || closed_ || environment_ || !environment.valid()) return;
    root_ = withoutTrailingSeparators(directory);
    environment_ = environment;
    slots_ = std::move(slots);
    statusValue_.enabled = true;
    // Release: a caller that sees events accepted sees the slots.
    ticket_.fetch_or(kAccepting, std::memory_order_release);
    recording_.store(true, std::memory_order_relaxed);
}

DiagnosticStatus ProductDiagnostics::status() const {
    std::lock_guard lock(stateLock_);
    return currentStatus();
}

DiagnosticStatus ProductDiagnostics::currentStatus() const noexcept {
    // Under the lock the generation stays, so one reading of the word gives
    // accepted and dropped as of one moment.
    const std::uint64_t word = ticket_.load(std::memory_order_acquire);
    const std::uint64_t tickets = word & kTicketMask;
    const std::uint64_t limit = static_cast<std::uint64_t>(queueLimit_);
    DiagnosticStatus status = statusValue_;
    status.accepted = base_[(word >> kGenerationShift) & 1].load(std::memory_order_relaxed) + tickets;
    const std::uint64_t overLimit = tickets > limit ? tickets - limit : 0;
    status.dropped = saturatingAdd(saturatingAdd(status.dropped, droppedOverLimit_), overLimit);
    return status;
}

std::vector<platform::Uuid> ProductDiagnostics::queuedActivities() const {
    std::vector<platform::Uuid> activities;
    if (!slots_) return activities;
    const std::uint64_t word = ticket_.load(std::memory_order_acquire);
    const std::uint64_t generation = (word >> kGenerationShift) & 1;
    const std::uint64_t base = base_[generation].load(std::memory_order_relaxed);
    const std::uint64_t queued = std::min<std::uint64_t>(word & kTicketMask, static_cast<std::uint64_t>(queueLimit_));
    const Slot* slots = slots_.get() + generation * static_cast<std::uint64_t>(queueLimit_);
    for (std::uint64_t index = 0; index < queued; ++index) {
        // One still being written is not queued yet, as if its caller had
        // not reached the queue.
        if (slots[index].sequence.load(std::memory_order_acquire) != base + index + 1) continue;
        if (const auto activity = slots[index].event.activity()) activities.push_back(*activity);
    }
    return activities;
}

// ---- Recording -------------------------------------------------------------------

DiagnosticScope ProductDiagnostics::scope(DiagnosticModule module, DiagnosticOperation operation,
                                          DiagnosticSource source) {
    const DiagnosticActivity activity = begin(module, operation, source);
    return DiagnosticScope(shared_from_this(), activity);
}

DiagnosticActivity ProductDiagnostics::begin(DiagnosticModule module, DiagnosticOperation operation,
                                             DiagnosticSource source) {
    const auto uptime = clock_->uptime().count();
    const DiagnosticActivity activity{activityIdentifier(), module, operation,
                                      uptime < 0 ? 0u : static_cast<std::uint64_t>(uptime)};
    append(module, operation, DiagnosticPhase::began, DiagnosticOutcome::pending, DiagnosticFailure::none, source,
           std::nullopt, std::nullopt, &activity);
    return activity;
}

void ProductDiagnostics::end(const DiagnosticActivity& activity, DiagnosticOutcome outcome, DiagnosticFailure failure,
                             std::optional<std::int64_t> count, std::optional<std::int64_t> httpStatus) {
    append(activity.module, activity.operation, DiagnosticPhase::finished, outcome, failure, DiagnosticSource::none,
           count, httpStatus, &activity);
}

void ProductDiagnostics::event(DiagnosticModule module, DiagnosticOperation operation, DiagnosticPhase phase,
                               DiagnosticOutcome outcome, DiagnosticFailure failure, DiagnosticSource source,
                               std::optional<std::int64_t> count, std::optional<std::int64_t> httpStatus) {
    append(module, operation, phase, outcome, failure, source, count, httpStatus, nullptr);
}

void ProductDiagnostics::append(DiagnosticModule module, DiagnosticOperation operation, DiagnosticPhase phase,
                                DiagnosticOutcome outcome, DiagnosticFailure failure, DiagnosticSource source,
                                std::optional<std::int64_t> count, std::optional<std::int64_t> httpStatus,
                                const DiagnosticActivity* activity) {
    // Before start and after the end nothing is recorded; the lock below
    // decides, this only spares those calls the clock reads.
    if (!recording_.load(std::memory_order_relaxed)) return;

    // The event is made and its clocks read before the lock, which then only
    // numbers, counts and queues it: callers on several threads wait for
    // each other's few nanoseconds, not for each other's clock reads. A time
    // older than the latest one seen before this read means the clock went
    // back; one older than a time another caller read meanwhile does not.
    const std::uint64_t floor = lastUTC_.load(std::memory_order_acquire);
    DiagnosticEvent event;
    event.utcMilliseconds_ = milliseconds(clock_->wallNow());
    if (activity) {
        const auto uptime = clock_->uptime().count();
        const std::uint64_t current = uptime < 0 ? 0u : static_cast<std::uint64_t>(uptime);
        const std::uint64_t elapsed = current < activity->started ? 0 : (current - activity->started) / 1'000'000;
        event.elapsedMilliseconds_ = std::min(elapsed, DiagnosticEvent::kMaximumElapsedMilliseconds);
        event.activity_ = activity->id;
    }
    event.module_ = module;
    event.operation_ = operation;
    event.phase_ = phase;
    event.outcome_ = outcome;
    event.failure_ = failure;
    event.source_ = source;
    event.count_ = boundedCount(count);
    event.httpStatus_ = boundedHttpStatus(httpStatus);
    const std::uint64_t now = event.utcMilliseconds_;

    // The ticket: one compare-and-swap numbers the event, counts it as
    // accepted and queued or dropped, and takes its slot, so callers on
    // several cores move one cache line per event between them. Its order
    // is the order of the sequences, and it follows each thread's order and
    // every happens-before between threads. Nothing is counted once events
    // are no longer accepted, the sequences reached the counters' maximum,
    // or (never in practice) a batch holds 2^48 - 1 events.
    std::uint64_t word = ticket_.load(std::memory_order_acquire);
    std::uint64_t base = 0;
    do {
        if ((word & kAccepting) == 0 || (word & kTicketMask) == kTicketMask) return;
        base = base_[(word >> kGenerationShift) & 1].load(std::memory_order_relaxed);
        if (base + (word & kTicketMask) == kDiagnosticCounterMaximum) return;
    } while (!ticket_.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire));
    const std::uint64_t index = word & kTicketMask;

    // Before the slot is written, so a drain that takes the event also sees
    // the clock it read.
    noteClock(now, floor);
    if (index >= static_cast<std::uint64_t>(queueLimit_)) return; // dropped: the word counted it

    // The slot is this caller's alone until the drain of its batch, which
    // waits for its sequence.
    const std::uint64_t sequence = base + index + 1;
    Slot& slot = slots_[((word >> kGenerationShift) & 1) * static_cast<std::uint64_t>(queueLimit_) + index];
    event.sequence_ = sequence;
    slot.event = event;
    slot.sequence.store(sequence, std::memory_order_release);
    scheduleDrainFor(index == 0);
}

void ProductDiagnostics::noteClock(std::uint64_t utcMilliseconds, std::uint64_t floor) noexcept {
    if (utcMilliseconds < floor) [[unlikely]] {
        std::lock_guard lock(stateLock_);
        localClockMovedBack_ = true;
        statusValue_.clockMovedBack = true;
    }
    // Written only when it grows, about once a millisecond, so that every
    // caller's reading of it stays a cache hit.
    std::uint64_t latest = lastUTC_.load(std::memory_order_relaxed);
    while (utcMilliseconds > latest &&
           !lastUTC_.compare_exchange_weak(latest, utcMilliseconds, std::memory_order_release,
                                           std::memory_order_relaxed)) {}
}

void ProductDiagnostics::scheduleDrainFor(bool firstOfBatch) noexcept {
    if (!firstOfBatch && !drainUnscheduled_.load(std::memory_order_relaxed)) return;
    if (!firstOfBatch && !drainUnscheduled_.exchange(false, std::memory_order_relaxed)) return;
    if (!scheduleDrain()) drainUnscheduled_.store(true, std::memory_order_relaxed);
}

bool ProductDiagnostics::scheduleDrain() noexcept {
    // Recording never throws, also from a scope's destructor: when the queue
    // cannot take the drain (its thread cannot start), the event stays queued
    // and the next one tries again.
    try {
        worker_->asyncAfter(kDrainDelay, [weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->store_->drain();
        });
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<ProductDiagnostics::Batch> ProductDiagnostics::takeBatch() {
    std::vector<DiagnosticEvent> events;
    std::uint64_t base = 0;
    std::uint64_t queued = 0;
    const Slot* slots = nullptr;
    std::optional<Batch> batch;
    {
        std::lock_guard lock(stateLock_);
        if (!environment_ || !root_ || !slots_) return std::nullopt;
        // The next generation starts empty; its base is set before the word
        // moves to it, and no caller of the batch taken here can be left
        // using it: the one before it is drained.
        std::uint64_t word = ticket_.load(std::memory_order_acquire);
        std::uint64_t next = 0;
        do {
            if ((word & kTicketMask) == 0) return std::nullopt;
            const std::uint64_t generation = ((word >> kGenerationShift) + 1) & kGenerationMask;
            base_[generation & 1].store(base_[(word >> kGenerationShift) & 1].load(std::memory_order_relaxed) +
                                            (word & kTicketMask),
                                        std::memory_order_relaxed);
            next = (word & kAccepting) | (generation << kGenerationShift);
        } while (!ticket_.compare_exchange_weak(word, next, std::memory_order_acq_rel, std::memory_order_acquire));
        drainUnscheduled_.store(false, std::memory_order_relaxed);
        const std::uint64_t tickets = word & kTicketMask;
        const std::uint64_t generation = (word >> kGenerationShift) & 1;
        queued = std::min<std::uint64_t>(tickets, static_cast<std::uint64_t>(queueLimit_));
        droppedOverLimit_ = saturatingAdd(droppedOverLimit_, tickets - queued);
        base = base_[generation].load(std::memory_order_relaxed);
        slots = slots_.get() + generation * static_cast<std::uint64_t>(queueLimit_);
        batch.emplace(Batch{{}, *environment_, *root_});
        events = std::move(spareQueue_);
        spareQueue_ = {};
    }
    // Outside the lock: a caller that took its ticket may still be writing
    // its slot (for a few nanoseconds, unless it was preempted).
    events.clear();
    events.reserve(queued);
    for (std::uint64_t index = 0; index < queued; ++index) {
        while (slots[index].sequence.load(std::memory_order_acquire) != base + index + 1) std::this_thread::yield();
        events.push_back(slots[index].event);
    }
    batch->events = std::move(events);
    return batch;
}

void ProductDiagnostics::recycle(std::vector<DiagnosticEvent>&& events) {
    events.clear();
    std::lock_guard lock(stateLock_);
    if (events.capacity() > spareQueue_.capacity()) spareQueue_ = std::move(events);
}

void ProductDiagnostics::observeClock(std::uint64_t utcMilliseconds) {
    const std::uint64_t now = milliseconds(clock_->wallNow());
    {
        std::lock_guard lock(stateLock_);
        if (now < utcMilliseconds) {
            localClockMovedBack_ = true;
            statusValue_.clockMovedBack = true;
        }
    }
    noteClock(utcMilliseconds, 0);
}

std::uint64_t ProductDiagnostics::milliseconds(platform::WallTime time) noexcept {
    const auto nanoseconds = time.time_since_epoch().count();
    if (nanoseconds < 0) return 0;
    const auto whole = static_cast<std::uint64_t>(nanoseconds / 1'000'000);
    return std::min(whole, DiagnosticEvent::kMaximumUtcMilliseconds);
}

DiagnosticFailure ProductDiagnostics::failure(const std::exception_ptr& error) noexcept {
    using StorageCode = DiagnosticStorageError::Case;
    using SwitchCode = DesktopSwitchError::Case;
    try {
        std::rethrow_exception(error);
    } catch (const DiagnosticStorageError& storageError) {
        switch (storageError.errorCase()) {
        case StorageCode::busy: return DiagnosticFailure::busy;
        case StorageCode::capacity: return DiagnosticFailure::capacity;
        case StorageCode::unsafe: return DiagnosticFailure::unsafeStorage;
        default: return DiagnosticFailure::storage;
        }
    } catch (const DesktopSwitchError& switchError) {
        switch (switchError.errorCase()) {
        case SwitchCode::busy: return DiagnosticFailure::busy;
        case SwitchCode::unsafePath: return DiagnosticFailure::unsafeStorage;
        default: return DiagnosticFailure::storage;
        }
    } catch (const platform::PrivateDirectoryError& folderError) {
        switch (folderError.errorCase()) {
        case platform::PrivateDirectoryError::Case::busy: return DiagnosticFailure::busy;
        case platform::PrivateDirectoryError::Case::unsafePath: return DiagnosticFailure::unsafeStorage;
        default: return DiagnosticFailure::storage;
        }
    } catch (const DiagnosticCancellationError&) {
        return DiagnosticFailure::cancelled;
    } catch (...) {
        return DiagnosticFailure::storage;
    }
}

// ---- Flush and the end of the session ----------------------------------------------

void ProductDiagnostics::flush(std::function<void(DiagnosticStatus)> completion) {
    worker_->async([self = shared_from_this(), completion = std::move(completion)] {
        self->store_->drain();
        completion(self->status());
    });
}

DiagnosticStatus ProductDiagnostics::flush() {
    auto promise = std::make_shared<std::promise<DiagnosticStatus>>();
    auto result = promise->get_future();
    flush([promise](DiagnosticStatus status) { promise->set_value(status); });
    return result.get();
}

void ProductDiagnostics::finishSession(std::function<void(DiagnosticStatus)> completion) {
    {
        std::lock_guard lock(stateLock_);
        closed_ = true;
        statusValue_.enabled = false;
        ticket_.fetch_and(~kAccepting, std::memory_order_acq_rel);
        recording_.store(false, std::memory_order_relaxed);
    }
    worker_->async([self = shared_from_this(), completion = std::move(completion)] {
        self->store_->closeSession();
        completion(self->status());
    });
}

DiagnosticStatus ProductDiagnostics::finishSession() {
    auto promise = std::make_shared<std::promise<DiagnosticStatus>>();
    auto result = promise->get_future();
    finishSession([promise](DiagnosticStatus status) { promise->set_value(status); });
    return result.get();
}

} // namespace tessory::storage
