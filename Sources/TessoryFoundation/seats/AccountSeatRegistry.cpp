// The seat registry's changes: each one checks, builds the next snapshot and
// validates it before the registry adopts it.

#include "TessoryFoundation/seats/AccountSeatRegistrySnapshot.hpp"

#include <algorithm>
#include <limits>

namespace tessory::foundation {

namespace {

using Error = AccountSeatRegistryError;

} // namespace

AccountSeatRegistry::AccountSeatRegistry(DomainID<StorageRootReferenceDomain> rootReferenceID, FoundationDate at)
    : snapshot_(AccountSeatRegistrySnapshot::empty(std::move(rootReferenceID), at)) {}

// A snapshot given from outside is validated before the constructor finishes; if that throws, no
// registry comes into being.
AccountSeatRegistry::AccountSeatRegistry(AccountSeatRegistrySnapshot snapshot) : snapshot_(std::move(snapshot)) {
    AccountSeatRegistrySnapshot::validate(snapshot_);
}

// Keeps the registry's time from running backwards. A time equal to the last update passes, so
// changes may share a timestamp.
void AccountSeatRegistry::requireNotBefore(FoundationDate at) const {
    if (!(snapshot_.updatedAt() <= at)) throw Error(Error::Case::invalidTimestamp);
}

// The changing methods all end here, and each successful call raises the revision by exactly one.
// The new snapshot is built in full before the assignment, so an exception while building it
// leaves the current one in place.
void AccountSeatRegistry::commit(std::vector<AccountSeatRecord> seats, std::vector<AccountSeatTaskBinding> bindings,
                                 std::optional<DomainID<ExecutionSeatDomain>> preferredSeatID, FoundationDate at) {
    // At the largest 64-bit value, adding one would wrap the revision to 0.
    if (snapshot_.revision() == std::numeric_limits<std::uint64_t>::max()) throw Error(Error::Case::invalidRevision);
    snapshot_ = AccountSeatRegistrySnapshot(snapshot_.rootReferenceID(), snapshot_.revision() + 1, std::move(seats),
                                            std::move(bindings), std::move(preferredSeatID), at);
}

// The pointer refers into the current snapshot, which commit() replaces, so it must not be used
// after a change. It is null for an unknown seat.
const AccountSeatRecord* AccountSeatRegistry::seat(const DomainID<ExecutionSeatDomain>& seatID) const {
    const auto& seats = snapshot_.seats();
    const auto found =
        std::find_if(seats.begin(), seats.end(), [&](const auto& seat) { return seat.seatID == seatID; });
    return found == seats.end() ? nullptr : &*found;
}

bool AccountSeatRegistry::registerSeat(const DomainID<ExecutionSeatDomain>& seatID,
                                       const DomainID<IntegrationDomain>& integrationID,
                                       const DomainID<StorageRootReferenceDomain>& stateRootReferenceID,
                                       const AccountSeatLabel& label, FoundationDate at) {
    // The time is checked before anything else, so even a repeat that would change nothing throws
    // if its time is too early.
    requireNotBefore(at);
    if (const auto* existing = seat(seatID)) {
        // An identical repeat is a no-op that leaves revision and time alone; the time passed is
        // not compared. A retired seat never matches, so its ID cannot be registered again.
        if (existing->integrationID == integrationID && existing->stateRootReferenceID == stateRootReferenceID &&
            existing->label == label && existing->registrationState == AccountSeatRegistrationState::registered) {
            return false;
        }
        throw Error(Error::Case::duplicateSeatConflict);
    }
    const auto& seats = snapshot_.seats();
    // Retired seats stay in the list and count towards the limit. Checking it after the lookup
    // lets an exact repeat return false even when the registry is full.
    if (seats.size() >= AccountSeatRegistrySnapshot::maximumSeatCount) throw Error(Error::Case::capacityExceeded);
    // Retired seats are searched too, so a state root stays taken after its seat retires.
    if (std::any_of(seats.begin(), seats.end(),
                    [&](const auto& seat) { return seat.stateRootReferenceID == stateRootReferenceID; })) {
        throw Error(Error::Case::duplicateRootReference);
    }
    auto next = seats;
    next.push_back(AccountSeatRecord::registered(seatID, integrationID, stateRootReferenceID, label, at));
    commit(std::move(next), snapshot_.taskBindings(), snapshot_.preferredSeatID(), at);
    return true;
}

bool AccountSeatRegistry::rename(const DomainID<ExecutionSeatDomain>& seatID, const AccountSeatLabel& label,
                                 FoundationDate at) {
    requireNotBefore(at);
    const auto* existing = seat(seatID);
    if (!existing) throw Error(Error::Case::unknownSeat);
    // Tested before the label, so that a retired seat throws even when the label given is the one
    // it already has.
    if (existing->registrationState == AccountSeatRegistrationState::retired) throw Error(Error::Case::retiredSeat);
    if (existing->label == label) return false;
    auto next = snapshot_.seats();
    for (auto& record : next) {
        if (record.seatID == seatID) {
            record = record.relabeled(label, at);
            break;
        }
    }
    commit(std::move(next), snapshot_.taskBindings(), snapshot_.preferredSeatID(), at);
    return true;
}

bool AccountSeatRegistry::selectPreferredSeat(const std::optional<DomainID<ExecutionSeatDomain>>& seatID,
                                              FoundationDate at) {
    requireNotBefore(at);
    if (seatID) {
        const auto* existing = seat(*seatID);
        if (!existing) throw Error(Error::Case::unknownSeat);
        if (existing->registrationState == AccountSeatRegistrationState::retired) throw Error(Error::Case::retiredSeat);
        // Reached only for a registered seat. With no seat given, the branch below returns false
        // if there is no preference to clear.
        if (snapshot_.preferredSeatID() == seatID) return false;
    } else if (!snapshot_.preferredSeatID()) {
        return false;
    }
    commit(snapshot_.seats(), snapshot_.taskBindings(), seatID, at);
    return true;
}

bool AccountSeatRegistry::bindTask(const DomainID<TaskDomain>& taskID, const DomainID<ProjectDomain>& projectID,
                                   const DomainID<ExecutionSeatDomain>& seatID, FoundationDate at) {
    requireNotBefore(at);
    // Looking up the task first means that an exact repeat returns false even if the seat has
    // since retired or the table is full. A different project or seat is refused: no method here
    // moves or removes a binding.
    if (const auto existing = binding(taskID)) {
        if (existing->projectID == projectID && existing->seatID == seatID) return false;
        throw Error(Error::Case::taskAlreadyBound);
    }
    if (snapshot_.taskBindings().size() >= AccountSeatRegistrySnapshot::maximumTaskBindingCount) {
        throw Error(Error::Case::capacityExceeded);
    }
    const auto* target = seat(seatID);
    if (!target) throw Error(Error::Case::unknownSeat);
    if (target->registrationState == AccountSeatRegistrationState::retired) throw Error(Error::Case::retiredSeat);
    auto next = snapshot_.taskBindings();
    next.push_back(AccountSeatTaskBinding{taskID, projectID, seatID, at});
    commit(snapshot_.seats(), std::move(next), snapshot_.preferredSeatID(), at);
    return true;
}

bool AccountSeatRegistry::retireSeat(const DomainID<ExecutionSeatDomain>& seatID, FoundationDate at) {
    requireNotBefore(at);
    const auto* existing = seat(seatID);
    if (!existing) throw Error(Error::Case::unknownSeat);
    // Retiring twice is a no-op here, unlike renaming or selecting a retired seat, which throw.
    if (existing->registrationState == AccountSeatRegistrationState::retired) return false;
    auto next = snapshot_.seats();
    for (auto& record : next) {
        if (record.seatID == seatID) {
            record = record.retired(at);
            break;
        }
    }
    auto preferred = snapshot_.preferredSeatID();
    // A retired seat may not be preferred, so the preference is cleared in the same commit. Task
    // bindings to the seat are kept.
    if (preferred == seatID) preferred.reset();
    commit(std::move(next), snapshot_.taskBindings(), std::move(preferred), at);
    return true;
}

// Returns a copy, which, unlike the pointer from seat(), stays usable after a later change.
std::optional<AccountSeatTaskBinding> AccountSeatRegistry::binding(const DomainID<TaskDomain>& taskID) const {
    for (const auto& candidate : snapshot_.taskBindings()) {
        if (candidate.taskID == taskID) return candidate;
    }
    return std::nullopt;
}

} // namespace tessory::foundation
