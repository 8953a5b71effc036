#pragma once
// Private desktop sessions for Secret Service tests.
//
// PrivateBus is a D-Bus session daemon with its own configuration and socket
// in a temporary folder. PrivateSecretServiceSession adds a gnome-keyring
// daemon on such a bus whose login keyring is created and unlocked with a
// known test password. libsecret only ever talks over the process's session
// bus, so the keyring session is one per test process: the first test that
// needs it starts it and points DBUS_SESSION_BUS_ADDRESS at it; it is ended
// (both daemons, by their process identifiers) after the last test. The
// user's own session bus and keyring are never contacted.

#include "TestSupport/TemporaryDirectory.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

namespace tessory::platform::testing {

class PrivateBus {
public:
    // Starts the daemon; nullptr (and why, in `reason`) when it cannot run here.
    static std::unique_ptr<PrivateBus> start(std::string& reason);
    ~PrivateBus();

    const std::string& address() const noexcept { return address_; }
    const std::filesystem::path& folder() const noexcept { return directory_.path(); }

private:
    PrivateBus() = default;

    tessory::testing::TemporaryDirectory directory_{"tessory-private-bus"};
    std::string address_;
    pid_t daemon_ = -1;
};

class PrivateSecretServiceSession {
public:
    // The session of this process, started on first use; nullptr (and why) when it cannot run.
    static PrivateSecretServiceSession* shared(std::string& reason);

    const std::string& busAddress() const noexcept { return bus_->address(); }
    const std::filesystem::path& folder() const noexcept { return bus_->folder(); }

    // Deletes every item the keychain backend wrote, so each test starts empty.
    bool removeAllKeychainItems();
    // Locks the default collection over D-Bus; false when the daemon refused.
    bool lockDefaultCollection();
    // Replaces the keyring daemon by a fresh one (unlocked again with the test password).
    bool restartKeyringDaemon(std::string& reason);

    ~PrivateSecretServiceSession();

    // Another program of the session: it changes the keychain backend's items
    // over a D-Bus connection and a Secret Service session of its own, so the
    // process's keychain learns of a change only by asking the daemon.
    class OtherClient {
    public:
        ~OtherClient();
        OtherClient(const OtherClient&) = delete;
        OtherClient& operator=(const OtherClient&) = delete;

        // Each answers false when the daemon refused or no item (service, account) exists.
        bool setData(std::string_view service, std::string_view account, std::string_view data);
        // Sets one attribute (e.g. "generic", in lower-case hexadecimal), keeping the others.
        bool setAttribute(std::string_view service, std::string_view account, std::string_view name,
                          std::string_view value);
        bool remove(std::string_view service, std::string_view account);
        // Creates the item in the default collection, as the keychain backend would.
        bool create(std::string_view service, std::string_view account, std::string_view data);

    private:
        friend class PrivateSecretServiceSession;
        OtherClient() = default;
        std::optional<std::string> find(std::string_view service, std::string_view account);

        GDBusConnection* connection_ = nullptr;
        std::string session_;
    };
    // Null when the daemon cannot be reached.
    std::unique_ptr<OtherClient> otherClient();

    // The members of the messages this process sent on the private bus while
    // `act` ran (seen by a monitor of the bus); nullopt when the bus refused
    // to be monitored or the messages did not arrive within the deadline.
    std::optional<std::vector<std::string>> messagesSentDuring(const std::function<void()>& act);

private:
    PrivateSecretServiceSession() = default;
    bool startKeyringDaemon(std::string& reason);

    std::unique_ptr<PrivateBus> bus_;
    pid_t keyringDaemon_ = -1;
};

} // namespace tessory::platform::testing
