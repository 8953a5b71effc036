#include "TessoryAppStorageRuntime/seats/AccountSeatHostLifecycleSupervisor.hpp"

#include <algorithm>

namespace tessory::storage {

namespace {

using Error = AccountSeatStorageRuntimeError;
using Action = AccountSeatHostLifecycleAction;

constexpr std::int64_t kMaximumProjectedSeats = 64;
constexpr std::int64_t kMaximumProjectedTasks = 4096;

// The seat of the task's binding, after the admission checks.
const foundation::AccountSeatRecord& admittedSeat(const foundation::DomainID<foundation::TaskDomain>& taskID,
                                                  const foundation::DomainID<foundation::ProjectDomain>& projectID,
                                                  const foundation::AccountSeatRegistry& registry,
                                                  const AccountSeatStorageSession& session, bool starting) {
    const auto binding = registry.binding(taskID);
    if (!binding || binding->projectID != projectID || binding->seatID != session.seatID()) {
        throw Error(Error::Case::taskBindingMismatch);
    }
    const auto* seat = registry.seat(binding->seatID);
    if (!seat) throw Error(Error::Case::unknownSeat);
    if (starting && seat->registrationState == foundation::AccountSeatRegistrationState::retired) {
        throw Error(Error::Case::retiredSeat);
    }
    if (seat->stateRootReferenceID != session.rootReference().id()) throw Error(Error::Case::rootBindingMismatch);
    return *seat;
}

} // namespace

nlohmann::json AccountSeatHostLifecyclePlan::toJson() const {
    return nlohmann::json{{"action", foundation::encodeRawEnum(action)},
                          {"preparedTaskCount", preparedTaskCount},
                          {"readOnly", readOnly},
                          {"willExecute", willExecute},
                          {"liveAdapterDeferred", liveAdapterDeferred}};
}

nlohmann::json AccountSeatHostLifecycleProjection::toJson() const {
    return nlohmann::json{{"preparedSeatCount", preparedSeatCount},
                          {"preparedTaskCount", preparedTaskCount},
                          {"willExecute", willExecute},
                          {"liveAdapterDeferred", liveAdapterDeferred}};
}

AccountSeatHostLifecyclePlan
AccountSeatHostLifecycleSupervisor::prepareStart(const foundation::DomainID<foundation::TaskDomain>& taskID,
                                                 const foundation::DomainID<foundation::ProjectDomain>& projectID,
                                                 const foundation::AccountSeatRegistry& registry,
                                                 const AccountSeatStorageSession& session) {
    const auto& seat = admittedSeat(taskID, projectID, registry, session, true);
    std::lock_guard lock(mutex_);
    auto& tasks = tasksBySeat_[seat.seatID.rawValue()];
    if (tasks.contains(taskID.rawValue())) return {Action::duplicate, static_cast<std::int64_t>(tasks.size())};
    const auto action = tasks.empty() ? Action::startRequired : Action::reusePreparedSeat;
    tasks.insert(taskID.rawValue());
    return {action, static_cast<std::int64_t>(tasks.size())};
}

AccountSeatHostLifecyclePlan
AccountSeatHostLifecycleSupervisor::prepareStop(const foundation::DomainID<foundation::TaskDomain>& taskID,
                                                const foundation::DomainID<foundation::ProjectDomain>& projectID,
                                                const foundation::AccountSeatRegistry& registry,
                                                const AccountSeatStorageSession& session) {
    const auto& seat = admittedSeat(taskID, projectID, registry, session, false);
    std::lock_guard lock(mutex_);
    const auto entry = tasksBySeat_.find(seat.seatID.rawValue());
    if (entry == tasksBySeat_.end()) return {Action::duplicate, 0};
    auto& tasks = entry->second;
    if (!tasks.erase(taskID.rawValue())) return {Action::duplicate, static_cast<std::int64_t>(tasks.size())};
    if (tasks.empty()) {
        tasksBySeat_.erase(entry);
        return {Action::stopRequired, 0};
    }
    return {Action::keepAlive, static_cast<std::int64_t>(tasks.size())};
}

AccountSeatHostLifecycleProjection AccountSeatHostLifecycleSupervisor::projection() const {
    std::lock_guard lock(mutex_);
    std::int64_t tasks = 0;
    for (const auto& [seat, prepared] : tasksBySeat_) tasks += static_cast<std::int64_t>(prepared.size());
    return {std::min(static_cast<std::int64_t>(tasksBySeat_.size()), kMaximumProjectedSeats),
            std::min(tasks, kMaximumProjectedTasks)};
}

} // namespace tessory::storage
