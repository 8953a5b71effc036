/*
 * Sets up one worker and a task runtime at construction, and builds the digest controller only
 * when makeController is called. The controller works through this object's runtime and keychain,
 * so what it uses stays owned here.
 */
#include "Surface/application/PreviewNewsRuntime.hpp"

#include "NewsDigest/controller/WorkspaceDailyNews.hpp"
#include "Surface/application/SessionKeychain.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"

#include <QtGlobal>

namespace tessory::app {

namespace {

void logUnavailablePreviewNewsRuntime(const char* reason) { qInfo("tessory: the daily news digest is unavailable: %s", reason); }

} // namespace

// runtime_ refers to workers_, so workers_ has to stay declared before it: members are made in
// declaration order, whatever this list says.
PreviewNewsRuntime::PreviewNewsRuntime(platform::MainExecutor& executor, platform::Scheduler& scheduler,
                                       std::shared_ptr<platform::UserDefaults> preferences)
    : preferences_(std::move(preferences)), workers_(1), runtime_{executor, scheduler, workers_} {}

PreviewNewsRuntime::~PreviewNewsRuntime() = default;

std::shared_ptr<WorkspaceDailyNews> PreviewNewsRuntime::makeController() {
    if (!preferences_) {
        logUnavailablePreviewNewsRuntime("no preferences");
        return nullptr;
    }
    const auto selected = sessionKeychain(logUnavailablePreviewNewsRuntime);
    if (!selected) return nullptr;
    const auto& keychain = *selected;
    // The controller gets only a raw pointer, so this member is what keeps the keychain alive for
    // it.
    keychain_ = keychain.keychain;
    return WorkspaceDailyNews::create({
        .defaults = preferences_,
        .runtime = runtime_,
        .clock = &platform::SystemClock::shared(),
        .keychain = keychain_.get(),
        .calendar = std::make_shared<WorkspaceNewsSystemCalendar>(),
        .network = std::make_shared<WorkspaceNewsNetwork>(std::make_shared<platform::HttpCurlClient>()),
        .makeCandidates = {},
        .makeSummaries = {},
        .readProjectKey = {},
    });
}

} // namespace tessory::app
