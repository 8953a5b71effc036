#pragma once
// Who opened a connection to the sign-in listener: the user that owns the
// peer's socket, read from the kernel's socket tables. A TCP connection on the
// loopback interface carries no credentials of its own (SO_PEERCRED is for
// local sockets), but both ends live in this machine's tables, so the owner of
// the socket at the other end is known exactly.
//
// Guarantees: the answer is the owner the kernel records for the socket whose
// local address is `peer` and whose remote address is `local` (asked through a
// NETLINK_SOCK_DIAG exact lookup, else read from /proc/net/tcp); nullopt when
// no such socket is found or the tables cannot be read, which callers treat as
// a foreign peer. Blocking, a few system calls; thread-safe.

#include <netinet/in.h>
#include <sys/types.h>

#include <optional>

namespace tessory::app {

// `peer` is what accept() returned, `local` the accepted socket's own address.
std::optional<uid_t> loopbackPeerOwner(const sockaddr_in& peer, const sockaddr_in& local);

// The two ways of asking on their own, for tests: the netlink lookup (nullopt
// also when it is unavailable) and the /proc/net/tcp reading.
std::optional<uid_t> loopbackPeerOwnerFromSocketDiagnosticsForTesting(const sockaddr_in& peer,
                                                                      const sockaddr_in& local);
std::optional<uid_t> loopbackPeerOwnerFromSocketTableForTesting(const sockaddr_in& peer, const sockaddr_in& local);

} // namespace tessory::app
