// The owner of a loopback connection's other end, as each of the kernel's
// socket tables tells it: the netlink lookup and the /proc/net/tcp reading
// (the fallback where netlink is refused) must name the same user, this one's
// or the other user's that opened the connection.

#include "App/CodexAccounts/signin/LoopbackTestSupport.hpp"
#include "CodexAccounts/signin/ZudoRerazLoopbackPeer.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <thread>

namespace tessory::app {
namespace {

struct Accepted {
    platform::UniqueFd connection;
    sockaddr_in peer{};
    sockaddr_in local{};
};

// Accepts one connection that `connect` opens, and gives both addresses.
Accepted acceptOne(const std::function<std::unique_ptr<tessory::testing::RawClient>(std::uint16_t)>& connect,
                   std::unique_ptr<tessory::testing::RawClient>& client) {
    platform::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 1) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no listener");
    }
    client = connect(ntohs(address.sin_port));
    Accepted accepted;
    socklen_t peerLength = sizeof accepted.peer;
    accepted.connection = platform::UniqueFd(
        ::accept4(listener.get(), reinterpret_cast<sockaddr*>(&accepted.peer), &peerLength, SOCK_CLOEXEC));
    socklen_t localLength = sizeof accepted.local;
    if (!accepted.connection ||
        ::getsockname(accepted.connection.get(), reinterpret_cast<sockaddr*>(&accepted.local), &localLength) != 0) {
        throw std::runtime_error("no connection");
    }
    return accepted;
}

uid_t unusedUserID() {
    for (uid_t candidate = 61'000; candidate < 65'000; ++candidate) {
        if (::getpwuid(candidate) == nullptr) return candidate;
    }
    throw std::runtime_error("no unused user id");
}

TEST(ZudoRerazLoopbackPeerTests, BothTablesNameTheUserThatOpenedTheConnection) {
    ASSERT_EQ(::geteuid(), 0u) << "opening a connection as another user needs root";
    const uid_t stranger = unusedUserID();
    for (const uid_t opener : {::geteuid(), stranger}) {
        std::unique_ptr<tessory::testing::RawClient> client;
        const auto accepted = acceptOne(
            [&](std::uint16_t port) {
                std::unique_ptr<tessory::testing::RawClient> made;
                // Only this thread takes the other id (the raw call), and gives it back.
                std::thread([&] {
                    if (::syscall(SYS_setresuid, -1, opener, -1) != 0) return;
                    made = std::make_unique<tessory::testing::RawClient>(port);
                    ::syscall(SYS_setresuid, -1, 0, -1);
                }).join();
                return made;
            },
            client);
        ASSERT_TRUE(client && client->connected());
        EXPECT_EQ(loopbackPeerOwnerFromSocketDiagnosticsForTesting(accepted.peer, accepted.local), opener);
        EXPECT_EQ(loopbackPeerOwnerFromSocketTableForTesting(accepted.peer, accepted.local), opener);
        EXPECT_EQ(loopbackPeerOwner(accepted.peer, accepted.local), opener);
    }
}

} // namespace
} // namespace tessory::app
