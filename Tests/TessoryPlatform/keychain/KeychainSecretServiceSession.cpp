/*
 * Gives tests a real Secret Service apart from the user's own: a dbus-daemon in a temporary
 * folder, with a gnome-keyring-daemon on that bus. The first request builds the session in that
 * order, waits until the keyring owns its bus name, and then points this process's session bus at
 * the private one; later requests share it until the global test environment ends it. The cleanup,
 * locking and other-client helpers talk to the daemon over connections of their own, so they do
 * not depend on libsecret's state. A monitor connection can also record which calls the process
 * itself sends during an action.
 */
#include "TessoryPlatform/keychain/KeychainSecretServiceSession.hpp"

#include "TessoryPlatform/dbus/BusNameOwner.hpp"
#include "TestSupport/TiedChild.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tessory::platform::testing {

namespace {

// Limits the waits for a daemon's output, for a bus name to get its owner and for a marker to
// reach the monitor.
constexpr int kStartDeadlineMilliseconds = 20'000;
constexpr int kCallTimeoutMilliseconds = 10'000;
// Unlocks the keyring in the temporary home. A restarted daemon finds the same keyring files
// there, so it has to be given the same password.
constexpr const char* kTestPassword = "tessory-test-keyring-password";
// Children get an environment built from nothing, so even PATH has to be spelled out for them.
constexpr const char* kSearchPath = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// Builds the null-terminated array that exec-style calls expect. The pointers lead into `strings`,
// which must outlive the result and stay unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& text : strings) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Spawns a program found on PATH with the given descriptors mapped in; -1 on failure.
pid_t spawn(std::vector<std::string> arguments, std::vector<std::string> environment,
            const std::vector<std::pair<int, int>>& descriptorMap) {
    std::vector<tessory::testing::ChildDescriptor> descriptors;
    for (const auto& [from, to] : descriptorMap) descriptors.push_back({from, to});
    // envp points into `environment`, a by-value parameter that lives until the spawn call has
    // returned.
    auto envp = pointers(environment);
    // The program is searched on the PATH of this process; the tests run with a standard one.
    return tessory::testing::spawnTied(arguments, envp.data(), descriptors);
}

// Kills and reaps the child, then sets the pid to -1, so that a second call, such as the
// destructor's after a failed restart, does nothing.
void endProcess(pid_t& pid) {
    // More than a shortcut: kill() with 0 would signal this process's own group, and with -1 every
    // process it may signal.
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    // Collects the child so that it does not stay a zombie; a wait interrupted by a signal is
    // repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    pid = -1;
}

// Reads one line, waiting for the writer at most until the deadline.
bool readLine(int descriptor, std::string& line) {
    char character = 0;
    while (true) {
        pollfd request{descriptor, POLLIN, 0};
        const int ready = ::poll(&request, 1, kStartDeadlineMilliseconds);
        if (ready < 0 && errno == EINTR) continue;
        // Zero means that the time ran out, a negative value that poll failed.
        if (ready <= 0) return false;
        const ssize_t count = ::read(descriptor, &character, 1);
        if (count < 0 && errno == EINTR) continue;
        // A count of zero is end of file: the writer is gone without having finished its line.
        if (count <= 0) return false;
        // An empty line counts as failure, since no caller could use it as an address.
        if (character == '\n') return !line.empty();
        line.push_back(character);
    }
}

// Opens a new connection with its own unique name, unlike g_bus_get_sync, which shares one per
// process. Returns null on failure; the error details are dropped.
GDBusConnection* connectTo(const std::string& address) {
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

// Closes explicitly, so the connection ends now even if something else still holds a reference.
// The argument must not be null.
void disconnect(GDBusConnection* connection) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
}

std::string nameOwner(GDBusConnection* connection, const char* name) {
    return platform::busNameOwner(connection, name, kCallTimeoutMilliseconds);
}

// Shared between waitForNewOwner and its signal handler. Both run on the thread that runs the
// loop, so no lock is needed.
struct NameWait {
    GMainLoop* loop = nullptr;
    std::string previousOwner;
    bool appeared = false;
};

// Waits until the name has an owner other than `previousOwner`: on the bus's
// NameOwnerChanged signal, or until the deadline.
bool waitForNewOwner(const std::string& address, const char* name, const std::string& previousOwner) {
    // GDBus delivers signals to the context that was the thread's default at subscription. A
    // context of its own keeps this wait from running unrelated sources.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    bool appeared = false;
    if (GDBusConnection* connection = connectTo(address)) {
        NameWait wait{g_main_loop_new(context, FALSE), previousOwner, false};
        // Subscribes before asking for the current owner. In the reverse order, a name taken
        // between the two steps would go unnoticed until the deadline.
        const guint subscription = g_dbus_connection_signal_subscribe(
            connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
            name, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               gpointer data) {
                auto* wait = static_cast<NameWait*>(data);
                const gchar* newOwner = nullptr;
                g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &newOwner);
                // An empty new owner means that the name was given up. With previous owner ":1.3",
                // a change to "" is ignored, and the later change to ":1.7" ends the wait.
                if (newOwner != nullptr && *newOwner != '\0' && wait->previousOwner != newOwner) {
                    wait->appeared = true;
                    g_main_loop_quit(wait->loop);
                }
            },
            &wait, nullptr);
        const auto currentOwner = nameOwner(connection, name);
        // The daemon may have taken the name already, in which case the loop is not run at all.
        if (!currentOwner.empty() && currentOwner != previousOwner) {
            wait.appeared = true;
        } else {
            GSource* deadline = g_timeout_source_new(kStartDeadlineMilliseconds);
            g_source_set_callback(
                deadline,
                [](gpointer loop) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(loop));
                    return G_SOURCE_REMOVE;
                },
                wait.loop, nullptr);
            g_source_attach(deadline, context);
            g_main_loop_run(wait.loop);
            // Needed when the signal ended the loop first, as the timer is then still attached.
            // After a timeout the source is already destroyed and this changes nothing.
            g_source_destroy(deadline);
            g_source_unref(deadline);
        }
        appeared = wait.appeared;
        // The handler holds a pointer to `wait`, so the subscription ends before that goes out of
        // scope.
        g_dbus_connection_signal_unsubscribe(connection, subscription);
        disconnect(connection);
        g_main_loop_unref(wait.loop);
    }
    // Undoes the push above and has to happen on the same thread, before the context is released.
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return appeared;
}

