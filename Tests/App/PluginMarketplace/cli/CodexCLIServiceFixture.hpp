#pragma once
// A CodexCLIUpdateService over fixture folders: the real process runner, an
// HTTP client the test scripts, and a list of running executables it sets.

#include "PluginMarketplace/cli/CodexCLIUpdateService.hpp"

#include "TessoryPlatform/http/HttpClient.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tessory::testing {

class ScriptedHttpClient final : public platform::HttpClient {
public:
    std::function<platform::HttpResponse(const platform::HttpRequest&)> answer;
    platform::HttpResponse perform(const platform::HttpRequest& request, std::stop_token) override {
        {
            const std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        if (!answer) throw platform::HttpTransportError(platform::HttpTransportErrorKind::cannotConnectToHost);
        return answer(request);
    }
    std::vector<platform::HttpRequest> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<platform::HttpRequest> requests_;
};

struct CodexCLIServiceFixture {
    // Measures the children's time limits; the system clock unless a test
    // wants a limit reached at once.
    const platform::Clock* clock = nullptr;
    std::shared_ptr<ScriptedHttpClient> http = std::make_shared<ScriptedHttpClient>();
    std::shared_ptr<std::vector<std::filesystem::path>> running = std::make_shared<std::vector<std::filesystem::path>>();
    // When set, the running executables are read from this process table
    // instead of `running`.
    std::optional<std::filesystem::path> processTable;

    app::CodexCLIUpdateService service(const std::filesystem::path& home, std::vector<std::filesystem::path> folders,
                                       std::optional<std::filesystem::path> bundled = std::nullopt) const;
};

// A 200 reply with a JSON body at the requested address.
platform::HttpResponse jsonReply(const platform::HttpRequest& request, const std::string& body, int status = 200);

} // namespace tessory::testing
