#include "ClipboardHistory/service/ClipboardService.hpp"

#include "TessoryAppStorageRuntime/protected/PersistenceProtectionError.hpp"

#include <algorithm>
#include <atomic>

namespace tessory::clipboard {

namespace {

using Scope = ClipboardCaptureAuthority::Scope;
using StoreCode = storage::ClipboardHistoryStoreError::Code;
using Rejection = ClipboardCaptureRejectionCode;
using foundation::ClipboardHistoryPage;
using foundation::ClipboardHistoryPreview;

constexpr std::int64_t kPageLimit = 80;

struct Operation {
    ClipboardReadPermitPointer permit;
    ClipboardCaptureAuthority::Lease lease;
    std::function<bool()> admission;
    std::function<bool()> permitted;
};

struct Search {
    std::string query;
    std::optional<foundation::ClipboardHistoryKind> kind;
    bool favoritesOnly = false;
    bool favoritesFirst = false;
};

} // namespace

struct ClipboardService::Core : std::enable_shared_from_this<Core> {
    Core(Collaborators collaborators, Closures closures)
        : c(collaborators), closures(std::move(closures)),
          authority([&clock = c.clock] { return std::chrono::duration<double>(clock.uptime()).count(); },
                    c.queues.notifications),
          lane(authority, std::chrono::milliseconds(250),
               [this](const ClipboardMetadataQuery&) { return metadata(); }, c.queues.metadata,
               c.queues.metadataDeadline),
          reader(c.pasteboard, c.clock, c.queues.read, c.queues.readDeadline),
          automatic({authority, lane, reader, c.store, c.clock, c.queues.main, c.queues.store},
                    [this] { return automaticEnvironmentAllowed(); },
                    [this](const ClipboardCaptureOutcome& outcome) { captured(outcome); }) {
        state.initialized = c.preferences.boolean(kInitializedKey).value_or(false);
        // Nothing is read without the user's say: automatic capture waits
        // for the panel's switch, and a stored choice of any other type is off.
        state.automaticRequested = c.preferences.boolean(kAutomaticRequestedKey).value_or(false);
        state.skippedEvents = std::max<std::int64_t>(c.preferences.integer(kSkippedEventsKey).value_or(0), 0);
        automaticAllowedByUser.store(state.automaticRequested);
    }

    Collaborators c;
    Closures closures;
    State state;
    ClipboardCaptureAuthority authority;
    ClipboardMetadataLane lane;
    ClipboardManualReader reader;
    ClipboardAutomaticCapture automatic;
    std::atomic<bool> automaticAllowedByUser{false};

    bool startupComplete = false;
    bool storageBlocked = false;
    bool listRequested = false;
    bool homeRequested = false;
    int pending = 0; // store jobs and reads in flight
    ClipboardReadPermitPointer operationPermit;
    Search current;
    std::function<void()> terminationCompletion;

    // The metadata of the pasteboard, never its content. This desktop has no
    // read-permission setting of its own: the panel's switch stands for it.
    ClipboardPrivacyMetadata metadata() {
        return {automaticAllowedByUser.load() ? ClipboardReadPermission::alwaysAllow : ClipboardReadPermission::ask,
                c.pasteboard.changeCount(), std::nullopt};
    }

    void changed() {
        if (closures.onChange) closures.onChange();
    }

    bool foregroundAllowed() const {
        return !state.stopped && !state.installationSuspended && !closures.sensitiveInteraction() &&
            closures.canInteract();
    }

    bool automaticEnvironmentAllowed() const {
        return state.initialized && state.automaticRequested && !state.stopped && !state.installationSuspended &&
            !closures.sensitiveInteraction() && !closures.pausesAutomaticCapture() && !storageBlocked;
    }

    void synchronizeAuthorityContext() {
        const bool protectedAllowed = !state.stopped && !state.installationSuspended;
        authority.setContext(protectedAllowed, protectedAllowed && foregroundAllowed(),
                             protectedAllowed && automaticEnvironmentAllowed());
    }

    std::optional<Operation> makeOperation(Scope scope) {
        synchronizeAuthorityContext();
        if (state.stopped) return std::nullopt;
        const auto lease = authority.lease(scope, 5);
        if (!lease) return std::nullopt;
        Operation operation{ClipboardReadPermit::make(c.clock), *lease, {}, {}};
        operation.admission = [&laneRef = lane, &authorityRef = authority, lease = *lease,
                               permit = operation.permit] {
            return permit->isActive() && laneRef.admit(lease) && permit->isActive() &&
                authorityRef.isCurrent(lease, true);
        };
        operation.permitted = [&authorityRef = authority, lease = *lease, permit = operation.permit] {
            return permit->isActive() && authorityRef.isCurrent(lease, false);
        };
        return operation;
    }

