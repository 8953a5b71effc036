/*
 * Turns one shared settings object into the functions the catalogue calls. Those functions and
 * their worker jobs capture the shared pointer, so the settings live as long as a call still needs
 * them. Finding the host runs directly in the caller, while inspection, the release request and
 * link opening are handed to a worker. The verifier is filled in before the functions are built,
 * because inspection and link opening use it as it stands.
 */
#include "PluginMarketplace/catalog/OfficialPluginCatalogDefaults.hpp"

#include "CodexAccounts/host/DesktopProcessCensus.hpp"
#include "TessoryPlatform/http/HttpClient.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"

#include <map>
#include <set>

namespace tessory::app {

namespace {

namespace fs = std::filesystem;
using Settings = std::shared_ptr<OfficialPluginCatalogSettings>;

// The installations whose executable runs, from one census of /proc.
std::vector<fs::path> runningInstallationsOnThisMachine(const std::vector<fs::path>& candidates) {
    // Keyed by executable path, because the census reports executables while the caller needs
    // installation folders. If two candidates share an executable path, emplace keeps the first.
    std::map<std::string, fs::path> executables;
    for (const auto& candidate : DesktopApplicationResolver::canonicalURLs(candidates)) {
        try {
            const auto application = DesktopApplicationResolver::application(candidate);
            executables.emplace(application.executableURL.native(), application.bundleURL);
        } catch (const std::exception&) {
            // Not a readable installation: nothing of it can be running.
        }
    }
    std::set<std::string> paths;
    for (const auto& [path, bundle] : executables) paths.insert(path);
    std::vector<fs::path> running;
    // With no readable candidate there is nothing to look for, so the census is skipped.
    if (paths.empty()) return running;
    for (const auto& copy : DesktopProcessCensus::runningCopies(paths)) {
        // An executable that was not asked for would make at() throw, which resolveHost turns into
        // no answer.
        running.push_back(executables.at(copy.executable.native()));
    }
    return running;
}

// Any std::exception from listing, the census or the resolver becomes an empty answer, so the
// caller learns that there is no usable host but not why.
std::optional<fs::path> resolveHost(const Settings& settings) {
    try {
        const auto candidates = DesktopApplicationResolver::installedCandidates(settings->folders);
        // A running copy decides, and copies of two installations leave no answer.
        const auto running = settings->runningInstallations ? settings->runningInstallations(candidates)
                                                            : runningInstallationsOnThisMachine(candidates);
        const auto identity = DesktopApplicationResolver::resolve(candidates, running, settings->pins);
        return identity.application.bundleURL;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Builds a fresh copy for one inspection. The runner and verifier go in as plain pointers still
// owned by the settings, so the result must not outlive them; the worker job in inspectOnWorker
// holds the settings for the length of the call.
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
    // The client is dereferenced on the worker and has no default here, so it must be set before a
    // release check runs.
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
                              settings->opener, stop);
    };
    auto opening = platform::onWorker(std::move(open));
    co_await opening;
}

} // namespace

OfficialPluginCatalog::Collaborators defaultCatalogCollaborators(Settings settings) {
    // This writes into the caller's shared object, so other holders of the settings see the
    // verifier too. One that is already set is kept.
    if (!settings->verifier) settings->verifier = std::make_shared<CalvessaMarketplace::PinnedHostVerifier>(settings->pins);
    OfficialPluginCatalog::Collaborators collaborators;
    collaborators.resolveHost = [settings] { return resolveHost(settings); };
    collaborators.inspect = [settings](fs::path host, CalvessaMarketplace::Action action) {
        return inspectOnWorker(settings, std::move(host), action);
    };
    collaborators.latestRelease = [settings] { return latestOnWorker(settings); };
    // Read once, here: a later change to the settings' release does not alter this flag, whereas
    // the inspection environment is copied again for each call.
    collaborators.releasePublished = settings->inspection.release.published();
    collaborators.openDetails = [settings](fs::path host, std::string link,
                                           std::optional<DesktopBundleQualification::Generation> generation) {
        return openOnWorker(settings, std::move(host), std::move(link), std::move(generation));
    };
    return collaborators;
}

} // namespace tessory::app
