#pragma once
// Keeps in memory which tasks are prepared on which seat and turns each
// start or stop request into a read-only plan for the seat's host: start it
// for the first task, reuse it for more, keep it while tasks remain, stop it
// after the last, or report a repeated request. Plans never execute and mark
// the live adapter as deferred. Before planning, the task's binding in the
// registry must name the given project and the session's seat, and the seat's
// state root must be the session's root. Nothing is persisted.
//
// Thread-safe: each request and each projection runs whole under one mutex.

#include "TessoryAppStorageRuntime/seats/AccountSeatStorageRuntime.hpp"

#include <map>
#include <mutex>
#include <set>

namespace tessory::storage {

enum class AccountSeatHostLifecycleAction { startRequired, reusePreparedSeat, keepAlive, stopRequired, duplicate };

struct AccountSeatHostLifecyclePlan {
    AccountSeatHostLifecycleAction action;
    std::int64_t preparedTaskCount;
    bool readOnly = true;
    bool willExecute = false;
    bool liveAdapterDeferred = true;

    nlohmann::json toJson() const;
    friend bool operator==(const AccountSeatHostLifecyclePlan&, const AccountSeatHostLifecyclePlan&) = default;
};

struct AccountSeatHostLifecycleProjection {
    std::int64_t preparedSeatCount;
    std::int64_t preparedTaskCount;
    bool willExecute = false;
    bool liveAdapterDeferred = true;

    nlohmann::json toJson() const;
    friend bool operator==(const AccountSeatHostLifecycleProjection&,
                           const AccountSeatHostLifecycleProjection&) = default;
};

class AccountSeatHostLifecycleSupervisor {
public:
    // Throw AccountSeatStorageRuntimeError (taskBindingMismatch, unknownSeat,
    // retiredSeat for a start, rootBindingMismatch) and change nothing then.
    AccountSeatHostLifecyclePlan prepareStart(const foundation::DomainID<foundation::TaskDomain>& taskID,
                                              const foundation::DomainID<foundation::ProjectDomain>& projectID,
                                              const foundation::AccountSeatRegistry& registry,
                                              const AccountSeatStorageSession& session);
    AccountSeatHostLifecyclePlan prepareStop(const foundation::DomainID<foundation::TaskDomain>& taskID,
                                             const foundation::DomainID<foundation::ProjectDomain>& projectID,
                                             const foundation::AccountSeatRegistry& registry,
                                             const AccountSeatStorageSession& session);
    AccountSeatHostLifecycleProjection projection() const;

private:
    using SeatKey = std::string;
    mutable std::mutex mutex_;
    std::map<SeatKey, std::set<std::string>> tasksBySeat_;
};

} // namespace tessory::storage

namespace tessory::platform {
template <>
struct RawValueTable<storage::AccountSeatHostLifecycleAction> {
    static constexpr std::array<std::pair<storage::AccountSeatHostLifecycleAction, std::string_view>, 5> entries{{
        {storage::AccountSeatHostLifecycleAction::startRequired, "start_required"},
        {storage::AccountSeatHostLifecycleAction::reusePreparedSeat, "reuse_prepared_seat"},
        {storage::AccountSeatHostLifecycleAction::keepAlive, "keep_alive"},
        {storage::AccountSeatHostLifecycleAction::stopRequired, "stop_required"},
        {storage::AccountSeatHostLifecycleAction::duplicate, "duplicate"},
    }};
};
} // namespace tessory::platform