    bool currentOperation(const Operation& operation, Scope scope) {
        if (!operation.permit->isActive() || state.stopped) return false;
        if ((scope == Scope::history || scope == Scope::manualCapture) && !foregroundAllowed()) return false;
        if (scope == Scope::storageStartup && (state.installationSuspended || closures.sensitiveInteraction())) {
            return false;
        }
        return authority.isCurrent(operation.lease, true);
    }

    // Runs `work` on the store queue and `then` back on the main queue with
    // its error, if any; nothing runs on the main queue once the service is gone.
    template <class Result>
    void onStore(std::function<Result()> work, std::function<void(std::optional<Result>, std::exception_ptr)> then) {
        ++pending;
        c.queues.store.async([weak = weak_from_this(), work = std::move(work), then = std::move(then),
                              &main = c.queues.main]() mutable {
            std::optional<Result> result;
            std::exception_ptr error;
            try {
                result.emplace(work());
            } catch (...) {
                error = std::current_exception();
            }
            // Handed over, not shared: the error's last owner is the main queue's job.
            main.async([weak, then = std::move(then), result = std::move(result),
                        error = std::move(error)]() mutable {
                if (auto self = weak.lock()) {
                    --self->pending;
                    then(std::move(result), error);
                    self->quiescenceChanged();
                }
            });
        });
    }

    void beginBusy(const Operation& operation) {
        operationPermit = operation.permit;
        state.busy = true;
        state.notice.reset();
        changed();
    }

    void endBusy(const Operation& operation) {
        if (operationPermit != operation.permit) return;
        operationPermit.reset();
        state.busy = false;
        changed();
    }

    void fail(const Operation& operation, Scope scope, const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const storage::ClipboardHistoryStoreError& failure) {
            if (failure.errorCase() != StoreCode::expired && failure.errorCase() != StoreCode::missingItem) {
                state.savedItemCount.reset();
                if (failure.errorCase() != StoreCode::unavailable) storageBlocked = true;
            }
        } catch (...) {
        }
        if (currentOperation(operation, scope)) state.notice = message(error);
    }

    // --- Storage -----------------------------------------------------------

    void prepareStorage() {
        if (state.stopped || startupComplete || state.busy || storageBlocked) return;
        auto operation = makeOperation(Scope::storageStartup);
        if (!operation) return;
        beginBusy(*operation);
        const bool create = !state.initialized;
        onStore<std::int64_t>(
            [&store = c.store, create, operation = *operation] {
                store.open(create, operation.admission, operation.permitted);
                return store.itemCount(operation.permitted);
            },
            [this, operation = *operation](std::optional<std::int64_t> count, std::exception_ptr error) {
                if (error) {
                    if (currentOperation(operation, Scope::storageStartup)) {
                        try {
                            std::rethrow_exception(error);
                        } catch (const storage::ClipboardHistoryStoreError& failure) {
                            if (failure.errorCase() != StoreCode::expired) storageBlocked = true;
                        } catch (...) {
                            storageBlocked = true;
                        }
                        state.notice = message(error);
                    }
                } else if (currentOperation(operation, Scope::storageStartup)) {
                    state.initialized = true;
                    startupComplete = true;
                    c.preferences.set(kInitializedKey, platform::UserDefaultsValue::boolean(true));
                    c.preferences.synchronize();
                    state.savedItemCount = count;
                }
                endBusy(operation);
            });
    }

