/*
 * Builds, checks and converts to and from JSON the registry's snapshot value. The public
 * constructor fills the members through the unchecked one, sorts both lists and then runs
 * validate, and empty() and decode take that same path. Decoding adds one demand of its own: the
 * lists must arrive already sorted, which it tests by comparing them with the sorted result.
 * Registry errors raised while decoding the content leave as one decoding error.
 */
#include "TessoryFoundation/seats/AccountSeatRegistrySnapshot.hpp"

#include <algorithm>
#include <unordered_set>

namespace tessory::foundation {

namespace {

using Error = AccountSeatRegistryError;

// Orders by the identifier's text, so "10" comes before "2". Seats with equal identifiers keep
// their given order, and validate then rejects them.
void sortSeats(std::vector<AccountSeatRecord>& seats) {
    std::stable_sort(seats.begin(), seats.end(), [](const auto& left, const auto& right) {
        return left.seatID.rawValue() < right.seatID.rawValue();
    });
}

void sortBindings(std::vector<AccountSeatTaskBinding>& bindings) {
    std::stable_sort(bindings.begin(), bindings.end(), [](const auto& left, const auto& right) {
        return left.taskID.rawValue() < right.taskID.rawValue();
    });
}

} // namespace

// Only moves the values in, without sorting or checking, so its caller must do both before the
// snapshot is used.
AccountSeatRegistrySnapshot::AccountSeatRegistrySnapshot(Unchecked, std::int64_t schemaVersion,
                                                         DomainID<StorageRootReferenceDomain> rootReferenceID,
                                                         std::uint64_t revision, std::vector<AccountSeatRecord> seats,
                                                         std::vector<AccountSeatTaskBinding> taskBindings,
                                                         std::optional<DomainID<ExecutionSeatDomain>> preferredSeatID,
                                                         FoundationDate updatedAt)
    : schemaVersion_(schemaVersion), rootReferenceID_(std::move(rootReferenceID)), revision_(revision),
      seats_(std::move(seats)), taskBindings_(std::move(taskBindings)), preferredSeatID_(std::move(preferredSeatID)),
      updatedAt_(updatedAt) {}

AccountSeatRegistrySnapshot::AccountSeatRegistrySnapshot(DomainID<StorageRootReferenceDomain> rootReferenceID,
                                                         std::uint64_t revision, std::vector<AccountSeatRecord> seats,
                                                         std::vector<AccountSeatTaskBinding> taskBindings,
                                                         std::optional<DomainID<ExecutionSeatDomain>> preferredSeatID,
                                                         FoundationDate updatedAt)
    : AccountSeatRegistrySnapshot(Unchecked{}, currentSchemaVersion, std::move(rootReferenceID), revision,
                                  std::move(seats), std::move(taskBindings), std::move(preferredSeatID), updatedAt) {
    // Sorting has to come before validate, which does not look at the order. It makes snapshots
    // built from the same seats and bindings in a different order compare equal.
    sortSeats(seats_);
    sortBindings(taskBindings_);
    validate(*this);
}

AccountSeatRegistrySnapshot AccountSeatRegistrySnapshot::empty(DomainID<StorageRootReferenceDomain> rootReferenceID,
                                                               FoundationDate at) {
    return AccountSeatRegistrySnapshot(std::move(rootReferenceID), 0, {}, {}, std::nullopt, at);
}

// The order of the checks decides which error is reported when several rules are broken. Later
// steps also build on earlier ones: the binding check reuses the set of seat identifiers gathered
// for the duplicate check.
void AccountSeatRegistrySnapshot::validate(const AccountSeatRegistrySnapshot& snapshot) {
    if (snapshot.schemaVersion_ != currentSchemaVersion) throw Error::unsupportedSchemaVersion(snapshot.schemaVersion_);
    // Both limits are inclusive: 64 seats and 4096 bindings pass, a 65th seat or a 4097th binding
    // fails. Checking here bounds the work of the loops below.
    if (snapshot.seats_.size() > maximumSeatCount || snapshot.taskBindings_.size() > maximumTaskBindingCount) {
        throw Error(Error::Case::capacityExceeded);
    }
    // Revision 0 is reserved for the empty registry, so a single seat at revision 0 fails. The
    // reverse is allowed: an empty registry may have a higher revision.
    if (snapshot.revision_ == 0 &&
        (!snapshot.seats_.empty() || !snapshot.taskBindings_.empty() || snapshot.preferredSeatID_)) {
        throw Error(Error::Case::invalidRevision);
    }
    std::unordered_set<std::string> seatIDs;
    for (const auto& seat : snapshot.seats_) {
        // insert reports false in second when the identifier is already in the set. Retired seats
        // count too, so their identifiers cannot be used again beside them.
        if (!seatIDs.insert(seat.seatID.rawValue()).second) throw Error(Error::Case::duplicateSeatConflict);
    }
    // No two seats may share a state root, whatever their registration state, so a retired seat
    // still holds on to its own.
    std::unordered_set<std::string> stateRoots;
    for (const auto& seat : snapshot.seats_) {
        if (!stateRoots.insert(seat.stateRootReferenceID.rawValue()).second) {
            throw Error(Error::Case::duplicateRootReference);
        }
    }
    for (const auto& seat : snapshot.seats_) {
        // Equal times pass, which a change needs when it stamps the seat and the snapshot with the
        // same time.
        if (!(seat.updatedAt <= snapshot.updatedAt_)) throw Error(Error::Case::invalidTimestamp);
    }
    if (snapshot.preferredSeatID_) {
        const auto preferred = std::find_if(snapshot.seats_.begin(), snapshot.seats_.end(), [&](const auto& seat) {
            return seat.seatID == *snapshot.preferredSeatID_;
        });
        // Must precede the state check below, which dereferences the iterator.
        if (preferred == snapshot.seats_.end()) throw Error(Error::Case::unknownSeat);
        // A preferred seat has to be registered, so retiring it means clearing or moving the
        // preference in the same new snapshot.
        if (preferred->registrationState != AccountSeatRegistrationState::registered) {
            throw Error(Error::Case::retiredSeat);
        }
    }
    std::unordered_set<std::string> taskIDs;
    for (const auto& binding : snapshot.taskBindings_) {
        // One task may have one binding at most; a second fails even if it names the same seat.
        if (!taskIDs.insert(binding.taskID.rawValue()).second) throw Error(Error::Case::taskAlreadyBound);
    }
    for (const auto& binding : snapshot.taskBindings_) {
        // The seat must exist in this snapshot, but its state is not examined, so a binding to a
        // retired seat is valid. A binding made after updatedAt is refused.
        if (!(binding.boundAt <= snapshot.updatedAt_) || !seatIDs.contains(binding.seatID.rawValue())) {
            throw Error(Error::Case::corruptSnapshot);
        }
    }
}

nlohmann::json JsonCoding<AccountSeatRegistrySnapshot>::encode(const AccountSeatRegistrySnapshot& snapshot) {
    nlohmann::json object{
        {"schemaVersion", snapshot.schemaVersion()},
        {"rootReferenceID", encodeJson(snapshot.rootReferenceID())},
        {"revision", snapshot.revision()},
        {"seats", encodeJson(snapshot.seats())},
        {"taskBindings", encodeJson(snapshot.taskBindings())},
        {"updatedAt", encodeJson(snapshot.updatedAt())},
    };
    // Handled apart from the object literal because the preferred seat may be absent.
    encodeOptionalMember(object, "preferredSeatID", snapshot.preferredSeatID());
    return object;
}

AccountSeatRegistrySnapshot JsonCoding<AccountSeatRegistrySnapshot>::decode(JsonValueReader reader) {
    // Keep this list in step with the members that encode writes; a member added there alone would
    // be refused here.
    rejectUnknownAccountSeatKeys(
        reader,
        {"schemaVersion", "rootReferenceID", "revision", "seats", "taskBindings", "preferredSeatID", "updatedAt"},
        "unknown_account_seat_registry_field");
    auto object = reader.object();
    const auto schemaVersion = object.required("schemaVersion").readInt64();
    // Tested before the other members are decoded and outside the try block, so a different
    // version gets its own error code and is not judged by the rules of this one.
    if (schemaVersion != AccountSeatRegistrySnapshot::currentSchemaVersion) {
        throw AccountSeatDecodingError(reader.path(),
                                       "unsupported_account_seat_registry_schema");
    }
    try {
        auto seats = decodeMember<std::vector<AccountSeatRecord>>(object, "seats");
        auto bindings = decodeMember<std::vector<AccountSeatTaskBinding>>(object, "taskBindings");
        auto rootReferenceID = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
        const auto revision = object.required("revision").readUInt64();
        auto preferred = decodeOptionalMember<DomainID<ExecutionSeatDomain>>(object, "preferredSeatID");
        const auto updatedAt = decodeMember<FoundationDate>(object, "updatedAt");
        // seats and bindings are copied, not moved, because the stored order is needed for the
        // comparison that follows. Given stored seats b, a, the snapshot holds a, b and the lists
        // differ.
        AccountSeatRegistrySnapshot snapshot(std::move(rootReferenceID), revision, seats, bindings,
                                             std::move(preferred), updatedAt);
        // Stored lists must already be in ascending order.
        if (snapshot.seats() != seats || snapshot.taskBindings() != bindings) {
            // Caught just below like the validation errors, so the caller sees the decoding error
            // and not this case.
            throw AccountSeatRegistryError(AccountSeatRegistryError::Case::corruptSnapshot);
        }
        return snapshot;
    } catch (const std::exception&) {
        throw AccountSeatDecodingError(reader.path(),
                                       "invalid_account_seat_registry");
    }
}

} // namespace tessory::foundation
