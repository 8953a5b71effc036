/*
 * Finds the user id behind the far end of a TCP connection by looking up the peer's own socket,
 * whose local address is the peer address and whose remote address is ours. The netlink query runs
 * first, and the text table is read only when that query gives no usable answer. A definite "no
 * such socket" ends the search without a second look. Both ways write the owner through an out
 * parameter that means something only together with found.
 */
#include "CodexAccounts/signin/ZudoRerazLoopbackPeer.hpp"

#include "TessoryPlatform/base/UniqueFd.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace tessory::app {
namespace {

// The kernel's TCP_TIME_WAIT: such an entry is no longer a socket of anyone.
constexpr unsigned kTimeWaitState = 6;

// Absent is an answer from the kernel, while unavailable means the question could not be settled;
// only the latter lets loopbackPeerOwner go on to the table.
enum class Lookup { found, absent, unavailable };

// One exact lookup of the peer's socket (no dump): the kernel answers with
// that socket's entry or with an error.
Lookup askSocketDiagnostics(const sockaddr_in& peer, const sockaddr_in& local, uid_t& owner) {
    platform::UniqueFd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!netlink) return Lookup::unavailable;
    struct Request {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.body.sdiag_family = AF_INET;
    request.body.sdiag_protocol = IPPROTO_TCP;
    // All state bits are set, so the request leaves no socket state out. The ports and addresses
    // below are copied without conversion because sockaddr_in and inet_diag both hold them in
    // network byte order.
    request.body.idiag_states = ~0u;
    // The peer's own view: its address is local to it, ours is remote.
    request.body.id.idiag_sport = peer.sin_port;
    request.body.id.idiag_dport = local.sin_port;
    request.body.id.idiag_src[0] = peer.sin_addr.s_addr;
    request.body.id.idiag_dst[0] = local.sin_addr.s_addr;
    // No cookie is known for the peer's socket, so this value tells the kernel to match by
    // addresses and ports alone.
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink.get(), &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof request)) {
        return Lookup::unavailable;
    }
    alignas(nlmsghdr) char buffer[8192];
    pollfd entry{netlink.get(), POLLIN, 0};
    // Waits at most one second for the reply, so a silent kernel interface leads to the table
    // reading and not to a hang.
    if (::poll(&entry, 1, 1000) != 1) return Lookup::unavailable;
    const auto received = ::recv(netlink.get(), buffer, sizeof buffer, 0);
    if (received <= 0) return Lookup::unavailable;
    auto remaining = static_cast<int>(received);
    // NLMSG_OK with its comparison's signs made explicit.
    const auto fits = [](const nlmsghdr* message, int left) {
        // The signed test comes first, so a small or negative remainder ends the loop before the
        // header is read. With 40 bytes left, a message claiming 72 is refused, because its body
        // would run past what was received.
        return left >= static_cast<int>(sizeof(nlmsghdr)) && message->nlmsg_len >= sizeof(nlmsghdr) &&
               message->nlmsg_len <= static_cast<unsigned>(left);
    };
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); fits(message, remaining);
         message = NLMSG_NEXT(message, remaining)) {
        if (message->nlmsg_type == NLMSG_ERROR) {
            const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
            // Only ENOENT says that the socket does not exist. Other errors, such as a refused or
            // unsupported request, say nothing about the peer and so lead to the table.
            return error->error == -ENOENT ? Lookup::absent : Lookup::unavailable;
        }
        if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            continue;
        }
        const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
        // The entry must be the exact connection: the kernel's lookup can fall back to a listening
        // socket on the peer's port, whose owner need not be the peer. An entry in TIME_WAIT is
        // refused as well, since the kernel reports user 0 for it, which would read as root.
        if (socket->id.idiag_sport != peer.sin_port || socket->id.idiag_dport != local.sin_port ||
            socket->id.idiag_src[0] != peer.sin_addr.s_addr || socket->id.idiag_dst[0] != local.sin_addr.s_addr ||
            socket->idiag_state == kTimeWaitState) {
            return Lookup::absent;
        }
        owner = socket->idiag_uid;
        return Lookup::found;
    }
    return Lookup::unavailable;
}

// "0100007F:1F90": the address as the kernel's 32-bit value, the port in host order.
std::string tableAddress(const sockaddr_in& address) {
    // Eight digits, a colon, four digits and the terminator take 14 of the 16 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(address.sin_addr.s_addr),
                  static_cast<unsigned>(ntohs(address.sin_port)));
    return text;
}

Lookup readSocketTable(const sockaddr_in& peer, const sockaddr_in& local, uid_t& owner) {
    std::ifstream table("/proc/net/tcp");
    if (!table) return Lookup::unavailable;
    const std::string peerText = tableAddress(peer);
    const std::string localText = tableAddress(local);
    std::string line;
    std::getline(table, line); // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, own, remote, state, queues, timer, retransmits;
        unsigned long uid = 0;
        // The user id is the eighth field, in decimal, while addresses and state are hexadecimal.
        // A row "1: 0100007F:1F90 0100007F:05AF 01 00000000:00000000 00:00000000 00000000 1000" is
        // a connection from port 8080 to port 1455 owned by user 1000. Rows that do not parse this
        // far are skipped.
        if (!(fields >> slot >> own >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
        if (own != peerText || remote != localText) continue;
        if (std::strtoul(state.c_str(), nullptr, 16) == kTimeWaitState) return Lookup::absent;
        owner = static_cast<uid_t>(uid);
        return Lookup::found;
    }
    return Lookup::absent;
}

} // namespace

std::optional<uid_t> loopbackPeerOwner(const sockaddr_in& peer, const sockaddr_in& local) {
    // Zero is also root's id, so this start value must not be returned unless a lookup reports
    // found.
    uid_t owner = 0;
    switch (askSocketDiagnostics(peer, local, owner)) {
    case Lookup::found:
        return owner;
    case Lookup::absent:
        return std::nullopt;
    case Lookup::unavailable:
        break;
    }
    if (readSocketTable(peer, local, owner) == Lookup::found) return owner;
    return std::nullopt;
}

std::optional<uid_t> loopbackPeerOwnerFromSocketDiagnosticsForTesting(const sockaddr_in& peer,
                                                                      const sockaddr_in& local) {
    uid_t owner = 0;
    if (askSocketDiagnostics(peer, local, owner) == Lookup::found) return owner;
    return std::nullopt;
}

std::optional<uid_t> loopbackPeerOwnerFromSocketTableForTesting(const sockaddr_in& peer, const sockaddr_in& local) {
    uid_t owner = 0;
    if (readSocketTable(peer, local, owner) == Lookup::found) return owner;
    return std::nullopt;
}

} // namespace tessory::app
