/*
 * Turns page visibility, account authority and route changes into launches of one stored
 * operation. A launch keeps a fresh id and a stop source, and both stay set until finished() gets
 * that id or cancelRequest() drops them. appear() must come first, since update() and reload() do
 * nothing while the page is not visible.
 */
#include "UserAccounts/page/AccountPageRefreshOwner.hpp"

namespace tessory::useraccounts {

void AccountPageRefreshOwner::appear(Launcher operation) {
    visible_ = true;
    operation_ = std::move(operation);
}

void AccountPageRefreshOwner::update(const Authority& authority, bool friendsPage) {
    if (!visible_) return;
    currentRoute_ = friendsPage;
    switch (authority.kind) {
    case Authority::Kind::pending:
        authenticated_ = false;
        // Identity and running request survive a pending spell, so returning to authenticated with
        // the same user and route does not by itself reload.
        if (identity_ && requestedRoute_ != friendsPage) pendingReload_ = true;
        return;
    case Authority::Kind::unavailable:
        cancelRequest();
        identity_.reset();
        requestedRoute_.reset();
        authenticated_ = false;
        return;
    case Authority::Kind::authenticated:
        // Clearing requestedRoute_ makes the comparison below true for either route, because an
        // empty optional equals neither true nor false.
        if (identity_ != authority.identity) {
            cancelRequest();
            identity_ = authority.identity;
            requestedRoute_.reset();
        }
        authenticated_ = true;
        if (requestedRoute_ != friendsPage) reload();
        return;
    }
}

void AccountPageRefreshOwner::reload() {
    if (!visible_ || !identity_) return;
    if (task_) {
        pendingReload_ = true;
        return;
    }
    if (!authenticated_ || !operation_) return;
    pendingReload_ = false;
    requestedRoute_ = currentRoute_;
    const platform::Uuid id = platform::Uuid::random();
    // Both are set before the launch, so an operation that reports its end before returning still
    // finds its id.
    taskID_ = id;
    task_.emplace();
    operation_(id, task_->get_token());
}

void AccountPageRefreshOwner::finished(platform::Uuid id) {
    if (taskID_ != id) return;
    // Clear first: with task_ still set, reload() would only mark itself as owed again.
    task_.reset();
    taskID_.reset();
    if (pendingReload_) reload();
}

void AccountPageRefreshOwner::cancelRequest() {
    // Stopping is only a request; dropping taskID_ is what makes a late finished() do nothing.
    if (task_) task_->request_stop();
    task_.reset();
    taskID_.reset();
    pendingReload_ = false;
}

void AccountPageRefreshOwner::disappear() {
    visible_ = false;
    cancelRequest();
    identity_.reset();
    requestedRoute_.reset();
    authenticated_ = false;
    operation_ = nullptr;
}

AccountPageRefreshOwner::Authority pageAuthority(const UserAccountState& state) {
    using Authority = AccountPageRefreshOwner::Authority;
    if (state.sessionValidationRequired || state.localLogoutUnconfirmed) return Authority::unavailable();
    if (state.phase == AccountPhase::restoring) return Authority::pending();
    if (state.phase == AccountPhase::signedIn)
        return state.profile() ? Authority::authenticated(state.profile()->userID) : Authority::pending();
    return Authority::unavailable();
}

AccountPageRefreshOwner::Launcher makeRefreshLauncher(std::function<void(std::function<void()>)> runElsewhere,
                                                      std::function<void()> refresh,
                                                      std::function<void(platform::Uuid)> finish) {
    return [runElsewhere = std::move(runElsewhere), refresh = std::move(refresh),
            finish = std::move(finish)](platform::Uuid id, std::stop_token stop) {
        // Each job gets its own copies, so the launcher can be called again while earlier jobs are
        // still queued.
        runElsewhere([refresh, finish, id, stop] {
            if (stop.stop_requested()) return;
            refresh();
            finish(id);
        });
    };
}

} // namespace tessory::useraccounts
