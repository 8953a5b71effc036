#pragma once
// Sockets for the sign-in listener's tests: free loopback ports, a raw client
// that sends exactly the bytes a test chooses, and ports held busy.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::testing {

// A listening socket on 127.0.0.1 that keeps its port busy while it lives.
class BusyPort {
public:
    explicit BusyPort(std::uint16_t port = 0) {
        descriptor_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(descriptor_, 1) != 0) {
            ::close(descriptor_);
            descriptor_ = -1;
            return;
        }
        socklen_t length = sizeof address;
        ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~BusyPort() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    BusyPort(const BusyPort&) = delete;
    BusyPort& operator=(const BusyPort&) = delete;
    std::uint16_t port() const noexcept { return port_; }

private:
    int descriptor_ = -1;
    std::uint16_t port_ = 0;
};

// Two ports that were free a moment ago (the kernel hands out fresh ones).
inline std::array<std::uint16_t, 2> freePorts() {
    BusyPort first;
    BusyPort second;
    return {first.port(), second.port()};
}

class RawClient {
public:
    explicit RawClient(std::uint16_t port) {
        descriptor_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const noexcept { return connected_; }
    bool send(std::string_view bytes) {
        return ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything until the peer closes (a 30-second safety limit for a failing test).
    std::string readAll() {
        std::string received;
        char buffer[4096];
        for (;;) {
            pollfd entry{descriptor_, POLLIN, 0};
            if (::poll(&entry, 1, 30'000) <= 0) return received + "<no close>";
            const auto count = ::recv(descriptor_, buffer, sizeof buffer, 0);
            if (count <= 0) return received;
            received.append(buffer, static_cast<std::size_t>(count));
        }
    }
    void close() {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = -1;
    }

private:
    int descriptor_ = -1;
    bool connected_ = false;
};

inline std::string callbackRequest(std::uint16_t port, std::string_view query) {
    return "GET /auth/callback?" + std::string(query) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nUser-Agent: test\r\n\r\n";
}

// The value of a query item of a URL (no percent-decoding; tests use plain values).
inline std::optional<std::string> queryValue(std::string_view url, std::string_view name) {
    const std::string key = std::string(name) + "=";
    auto position = url.find('?');
    while (position != std::string_view::npos) {
        const auto start = position + 1;
        if (url.substr(start, key.size()) == key) {
            const auto end = url.find('&', start);
            return std::string(url.substr(
                start + key.size(), end == std::string_view::npos ? std::string_view::npos : end - start - key.size()));
        }
        position = url.find('&', start);
    }
    return std::nullopt;
}

} // namespace tessory::testing
