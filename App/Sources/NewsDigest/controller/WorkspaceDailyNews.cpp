#include "NewsDigest/controller/WorkspaceDailyNews.hpp"

#include "TessoryPlatform/runtime/WallDate.hpp"

#include <stdexcept>

namespace tessory::app {

using platform::CancellationError;
using platform::KeychainSecretBytes;
using platform::KeychainStatus;
using Status = WorkspaceDailyNews::Status;

Status workspaceNewsStatusFor(WorkspaceNewsError error) noexcept {
    switch (error) {
    case WorkspaceNewsError::missingKey: return Status::missingKey;
    case WorkspaceNewsError::invalidKey: return Status::unavailable;
    case WorkspaceNewsError::storage: return Status::storage;
    case WorkspaceNewsError::unavailable: return Status::unavailable;
    case WorkspaceNewsError::noArticles: return Status::noArticles;
    case WorkspaceNewsError::invalidResponse: return Status::unavailable;
    }
    return Status::unavailable;
}

namespace {

template <typename Value>
std::optional<Value> storedDocument(const platform::UserDefaults& defaults, std::string_view key) {
    const auto bytes = defaults.data(key);
    if (!bytes) return std::nullopt;
    return Value::decoded(*bytes);
}

} // namespace

std::shared_ptr<WorkspaceDailyNews> WorkspaceDailyNews::create(Dependencies dependencies) {
    if (!dependencies.defaults || !dependencies.clock || !dependencies.keychain || !dependencies.calendar ||
        !dependencies.network) {
        throw std::invalid_argument("WorkspaceDailyNews needs defaults, a clock, a keychain, a calendar and a network");
    }
    return std::shared_ptr<WorkspaceDailyNews>(new WorkspaceDailyNews(std::move(dependencies)));
}

WorkspaceDailyNews::WorkspaceDailyNews(Dependencies dependencies)
    : defaults_(std::move(dependencies.defaults)),
      runtime_(dependencies.runtime),
      clock_(*dependencies.clock),
      keychain_(*dependencies.keychain),
      calendar_(std::move(dependencies.calendar)),
      network_(std::move(dependencies.network)),
      makeCandidates_(std::move(dependencies.makeCandidates)),
      makeSummaries_(std::move(dependencies.makeSummaries)),
      readProjectKey_(std::move(dependencies.readProjectKey)) {
    if (!makeCandidates_) {
        makeCandidates_ = [network = network_](const WorkspaceNewsPreferences& preferences, platform::WallTime now,
                                               std::stop_token stop) {
            return network->candidates(preferences, now, std::move(stop));
        };
    }
    if (!makeSummaries_) {
        makeSummaries_ = [network = network_](const std::vector<WorkspaceNewsArticle>& articles,
                                              const WorkspaceNewsPreferences& preferences,
                                              const KeychainSecretBytes& key, std::stop_token stop) {
            return network->summarize(articles, preferences, key, std::move(stop));
        };
    }
    if (!readProjectKey_) {
        readProjectKey_ = [keychain = &keychain_] { return WorkspaceNewsKeychain(*keychain).load(); };
    }
    preferences_ = storedDocument<WorkspaceNewsPreferences>(*defaults_, WorkspaceNewsPreferences::kStorageKey)
                       .value_or(WorkspaceNewsPreferences{});
    edition_ = storedDocument<WorkspaceNewsEdition>(*defaults_, WorkspaceNewsEdition::kStorageKey);
}

WorkspaceDailyNews::~WorkspaceDailyNews() { stop_.request_stop(); }

platform::DetachedTask WorkspaceDailyNews::spawn(platform::Task<> task) {
    return platform::spawnDetached(runtime_, std::move(task), stop_);
}

void WorkspaceDailyNews::changed() const {
    if (observer_) observer_();
}

void WorkspaceDailyNews::setPreferences(WorkspaceNewsPreferences preferences) {
    preferences_ = std::move(preferences);
    changed();
}

void WorkspaceDailyNews::startSchedule() {
    if (schedule_) return;
    schedule_ = spawn(scheduleLoop(weak_from_this()));
}

// The loop ends through its flag: g++ 12 compiled a `for (;;)` whose only
// exits were co_returns under an awaited condition into a body that ended at
// its first resumption.
platform::Task<> WorkspaceDailyNews::scheduleLoop(std::weak_ptr<WorkspaceDailyNews> weak) {
    bool running = true;
    while (running) {
        const bool cancelled = co_await platform::isCancelled();
        if (cancelled || weak.expired()) {
            running = false;
        } else {
            co_await refreshIfDueTask(weak);
            co_await platform::sleepFor(kSchedulePeriod, platform::MonotonicClock::continuous);
        }
    }
}

platform::Task<> WorkspaceDailyNews::refreshIfDue() { return refreshIfDueTask(weak_from_this()); }
platform::Task<> WorkspaceDailyNews::refresh() { return refreshTask(weak_from_this()); }
platform::Task<> WorkspaceDailyNews::checkConnection() { return checkConnectionTask(weak_from_this()); }

std::optional<platform::SwiftDate> WorkspaceDailyNews::lastAttempt() const { return defaults_->date(kLastAttemptKey); }

platform::Task<> WorkspaceDailyNews::refreshIfDueTask(std::weak_ptr<WorkspaceDailyNews> weak) {
    auto self = weak.lock();
    if (!self) co_return;
    WorkspaceNewsDueInputs inputs{
        .preferences = self->preferences_,
        .busy = self->busy_,
        .checkingConnection = self->connectionStatus_ == Status::checking,
        .now = self->clock_.wallNow(),
        .lastAttempt = self->lastAttempt(),
        .editionGeneratedAt = self->edition_ ? std::optional(self->edition_->generatedAt) : std::nullopt,
        .lastAutomaticCheck = self->lastAutomaticCheck_,
    };
    if (!workspaceNewsRefreshDue(inputs, *self->calendar_)) co_return;
    self->lastAutomaticCheck_ = inputs.now;
    self.reset();
    co_await refreshTask(weak);
}

void WorkspaceDailyNews::recordAttempt(platform::WallTime now) {
    const auto date = platform::swiftDate(now);
    defaults_->set(kLastAttemptKey, platform::UserDefaultsValue::date(date));
    if (!defaults_->synchronize()) throw WorkspaceNewsFailure(WorkspaceNewsError::storage);
    const auto readBack = defaults_->date(kLastAttemptKey);
    if (!readBack || *readBack != date) throw WorkspaceNewsFailure(WorkspaceNewsError::storage);
}

platform::Task<> WorkspaceDailyNews::refreshTask(std::weak_ptr<WorkspaceDailyNews> weak) {
    auto self = weak.lock();
    if (!self) co_return;
    if (self->busy_ || self->connectionStatus_ == Status::checking) co_return;
    const auto now = self->clock_.wallNow();
    if (workspaceNewsThrottled(self->lastAttempt(), now)) {
        self->status_ = Status::throttled;
        self->changed();
        co_return;
    }
    self->busy_ = true;
    self->status_ = Status::checking;
    self->changed();

    Status outcome = Status::ready;
    try {
        auto stored = self->readProjectKey_();
        if (!stored) throw WorkspaceNewsFailure(WorkspaceNewsError::missingKey);
        const auto key = std::make_shared<const KeychainSecretBytes>(std::move(*stored));
        const auto copy = self->preferences_;
        auto makeCandidates = self->makeCandidates_;
        auto makeSummaries = self->makeSummaries_;
        self.reset();

        // Named, not temporaries in the co_await: g++ 12 destroys a temporary
        // with non-trivial captures twice across the suspension.
        auto gather = [makeCandidates, copy, now](std::stop_token stop) {
            return makeCandidates(copy, now, std::move(stop));
        };
        auto gathering = platform::onWorker(std::move(gather));
        auto candidates = co_await gathering;
        co_await platform::checkCancellation();
        self = weak.lock();
        if (!self) co_return;
        self->recordAttempt(now);
        self.reset();

        auto summarize = [makeSummaries, candidates = std::move(candidates), copy, key](std::stop_token stop) {
            return makeSummaries(candidates, copy, *key, std::move(stop));
        };
        auto summarizing = platform::onWorker(std::move(summarize));
        auto summarized = co_await summarizing;
        co_await platform::checkCancellation();
        self = weak.lock();
        if (!self) co_return;
        WorkspaceNewsEdition edition{platform::swiftDate(self->clock_.wallNow()), std::move(summarized)};
        self->defaults_->set(WorkspaceNewsEdition::kStorageKey, platform::UserDefaultsValue::data(edition.encoded()));
        self->edition_ = std::move(edition);
    } catch (const CancellationError&) {
        outcome = Status::idle;
    } catch (const WorkspaceNewsFailure& failure) {
        outcome = workspaceNewsStatusFor(failure.errorCase());
    } catch (const std::exception&) {
        outcome = Status::unavailable;
    }
    self = weak.lock();
    if (!self) co_return;
    self->status_ = outcome;
    self->busy_ = false;
    self->changed();
}

platform::Task<> WorkspaceDailyNews::checkConnectionTask(std::weak_ptr<WorkspaceDailyNews> weak) {
    auto self = weak.lock();
    if (!self) co_return;
    if (self->busy_ || self->connectionStatus_ == Status::checking) co_return;
    self->connectionStatus_ = Status::checking;
    self->changed();

    Status outcome = Status::ready;
    try {
        auto stored = self->readProjectKey_();
        if (!stored) throw WorkspaceNewsFailure(WorkspaceNewsError::missingKey);
        const auto key = std::make_shared<const KeychainSecretBytes>(std::move(*stored));
        auto network = self->network_;
        self.reset();
        auto check = [network, key](std::stop_token stop) { network->checkModel(*key, std::move(stop)); };
        auto checking = platform::onWorker(std::move(check));
        co_await checking;
        co_await platform::checkCancellation();
    } catch (const CancellationError&) {
        outcome = Status::unavailable;
    } catch (const WorkspaceNewsFailure& failure) {
        outcome = workspaceNewsStatusFor(failure.errorCase());
    } catch (const std::exception&) {
        outcome = Status::unavailable;
    }
    self = weak.lock();
    if (!self) co_return;
    self->connectionStatus_ = outcome;
    self->changed();
}

void WorkspaceDailyNews::checkKeyPresence() {
    const auto status = WorkspaceNewsKeychain(keychain_).presence();
    if (status == KeychainStatus::success) {
        hasKey_ = true;
    } else {
        hasKey_ = false;
        if (status != KeychainStatus::itemNotFound) connectionStatus_ = Status::storage;
    }
    changed();
}

void WorkspaceDailyNews::saveKey(std::string_view typedKey) {
    if (busy_ || connectionStatus_ == Status::checking) return;
    try {
        WorkspaceNewsKeychain(keychain_).save(typedKey);
        hasKey_ = true;
        connectionStatus_ = Status::idle;
    } catch (const WorkspaceNewsFailure& failure) {
        connectionStatus_ = failure.errorCase() == WorkspaceNewsError::invalidKey ? Status::unavailable : Status::storage;
    } catch (const std::exception&) {
        connectionStatus_ = Status::storage;
    }
    changed();
}

void WorkspaceDailyNews::removeKey() {
    if (busy_ || connectionStatus_ == Status::checking) return;
    const auto status = WorkspaceNewsKeychain(keychain_).remove();
    if (status == KeychainStatus::success || status == KeychainStatus::itemNotFound) {
        hasKey_ = false;
        connectionStatus_ = Status::missingKey;
    } else {
        connectionStatus_ = Status::storage;
    }
    changed();
}

bool writeWorkspaceNewsPreferences(WorkspaceDailyNews& news, WorkspaceNewsPreferences changed) {
    if (news.busy()) return false;
    platform::Bytes encoded;
    try {
        changed = changed.clamped();
        encoded = changed.encoded();
    } catch (const std::exception&) {
        return false;
    }
    news.defaults().set(WorkspaceNewsPreferences::kStorageKey, platform::UserDefaultsValue::data(std::move(encoded)));
    news.setPreferences(std::move(changed));
    return true;
}

} // namespace tessory::app
