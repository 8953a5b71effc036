/*
 * Builds an update service for tests that starts real child processes but takes HTTP replies,
 * service addresses and the running executables from the fixture. Scalar settings are read while
 * the service is built, so changing them later needs a new service; `http` and `running` are
 * shared pointers, and changes behind them reach services already built.
 */
#include "App/PluginMarketplace/cli/CodexCLIServiceFixture.hpp"

#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

namespace tessory::testing {

app::CodexCLIUpdateService CodexCLIServiceFixture::service(const std::filesystem::path& home,
                                                           std::vector<std::filesystem::path> folders,
                                                           std::optional<std::filesystem::path> bundled) const {
    // Static, so the fallback clock outlives the services returned from here.
    static const platform::SystemClock systemClock;
    app::CodexCLIUpdateService::Seams seams;
    seams.runner = std::make_shared<platform::SystemProcessRunner>(clock ? *clock : systemClock);
    seams.http = http;
    if (processTable) {
        // Captures a copy of the path, not a listing: the table is read anew at each call.
        seams.runningExecutables = [table = *processTable] { return app::CodexCLIUpdateService::runningExecutablesIn(table); };
    } else {
        // Copies the pointer, so paths pushed after the service was built are still seen.
        seams.runningExecutables = [running = running] { return *running; };
    }
    seams.endpoints.npmRegistry = "https://registry.test/";
    seams.endpoints.brewLatest = "https://formulae.test/api/cask/codex.json";
    return app::CodexCLIUpdateService(home, std::move(folders), std::move(bundled), std::move(seams));
}

platform::HttpResponse jsonReply(const platform::HttpRequest& request, const std::string& body, int status) {
    platform::HttpResponse response;
    response.status = status;
    response.url = request.url;
    response.body.assign(body.begin(), body.end());
    return response;
}

} // namespace tessory::testing