    // A list operation: `body` runs on the store after the store is open;
    // then the list and the count are read again.
    // `continuing`: the save that read the pasteboard goes on here; its read
    // job may still be finishing on the reader's queue.
    void perform(std::function<void(storage::ClipboardHistoryStore&, const Operation&)> body,
                 std::function<void()> committed = {}, bool continuing = false) {
        if (!foregroundAllowed() || !state.initialized) return;
        if (!continuing && (state.busy || reader.occupied())) return;
        auto operation = makeOperation(Scope::history);
        if (!operation) return;
        beginBusy(*operation);
        const auto search = current;
        onStore<std::pair<ClipboardHistoryPage, std::int64_t>>(
            [&store = c.store, operation = *operation, body = std::move(body), search] {
                store.open(false, operation.admission, operation.permitted);
                if (body) body(store, operation);
                auto page = store.search(search.query, search.kind, search.favoritesOnly, std::nullopt, kPageLimit,
                                         search.favoritesFirst, operation.admission, operation.permitted);
                return std::pair{std::move(page), store.itemCount(operation.permitted)};
            },
            [this, operation = *operation, committed = std::move(committed), search](auto result,
                                                                                     std::exception_ptr error) {
                if (error) {
                    fail(operation, Scope::history, error);
                } else if (currentOperation(operation, Scope::history)) {
                    if (committed) committed();
                    state.savedItemCount = result->second;
                    if (search.query == current.query && search.kind == current.kind &&
                        search.favoritesOnly == current.favoritesOnly) {
                        apply(result->first);
                    }
                    if (homeRequested) loadHome();
                }
                endBusy(operation);
            });
    }

    void apply(const ClipboardHistoryPage& page) {
        state.items = page.previews;
        state.totalMatches = page.totalMatches;
        state.usedBytes = page.totalContentBytes;
        state.hasNextPage = page.hasNextPage;
        state.previewsAvailable = true;
        changed();
    }

    void loadHome() {
        if (!closures.canPreviewHome() || !state.initialized || state.stopped || state.installationSuspended ||
            closures.sensitiveInteraction()) {
            return;
        }
        auto operation = makeOperation(Scope::storageStartup);
        if (!operation) return;
        onStore<ClipboardHistoryPage>(
            [&store = c.store, operation = *operation] {
                store.open(false, operation.admission, operation.permitted);
                return store.search("", std::nullopt, false, std::nullopt, kPageLimit, false, operation.admission,
                                    operation.permitted);
            },
            [this, operation = *operation](std::optional<ClipboardHistoryPage> page, std::exception_ptr error) {
                if (!error && currentOperation(operation, Scope::storageStartup) && closures.canPreviewHome()) {
                    state.homeItems = page->previews;
                    state.homeAvailable = true;
                    changed();
                }
            });
    }

    // --- Automatic capture ------------------------------------------------

    void captured(const ClipboardCaptureOutcome& outcome) {
        switch (outcome.kind) {
        case ClipboardCaptureOutcome::Kind::saved:
            if (state.savedItemCount) ++*state.savedItemCount;
            if (homeRequested) loadHome();
            if (listRequested && state.previewsAvailable) perform({});
            break;
        case ClipboardCaptureOutcome::Kind::storeFailed:
            if (outcome.storeFailure != StoreCode::expired) storageBlocked = true;
            [[fallthrough]];
        default:
            ++state.skippedEvents;
            c.preferences.set(kSkippedEventsKey, platform::UserDefaultsValue::integer(state.skippedEvents));
            c.preferences.synchronize();
            break;
        }
        changed();
        quiescenceChanged();
    }

    // --- Quiescence and termination ---------------------------------------

    bool quiescent() const {
        return !state.busy && pending == 0 && !reader.occupied() && !lane.isOccupied() && !automatic.busy();
    }

    void quiescenceChanged() {
        changed();
        if (terminationCompletion && quiescent()) {
            auto completion = std::exchange(terminationCompletion, nullptr);
            c.store.close();
            completion();
        }
    }
};

ClipboardService::ClipboardService(Collaborators collaborators, Closures closures)
    : core_(std::make_shared<Core>(collaborators, std::move(closures))) {
    auto weak = std::weak_ptr<Core>(core_);
    core_->reader.setOnDrain([weak, &main = collaborators.queues.main] {
        main.async([weak] {
            if (auto core = weak.lock()) {
                core->state.providerBusy = core->reader.occupied();
                core->quiescenceChanged();
            }
        });
    });
    core_->lane.setDrainHandler([weak, &main = collaborators.queues.main] {
        main.async([weak] {
            if (auto core = weak.lock()) core->quiescenceChanged();
        });
    });
}

ClipboardService::~ClipboardService() {
    core_->lane.setDrainHandler(nullptr);
    core_->reader.setOnDrain(nullptr);
}

const ClipboardService::State& ClipboardService::state() const noexcept { return core_->state; }

