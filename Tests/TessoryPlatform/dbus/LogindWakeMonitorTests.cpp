// The wake monitor on a private bus: only the login manager's resume signal
// counts, and a bus that cannot be reached leaves the monitor quietly idle.

#include "TessoryPlatform/dbus/LogindWakeMonitor.hpp"

#include "TessoryPlatform/keychain/KeychainSecretServiceSession.hpp"
#include "TessoryPlatform/runtime/MainExecutorManual.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tessory::platform {
namespace {

// Closes the connection before dropping the reference. unique_ptr skips the deleter for a null
// pointer, so a failed connect needs no special case.
struct ConnectionUnref {
    void operator()(GDBusConnection* connection) const noexcept {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
};
using Connection = std::unique_ptr<GDBusConnection, ConnectionUnref>;

Connection connectTo(const std::string& address) {
    // Errors are discarded, so a failure shows only as an empty Connection. The message bus flag
    // makes GDBus introduce itself to the bus and obtain a unique name; without it this would be a
    // plain peer connection.
    return Connection(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
}

// True only when the connection owns the name at once. With the do-not-queue flag a name already
// taken is refused instead of leaving this caller waiting in line.
bool ownName(GDBusConnection* connection, const char* name) {
    constexpr guint32 kDoNotQueue = 4;
    constexpr guint32 kPrimaryOwner = 1;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name, kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply == nullptr) return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result == kPrimaryOwner;
}

// No destination is given, so the signal is broadcast to whoever matches it. Emitting only queues
// the message, hence the flush. A failed ASSERT here returns from this helper alone, and the
// caller's loop goes on.
void emitPrepareForSleep(GDBusConnection* connection, const char* path, bool goingToSleep) {
    ASSERT_TRUE(g_dbus_connection_emit_signal(connection, nullptr, path, "org.freedesktop.login1.Manager",
                                              "PrepareForSleep", g_variant_new("(b)", goingToSleep), nullptr));
    ASSERT_TRUE(g_dbus_connection_flush_sync(connection, nullptr, nullptr));
}

// The bus handles one connection's messages in order, so a reply to this call means that the
// signals sent earlier on the same connection have been dealt with.
bool roundTrip(GDBusConnection* connection) {
    GVariant* reply =
        g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
}

TEST(LogindWakeMonitorTests, OnlyTheLoginManagersSignalsCountAndSleepsAndWakesArriveInOrder) {
    std::string reason;
    auto bus = testing::PrivateBus::start(reason);
    ASSERT_NE(bus, nullptr) << reason;
    auto manager = connectTo(bus->address());
    auto impostor = connectTo(bus->address());
    ASSERT_TRUE(manager && impostor);
    // The name is owned before the monitor starts, so a sender that counts as the login manager
    // exists from the beginning.
    ASSERT_TRUE(ownName(manager.get(), "org.freedesktop.login1"));

    ManualExecutor executor;
    std::string seen;
    auto monitor = std::make_unique<LogindWakeMonitor>(
        LogindWakeMonitor::Options{.busAddress = bus->address(), .onSleep = [&seen] { seen += "sleep "; }}, executor,
        [&seen] { seen += "wake "; });
    ASSERT_TRUE(monitor->connected());

    struct Emission {
        GDBusConnection* sender;
        const char* path;
        bool goingToSleep;
    };
    // Only the third and fifth entries count, which gives "sleep wake ". An accepted impostor
    // signal or one from the session path would add a further word.
    const Emission emissions[] = {
        {impostor.get(), "/org/freedesktop/login1", false}, // not the login manager
        {impostor.get(), "/org/freedesktop/login1", true}, // not the login manager
        {manager.get(), "/org/freedesktop/login1", true}, // going to sleep
        {manager.get(), "/org/freedesktop/login1/session", false}, // another object
        {manager.get(), "/org/freedesktop/login1", false}, // the wake
    };
    for (const auto& emission : emissions) emitPrepareForSleep(emission.sender, emission.path, emission.goingToSleep);
    // The bus has routed every emission once each sender's round trip is back;
    // the monitor reports all of them before its destructor returns.
    ASSERT_TRUE(roundTrip(impostor.get()));
    ASSERT_TRUE(roundTrip(manager.get()));
    monitor.reset();

    // The callbacks queued on the executor run here, after the monitor is destroyed, so they may
    // rely on `seen` but not on the monitor.
    executor.runUntilIdle();
    EXPECT_EQ(seen, "sleep wake ");
}

TEST(LogindWakeMonitorTests, AnUnreachableBusLeavesTheMonitorIdle) {
    ManualExecutor executor;
    int wakes = 0;
    {
        // The inner scope destroys the monitor before the executor is inspected, so work queued by
        // its destructor would be noticed too.
        LogindWakeMonitor monitor({.busAddress = "unix:path=/nonexistent/tessory-no-bus", .onSleep = {}}, executor,
                                  [&wakes] { ++wakes; });
        EXPECT_FALSE(monitor.connected());
    }
    EXPECT_TRUE(executor.isEmpty());
    EXPECT_EQ(wakes, 0);
}

} // namespace
} // namespace tessory::platform