// Holds null until a session has started completely, so a non-null pointer means one that is ready
// for use.
std::unique_ptr<PrivateSecretServiceSession>& sharedSession() {
    static std::unique_ptr<PrivateSecretServiceSession> session;
    return session;
}

// Ends the shared session after the last test of the process.
class SessionEnvironment final : public ::testing::Environment {
public:
    // Stops the daemons while GoogleTest is still running, not later during the destruction of
    // statics.
    void TearDown() override { sharedSession().reset(); }
};

// Initialising this variable registers the environment before main runs. GoogleTest takes
// ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const registeredEnvironment =
    ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

} // namespace

// Starts the bus daemon and learns its address from it. On failure returns null with `reason`
// filled in; on success `reason` is left alone.
std::unique_ptr<PrivateBus> PrivateBus::start(std::string& reason) {
    std::unique_ptr<PrivateBus> bus(new PrivateBus());
    // The bus socket goes here, and the keyring daemon later gets the same folder as its
    // XDG_RUNTIME_DIR, hence the owner-only mode.
    const auto runtime = bus->directory_.path() / "run";
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    const auto configuration = bus->directory_.path() / "session.conf";
    // With "unix:dir=" the daemon picks the socket name within the folder itself, which is why the
    // address has to be read back from it. The policy lets every client own names and send
    // anywhere.
    tessory::testing::writeFixtureFile(
        configuration,
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>unix:dir=" +
            runtime.string() +
            "</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n");

    // Close-on-exec here and on the pipe keeps the originals out of the child, which gets just the
    // descriptors mapped for it.
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int addressPipe[2] = {-1, -1};
    if (devNull < 0 || ::pipe2(addressPipe, O_CLOEXEC) != 0) {
        if (devNull >= 0) ::close(devNull);
        reason = "cannot create pipes";
        return nullptr;
    }
    // --nofork keeps the daemon in the spawned process, so the stored pid is the one to kill
    // later. --print-address=3 matches the pipe end mapped to descriptor 3.
    bus->daemon_ = spawn(
        {"dbus-daemon", "--config-file=" + configuration.string(), "--nofork", "--nopidfile", "--print-address=3"},
        {kSearchPath, "HOME=" + bus->directory_.path().string()},
        {{devNull, 0}, {devNull, 1}, {devNull, 2}, {addressPipe[1], 3}});
    ::close(addressPipe[1]);
    ::close(devNull);
    std::string address;
    // The parent's copy of the write end is closed by now. Otherwise a daemon that died early
    // would give no end of file, and the read would last until its timeout.
    const bool started = bus->daemon_ > 0 && readLine(addressPipe[0], address);
    ::close(addressPipe[0]);
    if (!started) {
        reason = "dbus-daemon cannot run here (Debian package dbus-daemon)";
        return nullptr;
    }
    bus->address_ = address;
    return bus;
}

