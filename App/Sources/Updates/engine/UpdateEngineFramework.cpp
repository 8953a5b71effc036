#include "Updates/engine/UpdateEngineFramework.hpp"

#include "TessoryPlatform/runtime/MainExecutor.hpp"
#include "TessoryPlatform/runtime/Scheduler.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"

#include <stop_token>
#include <filesystem>
#include <optional>
#include <string>

namespace tessory::updates {

namespace {

using Code = UpdateEngineError::Case;

UpdateFrameworkError engineError(Code code) {
    return {std::string(UpdateFrameworkError::kEngineDomain), static_cast<int>(code) + 1};
}

} // namespace

struct UpdateEngineFramework::State : std::enable_shared_from_this<State> {
    UpdateEngineFrameworkOptions options;
    UpdateFrameworkDriver& driver;
    std::shared_ptr<UpdateEngine> engine;
    bool automaticFlag = true;
    std::optional<platform::WallTime> lastCheck;
    bool inSession = false;
    std::function<void(bool)> sessionObserver;
    // Increased when a session ends: results of an older one are dropped.
    std::uint64_t session = 0;
    std::stop_source stop;
    std::optional<UpdateFeedItem> item;
    std::optional<std::filesystem::path> staged;

    State(UpdateEngineFrameworkOptions givenOptions, UpdateFrameworkDriver& givenDriver,
          const ProductUpdateConfiguration& configuration)
        : options(std::move(givenOptions)), driver(givenDriver) {
        engine = std::make_shared<UpdateEngine>(
            UpdateEngineOptions{.feedURL = configuration.feed, .publicKey = configuration.publicKeyBytes()},
            *options.http);
    }

    // Runs `work` on a worker and `then` with its result on the main thread,
    // unless the session ended meanwhile. `work` returns an error code or nothing.
    template <class Result>
    void onWorker(std::function<Result(std::stop_token)> work,
                  std::function<void(State&, std::optional<Result>, std::optional<Code>)> then) {
        const std::uint64_t current = session;
        auto token = stop.get_token();
        auto http = options.http; // kept alive for the job
        auto engineHold = engine;
        options.runtime.workers.post([weak = weak_from_this(), current, token, work = std::move(work),
                                      then = std::move(then), http, engineHold]() mutable {
            std::optional<Result> result;
            std::optional<Code> failure;
            try {
                result = work(token);
            } catch (const UpdateEngineError& error) {
                failure = error.errorCase();
            } catch (...) {
                failure = Code::installFailed;
            }
            const auto self = weak.lock();
            if (!self) return;
            self->options.runtime.mainExecutor.post(
                [weak, current, then = std::move(then), result = std::move(result), failure]() mutable {
                    const auto alive = weak.lock();
                    if (!alive || alive->session != current || !alive->inSession) return;
                    then(*alive, std::move(result), failure);
                });
        });
    }

    void post(std::function<void(State&)> job) {
        const std::uint64_t current = session;
        options.runtime.mainExecutor.post([weak = weak_from_this(), current, job = std::move(job)] {
            const auto alive = weak.lock();
            if (alive && alive->session == current && alive->inSession) job(*alive);
        });
    }

    void setSession(bool value) {
        if (inSession == value) return;
        inSession = value;
        if (sessionObserver) sessionObserver(value);
    }

    void endSession(std::optional<UpdateFrameworkError> error) {
        if (!inSession) return;
        ++session;
        stop.request_stop();
        stop = std::stop_source();
        item.reset();
        if (staged) {
            options.installation.sweepLeftovers();
            staged.reset();
        }
        setSession(false);
        driver.cycleFinished(std::move(error));
    }

    void failWith(Code code) {
        const auto error = engineError(code);
        driver.updaterError([weak = weak_from_this(), error, current = session] {
            const auto alive = weak.lock();
            if (alive && alive->session == current) alive->endSession(error);
        });
    }

    void cancelled() {
        driver.dismissInstallation();
        endSession(std::nullopt);
    }

