#pragma once
// A ZudoRerazTransport wired to a local HTTPS server with its own authority:
// both service origins point at the server, time is a manual clock, waits
// between attempts are recorded (and move the clock) instead of slept, and
// random draws take the low end of their range.

#include "App/CodexAccounts/CodexAccountsTestSupport.hpp"
#include "CodexAccounts/transport/ZudoRerazTransport.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TestSupport/ErrorOf.hpp"
#include "TestSupport/TestHttpsServer.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tessory::testing {

class RecordingSleeper final : public app::ZudoRerazTransportSleeper {
public:
    explicit RecordingSleeper(platform::ManualClock& clock) : clock_(clock) {}
    bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) override {
        {
            std::lock_guard guard(mutex_);
            sleeps_.push_back(duration);
        }
        clock_.advance(duration);
        return !stop.stop_requested();
    }
    std::vector<std::chrono::nanoseconds> sleeps() const {
        std::lock_guard guard(mutex_);
        return sleeps_;
    }

private:
    platform::ManualClock& clock_;
    mutable std::mutex mutex_;
    std::vector<std::chrono::nanoseconds> sleeps_;
};

struct TransportFixture {
    explicit TransportFixture(app::ZudoRerazTransportSettings settings = {},
                              std::shared_ptr<storage::ProductDiagnostics> recorder = nullptr) {
        settings.authorizationOrigin = server.origin();
        settings.backendOrigin = server.origin();
        if (!recorder) recorder = storage::ProductDiagnostics::create(1024, 1'048'576, clock);
        diagnostics = recorder;
        transport = std::make_unique<app::ZudoRerazTransport>(
            settings,
            app::ZudoRerazTransportDependencies{
                std::make_shared<platform::HttpCurlClient>(platform::HttpCurlClientOptions{
                    .caBundlePath = server.caCertificatePath(), .resolveOverrides = {}}),
                &clock, sleeper, [](double low, double) { return low; }, recorder});
    }

    std::size_t requestCount(const std::string& path) const {
        std::size_t count = 0;
        for (const auto& request : server.requests()) count += request.path == path ? 1 : 0;
        return count;
    }

    TestHttpsServer server;
    platform::ManualClock clock;
    std::shared_ptr<RecordingSleeper> sleeper = std::make_shared<RecordingSleeper>(clock);
    std::shared_ptr<storage::ProductDiagnostics> diagnostics;
    std::unique_ptr<app::ZudoRerazTransport> transport;
};

// A transport whose two origins are plain HTTP servers on this host's
// loopback at the given ports (the remnant tests' one-request servers).
inline std::unique_ptr<app::ZudoRerazTransport> loopbackTransport(platform::ManualClock& clock,
                                                                  std::uint16_t backendPort,
                                                                  std::uint16_t authorizationPort) {
    app::ZudoRerazTransportSettings settings;
    settings.backendOrigin = "http://127.0.0.1:" + std::to_string(backendPort);
    settings.authorizationOrigin = "http://127.0.0.1:" + std::to_string(authorizationPort);
    return std::make_unique<app::ZudoRerazTransport>(
        settings, app::ZudoRerazTransportDependencies{std::make_shared<platform::HttpCurlClient>(), &clock,
                                                      std::make_shared<RecordingSleeper>(clock),
                                                      [](double low, double) { return low; },
                                                      storage::ProductDiagnostics::create(64, 65'536, clock)});
}

inline TestHttpReply jsonReply(int status, std::string body) {
    return TestHttpReply::text(status, std::move(body)).withHeader("Content-Type", "application/json");
}

// The error an operation throws, as an exception_ptr (null when it returns).
template <class Operation>
std::exception_ptr thrownBy(Operation&& operation) {
    try {
        operation();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace tessory::testing