PrivateBus::~PrivateBus() { endProcess(daemon_); }

// Returns the one session, starting it when there is none. After a failure nothing is stored, so
// the next call tries again.
PrivateSecretServiceSession* PrivateSecretServiceSession::shared(std::string& reason) {
    auto& session = sharedSession();
    if (session) return session.get();
    // Kept in a local until all steps have succeeded; an early return destroys it and with it
    // whatever was already running.
    std::unique_ptr<PrivateSecretServiceSession> started(new PrivateSecretServiceSession());
    started->bus_ = PrivateBus::start(reason);
    if (!started->bus_ || !started->startKeyringDaemon(reason)) return nullptr;
    // libsecret reaches the Secret Service only over the process's session bus.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", started->bus_->address().c_str(), 1);
    // Ending the private bus after the last test must not end the test process.
    if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(shared, FALSE);
        g_object_unref(shared);
    }
    session = std::move(started);
    return session.get();
}

// Serves the first start and restarts alike, so it must cope with folders that exist and with a
// bus that has already seen a daemon.
bool PrivateSecretServiceSession::startKeyringDaemon(std::string& reason) {
    const auto home = bus_->folder() / "home";
    const auto runtime = bus_->folder() / "run";
    // Existing folders are no error here, so a restarted daemon finds the keyring files of the one
    // before it.
    std::filesystem::create_directories(home / ".local/share");
    std::filesystem::create_directories(home / ".config");

    // Noted before the spawn: after a restart the bus may still list the killed daemon as owner
    // for a moment, and the wait below must not take that for the new one.
    std::string previousOwner;
    if (GDBusConnection* connection = connectTo(bus_->address())) {
        previousOwner = nameOwner(connection, "org.freedesktop.secrets");
        disconnect(connection);
    }

    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int passwordPipe[2] = {-1, -1};
    if (devNull < 0 || ::pipe2(passwordPipe, O_CLOEXEC) != 0) {
        if (devNull >= 0) ::close(devNull);
        reason = "cannot create pipes";
        return false;
    }
    // --foreground keeps the daemon under the spawned pid. --unlock makes it read the keyring
    // password from standard input, which is the read end of the pipe.
    keyringDaemon_ = spawn({"gnome-keyring-daemon", "--foreground", "--replace", "--unlock", "--components=secrets"},
                           {kSearchPath, "HOME=" + home.string(), "XDG_DATA_HOME=" + (home / ".local/share").string(),
                            "XDG_CONFIG_HOME=" + (home / ".config").string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                            "DBUS_SESSION_BUS_ADDRESS=" + bus_->address()},
                           {{passwordPipe[0], 0}, {devNull, 1}, {devNull, 2}});
    ::close(passwordPipe[0]);
    ::close(devNull);
    // Without a child, nobody holds the read end any more, and writing would raise SIGPIPE.
    if (keyringDaemon_ > 0) {
        const std::string password(kTestPassword);
        // The password is far shorter than a pipe's buffer, so the write does not wait for the
        // daemon. Closing the pipe afterwards marks the end of the password.
        [[maybe_unused]] const auto written = ::write(passwordPipe[1], password.data(), password.size());
    }
    ::close(passwordPipe[1]);
    if (keyringDaemon_ <= 0) {
        reason = "gnome-keyring-daemon cannot run here (Debian package gnome-keyring)";
        return false;
    }
    // A running process is not enough: calls can reach the daemon by name only once it owns that
    // name on the bus.
    if (!waitForNewOwner(bus_->address(), "org.freedesktop.secrets", previousOwner)) {
        reason = "gnome-keyring-daemon offered no org.freedesktop.secrets on the private bus";
        return false;
    }
    return true;
}

