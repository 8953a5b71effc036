#pragma once
// Where the in-memory stores of the harness fail: at the N-th write or the
// N-th read of one store (or of all of them together), with the store's own
// error, or by "crashing the process" at the N-th write.
//
// Counting: every call of a mutating member is one write (counted when it is
// made, before the store checks anything); every load or read-back is one
// read. Ordinals start at 1. The stores of one harness share one injector, so
// a crash at the N-th write of all stores is a kill at the N-th durable step
// of an operation, and a sweep over N finds every such step.
//
// A crash: the crashing write either lands or not (CrashLanding), then that
// store and every other store of the injector refuse every call with
// SimulatedCrash, as a killed process does nothing more. The test then builds
// new stores from each store's surviving contents (a restart).
// Thread-safe.

#include <array>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::testing {

enum class StoreKind { accounts, imports, queue };

std::string_view toString(StoreKind kind) noexcept;

// The N-th write or read of one store, or of every store when `store` is empty.
struct StoreFaultPoint {
    std::optional<StoreKind> store;
    std::size_t ordinal = 1;
};

enum class CrashLanding { writeLands, writeLost };

// What every call of a store throws once the process "died".
class SimulatedCrash : public std::runtime_error {
public:
    SimulatedCrash() : std::runtime_error("simulated process crash: the store refuses every call") {}
};

class StoreFaultInjector {
public:
    enum class WriteDecision { proceed, fail, crashAfterLanding, crashBeforeLanding };

    struct Access {
        StoreKind store;
        std::string operation;
        bool write = false;
    };

    void failWrite(StoreFaultPoint point);
    void failRead(StoreFaultPoint point);
    void crashAtWrite(StoreFaultPoint point, CrashLanding landing);

    // ---- for the stores ----
    // Counts a write and says what to do with it. Throws SimulatedCrash after a crash.
    WriteDecision beforeWrite(StoreKind store, std::string_view operation);
    // Counts a read; true when it must fail. Throws SimulatedCrash after a crash.
    bool beforeRead(StoreKind store, std::string_view operation);
    // Marks the process dead (a store calls it at the crashing write).
    void markCrashed();

    bool crashed() const;
    std::size_t writeCount(std::optional<StoreKind> store = std::nullopt) const;
    std::size_t readCount(std::optional<StoreKind> store = std::nullopt) const;
    // Every counted access in order (a sweep reads which write it crashed at).
    std::vector<Access> accesses() const;

private:
    // Index 0 counts every store, 1 + the kind's value one store.
    struct Counted {
        std::array<std::size_t, 4> counts{};
        void add(StoreKind kind) {
            ++counts[0];
            ++counts[1 + static_cast<std::size_t>(kind)];
        }
        std::size_t of(std::optional<StoreKind> kind) const {
            return counts[kind ? 1 + static_cast<std::size_t>(*kind) : 0];
        }
    };

    static bool hits(const std::vector<StoreFaultPoint>& points, StoreKind store, const Counted& counted);

    mutable std::mutex mutex_;
    Counted writes_;
    Counted reads_;
    std::vector<StoreFaultPoint> failingWrites_;
    std::vector<StoreFaultPoint> failingReads_;
    std::optional<std::pair<StoreFaultPoint, CrashLanding>> crash_;
    bool crashed_ = false;
    std::vector<Access> accesses_;
};

} // namespace tessory::testing
