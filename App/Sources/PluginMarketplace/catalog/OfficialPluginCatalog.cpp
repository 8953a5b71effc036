/*
 * Runs one catalog action at a time as a detached task and publishes the state it leads to.
 * start() admits an action and spawns operationTask(), which awaits perform(), clears the activity
 * fields and then starts a queued refresh. Alongside, checkRelease() reads the latest release
 * through releaseCache_, and a verified result lapses after 300 seconds. The tasks hold the
 * catalog weakly and drop their strong reference before an inspection, opening or release read, so
 * they must lock again afterwards and may find it gone.
 */
#include "PluginMarketplace/catalog/OfficialPluginCatalog.hpp"

#include "TessoryPlatform/runtime/Clock.hpp"

namespace tessory::app {

namespace {

using Kind = CalvessaMarketplace::State::Case;
using namespace std::chrono_literals;

// True for the states that end an earlier failure to open the management page. installed is not
// among them, so a refresh that still finds the plugin installed keeps the retry host and the
// failure flag.
bool clearsManagementFailure(Kind kind) {
    switch (kind) {
    case Kind::checking:
    case Kind::ready:
    case Kind::unconfirmed:
    case Kind::sourceConflict:
    case Kind::openFailed:
    case Kind::installFailed:
    case Kind::confirmationRequired: return true;
    case Kind::installed:
    case Kind::missingHost:
    case Kind::unavailable: return false;
    }
    return false;
}

CalvessaMarketplace::State plain(Kind kind) { return {kind, {}}; }

} // namespace

OfficialPluginCatalog::OfficialPluginCatalog(const platform::TaskRuntime& runtime, const platform::Clock& clock,
                                             Collaborators collaborators)
    : runtime_(runtime), clock_(clock), collaborators_(std::move(collaborators)) {}

std::shared_ptr<OfficialPluginCatalog> OfficialPluginCatalog::create(const platform::TaskRuntime& runtime,
                                                                     const platform::Clock& clock,
                                                                     Collaborators collaborators) {
    // The catalog must be owned by a shared_ptr: otherwise weak_from_this() hands its tasks an
    // empty pointer and they end without doing anything.
    return std::shared_ptr<OfficialPluginCatalog>(new OfficialPluginCatalog(runtime, clock, std::move(collaborators)));
}

void OfficialPluginCatalog::setState(CalvessaMarketplace::State state) {
    state_ = std::move(state);
    publish();
}

double OfficialPluginCatalog::uptimeSeconds() const {
    return std::chrono::duration<double>(clock_.uptime()).count();
}

std::optional<CalvessaOfficialRelease::Comparison> OfficialPluginCatalog::releaseComparison() const {
    // While the installation is being read, state_ may still hold the previous result, so no
    // comparison is given.
    if (isReadingInstallation_) return std::nullopt;
    if (state_.kind != Kind::installed || releaseStatus_.kind != CalvessaOfficialRelease::Status::Case::verified ||
        !releaseStatus_.version) {
        return std::nullopt;
    }
    return CalvessaOfficialRelease::compare(state_.version, *releaseStatus_.version);
}

void OfficialPluginCatalog::suspend() {
    // A running refresh goes on; another action is cancelled and loses the refresh queued behind
    // it. activeAction_ stays set until operationTask() has ended.
    if (activeAction_ == Action::refresh) return;
    refreshQueued_ = false;
    if (operation_) operation_->cancel();
}

void OfficialPluginCatalog::start(Action action, bool manualReleaseCheck) {
    if (action == Action::refresh) {
        checkRelease(manualReleaseCheck);
        if (activeAction_) {
            // A refresh already under way serves this request too. Behind another action or a
            // cancelled refresh, the flag queues a single further run, however many requests
            // arrive.
            if (activeAction_ == Action::refresh && operation_ && !operation_->isCancelled()) return;
            refreshQueued_ = true;
            return;
        }
    } else if (activeAction_) {
        return;
    }
    if (action == Action::install && (state_.kind != Kind::ready || !collaborators_.releasePublished)) return;
    if (action == Action::confirm && state_.kind != Kind::confirmationRequired && state_.kind != Kind::openFailed) {
        return;
    }
    activeAction_ = action;
    isReadingInstallation_ = action == Action::refresh || action == Action::manage;
    if (action == Action::install) progress_ = Progress{};
    publish();
    operation_ = platform::spawnDetached(runtime_, operationTask(weak_from_this(), action));
}

platform::Task<> OfficialPluginCatalog::operationTask(std::weak_ptr<OfficialPluginCatalog> weak, Action action) {
    try {
        co_await perform(weak, action);
    } catch (...) {
        // A cancelled operation ends like a finished one.
    }
    const auto self = weak.lock();
    if (!self) co_return;
    self->progress_.reset();
    self->isReadingInstallation_ = false;
    self->operation_.reset();
    self->activeAction_.reset();
    self->publish();
    if (self->refreshQueued_) {
        // activeAction_ is already clear here; otherwise start() would only queue the refresh
        // again.
        self->refreshQueued_ = false;
        self->start(Action::refresh, false);
    }
}

platform::Task<> OfficialPluginCatalog::perform(std::weak_ptr<OfficialPluginCatalog> weak, Action action) {
    auto self = weak.lock();
    if (!self) co_return;
    const auto host = self->collaborators_.resolveHost();
    if (!host) {
        self->setState(plain(Kind::missingHost));
        co_return;
    }
    if (self->managementRetryHost_ != host) {
        self->managementRetryHost_.reset();
        self->managementOpenFailed_ = false;
    }
    // Taken before the inspection because Confirmation keeps it as the state a later confirm must
    // observe again: after an install begun in ready, confirm expects ready.
    const CalvessaMarketplace::State prior = self->state_;
    auto inspection = self->collaborators_.inspect(
        *host, action == Action::install ? CalvessaMarketplace::Action::install : CalvessaMarketplace::Action::read);
    self.reset();
    // The inspection itself never fails; an error here is its cancellation.
    std::optional<CalvessaMarketplace::Observation> awaited;
    try {
        awaited = co_await std::move(inspection);
    } catch (...) {
        awaited.reset();
    }
    self = weak.lock();
    if (!self) co_return;
    if (!awaited || co_await platform::isCancelled()) {
        // A cancelled manage shows unconfirmed; the other actions leave state_ as it was.
        if (action == Action::manage) self->setState(plain(Kind::unconfirmed));
        co_return;
    }
    const CalvessaMarketplace::Observation observation = std::move(*awaited);
    // The host may have changed during the await, and an observation of the old one must not be
    // shown for the new.
    if (self->collaborators_.resolveHost() != host) {
        self->setState(plain(Kind::unconfirmed));
        co_return;
    }
    if (observation.state.kind == Kind::confirmationRequired && observation.managementLink) {
        self->confirmation_ = Confirmation{*host, *observation.managementLink, prior};
    }

    if (action == Action::refresh) {
        const bool awaitingConfirmation =
            self->state_.kind == Kind::confirmationRequired || self->state_.kind == Kind::openFailed;
        // A pending confirmation for this host outlives a refresh that still finds ready, and an
        // earlier openFailed returns to confirmationRequired. Another observation, such as
        // installed, goes on below and replaces it.
        if (awaitingConfirmation && self->confirmation_ && self->confirmation_->host == *host) {
            self->setState(plain(Kind::confirmationRequired));
            if (observation.state.kind == Kind::ready) co_return;
        }
    } else if (action == Action::confirm) {
        const auto& confirmation = self->confirmation_;
        // The link is opened only if host, state and link are those recorded with the
        // confirmation. On a difference the newly observed state is shown and nothing is opened.
        if (!confirmation || confirmation->host != *host || observation.state != confirmation->expectedState ||
            !observation.managementLink || *observation.managementLink != confirmation->link) {
            self->setState(observation.state);
            co_return;
        }
        if (!observation.hostGeneration) {
            self->setState(plain(Kind::unconfirmed));
            co_return;
        }
        auto open = self->collaborators_.openDetails(*host, confirmation->link, observation.hostGeneration);
        self.reset();
        bool opened = true;
        try {
            co_await std::move(open);
        } catch (...) {
            opened = false;
        }
        self = weak.lock();
        if (!self) co_return;
        // Opening the page does not prove an installation, so success returns to
        // confirmationRequired. After openFailed, start() still accepts another confirm.
        self->setState(plain(opened ? Kind::confirmationRequired : Kind::openFailed));
        co_return;
    }

    // Set without setState(), so that one publish() below covers it together with the management
    // fields.
    self->state_ = observation.state;
    if (action == Action::manage && observation.state.kind == Kind::installed) {
        if (!observation.hostGeneration) {
            self->state_ = plain(Kind::unconfirmed);
            self->publish();
            co_return;
        }
        self->publish();
        self.reset();
        co_await openManagement(weak, *host, *observation.hostGeneration);
        co_return;
    }
    if (clearsManagementFailure(observation.state.kind)) {
        self->managementRetryHost_.reset();
        self->managementOpenFailed_ = false;
    }
    self->publish();
}

platform::Task<> OfficialPluginCatalog::openManagement(std::weak_ptr<OfficialPluginCatalog> weak,
                                                       std::filesystem::path host, Generation generation) {
    auto self = weak.lock();
    if (!self) co_return;
    if (self->collaborators_.resolveHost() != host) {
        // A changed host counts as a failed opening, recorded for the host that was asked for; the
        // next perform() that resolves a different one clears it.
        self->managementRetryHost_ = host;
        self->managementOpenFailed_ = true;
        self->publish();
        co_return;
    }
    auto open = self->collaborators_.openDetails(host, CalvessaMarketplace::nativeManagementLink(), generation);
    self.reset();
    bool opened = true;
    try {
        co_await std::move(open);
    } catch (...) {
        opened = false;
    }
    self = weak.lock();
    if (!self) co_return;
    if (opened) {
        self->managementRetryHost_.reset();
        self->managementOpenFailed_ = false;
    } else {
        self->managementRetryHost_ = host;
        self->managementOpenFailed_ = true;
    }
    self->publish();
}

void OfficialPluginCatalog::checkRelease(bool manual) {
    if (!releaseCache_.begin(uptimeSeconds(), manual)) return;
    // The timer of the previous result must not end the status of this newer check.
    if (releaseExpiry_) releaseExpiry_->cancel();
    releaseStatus_ = releaseCache_.status;
    publish();
    platform::spawnDetached(runtime_, releaseTask(weak_from_this()));
}

platform::Task<> OfficialPluginCatalog::releaseTask(std::weak_ptr<OfficialPluginCatalog> weak) {
    auto self = weak.lock();
    if (!self) co_return;
    auto latest = self->collaborators_.latestRelease();
    self.reset();
    std::optional<std::string> version;
    try {
        version = co_await std::move(latest);
    } catch (...) {
        version.reset();
    }
    self = weak.lock();
    if (!self) co_return;
    // A failed read arrives as an empty version, so finish() is reached either way and the check
    // begun in checkRelease() is closed.
    self->releaseCache_.finish(version, self->uptimeSeconds());
    self->releaseStatus_ = self->releaseCache_.status;
    self->publish();
    if (self->releaseStatus_.kind == CalvessaOfficialRelease::Status::Case::verified) {
        self->releaseExpiry_ = platform::spawnDetached(self->runtime_, releaseExpiryTask(weak));
    }
}

platform::Task<> OfficialPluginCatalog::releaseExpiryTask(std::weak_ptr<OfficialPluginCatalog> weak) {
    try {
        co_await platform::sleepFor(300s, platform::MonotonicClock::continuous);
    } catch (const platform::CancellationError&) {
        co_return;
    }
    const auto self = weak.lock();
    if (!self) co_return;
    // Only a status that is still verified lapses; lastVerified is carried into the unknown
    // status.
    if (self->releaseCache_.status.kind == CalvessaOfficialRelease::Status::Case::verified) {
        self->releaseCache_.status = CalvessaOfficialRelease::Status::unknown(self->releaseCache_.lastVerified);
        self->releaseStatus_ = self->releaseCache_.status;
        self->publish();
    }
}

} // namespace tessory::app
