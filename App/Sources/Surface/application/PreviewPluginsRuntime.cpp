/*
 * Hands the plugins model two factories instead of finished objects, so folders, installations and
 * the link opener are looked up when a factory runs. Both models share this object's runtime and
 * clock, and with them its single worker.
 */
#include "Surface/application/PreviewPluginsRuntime.hpp"

#include "PluginMarketplace/catalog/OfficialPluginCatalogDefaults.hpp"

#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/files/CodexHome.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"

#include <QtGlobal>

namespace tessory::app {

PreviewPluginsRuntime::PreviewPluginsRuntime(platform::MainExecutor& executor, platform::Scheduler& scheduler)
    : runtime_{executor, scheduler, workers_} {}

PluginsModel::Dependencies PreviewPluginsRuntime::dependencies() {
    PluginsModel::Dependencies dependencies;
    // Captures `this` for runtime_ and clock_, so the factory must not be called after the runtime
    // is destroyed. The return type is spelled out because one path returns nullptr, which would
    // not agree with the other in deduction.
    dependencies.makeCatalog = [this]() -> std::shared_ptr<OfficialPluginCatalog> {
        auto settings = std::make_shared<OfficialPluginCatalogSettings>();
        // Either folder failing ends in the same null catalogue, so a caller has to expect null
        // here; the command-line factory below does not depend on these folders.
        try {
            const auto location = platform::resolveCodexHome(platform::CodexHomeEnvironment::current());
            settings->inspection.userHome = location.userHome;
            settings->inspection.codexHome = location.codexHome;
            settings->inspection.applicationSupport =
                platform::prepareApplicationSupportRoot(platform::UserFolderEnvironment::current());
        } catch (const std::exception&) {
            qWarning("tessory: the plugin catalogue has no Codex home or Application Support folder");
            return nullptr;
        }
        settings->folders = DesktopApplicationResolver::SearchFolders::fromEnvironment(std::nullopt);
        settings->inspection.release = CalvessaMarketplace::acceptedRelease();
        settings->opener = CodexLinkOpener::forDesktopSession();
        settings->runner = std::make_shared<platform::SystemProcessRunner>(clock_);
        settings->http = std::make_shared<platform::HttpCurlClient>();
        return OfficialPluginCatalog::create(runtime_, clock_, defaultCatalogCollaborators(std::move(settings)));
    };
    dependencies.makeCommandLine = [this] {
        CodexCLIUpdateModel::Discovery discovery;
        // Search folders are read from the environment at each discovery, not once when the model
        // is made.
        discovery.bundledCLI = [] {
            return discoverBundledCodexCLI(DesktopApplicationResolver::SearchFolders::fromEnvironment(std::nullopt),
                                           DesktopInstallationPins{});
        };
        return CodexCLIUpdateModel::create(runtime_, clock_, std::nullopt, std::move(discovery));
    };
    return dependencies;
}

} // namespace tessory::app
