/*
 * Grants one ticket at a time and turns the end of that ticket into an answer. begin issues a
 * fresh ticket and remembers it; end must be given the same ticket back, which frees the gate for
 * the next begin.
 */
#include "Workspace/modules/WorkspacePermissionRequestGate.hpp"

namespace tessory::app {

std::string_view toRaw(WorkspacePermissionAnswer answer) noexcept {
    switch (answer) {
    case WorkspacePermissionAnswer::completed: return "completed";
    case WorkspacePermissionAnswer::failed: return "failed";
    case WorkspacePermissionAnswer::cancelled: return "cancelled";
    case WorkspacePermissionAnswer::refusedInFlight: return "refused_in_flight";
    case WorkspacePermissionAnswer::refusedUpdateInstalling: return "refused_update_installing";
    }
    return "failed";
}

std::variant<WorkspacePermissionRequestGate::Ticket, WorkspacePermissionAnswer>
WorkspacePermissionRequestGate::begin(bool updateInstallationLocked) {
    if (running_) return WorkspacePermissionAnswer::refusedInFlight;
    if (updateInstallationLocked) return WorkspacePermissionAnswer::refusedUpdateInstalling;
    // Counting before use makes the first id 1, so a default Ticket with id 0 does not match it.
    running_ = Ticket{++issued_};
    return *running_;
}

std::optional<WorkspacePermissionAnswer> WorkspacePermissionRequestGate::end(Ticket ticket,
                                                                             WorkspacePermissionEnding ending) {
    // An empty optional differs from every ticket, so this one test also covers an end with
    // nothing running.
    if (running_ != ticket) return std::nullopt;
    running_.reset();
    switch (ending) {
    case WorkspacePermissionEnding::completed: return WorkspacePermissionAnswer::completed;
    case WorkspacePermissionEnding::failed: return WorkspacePermissionAnswer::failed;
    case WorkspacePermissionEnding::cancelled: return WorkspacePermissionAnswer::cancelled;
    }
    return WorkspacePermissionAnswer::failed;
}

} // namespace tessory::app