bool ClipboardService::foregroundAllowed() const { return core_->foregroundAllowed(); }
bool ClipboardService::automaticEnvironmentAllowed() const { return core_->automaticEnvironmentAllowed(); }

ClipboardHomeTileValues ClipboardService::homeTile(product::ProductLanguage language) const {
    const auto& state = core_->state;
    ClipboardHomeTileInputs inputs;
    inputs.homeAvailable = state.homeAvailable;
    inputs.homeItems = state.homeItems;
    inputs.homeCopyAllowed = core_->foregroundAllowed() && core_->closures.canPreviewHome();
    inputs.busy = state.busy;
    inputs.providerBusy = state.providerBusy;
    inputs.searching = state.searching;
    inputs.language = language;
    return clipboardHomeTile(inputs);
}

std::string ClipboardService::status() const {
    const auto& state = core_->state;
    if (!state.initialized) return "正在准备文字历史";
    if (state.installationSuspended) return "更新期间暂停";
    if (!state.automaticRequested) return "自动保存已暂停";
    return core_->automaticEnvironmentAllowed() ? "自动保存已开启" : "自动保存尚未启动";
}

std::string ClipboardService::permissionStatus() const {
    switch (core_->authority.readPermission()) {
    case ClipboardReadPermission::alwaysAllow:
        return "系统允许读取";
    case ClipboardReadPermission::ask:
    case ClipboardReadPermission::systemDefault:
        return "手动读取时由系统询问";
    case ClipboardReadPermission::deny:
        return "系统限制读取；手动粘贴由系统判定";
    case ClipboardReadPermission::legacyUnavailable:
        return "此系统不提供读取许可状态";
    case ClipboardReadPermission::unknown:
        break;
    }
    return "系统权限未获取";
}

std::string ClipboardService::message(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const foundation::ClipboardCaptureRejection& rejection) {
        switch (rejection.errorCase()) {
        case Rejection::tooLarge:
            return "内容超过 1 MiB，未保存";
        case Rejection::sensitive:
            return "敏感或临时内容已跳过";
        case Rejection::changed:
            return "读取已过期或内容发生变化，未保存";
        default:
            return "未取得可保存的文字或链接";
        }
    } catch (const storage::ClipboardHistoryStoreError& failure) {
        switch (failure.errorCase()) {
        case StoreCode::incompatibleSchema:
            return "此版本无法读取历史；已有记录保留";
        case StoreCode::capacity:
            return "空间已满，停止接收；已有记录保留";
        case StoreCode::integrity:
            return "历史校验失败；已有记录保留";
        case StoreCode::keyUnavailable:
            return "加密存储暂不可用；已有记录保留";
        case StoreCode::expired:
            return "操作已过期，未显示历史；请重新点击。";
        default:
            break;
        }
    } catch (...) {
    }
    return "操作未完成；已有记录保留";
}

void ClipboardService::prepareStorage() { core_->prepareStorage(); }

void ClipboardService::tick() {
    auto& core = *core_;
    if (core.state.stopped) return;
    core.synchronizeAuthorityContext();
    core.authority.expireIfNeeded();
    if (!core.startupComplete && !core.state.busy) core.prepareStorage();
    if (core.automaticEnvironmentAllowed()) {
        core.automatic.tick();
    } else {
        core.automatic.reset();
    }
    const bool effective = core.automaticEnvironmentAllowed() && core.automatic.state().lastCount().has_value();
    if (effective != core.state.automaticEffective) {
        core.state.automaticEffective = effective;
        core.changed();
    }
}

void ClipboardService::contextChanged() {
    auto& core = *core_;
    core.synchronizeAuthorityContext();
    if (core.closures.sensitiveInteraction() || core.state.installationSuspended) {
        core.automatic.reset();
        core.state.homeItems.clear();
        core.state.homeAvailable = false;
    }
    if (!core.foregroundAllowed()) {
        hide();
        return;
    }
    if (core.listRequested && !core.state.previewsAvailable && !core.state.busy) core.perform({});
    if (core.closures.canPreviewHome() && !core.state.homeAvailable) {
        core.homeRequested = true;
        core.loadHome();
    }
}

void ClipboardService::openList(bool management) {
    hide();
    core_->listRequested = true;
    core_->current = Search{"", std::nullopt, false, management};
    contextChanged();
}

