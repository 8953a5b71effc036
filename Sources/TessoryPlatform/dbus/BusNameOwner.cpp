/*
 * Asks the bus daemon for a name's current owner in one blocking call and returns a copy of the
 * answer.
 */
#include "TessoryPlatform/dbus/BusNameOwner.hpp"

#include <gio/gio.h>

namespace tessory::platform {

std::string busNameOwner(GDBusConnection* connection, const char* name, int timeoutMilliseconds) {
    GVariant* reply =
        g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetNameOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"),
                                    G_DBUS_CALL_FLAGS_NONE, timeoutMilliseconds, nullptr, nullptr);
    // A timeout, a bus error and a name without an owner all end here, indistinguishable to the
    // caller.
    if (reply == nullptr) return {};
    const gchar* owner = nullptr;
    // "&s" borrows the string from the reply, so it is copied before the unref.
    g_variant_get(reply, "(&s)", &owner);
    std::string result = owner != nullptr ? owner : "";
    g_variant_unref(reply);
    return result;
}

} // namespace tessory::platform
