/*
 * Decides for each store call whether it goes on, fails or crashes, by counting the call and
 * comparing the new counts with the points a test has set. Counting and logging happen in one
 * locked step, so the order of accesses() agrees with the ordinals. A crash takes two steps:
 * beforeWrite() only returns the decision, and calls are refused once the store has called
 * markCrashed().
 */
#include "App/AccountController/support/StoreFaultInjector.hpp"

namespace tessory::testing {

std::string_view toString(StoreKind kind) noexcept {
    switch (kind) {
    case StoreKind::accounts: return "accounts";
    case StoreKind::imports: return "imports";
    case StoreKind::queue: return "queue";
    }
    return "unknown";
}

// Needs the call to be counted already, so ordinal 1 is the first call. With 3 writes in all and 1
// to the queue, a queue write hits the points {any, 3} and {queue, 1}. Points of other stores are
// skipped, since their unchanged count would match again.
bool StoreFaultInjector::hits(const std::vector<StoreFaultPoint>& points, StoreKind store, const Counted& counted) {
    for (const auto& point : points) {
        if (point.store && *point.store != store) continue;
        if (counted.of(point.store) == point.ordinal) return true;
    }
    return false;
}

void StoreFaultInjector::failWrite(StoreFaultPoint point) {
    std::lock_guard lock(mutex_);
    failingWrites_.push_back(point);
}

void StoreFaultInjector::failRead(StoreFaultPoint point) {
    std::lock_guard lock(mutex_);
    failingReads_.push_back(point);
}

void StoreFaultInjector::crashAtWrite(StoreFaultPoint point, CrashLanding landing) {
    std::lock_guard lock(mutex_);
    crash_ = std::make_pair(point, landing);
}

StoreFaultInjector::WriteDecision StoreFaultInjector::beforeWrite(StoreKind store, std::string_view operation) {
    std::lock_guard lock(mutex_);
    // Thrown before counting, so refused calls leave the counts and the log as the crash left
    // them.
    if (crashed_) throw SimulatedCrash();
    writes_.add(store);
    accesses_.push_back({store, std::string(operation), true});
    // Checked before the failing writes, so a crash wins when both name the same write.
    if (crash_ && hits({crash_->first}, store, writes_)) {
        return crash_->second == CrashLanding::writeLands ? WriteDecision::crashAfterLanding
                                                          : WriteDecision::crashBeforeLanding;
    }
    return hits(failingWrites_, store, writes_) ? WriteDecision::fail : WriteDecision::proceed;
}

bool StoreFaultInjector::beforeRead(StoreKind store, std::string_view operation) {
    std::lock_guard lock(mutex_);
    if (crashed_) throw SimulatedCrash();
    reads_.add(store);
    accesses_.push_back({store, std::string(operation), false});
    return hits(failingReads_, store, reads_);
}

void StoreFaultInjector::markCrashed() {
    std::lock_guard lock(mutex_);
    crashed_ = true;
}

bool StoreFaultInjector::crashed() const {
    std::lock_guard lock(mutex_);
    return crashed_;
}

std::size_t StoreFaultInjector::writeCount(std::optional<StoreKind> store) const {
    std::lock_guard lock(mutex_);
    return writes_.of(store);
}

std::size_t StoreFaultInjector::readCount(std::optional<StoreKind> store) const {
    std::lock_guard lock(mutex_);
    return reads_.of(store);
}

std::vector<StoreFaultInjector::Access> StoreFaultInjector::accesses() const {
    std::lock_guard lock(mutex_);
    return accesses_;
}

} // namespace tessory::testing