void ClipboardService::hide() {
    auto& core = *core_;
    core.authority.withdrawView();
    if (core.operationPermit) core.operationPermit->cancel(ClipboardReadPermit::Cancellation::privacy);
    core.state.items.clear();
    core.state.previewsAvailable = false;
    core.state.notice.reset();
    core.state.totalMatches = 0;
    core.state.hasNextPage = false;
    core.changed();
}

void ClipboardService::search(std::string query, std::optional<foundation::ClipboardHistoryKind> kind,
                              bool favoritesOnly, bool nextPage) {
    auto& core = *core_;
    if (!core.state.initialized || !core.state.previewsAvailable || !core.foregroundAllowed() || core.state.busy) {
        return;
    }
    std::optional<ClipboardHistoryPreview> after;
    if (nextPage) {
        if (query != core.current.query || kind != core.current.kind || favoritesOnly != core.current.favoritesOnly ||
            !core.state.hasNextPage || core.state.items.empty()) {
            return;
        }
        after = core.state.items.back();
    }
    core.current.query = query;
    core.current.kind = kind;
    core.current.favoritesOnly = favoritesOnly;
    auto operation = core.makeOperation(Scope::history);
    if (!operation) return;
    core.state.searching = true;
    core.changed();
    const auto search = core.current;
    core.onStore<ClipboardHistoryPage>(
        [&store = core.c.store, operation = *operation, search, after] {
            return store.search(search.query, search.kind, search.favoritesOnly, after, kPageLimit,
                                search.favoritesFirst, operation.admission, operation.permitted);
        },
        [&core, operation = *operation, search](std::optional<ClipboardHistoryPage> page, std::exception_ptr error) {
            core.state.searching = false;
            const bool stillWanted = search.query == core.current.query && search.kind == core.current.kind &&
                search.favoritesOnly == core.current.favoritesOnly;
            if (error) {
                if (stillWanted) core.fail(operation, Scope::history, error);
            } else if (stillWanted && core.currentOperation(operation, Scope::history)) {
                core.apply(*page);
                core.state.notice.reset();
            }
            core.changed();
        });
}

void ClipboardService::saveCurrent() {
    auto& core = *core_;
    if (!core.state.initialized || !core.foregroundAllowed() || core.state.busy || core.reader.occupied()) return;
    auto operation = core.makeOperation(Scope::manualCapture);
    if (!operation) return;
    core.state.providerBusy = true;
    core.beginBusy(*operation);
    ++core.pending;
    core.reader.read(operation->permit, std::nullopt, operation->admission,
                     [weak = std::weak_ptr<Core>(core_), &main = core.c.queues.main,
                      operation = *operation](ClipboardReadResult result) {
                         main.async([weak, operation, result = std::move(result)] {
                             auto core = weak.lock();
                             if (!core) return;
                             --core->pending;
                             std::exception_ptr error;
                             if (const auto* failure = std::get_if<ClipboardBodyFailure>(&result)) {
                                 (void)failure;
                                 error = std::make_exception_ptr(std::runtime_error("read"));
                             } else if (const auto* rejection = std::get_if<Rejection>(&result)) {
                                 error = std::make_exception_ptr(foundation::ClipboardCaptureRejection(*rejection));
                             } else {
                                 try {
                                     foundation::ClipboardCapturePolicy::validateText(
                                         std::get<ClipboardReadSnapshot>(result).text);
                                 } catch (...) {
                                     error = std::current_exception();
                                 }
                             }
                             if (error) {
                                 if (core->currentOperation(operation, Scope::manualCapture)) {
                                     core->state.notice = message(error);
                                 }
                                 core->endBusy(operation);
                                 core->quiescenceChanged();
                                 return;
                             }
                             if (!core->currentOperation(operation, Scope::manualCapture)) {
                                 core->endBusy(operation);
                                 core->quiescenceChanged();
                                 return;
                             }
                             auto text = std::get<ClipboardReadSnapshot>(result).text;
                             core->perform(
                                 [text = std::move(text)](storage::ClipboardHistoryStore& store, const Operation& inner) {
                                     store.append(text, std::chrono::system_clock::now(), inner.admission,
                                                  inner.permitted);
                                 },
                                 [raw = core.get()] { raw->state.notice = "已保存"; }, true);
                             // Ends the save when the store step could not start.
                             core->endBusy(operation);
                         });
                     });
}

void ClipboardService::setFavorite(const platform::Uuid& id, bool favorite) {
    core_->perform([id, favorite](storage::ClipboardHistoryStore& store, const Operation& operation) {
        store.setFavorite(favorite, id, operation.admission, operation.permitted);
    });
}