// The bus and its address stay the same, so this process's environment remains valid, and stored
// items remain in the same home. Only the owner of the service name changes.
bool PrivateSecretServiceSession::restartKeyringDaemon(std::string& reason) {
    endProcess(keyringDaemon_);
    return startKeyringDaemon(reason);
}

// The keyring daemon goes first, as it is a client of the bus and keeps its files in the folder of
// the bus.
PrivateSecretServiceSession::~PrivateSecretServiceSession() {
    endProcess(keyringDaemon_);
    bus_.reset();
}

// Returns true when each item found was deleted, and so also when there were none. A failed
// connection, search or delete gives false.
bool PrivateSecretServiceSession::removeAllKeychainItems() {
    // Plain D-Bus calls: libsecret's cached default service would still point
    // at a keyring daemon that a test replaced.
    GDBusConnection* connection = connectTo(bus_->address());
    if (connection == nullptr) return false;
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    // The schema name is the sole condition, so the search matches items of every service and
    // account stored under it.
    g_variant_builder_add(&attributes, "{ss}", "xdg:schema", "tessory.keychain.GenericPassword");
    // Sinking the floating reference makes the value ours. Otherwise the first call would consume
    // it, and the retries would send a freed value.
    GVariant* search = g_variant_ref_sink(g_variant_new("(a{ss})", &attributes));
    // A daemon that has just taken its name may still be opening its keyring
    // (on a loaded machine, for a while) and refuse the search until then.
    GVariant* found = nullptr;
    // Up to 100 tries with 99 pauses of 50 ms between them, so a daemon that refuses at once gets
    // about five seconds.
    for (int attempt = 0; attempt < 100 && found == nullptr; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        found = g_dbus_connection_call_sync(connection, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                            "org.freedesktop.Secret.Service", "SearchItems", search,
                                            G_VARIANT_TYPE("(aoao)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMilliseconds,
                                            nullptr, nullptr);
    }
    g_variant_unref(search);
    if (found == nullptr) ADD_FAILURE() << "the Secret Service refused every search for the test's items";
    bool removed = found != nullptr;
    if (found != nullptr) {
        GVariantIter* unlocked = nullptr;
        GVariantIter* locked = nullptr;
        g_variant_get(found, "(aoao)", &unlocked, &locked);
        // The search reports unlocked and locked items in separate lists, and both have to be
        // emptied.
        for (GVariantIter* items : {unlocked, locked}) {
            const gchar* path = nullptr;
            while (g_variant_iter_loop(items, "&o", &path)) {
                GVariant* reply = g_dbus_connection_call_sync(
                    connection, "org.freedesktop.secrets", path, "org.freedesktop.Secret.Item", "Delete", nullptr,
                    G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMilliseconds, nullptr, nullptr);
                if (reply == nullptr) {
                    ADD_FAILURE() << "the Secret Service refused to delete " << path;
                    // Noted without leaving the loop, so that the remaining items are still tried.
                    removed = false;
                }
                else {
                    g_variant_unref(reply);
                }
            }
            g_variant_iter_free(items);
        }
        g_variant_unref(found);
    }
    disconnect(connection);
    return removed;
}

// Looks up which collection the alias "default" stands for and asks the daemon to lock it. Returns
// false if the connection or either call fails.
bool PrivateSecretServiceSession::lockDefaultCollection() {
    GDBusConnection* connection = connectTo(bus_->address());
    if (connection == nullptr) return false;
    bool locked = false;
    GVariant* alias = g_dbus_connection_call_sync(connection, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                  "org.freedesktop.Secret.Service", "ReadAlias",
                                                  g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMilliseconds, nullptr, nullptr);
    if (alias != nullptr) {
        const gchar* collection = nullptr;
        // The path is borrowed from `alias`, so `alias` may be released only after the Lock call
        // has used it.
        g_variant_get(alias, "(&o)", &collection);
        const gchar* objects[] = {collection, nullptr};
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
            g_variant_new("(^ao)", objects), G_VARIANT_TYPE("(aoo)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMilliseconds,
            nullptr, nullptr);
        if (reply != nullptr) {
            locked = true;
            g_variant_unref(reply);
        }
        g_variant_unref(alias);
    }
    disconnect(connection);
    return locked;
}


// Makes a second client with its own connection and session, so that the daemon sees its changes
// as coming from another program. Returns null if either cannot be opened.
std::unique_ptr<PrivateSecretServiceSession::OtherClient> PrivateSecretServiceSession::otherClient() {
    std::unique_ptr<OtherClient> client(new OtherClient());
    client->connection_ = connectTo(bus_->address());
    if (client->connection_ == nullptr) return nullptr;
    // A plain session: this client's secrets travel unencrypted on the private bus.
    GVariant* opened = g_dbus_connection_call_sync(
        client->connection_, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
        "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMilliseconds, nullptr, nullptr);
    // The client is destroyed on return, and its destructor closes the connection.
    if (opened == nullptr) return nullptr;
    const gchar* session = nullptr;
    // Skips the variant and borrows the session path, which is copied into the client before the
    // reply is released.
    g_variant_get(opened, "(v&o)", nullptr, &session);
    client->session_ = session;
    g_variant_unref(opened);
    return client;
}

PrivateSecretServiceSession::OtherClient::~OtherClient() {
    // Null if connectTo failed in otherClient().
    if (connection_ != nullptr) disconnect(connection_);
}

namespace {

// Calls the daemon and drops the reply; false when it refused.
bool callDropping(GDBusConnection* connection, const char* path, const char* interface, const char* method,
                  GVariant* parameters) {
    // Without an expected reply type, one helper suits methods with different results. Floating
    // parameters are consumed by the call, so callers do not release them.
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.secrets", path, interface, method,
                                                  parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  kCallTimeoutMilliseconds, nullptr, nullptr);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
}

// Builds the Secret Service's secret structure: session path, cipher parameters, data and content
// type. The session has to be one that the calling connection opened. The result is floating and
// is taken over by the message it is put into.
GVariant* plainSecret(const std::string& session, std::string_view data) {
    return g_variant_new("(o@ay@ays)", session.c_str(), g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                         g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, data.data(), data.size(), 1),
                         "application/octet-stream");
}

// The texts are copied into std::string because a string_view need not end in a null byte. The
// schema is the one removeAllKeychainItems searches for, so items created with these attributes
// are cleaned up too.
GVariant* keychainAttributes(std::string_view service, std::string_view account) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&builder, "{ss}", "service", std::string(service).c_str());
    g_variant_builder_add(&builder, "{ss}", "account", std::string(account).c_str());
    g_variant_builder_add(&builder, "{ss}", "xdg:schema", "tessory.keychain.GenericPassword");
    return g_variant_builder_end(&builder);
}

} // namespace