    void found(std::optional<UpdateFeedItem> newest) {
        lastCheck = options.runtime.scheduler.clock().wallNow();
        if (!newest) {
            driver.noUpdateFound([weak = weak_from_this(), current = session] {
                const auto alive = weak.lock();
                if (alive && alive->session == current) {
                    alive->endSession(UpdateFrameworkError{std::string(UpdateFrameworkError::kEngineDomain),
                                                           UpdateFrameworkError::kNoUpdateCode});
                }
            });
            return;
        }
        if (auto refusal = driver.mayProceed(*newest)) {
            driver.updaterError([weak = weak_from_this(), refusal = *refusal, current = session] {
                const auto alive = weak.lock();
                if (alive && alive->session == current) alive->endSession(refusal);
            });
            return;
        }
        item = std::move(newest);
        driver.updateFound(*item, UpdateStage::notDownloaded, replyHandler([](State& self) { self.download(); }));
    }

    // A reply that runs `onInstall` for install and ends the session otherwise.
    std::function<void(UpdateReply)> replyHandler(std::function<void(State&)> onInstall) {
        return [weak = weak_from_this(), current = session, onInstall = std::move(onInstall)](UpdateReply reply) {
            const auto alive = weak.lock();
            if (!alive || alive->session != current || !alive->inSession) return;
            // Replies may come from inside a driver callback: go on from the main loop.
            alive->post([reply, onInstall](State& self) {
                if (reply == UpdateReply::install) {
                    onInstall(self);
                } else {
                    self.driver.dismissInstallation();
                    self.endSession(std::nullopt);
                }
            });
        };
    }

    void download() {
        driver.downloadStarted([weak = weak_from_this(), current = session] {
            const auto alive = weak.lock();
            if (alive && alive->session == current) alive->stop.request_stop();
        });
        auto engineHold = engine;
        const auto offered = *item;
        auto progressTarget = weak_from_this();
        const std::uint64_t current = session;
        auto& executor = options.runtime.mainExecutor;
        onWorker<platform::Bytes>(
            [engineHold, offered, progressTarget, current, &executor](std::stop_token token) {
                auto report = [progressTarget, current, &executor](auto deliver) {
                    executor.post([progressTarget, current, deliver] {
                        const auto alive = progressTarget.lock();
                        if (alive && alive->session == current && alive->inSession) deliver(*alive);
                    });
                };
                return engineHold->download(
                    offered,
                    {.expectedLength =
                         [report](std::uint64_t bytes) {
                             report([bytes](State& self) { self.driver.expectedContentLength(bytes); });
                         },
                     .received =
                         [report](std::uint64_t bytes) {
                             report([bytes](State& self) { self.driver.downloadReceived(bytes); });
                         }},
                    token);
            },
            [](State& self, std::optional<platform::Bytes> archive, std::optional<Code> failure) {
                if (failure == Code::cancelled || self.stop.stop_requested()) return self.cancelled();
                if (failure) return self.failWith(*failure);
                self.validate(std::move(*archive));
            });
    }

    void validate(platform::Bytes archive) {
        driver.extractionStarted();
        auto engineHold = engine;
        const auto offered = *item;
        const auto installation = options.installation;
        onWorker<std::filesystem::path>(
            [engineHold, offered, installation, archive = std::move(archive)](std::stop_token) {
                engineHold->verify(offered, archive);
                return installation.stage(archive, offered.version);
            },
            [](State& self, std::optional<std::filesystem::path> folder, std::optional<Code> failure) {
                if (failure) return self.failWith(*failure);
                self.staged = std::move(folder);
                self.driver.readyToInstall(self.replyHandler([](State& ready) { ready.install(); }));
            });
    }

