#include "PluginMarketplace/catalog/OfficialPluginCatalogDefaults.hpp"

#include "TessoryPlatform/http/HttpClient.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"

namespace tessory::app {

namespace {

namespace fs = std::filesystem;
using Settings = std::shared_ptr<OfficialPluginCatalogSettings>;

std::optional<fs::path> resolveHost(const Settings& settings) {
    try {
        const auto identity = DesktopApplicationResolver::resolve(
            DesktopApplicationResolver::installedCandidates(settings->folders), {}, settings->pins);
        return identity.application.bundleURL;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

CalvessaMarketplace::InspectionEnvironment environmentOf(const Settings& settings) {
    CalvessaMarketplace::InspectionEnvironment environment = settings->inspection;
    environment.runner = settings->runner.get();
    environment.host = settings->verifier.get();
    return environment;
}

platform::Task<CalvessaMarketplace::Observation> inspectOnWorker(Settings settings, fs::path host,
                                                                 CalvessaMarketplace::Action action) {
    auto run = [settings, host, action](std::stop_token stop) {
        return CalvessaMarketplace::inspect(host, action, environmentOf(settings), stop);
    };
    auto running = platform::onWorker(std::move(run));
    co_return co_await running;
}

platform::Task<std::optional<std::string>> latestOnWorker(Settings settings) {
    auto ask = [settings](std::stop_token stop) {
        return CalvessaOfficialRelease::fetch(*settings->http, settings->releaseHosts, stop);
    };
    auto asking = platform::onWorker(std::move(ask));
    co_return co_await asking;
}

platform::Task<void> openOnWorker(Settings settings, fs::path host, std::string link,
                                  std::optional<DesktopBundleQualification::Generation> generation) {
    auto open = [settings, host, link, generation](std::stop_token stop) {
        openVerifiedCodexLink(host, link, generation, *settings->verifier, settings->inspection.release,
                              *settings->runner, settings->opener, stop);
    };
    auto opening = platform::onWorker(std::move(open));
    co_await opening;
}

} // namespace

OfficialPluginCatalog::Collaborators defaultCatalogCollaborators(Settings settings) {
    if (!settings->verifier) settings->verifier = std::make_shared<CalvessaMarketplace::PinnedHostVerifier>(settings->pins);
    OfficialPluginCatalog::Collaborators collaborators;
    collaborators.resolveHost = [settings] { return resolveHost(settings); };
    collaborators.inspect = [settings](fs::path host, CalvessaMarketplace::Action action) {
        return inspectOnWorker(settings, std::move(host), action);
    };
    collaborators.latestRelease = [settings] { return latestOnWorker(settings); };
    collaborators.openDetails = [settings](fs::path host, std::string link,
                                           std::optional<DesktopBundleQualification::Generation> generation) {
        return openOnWorker(settings, std::move(host), std::move(link), std::move(generation));
    };
    return collaborators;
}

} // namespace tessory::app
