#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"

#include "TessoryAppStorageRuntime/switcher/errors/DesktopSwitchError.hpp"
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
    // The queue's storage is taken here, outside the lock; nothing was
    // queued before start, so the empty queue gives way to it.
    std::vector<DiagnosticEvent> storage;
    storage.reserve(static_cast<std::size_t>(queueLimit_));
    std::lock_guard lock(stateLock_);
    if (statusValue_.enabled || closed_ || environment_ || !environment.valid()) return;
    root_ = withoutTrailingSeparators(directory);
    environment_ = environment;
    if (queue_.empty() && queue_.capacity() < storage.capacity()) queue_ = std::move(storage);
    statusValue_.enabled = true;
    accepting_ = true;
    recording_.store(true, std::memory_order_relaxed);
}

DiagnosticStatus ProductDiagnostics::status() const {
    std::lock_guard lock(stateLock_);
    return currentStatus();
}

DiagnosticStatus ProductDiagnostics::currentStatus() const noexcept {
    DiagnosticStatus status = statusValue_;
    status.accepted = nextSequence_;
    status.dropped = saturatingAdd(status.dropped, droppedOverLimit_);
    return status;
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

    std::lock_guard lock(stateLock_);
    if (!accepting_ || nextSequence_ == kDiagnosticCounterMaximum) return;
    if (now < floor) [[unlikely]] {
        localClockMovedBack_ = true;
        statusValue_.clockMovedBack = true;
    }
    if (now > lastUTC_.load(std::memory_order_relaxed)) lastUTC_.store(now, std::memory_order_release);
    // nextSequence_ never passes the counters' maximum, so it is the
    // saturated count of accepted events.
    ++nextSequence_;
    if (static_cast<std::int64_t>(queue_.size()) >= queueLimit_) {
        droppedOverLimit_ = saturatingAdd(droppedOverLimit_, 1);
        return;
    }
    event.sequence_ = nextSequence_;
    queue_.push_back(event);

    if (!scheduled_) scheduled_ = scheduleDrain();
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
    // The next queue gets its whole storage before the lock, so that no
    // recording caller ever allocates under it.
    std::vector<DiagnosticEvent> next;
    {
        std::lock_guard lock(stateLock_);
        next = std::move(spareQueue_);
        spareQueue_ = {};
    }
    next.clear();
    try {
        next.reserve(static_cast<std::size_t>(queueLimit_));
    } catch (const std::bad_alloc&) {
        // Then the queue grows as it fills, as before.
    }
    std::lock_guard lock(stateLock_);
    scheduled_ = false;
    if (queue_.empty() || !environment_ || !root_) {
        spareQueue_ = std::move(next);
        return std::nullopt;
    }
    Batch batch{std::move(queue_), *environment_, *root_};
    queue_ = std::move(next);
    return batch;
}

void ProductDiagnostics::recycle(std::vector<DiagnosticEvent>&& events) {
    events.clear();
    std::lock_guard lock(stateLock_);
    if (events.capacity() > spareQueue_.capacity()) spareQueue_ = std::move(events);
}

void ProductDiagnostics::observeClock(std::uint64_t utcMilliseconds) {
    std::lock_guard lock(stateLock_);
    const std::uint64_t now = milliseconds(clock_->wallNow());
    if (now < utcMilliseconds) {
        localClockMovedBack_ = true;
        statusValue_.clockMovedBack = true;
    }
    if (utcMilliseconds > lastUTC_.load(std::memory_order_relaxed))
        lastUTC_.store(utcMilliseconds, std::memory_order_release);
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
        accepting_ = false;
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
