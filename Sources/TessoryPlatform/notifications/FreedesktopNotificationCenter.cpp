/*
 * Posts notifications over D-Bus and passes clicks on them to a handler. A listener thread opens
 * the connection, subscribes to the click signal and runs a GLib loop, while posting and status
 * calls use the same connection from the caller's thread. What was posted is kept under the id the
 * server returned, which is how a later click finds its category and user info. The constructor
 * waits until the thread has connected or failed; the destructor stops the loop and joins the
 * thread before the connection is released.
 */
#include "TessoryPlatform/notifications/FreedesktopNotificationCenter.hpp"

#include "TessoryPlatform/dbus/BusNameOwner.hpp"
#include "TessoryPlatform/dbus/GLibLoopQuit.hpp"

#include <gio/gio.h>

#include <future>
#include <mutex>
#include <thread>

namespace tessory::platform {

namespace {

constexpr const char* kServiceName = "org.freedesktop.Notifications";
constexpr const char* kServicePath = "/org/freedesktop/Notifications";
constexpr const char* kServiceInterface = "org.freedesktop.Notifications";
// The action key that the desktop notification protocol uses for a click on the notification
// itself.
constexpr const char* kDefaultAction = "default";

// Opens a connection of its own instead of GLib's shared session connection, so the listener can
// close it without cutting off other users in the process. Returns null when there is no address
// or the connection fails.
GDBusConnection* connectToBus(const std::optional<std::string>& busAddress) {
    std::string address;
    if (busAddress) {
        address = *busAddress;
    } else {
        gchar* session = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (session == nullptr) return nullptr;
        address = session;
        g_free(session);
    }
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

// Whether the server reads markup in bodies ("body-markup"). A server whose
// capabilities cannot be read is taken to read it: escaped text shows as
// entities at worst, while markup read from outside text could fetch images.
bool readsBodyMarkup(GDBusConnection* connection, int timeoutMilliseconds) {
    GVariant* reply = g_dbus_connection_call_sync(connection, kServiceName, kServicePath, kServiceInterface,
                                                  "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMilliseconds, nullptr, nullptr);
    if (reply == nullptr) return true;
    bool markup = false;
    GVariantIter* capabilities = nullptr;
    g_variant_get(reply, "(as)", &capabilities);
    const gchar* capability = nullptr;
    // "&s" lends a pointer into `reply`, which must therefore outlive the loop.
    while (g_variant_iter_next(capabilities, "&s", &capability)) {
        if (std::string_view(capability) == "body-markup") markup = true;
    }
    g_variant_iter_free(capabilities);
    g_variant_unref(reply);
    return markup;
}

struct Posted {
    std::string category;
    std::map<std::string, std::string> userInfo;
};

} // namespace

// State shared between the listener thread and callers. It must outlive the thread, which holds a
// plain pointer to it.
struct FreedesktopNotificationCenter::Listener {
    Listener(Options options, Executor& executor) : options(std::move(options)), executor(executor) {}

    Options options;
    Executor& executor;
    // A private context keeps the signal callbacks on the listener thread instead of the
    // application's main loop.
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GDBusConnection* connection = nullptr;
    // Like `connection`, set on the listener thread before `ready` is fulfilled and not reassigned
    // after, so callers read both without the mutex.
    bool connected = false;
    std::promise<void> ready;
    std::thread thread;

    // Guards `handler`, `serverIDs` and `posted`.
    std::mutex mutex;
    std::function<void(DesktopNotificationResponse)> handler;
    // Request identifier to the server's id, and the server's id to what was posted.
    std::map<std::string, std::uint32_t> serverIDs;
    std::map<std::uint32_t, Posted> posted;

    ~Listener() {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    static void onActionInvoked(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar*,
                                GVariant* parameters, gpointer data) {
        auto* self = static_cast<Listener*>(data);
        // The type is checked first because g_variant_get requires a matching format string.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
        guint32 id = 0;
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        if (action == nullptr || std::string_view(action) != kDefaultAction) return;
        // Matched against the name's owner here, so anyone else's signal never counts.
        if (sender == nullptr || busNameOwner(bus, kServiceName, self->options.callTimeoutMilliseconds) != sender) return;
        // Handler and data are copied out so that the mutex is free when the task is posted: a
        // handler may call add or setResponseHandler, which take the same mutex.
        std::function<void(DesktopNotificationResponse)> handler;
        DesktopNotificationResponse response;
        {
            std::lock_guard lock(self->mutex);
            const auto found = self->posted.find(id);
            // The signal can concern another application's notification; an id that was not posted
            // here is ignored.
            if (found == self->posted.end() || !self->handler) return;
            handler = self->handler;
            response = {found->second.category, found->second.userInfo};
        }
        // The task captures copies and not `self`, so it can still run after the listener is gone.
        // A click already queued goes to the handler that was set when it arrived.
        self->executor.post([handler, response] { handler(response); });
    }

    void run() {
        // Must come before the subscription: GDBus delivers signals to the context that was the
        // thread's default when subscribing.
        g_main_context_push_thread_default(context);
        connection = connectToBus(options.busAddress);
        guint subscription = 0;
        if (connection != nullptr) {
            // No sender filter is given, so signals from any sender arrive here; the callback
            // compares the sender with the owner of the service name.
            subscription = g_dbus_connection_signal_subscribe(connection, nullptr, kServiceInterface, "ActionInvoked",
                                                              kServicePath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                              &Listener::onActionInvoked, this, nullptr);
            // The bus handles one connection's messages in order: once this
            // reply is back, the match rule is in place.
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr,
                nullptr, G_DBUS_CALL_FLAGS_NONE, options.callTimeoutMilliseconds, nullptr, nullptr);
            connected = reply != nullptr;
            if (reply != nullptr) g_variant_unref(reply);
        }
        // Fulfilled on failure too, otherwise the constructor would wait for ever.
        ready.set_value();
        if (connected) g_main_loop_run(loop);
        if (connection != nullptr) {
            if (subscription != 0) g_dbus_connection_signal_unsubscribe(connection, subscription);
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
        }
        // Dispatches what is still pending on the context, without blocking, before the thread
        // gives it up.
        while (g_main_context_iteration(context, FALSE)) {}
        g_main_context_pop_thread_default(context);
    }
};

// Turns "a<b & c" into "a&lt;b &amp; c". Each input character is looked at once, so the ampersand
// of an inserted entity is not escaped again. Quotes stay as they are.
std::string escapedNotificationBody(std::string_view body) {
    std::string escaped;
    escaped.reserve(body.size());
    for (const char c : body) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped.push_back(c);
        }
    }
    return escaped;
}

FreedesktopNotificationCenter::FreedesktopNotificationCenter(Options options, Executor& executor)
    : listener_(std::make_unique<Listener>(std::move(options), executor)) {
    Listener* listener = listener_.get();
    auto started = listener->ready.get_future();
    listener->thread = std::thread([listener] { listener->run(); });
    // Once this returns, `connected` is settled. The wait covers opening the connection and the
    // GetId round trip.
    started.wait();
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter() {
    // The order matters: the thread uses the loop and the connection until it ends, so it is
    // joined before the reference is dropped, and the loop and context are freed last, with the
    // listener.
    quitLoopOnItsThread(listener_->context, listener_->loop);
    listener_->thread.join();
    if (listener_->connection != nullptr) g_object_unref(listener_->connection);
}

bool FreedesktopNotificationCenter::connected() const noexcept { return listener_->connected; }

// Uses a harmless query as a sign of life: any failure, a timeout included, counts as denied. With
// NO_AUTO_START a server that is installed but not running is not launched, and so also counts as
// denied.
DesktopNotificationCenter::Authorization FreedesktopNotificationCenter::authorization() {
    if (!listener_->connected) return Authorization::denied;
    GVariant* reply = g_dbus_connection_call_sync(listener_->connection, kServiceName, kServicePath, kServiceInterface,
                                                  "GetServerInformation", nullptr, G_VARIANT_TYPE("(ssss)"),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  listener_->options.callTimeoutMilliseconds, nullptr, nullptr);
    if (reply == nullptr) return Authorization::denied;
    g_variant_unref(reply);
    return Authorization::authorized;
}

// No question is put to the user; the answer is whether a server responds now.
bool FreedesktopNotificationCenter::requestAuthorization() {
    if (!listener_->connected) throw DesktopNotificationError("no session bus");
    return authorization() == Authorization::authorized;
}

void FreedesktopNotificationCenter::add(const DesktopNotificationRequest& request) {
    if (!listener_->connected) throw DesktopNotificationError("no session bus");
    // Zero asks the server for a new notification; an id asks it to replace that one.
    std::uint32_t replaces = 0;
    {
        // Released before the bus calls below, so a slow server does not hold up click handling
        // for the length of a timeout.
        std::lock_guard lock(listener_->mutex);
        if (const auto found = listener_->serverIDs.find(request.identifier); found != listener_->serverIDs.end()) {
            replaces = found->second;
        }
    }
    // Actions are a flat list of key and label pairs; here the one pair is "default" and the
    // title. g_variant_new consumes both builders, so neither is cleared by hand.
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", kDefaultAction);
    g_variant_builder_add(&actions, "s", request.title.c_str());
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
    const std::string body = readsBodyMarkup(listener_->connection, listener_->options.callTimeoutMilliseconds)
        ? escapedNotificationBody(request.body)
        : request.body;
    GError* error = nullptr;
    // The empty string stands for no icon, and the -1 leaves the display time to the server.
    GVariant* reply = g_dbus_connection_call_sync(
        listener_->connection, kServiceName, kServicePath, kServiceInterface, "Notify",
        g_variant_new("(susssasa{sv}i)", listener_->options.applicationName.c_str(), replaces, "",
                      request.title.c_str(), body.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, listener_->options.callTimeoutMilliseconds, nullptr,
        &error);
    if (reply == nullptr) {
        if (error != nullptr) g_error_free(error);
        throw DesktopNotificationError("the notification server did not accept the notification");
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    std::lock_guard lock(listener_->mutex);
    // The server may answer with a different id. If 7 was to be replaced and 9 comes back, the
    // entry for 7 is dropped and the identifier now leads to 9; if 7 comes back, its entry is
    // simply overwritten below.
    if (replaces != 0 && replaces != id) listener_->posted.erase(replaces);
    listener_->serverIDs[request.identifier] = id;
    listener_->posted[id] = Posted{request.category, request.userInfo};
}

void FreedesktopNotificationCenter::setResponseHandler(std::function<void(DesktopNotificationResponse)> handler) {
    // An empty handler is allowed: clicks are then dropped.
    std::lock_guard lock(listener_->mutex);
    listener_->handler = std::move(handler);
}

} // namespace tessory::platform