// Gives the path of the first unlocked match. Locked items are not considered, and a refused
// search looks the same as no match.
std::optional<std::string> PrivateSecretServiceSession::OtherClient::find(std::string_view service,
                                                                          std::string_view account) {
    GVariant* found = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
        "SearchItems", g_variant_new("(@a{ss})", keychainAttributes(service, account)), G_VARIANT_TYPE("(aoao)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMilliseconds, nullptr, nullptr);
    if (found == nullptr) return std::nullopt;
    GVariantIter* unlocked = nullptr;
    g_variant_get(found, "(aoao)", &unlocked, nullptr);
    const gchar* path = nullptr;
    std::optional<std::string> first;
    // The path belongs to the search reply, so it is copied before that is released.
    if (g_variant_iter_next(unlocked, "&o", &path)) first = path;
    g_variant_iter_free(unlocked);
    g_variant_unref(found);
    return first;
}

// Replaces the secret of the item found and leaves its attributes alone. False when there is no
// unlocked match or the daemon refuses.
bool PrivateSecretServiceSession::OtherClient::setData(std::string_view service, std::string_view account,
                                                       std::string_view data) {
    const auto path = find(service, account);
    return path && callDropping(connection_, path->c_str(), "org.freedesktop.Secret.Item", "SetSecret",
                                g_variant_new("(@(oayays))", plainSecret(session_, data)));
}

// Attributes can only be set as a whole, so this reads the current ones, rebuilds them with one
// changed and writes them all back. After changing "account", the item is no longer found under
// the old one.
bool PrivateSecretServiceSession::OtherClient::setAttribute(std::string_view service, std::string_view account,
                                                            std::string_view name, std::string_view value) {
    const auto path = find(service, account);
    if (!path) return false;
    GVariant* current = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.secrets", path->c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Attributes"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMilliseconds, nullptr, nullptr);
    if (current == nullptr) return false;
    GVariant* attributes = nullptr;
    g_variant_get(current, "(v)", &attributes);
    const std::string changed(name);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
    GVariantIter iterator;
    g_variant_iter_init(&iterator, attributes);
    const gchar* key = nullptr;
    const gchar* text = nullptr;
    while (g_variant_iter_next(&iterator, "{&s&s}", &key, &text)) {
        // Leaves out the old value of the changed attribute. Its new value is added after the
        // loop, which also covers a name that the item did not have before.
        if (changed != key) g_variant_builder_add(&builder, "{ss}", key, text);
    }
    g_variant_builder_add(&builder, "{ss}", changed.c_str(), std::string(value).c_str());
    // The builder has its own copies of the texts, so the values they were borrowed from can go.
    g_variant_unref(attributes);
    g_variant_unref(current);
    return callDropping(connection_, path->c_str(), "org.freedesktop.DBus.Properties", "Set",
                        g_variant_new("(ssv)", "org.freedesktop.Secret.Item", "Attributes",
                                      g_variant_builder_end(&builder)));
}

