#pragma once
// Who owns a well-known name on a D-Bus connection: the owner's unique name,
// empty when no one owns it or the bus did not answer within `timeoutMilliseconds`.
// Blocks the calling thread for at most that long.

#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace tessory::platform {

std::string busNameOwner(GDBusConnection* connection, const char* name, int timeoutMilliseconds);

} // namespace tessory::platform
