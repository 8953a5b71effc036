#pragma once
// When the account page has the controller reload the signed-in account: at
// most one reload at a time; one asked for while one runs is owed and runs
// once afterwards; the end of a reload that was cancelled or superseded
// changes nothing. On its own it reloads only for a new signed-in user or a
// route (friends page or not) other than the one last reloaded for.
//
// Not thread-safe: the page's thread calls it, and the launcher reports each
// reload's end on that thread through finished().

#include "TessoryUserAccounts/state/UserAccountState.hpp"

#include "TessoryPlatform/text/Uuid.hpp"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace tessory::useraccounts {

class AccountPageRefreshOwner {
public:
    struct Authority {
        enum class Kind { authenticated, pending, unavailable };
        Kind kind = Kind::unavailable;
        std::string identity; // authenticated

        static Authority authenticated(std::string identity) { return {Kind::authenticated, std::move(identity)}; }
        static Authority pending() { return {Kind::pending, {}}; }
        static Authority unavailable() { return {Kind::unavailable, {}}; }
    };

    // Starts one reload: runs the operation (until `stop` asks it to end) and
    // then calls finished(id) on the page's thread.
    using Launcher = std::function<void(platform::Uuid id, std::stop_token stop)>;

    ~AccountPageRefreshOwner() { cancelRequest(); }

    void appear(Launcher operation);
    void update(const Authority& authority, bool friendsPage);
    void reload();
    void disappear();
    void finished(platform::Uuid id);

    bool running() const noexcept { return taskID_.has_value(); }

private:
    void cancelRequest();

    bool visible_ = false;
    std::optional<std::string> identity_;
    bool authenticated_ = false;
    std::optional<bool> requestedRoute_;
    bool currentRoute_ = false;
    bool pendingReload_ = false;
    Launcher operation_;
    std::optional<std::stop_source> task_;
    std::optional<platform::Uuid> taskID_;
};

// What the account page tells its owner of an account state, the first rule
// that holds: a session to check or an unconfirmed sign-out is unavailable; a
// restore under way is pending; signed in, the profile's user when it is read,
// else pending; any other phase unavailable.
AccountPageRefreshOwner::Authority pageAuthority(const UserAccountState& state);

// The page's launcher: hands each reload to `runElsewhere` (the page's
// operation threads), where it runs `refresh` and then `finish(id)`, which
// takes the end back to the page's thread. A reload stopped before its
// thread began (a sign-out, a new user, the page left) neither refreshes nor
// reports back; one stopped later still ends and reports, and the owner
// drops its end by the id.
AccountPageRefreshOwner::Launcher makeRefreshLauncher(std::function<void(std::function<void()>)> runElsewhere,
                                                      std::function<void()> refresh,
                                                      std::function<void(platform::Uuid)> finish);

} // namespace tessory::useraccounts