bool PrivateSecretServiceSession::OtherClient::remove(std::string_view service, std::string_view account) {
    const auto path = find(service, account);
    return path && callDropping(connection_, path->c_str(), "org.freedesktop.Secret.Item", "Delete", nullptr);
}

// Stores a new item in the default collection, labelled with the service name.
bool PrivateSecretServiceSession::OtherClient::create(std::string_view service, std::string_view account,
                                                      std::string_view data) {
    GVariant* alias = g_dbus_connection_call_sync(connection_, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                  "org.freedesktop.Secret.Service", "ReadAlias",
                                                  g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMilliseconds, nullptr, nullptr);
    if (alias == nullptr) return false;
    const gchar* collection = nullptr;
    g_variant_get(alias, "(&o)", &collection);
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Label",
                          g_variant_new_string(std::string(service).c_str()));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Attributes",
                          keychainAttributes(service, account));
    // The final FALSE tells the daemon not to replace an item with equal attributes, so a second
    // item can come to exist beside it. `collection` is borrowed from `alias`, which is therefore
    // released after this call.
    const bool created = callDropping(connection_, collection, "org.freedesktop.Secret.Collection", "CreateItem",
                                      g_variant_new("(@a{sv}@(oayays)b)", g_variant_builder_end(&properties),
                                                    plainSecret(session_, data), FALSE));
    g_variant_unref(alias);
    return created;
}

namespace {

// What a bus monitor saw sent by one connection, up to a marker call.
struct MonitorLog {
    // Guards `members` and `markers`, which GDBus's worker thread writes and the test thread
    // reads.
    std::mutex mutex;
    std::condition_variable changed;
    // Set before the filter is installed and not changed afterwards, so the filter reads it
    // without the lock.
    std::string sender;
    std::vector<std::string> members;
    int markers = 0;
};

// The marker: a call this process makes to the bus itself, which the monitor
// sees after everything the process sent before it.
constexpr const char* kMarkerMember = "GetId";

// Runs on GDBus's worker thread for each message of the monitor connection. Returning the message
// passes it on; returning null drops it, and the filter must then release it.
GDBusMessage* recordMonitoredMessage(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    // Messages that the monitor connection itself sends pass through unchanged.
    if (!incoming) return message;
    auto* log = static_cast<MonitorLog*>(data);
    const char* sender = g_dbus_message_get_sender(message);
    if (sender == nullptr || log->sender != sender) return message; // the bus's own answers
    if (g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        const char* member = g_dbus_message_get_member(message);
        std::lock_guard guard(log->mutex);
        // Markers are counted and kept out of the list. An action under observation must therefore
        // not call GetId itself, as that would count as a marker.
        if (g_strcmp0(member, kMarkerMember) == 0) {
            ++log->markers;
        } else {
            log->members.emplace_back(member != nullptr ? member : "");
        }
        log->changed.notify_all();
    }
    g_object_unref(message);
    return nullptr; // a copy seen as a monitor: not ours to answer
}

} // namespace

