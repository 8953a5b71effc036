#pragma once
// What a ZudoRerazTransport is made with: the origins of the two services it
// talks to, its limits, and the seams tests replace (HTTP client, clock,
// sleeper, random draws, diagnostics recorder). Production wiring happens once
// at start-up: the default origins, HttpCurlClient with the system's
// authorities, the system clock, real sleeps and the shared recorder.

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/http/HttpClient.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace tessory::app {

struct ZudoRerazTransportSettings {
    // OpenAI's authorization service (sign-in, token, user information) and the
    // ChatGPT backend (usage), as scheme and authority without a path.
    std::string authorizationOrigin = "https://auth.openai.com";
    std::string backendOrigin = "https://chatgpt.com";
    // Capacity of the set of refused reads, cut to 1 ... 1,024.
    std::int64_t forbiddenReadLimit = 256;
    // The bounded read's overall budget, the identity reads' budget, and the
    // per-request time-out of the token requests.
    std::chrono::milliseconds readBudget{20'000};
    std::chrono::milliseconds displayReadBudget{8'000};
    std::chrono::milliseconds tokenRequestTimeout{60'000};
    // The session's own limits, applied to every request.
    std::chrono::milliseconds sessionRequestTimeout{20'000};
    std::chrono::milliseconds sessionResourceTimeout{30'000};
};

// Waits between attempts. Returns false when `stop` was requested before the
// time passed (the caller then gives up as cancelled).
class ZudoRerazTransportSleeper {
public:
    virtual ~ZudoRerazTransportSleeper() = default;
    virtual bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) = 0;
};

// Sleeps on the steady clock, woken at once by a stop request.
class ZudoRerazTransportSystemSleeper final : public ZudoRerazTransportSleeper {
public:
    bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) override;
};

struct ZudoRerazTransportDependencies {
    std::shared_ptr<platform::HttpClient> http;
    // Requires: outlives the transport. SystemClock::shared() when null.
    const platform::Clock* clock = nullptr;
    // A ZudoRerazTransportSystemSleeper when null.
    std::shared_ptr<ZudoRerazTransportSleeper> sleeper;
    // A uniform draw from [low, high]; a seeded engine under a lock when empty.
    std::function<double(double low, double high)> uniform;
    // ProductDiagnostics::shared() when null.
    std::shared_ptr<storage::ProductDiagnostics> diagnostics;
};

} // namespace tessory::app
