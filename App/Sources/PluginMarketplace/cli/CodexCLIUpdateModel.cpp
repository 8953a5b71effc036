/*
 * Moves a published phase through checking and upgrading. check and upgrade set and publish the
 * new phase before they spawn a detached task, and that phase turns away further calls until the
 * task writes another. The tasks hold the model weakly, copy the service, run its calls on workers
 * and lock the model again before they write results. A check publishes the inventory first and
 * the verdict later; a failed upgrade reads the inventory again before it reports.
 */
#include "PluginMarketplace/cli/CodexCLIUpdateModel.hpp"

#include "TessoryPlatform/files/PathResolution.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

namespace tessory::app {

namespace {

using namespace std::chrono_literals;
using UpdateModelKind = CodexCLIUpdateModel::Phase::Kind;
using Phase = CodexCLIUpdateModel::Phase;
using Inventory = CodexCLIUpdateService::Inventory;

} // namespace

CodexCLIUpdateModel::CodexCLIUpdateModel(const platform::TaskRuntime& runtime, const platform::Clock& clock,
                                         std::optional<CodexCLIUpdateService> service, Discovery discovery)
    : runtime_(runtime), clock_(clock), providedService_(std::move(service)), discovery_(std::move(discovery)) {}

// check and upgrade rely on weak_from_this, which is empty unless a shared_ptr owns the model, so
// instances are made here.
std::shared_ptr<CodexCLIUpdateModel> CodexCLIUpdateModel::create(const platform::TaskRuntime& runtime,
                                                                 const platform::Clock& clock,
                                                                 std::optional<CodexCLIUpdateService> service,
                                                                 Discovery discovery) {
    return std::shared_ptr<CodexCLIUpdateModel>(
        new CodexCLIUpdateModel(runtime, clock, std::move(service), std::move(discovery)));
}

// Gives the provided service or builds one around the bundled command line found on a worker. The
// result is not stored, so without a provided service each task repeats the discovery. A model
// that is already gone ends the task with a cancellation.
platform::Task<CodexCLIUpdateService> CodexCLIUpdateModel::service(std::weak_ptr<CodexCLIUpdateModel> weak) {
    auto self = weak.lock();
    if (!self) throw platform::CancellationError();
    if (self->providedService_) co_return *self->providedService_;
    const Discovery discovery = self->discovery_;
    // The discovery was copied, so the wait below need not keep the model alive.
    self.reset();
    auto find = [discovery]() -> std::optional<std::filesystem::path> {
        if (!discovery.bundledCLI) return std::nullopt;
        return discovery.bundledCLI();
    };
    auto finding = platform::onWorker(std::move(find));
    const auto bundled = co_await finding;
    co_return discovery.makeService(bundled);
}

void CodexCLIUpdateModel::check(bool force) {
    if (phase_.kind == UpdateModelKind::checking || phase_.kind == UpdateModelKind::upgrading) return;
    const auto now = clock_.uptime();
    // force skips this pacing but not the test for a running operation. After a check at 100 s, an
    // unforced one at 999 s is dropped and one at 1000 s runs. The time is taken at the start, so
    // a check that fails counts too.
    if (!force && lastCheck_ && now - *lastCheck_ < 900s) return;
    lastCheck_ = now;
    phase_ = Phase::of(UpdateModelKind::checking);
    publish();
    platform::spawnDetached(runtime_, checkTask(weak_from_this()));
}

platform::Task<> CodexCLIUpdateModel::checkTask(std::weak_ptr<CodexCLIUpdateModel> weak) {
    const CodexCLIUpdateService cli = co_await service(weak);
    auto read = [cli](std::stop_token stop) { return cli.inspect(stop); };
    auto reading = platform::onWorker(std::move(read));
    const Inventory fresh = co_await reading;
    auto self = weak.lock();
    if (!self) co_return;
    // The published inventory may carry an earlier version, but the choice to offer an upgrade
    // below rests on the fresh reading.
    self->inventory_ = fresh.retainingVersions(self->inventory_);
    self->publish();

    Phase phase = Phase::of(UpdateModelKind::idle);
    // With several independent copies it is unclear which one to upgrade, so the phase falls back
    // to idle. The same happens when a version is present but cannot be parsed.
    if (fresh.independent.size() == 1 && fresh.independent.front().channel != CodexCLIUpdateService::Channel::other) {
        const auto installation = fresh.independent.front();
        const auto installed = installation.version ? CodexCLIVersion::parse(*installation.version) : std::nullopt;
        if (!installation.version) {
            phase = Phase::failed(CodexCLIFailure::localVersionUnavailable);
        } else if (installed) {
            // Lets the model go during the lookups; it is locked again before the phase is
            // written.
            self.reset();
            std::optional<CodexCLIVersion> latest;
            try {
                auto ask = [cli, channel = installation.channel](std::stop_token stop) {
                    return cli.latest(channel, stop);
                };
                auto asking = platform::onWorker(std::move(ask));
                latest = co_await asking;
            } catch (...) {
                latest.reset();
            }
            if (!latest) {
                // Any failure of the lookup is reported as unavailable. With 1.2.3 installed and
                // 1.3.0 latest an upgrade is available; with equal versions or a newer installed
                // one the phase stays idle.
                phase = Phase::failed(CodexCLIFailure::unavailable);
            } else if (*installed < *latest) {
                auto judge = [cli, target = *latest, installation](std::stop_token stop) {
                    return cli.canInstall(target, installation, stop);
                };
                auto judging = platform::onWorker(std::move(judge));
                const bool installable = co_await judging;
                // The newer version is published even when it cannot be installed; upgrade() then
                // refuses to start.
                phase = Phase::available(*latest, installable);
            }
            self = weak.lock();
            if (!self) co_return;
        }
    } else if (fresh.independent.size() == 1 && fresh.independent.front().version) {
        phase = Phase::of(UpdateModelKind::idle);
    } else if (self->inventory_ && self->inventory_->independent.size() == 1 &&
               self->inventory_->independent.front().version) {
        // Reached for a single copy of channel `other` whose version was not read now but was
        // carried over. Without a carried version the phase stays idle.
        phase = Phase::failed(CodexCLIFailure::localVersionUnavailable);
    }
    self->phase_ = phase;
    self->publish();
}

// Starts from what the last check published. The installation and target are copied because the
// task runs on after this call and the model may be gone by then.
void CodexCLIUpdateModel::upgrade() {
    if (phase_.kind != UpdateModelKind::available || !phase_.canInstall || !phase_.version) return;
    if (!inventory_ || inventory_->independent.size() != 1 || !inventory_->independent.front().canUpgrade()) return;
    const auto installation = inventory_->independent.front();
    const auto target = *phase_.version;
    phase_ = Phase::of(UpdateModelKind::upgrading);
    publish();
    platform::spawnDetached(runtime_, upgradeTask(weak_from_this(), installation, target));
}

platform::Task<> CodexCLIUpdateModel::upgradeTask(std::weak_ptr<CodexCLIUpdateModel> weak,
                                                  CodexCLIUpdateService::Installation installation,
                                                  CodexCLIVersion target) {
    const CodexCLIUpdateService cli = co_await service(weak);
    // The failure is noted here and handled after the try block, because a coroutine may not use
    // co_await inside a catch handler.
    CodexCLIFailure failure = CodexCLIFailure::unavailable;
    bool failed = false;
    try {
        auto ask = [cli, channel = installation.channel](std::stop_token stop) { return cli.latest(channel, stop); };
        auto asking = platform::onWorker(std::move(ask));
        const CodexCLIVersion latest = co_await asking;
        // The source is asked again just before installing. If 1.3.0 was offered and 1.3.1 is now
        // the latest, the upgrade stops instead of installing something other than what was
        // offered.
        if (latest != target) throw CodexCLIUpdateError(CodexCLIFailure::sourceChanged);
        auto install = [cli, installation, target](std::stop_token stop) {
            return cli.upgrade(installation, target, stop);
        };
        auto installing = platform::onWorker(std::move(install));
        const auto upgraded = co_await installing;
        auto self = weak.lock();
        if (!self) co_return;
        Inventory after;
        // The upgraded copy replaces the whole independent list, which upgrade() required to hold
        // exactly one; the bundled copy is kept as it was.
        after.independent = {upgraded};
        if (self->inventory_) after.bundled = self->inventory_->bundled;
        self->inventory_ = after;
        self->phase_ = Phase::of(UpdateModelKind::updated);
        self->publish();
    } catch (const CodexCLIUpdateError& error) {
        failed = true;
        failure = error.errorCase();
    } catch (...) {
        failed = true;
        failure = CodexCLIFailure::unavailable;
    }
    if (!failed) co_return;
    // A failed attempt may still have changed files, so the inventory is read anew before the
    // failure is published.
    auto read = [cli](std::stop_token stop) { return cli.inspect(stop); };
    auto reading = platform::onWorker(std::move(read));
    const Inventory fresh = co_await reading;
    const auto self = weak.lock();
    if (!self) co_return;
    self->inventory_ = fresh.retainingVersions(self->inventory_);
    self->phase_ = Phase::failed(failure);
    self->publish();
}

// Returns the first candidate that passes location and qualification checks and carries a command
// line. A candidate that throws is passed over, so one bad installation does not hide a later good
// one.
std::optional<std::filesystem::path> discoverBundledCodexCLI(const DesktopApplicationResolver::SearchFolders& folders,
                                                             const DesktopInstallationPins& pins) {
    for (const auto& candidate : DesktopApplicationResolver::installedCandidates(folders)) {
        try {
            DesktopApplicationResolver::validateLocation(candidate);
            DesktopApplicationResolver::qualify(candidate, pins);
            const auto application = DesktopApplicationResolver::application(candidate);
            if (application.bundledCLIURL) return application.bundledCLIURL;
        } catch (const std::exception&) {
            continue;
        }
    }
    return std::nullopt;
}

} // namespace tessory::app