    void install() {
        driver.installing(true, {});
        const auto installation = options.installation;
        const auto folder = *staged;
        onWorker<bool>(
            [installation, folder](std::stop_token) {
                installation.switchTo(folder);
                return true;
            },
            [](State& self, std::optional<bool>, std::optional<Code> failure) {
                if (failure) return self.failWith(*failure);
                self.staged.reset(); // switched in: no longer ours to remove
                const auto installedItem = *self.item;
                auto relaunch = [weak = self.weak_from_this(), current = self.session] {
                    const auto alive = weak.lock();
                    if (alive && alive->session == current) alive->relaunchNow();
                };
                if (!self.driver.shouldPostponeRelaunch(installedItem, relaunch)) self.relaunchNow();
            });
    }

    void relaunchNow() {
        driver.willRelaunch();
        try {
            if (options.relaunch) {
                options.relaunch();
            } else {
                options.installation.relaunch(options.relaunchArguments);
            }
        } catch (const UpdateEngineError&) {
            // Installed, but this process goes on: say so.
            driver.installed(false, {});
            endSession(std::nullopt);
            return;
        }
        driver.installed(true, {});
        endSession(std::nullopt);
    }
};

UpdateEngineFramework::UpdateEngineFramework(UpdateEngineFrameworkOptions options, UpdateFrameworkDriver& driver,
                                             const ProductUpdateConfiguration& configuration)
    : state_(std::make_shared<State>(std::move(options), driver, configuration)) {}

UpdateEngineFramework::~UpdateEngineFramework() {
    state_->stop.request_stop();
    ++state_->session;
}

UpdateFrameworkFactory UpdateEngineFramework::factory(std::function<UpdateEngineFrameworkOptions()> options) {
    return [options = std::move(options)](UpdateFrameworkDriver& driver,
                                          const ProductUpdateConfiguration& configuration)
               -> std::unique_ptr<UpdateFramework> {
        return std::make_unique<UpdateEngineFramework>(options(), driver, configuration);
    };
}

void UpdateEngineFramework::start() {
    // What an interrupted update left is removed before anything else runs.
    state_->options.installation.sweepLeftovers();
    if (!state_->options.installation.installedBuild()) throw UpdateEngineError(Code::installationMissing);
}

bool UpdateEngineFramework::automaticallyChecksForUpdates() const { return state_->automaticFlag; }

void UpdateEngineFramework::setAutomaticallyChecksForUpdates(bool enabled) { state_->automaticFlag = enabled; }

std::optional<platform::WallTime> UpdateEngineFramework::lastUpdateCheckDate() const { return state_->lastCheck; }

bool UpdateEngineFramework::canCheckForUpdates() const {
    return !state_->inSession && state_->options.installation.installedBuild().has_value();
}

bool UpdateEngineFramework::sessionInProgress() const { return state_->inSession; }

void UpdateEngineFramework::observeSessionInProgress(std::function<void(bool)> observer) {
    state_->sessionObserver = std::move(observer);
}

void UpdateEngineFramework::checkForUpdates() { beginSession(true); }

void UpdateEngineFramework::checkForUpdatesInBackground() { beginSession(false); }

void UpdateEngineFramework::beginSession(bool userInitiated) {
    auto& state = *state_;
    if (state.inSession) return;
    const auto installed = state.options.installation.installedBuild();
    if (!installed) return;
    state.setSession(true);
    if (userInitiated) {
        state.driver.userInitiatedCheckStarted([weak = std::weak_ptr(state_), current = state.session] {
            const auto alive = weak.lock();
            if (alive && alive->session == current) alive->stop.request_stop();
        });
    }
    auto engineHold = state.engine;
    state.onWorker<std::optional<UpdateFeedItem>>(
        [engineHold, build = *installed](std::stop_token token) { return engineHold->check(build, token); },
        [](State& self, std::optional<std::optional<UpdateFeedItem>> newest, std::optional<Code> failure) {
            if (failure == Code::cancelled || self.stop.stop_requested()) return self.cancelled();
            if (failure) return self.failWith(*failure);
            self.found(std::move(*newest));
        });
}

} // namespace tessory::updates
