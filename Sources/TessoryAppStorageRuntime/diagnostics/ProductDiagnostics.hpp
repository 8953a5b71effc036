#pragma once
// The application-wide recorder of the diagnostics log.
//
// Callers record activities (scope/begin/end) and single events made only of
// the closed vocabulary and bounded integers. Every entry point may be called
// from any thread; none throws, none does file or network work on the
// caller's thread: an event is made and timed before, then numbered, counted
// and queued by one compare-and-swap of a shared word, without a lock, and a
// drain on the recorder's serial worker queue, scheduled 500 ms
// after the first queued event, writes the whole queue as one segment file of
// the store (as several, in order, when a nearly full queue holds more than
// one file's 1 MiB). Recording before start(), after finishSession() or with a full
// queue costs nothing and never fails; every accepted event ends up counted
// exactly once as persisted, dropped or of unknown outcome.
//
// The store is one private directory with a lock file ("diagnostics.lock",
// flock) that admits one pass at a time across processes; it holds segment and
// session record files within byte, member and age limits, and can be exported
// as a ZIP archive. What a pass does is in ProductDiagnosticsStore.hpp.
//
// Threads: the worker queue "tessory.product-diagnostics" runs drains, flushes,
// the closing of the session and the capture of an export, one at a time; the
// export queue "tessory.product-diagnostics-export" assembles archives; a third
// queue fires export time-outs. The blocking forms of flush, finishSession and
// exportSnapshot must not be called from those queues.
//
// A recorder is always owned by a shared_ptr (create() or shared()); scheduled
// drains hold it weakly, open scopes and pending completions strongly.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticEnvironment.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticEvent.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticExport.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticScope.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStatus.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsRecovery.hpp"
#include "TessoryPlatform/runtime/AdaptiveMutex.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace tessory::platform {
class SerialWorkQueue;
}

namespace tessory::storage {

class DiagnosticExportRequest;

namespace diagnostics {
class Store;
} // namespace diagnostics

class ProductDiagnostics : public std::enable_shared_from_this<ProductDiagnostics> {
public:
    static constexpr std::int64_t kMaximumQueueLimit = 8192;
    static constexpr std::int64_t kMinimumDiskLimit = 1024;
    static constexpr std::int64_t kMaximumDiskLimit = 134'217'728;
    static constexpr std::chrono::milliseconds kDrainDelay{500};

    struct Configuration {
        std::int64_t queueLimit = 1024; // clamped to 1 ... 8,192
        std::int64_t diskLimit = 67'108'864; // clamped to 1 KiB ... 128 MiB
        // Wall time for events, uptime for activities and export deadlines.
        // Requires: outlives the recorder. SystemClock::shared() when null.
        const platform::Clock* clock = nullptr;
        // Serial queues; thread queues with the recorder's labels when null.
        std::shared_ptr<platform::SerialWorkQueue> worker;
        std::shared_ptr<platform::SerialWorkQueue> exporter;
        std::shared_ptr<platform::SerialWorkQueue> timeouts;
    };

    static std::shared_ptr<ProductDiagnostics> create(const Configuration& configuration);
    static std::shared_ptr<ProductDiagnostics> create(std::int64_t queueLimit, std::int64_t diskLimit,
                                                      const platform::Clock& clock = platform::SystemClock::shared());
    // The one recorder of the application: queue limit 1,024, disk limit
    // 64 MiB, the system clock; made on first use.
    static const std::shared_ptr<ProductDiagnostics>& shared();

    ~ProductDiagnostics();
    ProductDiagnostics(const ProductDiagnostics&) = delete;
    ProductDiagnostics& operator=(const ProductDiagnostics&) = delete;

    // Turns recording on once, with a valid environment; every other call
    // changes nothing. Touches no file: the first drain secures the store.
    void start(const std::filesystem::path& directory, const DiagnosticEnvironment& environment);

    DiagnosticStatus status() const;

    DiagnosticScope scope(DiagnosticModule module, DiagnosticOperation operation, DiagnosticSource source);
    // Returns the activity in every state, recorded or not.
    DiagnosticActivity begin(DiagnosticModule module, DiagnosticOperation operation, DiagnosticSource source);
    void end(const DiagnosticActivity& activity, DiagnosticOutcome outcome, DiagnosticFailure failure,
             std::optional<std::int64_t> count = std::nullopt, std::optional<std::int64_t> httpStatus = std::nullopt);
    void event(DiagnosticModule module, DiagnosticOperation operation, DiagnosticPhase phase, DiagnosticOutcome outcome,
               DiagnosticFailure failure, DiagnosticSource source, std::optional<std::int64_t> count = std::nullopt,
               std::optional<std::int64_t> httpStatus = std::nullopt);

    // Runs a drain now on the worker queue; the completion gets the status
    // after it (on the worker queue). No time-out of its own.
    void flush(std::function<void(DiagnosticStatus)> completion);
    DiagnosticStatus flush();

    // Stops recording for good, drains what was queued and saves the closed
    // session record. No deadline of its own; the application waits 0.5 s.
    void finishSession(std::function<void(DiagnosticStatus)> completion);
    DiagnosticStatus finishSession();

    // One export at a time: unavailable without a started store, busy while
    // another export runs. The time-out (seconds; non-finite gives 30, then
    // 0.001 ... 300) and a stop request end the wait with timedOut or the
    // cancellation error; the work stops at its next check.
    std::shared_ptr<DiagnosticExportRequest> beginExport(std::optional<double> timeoutSeconds);
    DiagnosticExport exportSnapshot(std::optional<double> timeoutSeconds, std::stop_token stop = {});
    bool isExportInProgress() const;

