#pragma once
// Which saved bindings answered their last read: the subject of each seat's
// last verified read and of its last connection failure, the published
// healthy and connection-failed seats derived from them, and the retry date a
// transient failure sets for the workspace's read schedule.
//
// Reads run while the user may rebind, delete or replace an account, so each
// report carries the subject its read started under (namespace, epoch,
// binding, credential witness) and counts only while that is still the seat's
// subject; a late report of an older refresh is recognised by its generation.
// The decisions are pure functions; the record steps change only the groups
// a BindingReadRecord names.
//
// Main thread only. The references of a struct must outlive the call.

#include "AccountController/core/BindingReadHealthFields.hpp"
#include "AccountController/core/ControllerTask.hpp"
#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/state/ZudoRerazSurfaceState.hpp"

#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace tessory::app {

// A transient failure is not read again for at least this long.
inline constexpr std::chrono::seconds kTransientReadRetryDelay{15};

// The subject of a read of `account` under `namespace_` at `epoch`: its queue
// binding and the replacement digest of its login grant.
BindingReadSubject bindingReadSubject(const ZudoRerazAccount& account, std::string namespace_, std::uint64_t epoch);

// What decides whether a subject is still a seat's subject.
struct BindingReadCatalog {
    bool enabled = false;
    bool restored = false;
    bool loaded = false;
    const std::string& updateNamespace;
    const std::map<SeatID, ZudoRerazAccount>& accounts;
    const std::map<SeatID, std::uint64_t>& accountEpochs;
    const std::set<platform::Uuid>& erasedBindingIDs;
};

// True while the feature is on and loaded, the namespace is the current one,
// the seat is saved at the subject's epoch (0 without an entry), its binding
// was not erased, and the saved account still gives the same subject.
bool bindingReadSubjectIsCurrent(const BindingReadCatalog& catalog, const BindingReadSubject& subject,
                                 const SeatID& seatID);

// When to read a seat again after `error`: for a transient read failure the
// later of now + 15 s and the failure's own retry date; none for any other error.
std::optional<platform::WallTime> workspaceReadRetryDeadline(const std::exception_ptr& error, platform::WallTime now);

// The groups the record steps change.
struct BindingReadRecord {
    BindingReadHealthFields& health;
    ZudoRerazSurfaceState& state;
    std::map<SeatID, platform::WallTime>& workspaceReadRetryDeadlines;
};

// Forgets both observations of the seat and its retry date.
void clearBindingReadObservation(const BindingReadRecord& record, const SeatID& seatID);

// Forgets whichever observation of the seat was recorded under exactly this
// subject; one recorded under another subject (a newer read) stays. Nothing
// changes when `generation`, the refresh that asks, is not `refreshGeneration`.
void invalidateBindingRead(const BindingReadRecord& record, const BindingReadSubject& subject, const SeatID& seatID,
                           const platform::Uuid& generation, const platform::Uuid& refreshGeneration);

// A current read of the seat answered: verified, it replaces every earlier
// observation; otherwise only the healthy mark goes (a recorded connection
// failure stays).
void recordBindingRead(const BindingReadRecord& record, const BindingReadSubject& subject, const SeatID& seatID,
                       bool identityVerified);

// A current read of the seat failed: the healthy mark goes; when the state
// counts the error as a connection failure of the seat, the subject is
// recorded and the retry date set (or removed). False when it did not count.
bool recordConnectionReadFailure(const BindingReadRecord& record, const std::exception_ptr& error,
                                 const BindingReadSubject& subject, const SeatID& seatID, bool requiredRead,
                                 platform::WallTime now);

} // namespace tessory::app