void ClipboardService::deleteItem(const platform::Uuid& id) {
    auto& items = core_->state.items;
    core_->perform(
        [id](storage::ClipboardHistoryStore& store, const Operation& operation) {
            store.deleteItem(id, operation.admission, operation.permitted);
        },
        [&items, id] {
            items.erase(std::remove_if(items.begin(), items.end(), [&](const auto& item) { return item.id == id; }),
                        items.end());
        });
}

void ClipboardService::clear() {
    core_->perform([](storage::ClipboardHistoryStore& store, const Operation& operation) {
        store.clear(operation.admission, operation.permitted);
    });
}

bool ClipboardService::copy(const platform::Uuid& id) {
    auto& core = *core_;
    if (!core.foregroundAllowed() || core.state.busy || core.reader.occupied() || core.state.searching) return false;
    const auto shown = [&](const std::vector<ClipboardHistoryPreview>& rows) {
        return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.id == id; });
    };
    if (!shown(core.state.items) && !shown(core.state.homeItems)) return false;
    auto operation = core.makeOperation(Scope::history);
    if (!operation) return false;
    core.beginBusy(*operation);
    core.onStore<platform::PasteboardWrite>(
        [&store = core.c.store, &pasteboard = core.c.pasteboard, &lane = core.lane, operation = *operation, id] {
            auto item = store.item(id, operation.admission, operation.permitted);
            // A fresh reading under the current epochs, then one write that
            // replaces the clipboard only once the new text is in hand.
            if (!lane.admit(operation.lease) || !operation.permitted()) {
                throw storage::ClipboardHistoryStoreError(StoreCode::expired);
            }
            return pasteboard.writeText(std::move(item.text), {});
        },
        [&core, operation = *operation](std::optional<platform::PasteboardWrite> write, std::exception_ptr error) {
            if (error) {
                core.fail(operation, Scope::history, error);
            } else {
                core.automatic.recordOwnWrite(*write);
                if (core.currentOperation(operation, Scope::history)) {
                    core.state.notice = write->written ? "已复制" : "复制失败";
                }
            }
            core.endBusy(operation);
        });
    return true;
}

void ClipboardService::setAutomaticRequested(bool requested) {
    auto& core = *core_;
    if (!core.foregroundAllowed()) return;
    if (requested && (core.state.busy || core.reader.occupied() || core.state.searching)) return;
    core.state.automaticRequested = requested;
    core.automaticAllowedByUser.store(requested);
    core.c.preferences.set(kAutomaticRequestedKey, platform::UserDefaultsValue::boolean(requested));
    core.c.preferences.synchronize();
    core.authority.withdrawCapture();
    core.automatic.reset();
    if (requested && core.state.initialized) core.storageBlocked = false;
    core.synchronizeAuthorityContext();
    core.changed();
}

std::optional<std::string> ClipboardService::updateInstallationBlockReason() const {
    const auto& core = *core_;
    if (core.state.stopped) return std::string("clipboardSessionUnavailable");
    if (!core.quiescent()) return std::string("clipboard");
    return std::nullopt;
}

bool ClipboardService::acquireInstallationLease() {
    auto& core = *core_;
    if (core.state.stopped || core.state.installationSuspended || !core.quiescent()) return false;
    core.state.installationSuspended = true;
    core.synchronizeAuthorityContext();
    core.automatic.reset();
    hide();
    core.state.homeItems.clear();
    core.state.homeAvailable = false;
    core.c.store.close();
    core.startupComplete = false;
    core.changed();
    return true;
}

void ClipboardService::releaseInstallationLease() {
    auto& core = *core_;
    if (!core.state.installationSuspended) return;
    core.state.installationSuspended = false;
    core.synchronizeAuthorityContext();
    core.authority.withdrawCapture();
    core.automatic.reset();
    hide();
}

bool ClipboardService::prepareForTermination(std::function<void()> completion) {
    auto& core = *core_;
    core.state.stopped = true;
    core.synchronizeAuthorityContext();
    core.automatic.reset();
    if (core.operationPermit) core.operationPermit->cancel(ClipboardReadPermit::Cancellation::privacy);
    core.changed();
    if (core.quiescent()) {
        core.c.store.close();
        return true;
    }
    core.terminationCompletion = std::move(completion);
    return false;
}

} // namespace tessory::clipboard