    const platform::Uuid& session() const noexcept { return session_; }
    std::int64_t queueLimit() const noexcept { return queueLimit_; }
    std::int64_t diskLimit() const noexcept { return diskLimit_; }
    const platform::Clock& clock() const noexcept { return *clock_; }

    // Milliseconds since 1970 of a wall time: 0 before 1970, at most
    // 9,999,999,999,999, rounded toward zero.
    static std::uint64_t milliseconds(platform::WallTime time) noexcept;
    // The failure class of a thrown error.
    static DiagnosticFailure failure(const std::exception_ptr& error) noexcept;

    // The store and its worker state, for tests of the store's passes.
    diagnostics::Store& storeForTesting() noexcept { return *store_; }

private:
    friend class diagnostics::Store;
    friend class DiagnosticExportRequest;

    struct Batch {
        std::vector<DiagnosticEvent> events;
        DiagnosticEnvironment environment;
        std::filesystem::path root;
    };

    explicit ProductDiagnostics(const Configuration& configuration);

    void append(DiagnosticModule module, DiagnosticOperation operation, DiagnosticPhase phase,
                DiagnosticOutcome outcome, DiagnosticFailure failure, DiagnosticSource source,
                std::optional<std::int64_t> count, std::optional<std::int64_t> httpStatus,
                const DiagnosticActivity* activity);
    std::optional<Batch> takeBatch();
    // Hands the storage of a drained batch back for the next queue.
    void recycle(std::vector<DiagnosticEvent>&& events);
    void observeClock(std::uint64_t utcMilliseconds);
    void reserveExport();
    void clearExporting();
    // Whether the drain is now scheduled.
    bool scheduleDrain() noexcept;
    // After an event was queued: the batch's first event schedules its drain,
    // and any later one does when that failed.
    void scheduleDrainFor(bool firstOfBatch) noexcept;
    void noteClock(std::uint64_t utcMilliseconds, std::uint64_t floor) noexcept;
    // statusValue_ with the counts kept in the ticket word. Requires:
    // stateLock_ held.
    DiagnosticStatus currentStatus() const noexcept;
    // The activities of the events queued and written so far. Requires:
    // stateLock_ held.
    std::vector<platform::Uuid> queuedActivities() const;

    // One queued event: its sequence is stored (release) after the event, so
    // the drain, which knows the sequence each slot is due, reads a slot only
    // once its caller has written it. A slot has cache lines of its own, so
    // callers writing neighbouring slots do not take lines from each other.
    struct alignas(64) Slot {
        std::atomic<std::uint64_t> sequence{0};
        DiagnosticEvent event;
    };

    // ---- the ticket word: recording callers' only shared write ----
    // A recording caller numbers, counts and queues its event with one
    // compare-and-swap of this word, and writes nothing else shared but its
    // own slot (see append). It holds whether events are accepted, the
    // generation of the current batch (whose parity picks its half of
    // slots_) and the number of events accepted into the batch: the first
    // queueLimit_ of them are queued, the rest dropped. The drain starts the
    // next batch, under stateLock_, by moving to the next generation with no
    // events.
    static constexpr std::uint64_t kAccepting = std::uint64_t{1} << 63;
    static constexpr int kGenerationShift = 48;
    static constexpr std::uint64_t kGenerationMask = (std::uint64_t{1} << 15) - 1;
    static constexpr std::uint64_t kTicketMask = (std::uint64_t{1} << kGenerationShift) - 1;
    alignas(64) std::atomic<std::uint64_t> ticket_{0};

    // ---- read by every recording caller, written seldom ----
    // Kept apart from the ticket word so that reading them costs no transfer.
    // The sequence before each generation's first event, by parity: written
    // before the ticket word moves to that generation.
    alignas(64) std::array<std::atomic<std::uint64_t>, 2> base_{};
    // The latest event time seen; raised (never lowered) after a caller took
    // its ticket, read before it.
    std::atomic<std::uint64_t> lastUTC_{0};
    // Whether recording is on: statusValue_.enabled, readable without the lock.
    std::atomic<bool> recording_{false};
    // A batch's first event could not schedule its drain; the next one tries.
    std::atomic<bool> drainUnscheduled_{false};
    const std::int64_t queueLimit_;
    const platform::Clock* const clock_;
    // Two batches of queueLimit_ slots, from start() on.
    std::unique_ptr<Slot[]> slots_;

    // ---- kept under stateLock_ ----
    alignas(64) mutable platform::AdaptiveMutex stateLock_;
    std::vector<DiagnosticEvent> spareQueue_;
    bool exporting_ = false;
    bool closed_ = false;
    // accepted, and the part of dropped over the queue limit, are kept in the
    // ticket word and droppedOverLimit_: read it through currentStatus().
    DiagnosticStatus statusValue_;
    // Events over the queue limit in the batches already taken.
    std::uint64_t droppedOverLimit_ = 0;
    std::optional<DiagnosticEnvironment> environment_;
    std::optional<std::filesystem::path> root_;
    bool localClockMovedBack_ = false;
    std::optional<diagnostics::RecoverySummary> recoverySummary_;

    // ---- constant ----
    const platform::Uuid session_;
    const std::int64_t diskLimit_;
    const std::shared_ptr<platform::SerialWorkQueue> worker_;
    const std::shared_ptr<platform::SerialWorkQueue> exporter_;
    const std::shared_ptr<platform::SerialWorkQueue> timeouts_;

    // ---- worker queue ----
    std::unique_ptr<diagnostics::Store> store_;
};

} // namespace tessory::storage
