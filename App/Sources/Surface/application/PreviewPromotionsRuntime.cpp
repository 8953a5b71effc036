/*
 * Fills in the promotion slot's dependencies in two stages: the action, executor and scheduler are
 * set in any case, the store and its workers only when a site is configured and the cache folder
 * resolves. A result without a store is therefore a normal one, and it is what makes the slot show
 * the built-in promotion.
 */
#include "Surface/application/PreviewPromotionsRuntime.hpp"

#include "Promotions/cache/WorkspaceAdvertisementCache.hpp"
#include "Promotions/network/WorkspaceAdvertisementHTTP.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"

#include <QtGlobal>

namespace tessory::app {

PromotionsModel::Dependencies previewPromotionsDependencies(std::function<void()> openPromotion,
                                                            platform::MainExecutor& main, platform::Scheduler& scheduler) {
    PromotionsModel::Dependencies dependencies;
    dependencies.openPromotion = std::move(openPromotion);
    dependencies.main = &main;
    dependencies.scheduler = &scheduler;
    // Checked before any folder or HTTP client is touched, so an unconfigured site costs nothing
    // but the log line.
    if (WorkspaceAdvertisementHTTP::defaultOrigin().empty()) {
        qInfo("tessory: no promotion site is configured; the slot shows the built-in promotion");
        return dependencies;
    }
    try {
        const auto root = platform::applicationSupportRoot(platform::UserFolderEnvironment::current());
        // The fetch closure shares ownership of the client, which therefore lives as long as the
        // store can call it.
        auto http = std::make_shared<WorkspaceAdvertisementHTTP>(std::make_shared<platform::HttpCurlClient>());
        dependencies.store = std::make_shared<WorkspaceAdvertisementStore>(
            WorkspaceAdvertisementCache::defaultDirectory(root),
            [http](const std::string& path, const std::string& type, std::int64_t limit, std::stop_token stop) {
                return http->fetch(path, type, limit, stop);
            },
            platform::SystemClock::shared());
        // Only a store loads anything: without one no worker thread is started.
        dependencies.workers = std::make_shared<platform::ThreadWorkerPool>(2);
    } catch (const std::exception&) {
        qInfo("tessory: the promotion slot has no cache folder and shows the built-in promotion");
    }
    return dependencies;
}

} // namespace tessory::app
