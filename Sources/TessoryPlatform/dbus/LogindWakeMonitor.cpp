#include "TessoryPlatform/dbus/LogindWakeMonitor.hpp"

#include "TessoryPlatform/dbus/BusNameOwner.hpp"
#include "TessoryPlatform/dbus/GLibLoopQuit.hpp"

#include <gio/gio.h>

#include <cstring>
#include <future>
#include <thread>

namespace tessory::platform {

namespace {

constexpr const char* kLoginManagerName = "org.freedesktop.login1";
constexpr const char* kLoginManagerPath = "/org/freedesktop/login1";
constexpr const char* kLoginManagerInterface = "org.freedesktop.login1.Manager";
constexpr int kBusCallTimeoutMilliseconds = 5000;

GDBusConnection* connectToBus(const std::optional<std::string>& busAddress) {
    std::string address;
    if (busAddress) {
        address = *busAddress;
    } else {
        gchar* system = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
        if (system == nullptr) return nullptr;
        address = system;
        g_free(system);
    }
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

// The unique name that owns the login manager's name now; empty when none does.
std::string loginManagerOwner(GDBusConnection* connection) {
    return busNameOwner(connection, kLoginManagerName, kBusCallTimeoutMilliseconds);
}

} // namespace

struct LogindWakeMonitor::Listener {
    Listener(Executor& executor, std::function<void()> onWake, std::function<void()> onSleep)
        : executor(executor), onWake(std::move(onWake)), onSleep(std::move(onSleep)) {}

    Executor& executor;
    std::function<void()> onWake;
    std::function<void()> onSleep;
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    bool connected = false;
    std::promise<void> ready;
    std::thread thread;

    ~Listener() {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    static void onSignal(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer data) {
        auto* self = static_cast<Listener*>(data);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
        gboolean goingToSleep = TRUE;
        g_variant_get(parameters, "(b)", &goingToSleep);
        const auto& handler = goingToSleep ? self->onSleep : self->onWake;
        if (!handler) return;
        // The name is matched against its owner here rather than in the bus
        // rule, so a signal from anyone else on the bus never counts.
        if (sender == nullptr || loginManagerOwner(connection) != sender) return;
        self->executor.post([handler] { handler(); });
    }

    void run(const std::optional<std::string>& busAddress) {
        g_main_context_push_thread_default(context);
        GDBusConnection* connection = connectToBus(busAddress);
        guint subscription = 0;
        if (connection != nullptr) {
            subscription = g_dbus_connection_signal_subscribe(
                connection, nullptr, kLoginManagerInterface, "PrepareForSleep", kLoginManagerPath, nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, &Listener::onSignal, this, nullptr);
            // A round trip after the match rule: the bus handles one
            // connection's messages in order, so the rule is in place once the
            // reply is back.
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr,
                nullptr, G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMilliseconds, nullptr, nullptr);
            connected = reply != nullptr;
            if (reply != nullptr) g_variant_unref(reply);
        }
        ready.set_value();
        if (connected) {
            g_main_loop_run(loop);
            // What the bus sent before this round trip's reply is read by then;
            // dispatching it reports every wake sent before the monitor ended.
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr,
                nullptr, G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMilliseconds, nullptr, nullptr);
            if (reply != nullptr) g_variant_unref(reply);
            while (g_main_context_iteration(context, FALSE)) {}
        }
        if (connection != nullptr) {
            if (subscription != 0) g_dbus_connection_signal_unsubscribe(connection, subscription);
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        // Callbacks still queued for the context are dropped with it.
        while (g_main_context_iteration(context, FALSE)) {}
        g_main_context_pop_thread_default(context);
    }
};

LogindWakeMonitor::LogindWakeMonitor(Options options, Executor& executor, std::function<void()> onWake)
    : listener_(std::make_unique<Listener>(executor, std::move(onWake), std::move(options.onSleep))) {
    Listener* listener = listener_.get();
    auto started = listener->ready.get_future();
    listener->thread = std::thread([listener, address = std::move(options.busAddress)] { listener->run(address); });
    started.wait();
}

LogindWakeMonitor::~LogindWakeMonitor() {
    quitLoopOnItsThread(listener_->context, listener_->loop);
    listener_->thread.join();
}

bool LogindWakeMonitor::connected() const noexcept { return listener_->connected; }

} // namespace tessory::platform
