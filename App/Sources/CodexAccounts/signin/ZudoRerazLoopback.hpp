#pragma once
// The sign-in's listener for the authorization service's redirect: a minimal
// HTTP/1.1 server on 127.0.0.1 (never another address) that accepts exactly one
// valid callback, answers it with a short plain-text page and hands the code
// (or the refusal) to the waiting sign-in. Used once: start, waitForCode, then
// cancel (always; after success it changes nothing).
//
// Guarantees:
// - binds 127.0.0.1 on the first port that binds and listens (1455, else 1457;
//   never any other), backlog 8, non-blocking;
// - runs on its own thread (named "tessory.oauth": a thread name holds at most
//   15 characters), which alone touches the sockets; it ends, closing every
//   socket, as soon as the loopback finishes;
// - answers only this user: a connection whose socket belongs to another user
//   (read from the kernel's socket tables at accept) is closed at once, before
//   it is read or takes a slot;
// - bounded: at most 16 accepts per readiness, 8 open connections (a ninth is
//   closed at once), 8,192 request bytes and 5 seconds per connection (then
//   closed without an answer), 600 seconds in all (then `expired`), measured on
//   the uptime clock;
// - an invalid request gets "400 Bad Request" and the listener keeps waiting;
//   the first valid callback gets "200 OK", and nothing after it is read;
// - every answer is one send with MSG_NOSIGNAL, so a peer that has left cannot
//   raise SIGPIPE; a short or failed write is not retried;
// - the first outcome wins: a code, the refusal (cancelled), the time limit
//   (expired) or cancel() (cancelled).
// The code and the state never appear in an error or a log line, and the
// bytes received (the receive buffer on the thread's stack, each connection's
// request) are wiped before their memory is let go.
//
// Threads: start, waitForCode and cancel may be called from any thread; the
// destructor cancels and joins the listener thread.

#include "TessoryPlatform/runtime/Clock.hpp"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>

namespace tessory::app {

class ZudoRerazError;

class ZudoRerazLoopback {
public:
    struct Options {
        // The ports tried in order; tests pass free ones.
        std::array<std::uint16_t, 2> ports{1455, 1457};
        // Uptime for the two time limits. SystemClock::shared() when null.
        const platform::Clock* clock = nullptr;
        std::chrono::nanoseconds signInLimit = std::chrono::seconds(600);
        std::chrono::nanoseconds connectionLimit = std::chrono::seconds(5);
    };

    static constexpr std::size_t kMaximumRequestBytes = 8'192;
    static constexpr std::size_t kMaximumConnections = 8;
    static constexpr int kAcceptsPerEvent = 16;
    static constexpr int kBacklog = 8;
    static constexpr std::string_view kAcceptedBody =
        "Authorization received. Return to Tessory to confirm this account.";
    static constexpr std::string_view kInvalidBody = "Invalid callback.";

    explicit ZudoRerazLoopback(std::string state);
    ZudoRerazLoopback(std::string state, Options options);
    ~ZudoRerazLoopback();
    ZudoRerazLoopback(const ZudoRerazLoopback&) = delete;
    ZudoRerazLoopback& operator=(const ZudoRerazLoopback&) = delete;

    // Binds and starts listening; returns the port. Throws CancellationError
    // when `stop` is already requested (or is requested meanwhile), and
    // ZudoRerazError: cancelled for a second start or a finished loopback,
    // portInUse when no port binds.
    std::uint16_t start(std::stop_token stop = {});

    // The code of the valid callback, or the loopback's error. A stop request
    // cancels the loopback. A second waiter while one waits gets
    // invalidResponse; after the finish the outcome comes back at once.
    std::string waitForCode(std::stop_token stop = {});

    // Finishes with cancelled unless finished already; returns at once.
    void cancel();

    // The bound port; 0 before start().
    std::uint16_t port() const;

    // The full answer for a status line ("200 OK") and body.
    static std::string answer(std::string_view status, std::string_view body);

private:
    struct Connection;
    using Outcome = std::variant<std::string, int /* ZudoRerazError case */>;

    void run();
    void finish(Outcome outcome);
    bool finished() const;
    static void wake(int event);

    const std::string state_;
    const Options options_;
    const platform::Clock& clock_;

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::optional<Outcome> result_;
    bool started_ = false;
    bool waiting_ = false;
    std::uint16_t port_ = 0;
    int listener_ = -1;
    int wakeEvent_ = -1;
    std::chrono::nanoseconds signInDeadline_{0}; // set before the thread starts
    std::thread thread_;
};

} // namespace tessory::app
