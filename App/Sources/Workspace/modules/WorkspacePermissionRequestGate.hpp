#pragma once
// The one system-permission request the workspace runs at a time, as a pure
// state machine over tickets.
//
// A request begins only when none runs and no update installs (tested in that
// order); a refused request is answered at once and holds nothing. A request
// that began holds the gate until it ends, however it ends: its operation
// returned (`completed`), threw (`failed`) or was cancelled (`cancelled`).
// Every request gets exactly one answer: `begin`'s refusal, or the answer of
// the one `end` that matches its ticket; an end with a ticket that is not the
// running one (ended already, or from before) answers nothing and changes
// nothing, so a late or repeated end never releases a newer request.
//
// No clock, no threads: the owner calls it on the main thread.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace tessory::app {

enum class WorkspacePermissionAnswer {
    completed,
    failed,
    cancelled,
    refusedInFlight,        // another request runs
    refusedUpdateInstalling // an update installation holds the lock
};

std::string_view toRaw(WorkspacePermissionAnswer answer) noexcept;

enum class WorkspacePermissionEnding { completed, failed, cancelled };

class WorkspacePermissionRequestGate {
public:
    struct Ticket {
        std::uint64_t id = 0;
        friend bool operator==(const Ticket&, const Ticket&) = default;
    };

    // A ticket for the request that may run now, or the refusal that answers it.
    std::variant<Ticket, WorkspacePermissionAnswer> begin(bool updateInstallationLocked);
    // The answer of the running request when `ticket` is its ticket; nothing otherwise.
    std::optional<WorkspacePermissionAnswer> end(Ticket ticket, WorkspacePermissionEnding ending);

    bool inFlight() const noexcept { return running_.has_value(); }

private:
    std::optional<Ticket> running_;
    std::uint64_t issued_ = 0;
};

} // namespace tessory::app