// Returns the member names of the method calls sent while `act` ran, in order. An empty list means
// that it sent none; nullopt means that the monitoring did not work.
std::optional<std::vector<std::string>> PrivateSecretServiceSession::messagesSentDuring(
    const std::function<void()>& act) {
    // The shared session bus connection, the one libsecret uses too. Its unique name is what
    // identifies the process's messages to the monitor.
    GDBusConnection* process = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (process == nullptr) return std::nullopt;
    // The filter runs on GDBus's worker thread and may outlive a removal by a
    // moment: the log is the filter's, freed when GLib drops the filter.
    auto* shared = new MonitorLog();
    auto& log = *shared;
    log.sender = g_dbus_connection_get_unique_name(process);
    const auto mark = [&] {
        GVariant* reply = g_dbus_connection_call_sync(process, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", kMarkerMember, nullptr,
                                                      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                                                      kCallTimeoutMilliseconds, nullptr, nullptr);
        if (reply != nullptr) g_variant_unref(reply);
    };
    // Accepts a higher count as well, and checks the count before waiting, so a marker that
    // arrived earlier is not missed.
    const auto seenMarkers = [&](int count) {
        std::unique_lock lock(log.mutex);
        return log.changed.wait_for(lock, std::chrono::milliseconds(kStartDeadlineMilliseconds),
                                    [&] { return log.markers >= count; });
    };

    std::optional<std::vector<std::string>> result;
    GDBusConnection* monitor = connectTo(bus_->address());
    // No filter has taken over the log yet, so it has to be freed here.
    if (monitor == nullptr) delete shared;
    if (monitor != nullptr) {
        const guint filter = g_dbus_connection_add_filter(monitor, recordMonitoredMessage, shared,
                                                          [](gpointer data) { delete static_cast<MonitorLog*>(data); });
        // The bus then copies to the monitor just what this sender sends, for example
        // "sender=':1.5'".
        const std::string rule = "sender='" + log.sender + "'";
        const gchar* rules[] = {rule.c_str(), nullptr};
        GVariant* monitoring = g_dbus_connection_call_sync(
            monitor, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
            "BecomeMonitor", g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
            kCallTimeoutMilliseconds, nullptr, nullptr);
        if (monitoring != nullptr) {
            g_variant_unref(monitoring);
            mark();
            // Seeing the first marker proves that the monitor receives messages and that
            // everything sent before it has passed. Clearing the list then removes those earlier
            // calls.
            if (seenMarkers(1)) {
                {
                    std::lock_guard guard(log.mutex);
                    log.members.clear();
                }
                act();
                // Messages of one connection keep their order, so once this marker is seen, all
                // that `act` sent on it has been recorded. Without it, the list could be read too
                // early.
                mark();
                if (seenMarkers(2)) {
                    std::lock_guard guard(log.mutex);
                    // Copied under the lock, because the log is freed together with the filter.
                    result = log.members;
                }
            }
        }
        // Closed first, so that no message is being filtered when the filter goes.
        g_dbus_connection_close_sync(monitor, nullptr, nullptr);
        g_dbus_connection_remove_filter(monitor, filter);
        g_object_unref(monitor);
    }
    g_object_unref(process);
    return result;
}

} // namespace tessory::platform::testing

// GLib, GIO and libsecret are not built for ThreadSanitizer: their own locks
// and atomics (GDBus runs a worker thread) are invisible to it and show up as
// races inside those libraries. Only reports within them are silenced.
extern "C" const char* __tsan_default_suppressions() {
    // The ThreadSanitizer runtime calls this function by its name; other builds do not use it. The
    // "called_from_lib" entries ignore intercepted calls made by a library, and the "race" entries
    // drop reports whose stacks run through it.
    return "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libgobject-2.0.so.0\n"
           "called_from_lib:libgio-2.0.so.0\n"
           "called_from_lib:libsecret-1.so.0\n"
           "race:libglib-2.0.so.0\n"
           "race:libgobject-2.0.so.0\n"
           "race:libgio-2.0.so.0\n"
           "race:libsecret-1.so.0\n";
}
