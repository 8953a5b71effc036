// The running session's record file: built from the recorder's state, saved
// crash-safely, and never written over bytes this recorder did not write.

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsStore.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"

#include <nlohmann/json.hpp>

namespace tessory::storage::diagnostics {

namespace {

using Code = DiagnosticStorageError::Case;

} // namespace

// Takes the recorder's counters, clock and flags under one hold of its lock, so that they belong
// to the same moment; the scan later refuses a record whose counters contradict each other. The
// retirement fields come from the store's own worker state. Throws unavailable while the recorder
// has no environment.
SessionRecord Store::currentRecord() const {
    std::lock_guard lock(recorder_.stateLock_);
    if (!recorder_.environment_) fail(Code::unavailable);
    const DiagnosticStatus status = recorder_.currentStatus();
    SessionRecord record;
    record.schema = 1;
    record.session = recorder_.session();
    record.environment = *recorder_.environment_;
    record.recoverySummary = recorder_.recoverySummary_;
    record.accepted = status.accepted;
    record.persisted = status.persisted;
    record.dropped = status.dropped;
    record.writeFailures = status.writeFailures;
    record.unknownWrites = status.unknownWrites;
    record.expiredSegments = status.expiredSegments;
    record.capacityRetiredSegments = status.capacityRetiredSegments;
    record.retiredEvents = retiredOwnEvents_;
    record.capacityRetirement = capacityRetirement_;
    record.lastUTC = recorder_.lastUTC_;
    record.clockMovedBack = recorder_.localClockMovedBack_;
    record.closed = recorder_.closed_;
    return record;
}

// Writes the record only when its bytes differ from the file's. totalBytes and memberCount must
// describe the directory as it is now; the result gives the new byte total and whether a file was
// added, so that the caller can carry both on.
SessionSave Store::saveSession(const platform::PrivateDirectory& directory, const Path& root, const Lease& lease,
                               std::int64_t totalBytes, std::int64_t memberCount) {
    const std::string name = stateFileName(recorder_.session());
    const SessionRecord record = currentRecord();
    const platform::Bytes bytes = encodeDiagnosticRecord(toJson(record));
    if (bytes.size() > SessionRecord::kMaximumBytes) fail(Code::capacity);

    std::optional<platform::FileIdentity> existing;
    try {
        existing = platform::identityOfEntry(directory.fd(), name);
    } catch (const std::exception&) {
        fail(Code::unsafe);
    }

    std::optional<Qualified> replaced;
    if (existing) {
        Qualified current = readFile(name, directory, true, nullptr);
        // Two versions are accepted: the last one confirmed as written, and one whose publication
        // failed after the rename. With neither in memory, an existing file is refused whatever it
        // holds.
        if (current.bytes != ownedStateBytes_ && current.bytes != pendingStateBytes_) fail(Code::unsafe);
        // What the file holds settles which version won, so the pending one is no longer needed.
        ownedStateBytes_ = current.bytes;
        pendingStateBytes_.reset();
        if (current.bytes == bytes) {
            verify(lease, directory, root);
            ownedStateBytes_ = bytes;
            return SessionSave{totalBytes, false};
        }
        replaced = std::move(current);
    } else if (ownedStateBytes_ || pendingStateBytes_) {
        fail(Code::unsafe); // a record this recorder wrote has vanished
    }

    const std::int64_t diskLimit = recorder_.diskLimit();
    const std::int64_t oldSize = replaced ? replaced->pin.size : 0;
    const auto newSize = static_cast<std::int64_t>(bytes.size());
    // The new bytes must fit beside the old ones, since both files exist until the exchange. With
    // a limit of 1000, a total of 900, an old record of 200 and a new one of 150, the end total
    // would be 850, yet the save is refused because only 100 are free. For the same reason one
    // member slot must be free even when replacing.
    if (totalBytes < 0 || totalBytes > diskLimit || newSize > diskLimit - totalBytes ||
        totalBytes - oldSize + newSize > diskLimit || memberCount > kMaximumMembers - 1) {
        fail(Code::capacity);
    }
    const std::int64_t newTotal = totalBytes - oldSize + newSize;

    // Remembered before publishing, so that the next save recognises the file if publish fails
    // after the rename.
    pendingStateBytes_ = bytes;
    bool published = false;
    Pin pin;
    try {
        pin = publish(bytes, name, directory, root, lease, replaced ? &*replaced : nullptr, false,
                      [&published] { published = true; });
    } catch (...) {
        // Before the rename the file still has its old content, so the pending bytes are dropped.
        // After it they are kept beside the owned ones, and the next save reads the file to
        // decide.
        if (!published) pendingStateBytes_.reset();
        throw;
    }
    ownedStateBytes_ = bytes;
    pendingStateBytes_.reset();
    // Lets the next scan that is not fresh take the record without reading it, as long as the pin
    // holds.
    cache_[name] = Cached{pin, record};
    return SessionSave{newTotal, !replaced};
}

// Adds lost events to the recorder's summary, which currentRecord puts into the next session
// record. Each step keeps observed - omitted equal to the number of observations, as
// RecoverySummary::valid demands.
void Store::rememberFailedPublication(const std::vector<DiagnosticEvent>& events) {
    std::lock_guard lock(recorder_.stateLock_);
    RecoverySummary summary = recorder_.recoverySummary_.value_or(RecoverySummary{});
    for (const auto& event : events) {
        // At the counter's maximum the remaining events are not recorded at all; saturated tells
        // that the numbers are a lower bound.
        if (summary.observed == kDiagnosticCounterMaximum) {
            summary.saturated = true;
            break;
        }
        summary.observations.push_back(RecoveryObservation::of(event));
        // A ninth observation pushes out the oldest: observed becomes 9, omitted 1, and 8 remain.
        if (summary.observations.size() > RecoverySummary::kMaximumObservations) {
            summary.observations.erase(summary.observations.begin());
            summary.omitted += 1;
        }
        summary.observed += 1;
    }
    recorder_.recoverySummary_ = std::move(summary);
}

} // namespace tessory::storage::diagnostics
