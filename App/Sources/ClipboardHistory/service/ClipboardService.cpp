#include "ClipboardHistory/service/ClipboardService.hpp"

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryAppStorageRuntime/protected/PersistenceProtectionError.hpp"

#include <algorithm>
#include <atomic>
#include <limits>

namespace tessory::clipboard {

namespace {

using Scope = ClipboardCaptureAuthority::Scope;
using StoreCode = storage::ClipboardHistoryStoreError::Case;
using Rejection = ClipboardCaptureRejectionCode;
using foundation::ClipboardHistoryPage;
using foundation::ClipboardHistoryPreview;

constexpr std::int64_t kPageLimit = 80;

using storage::DiagnosticFailure;
using storage::DiagnosticOperation;
using storage::DiagnosticOutcome;
using storage::DiagnosticPhase;
using storage::DiagnosticSource;
using ScopePointer = std::shared_ptr<storage::DiagnosticScope>;

constexpr std::string_view kMetadataUnavailable = "剪贴板状态暂不可用，等待重新读取";
constexpr std::string_view kReadUnfinished = "读取未完成，等待系统读取结束";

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

struct SearchRequest {
    Search search;
    std::optional<ClipboardHistoryPreview> after; // a next page starts after it
};

// Typing settles before the store is searched; an older search still
// scanning is waited for, so one store search runs at a time.
constexpr auto kSearchDebounce = std::chrono::milliseconds(200);
constexpr auto kSearchRecheck = std::chrono::milliseconds(20);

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
    bool privacyBlocked = false;
    ClipboardReadPermission publishedPermission = ClipboardReadPermission::unknown;
    bool listRequested = false;
    bool homeRequested = false;
    int pending = 0; // store jobs and reads in flight
    ClipboardReadPermitPointer operationPermit;
    Search current;
    // The registered search: a newer request stops it by moving the generation on.
    std::uint64_t searchGeneration = 0;
    ClipboardReadPermitPointer searchPermit;
    std::optional<SearchRequest> pendingSearch;
    int activeSearchCount = 0;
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

    // --- Diagnostics: outcomes only, never content -------------------------

    ScopePointer openScope(DiagnosticOperation operation, DiagnosticSource source = DiagnosticSource::none) {
        if (!c.diagnostics) return std::make_shared<storage::DiagnosticScope>(nullptr, storage::DiagnosticActivity{});
        return std::make_shared<storage::DiagnosticScope>(
            c.diagnostics->scope(storage::DiagnosticModule::clipboard, operation, source));
    }

    void record(DiagnosticOperation operation, DiagnosticPhase phase, DiagnosticOutcome outcome,
                DiagnosticFailure failure, DiagnosticSource source, std::optional<std::int64_t> count = std::nullopt) {
        if (c.diagnostics) {
            c.diagnostics->event(storage::DiagnosticModule::clipboard, operation, phase, outcome, failure, source,
                                 count);
        }
    }

    void captureTransition(DiagnosticOutcome outcome, DiagnosticFailure failure) {
        record(DiagnosticOperation::capture, DiagnosticPhase::transition, outcome, failure, DiagnosticSource::system);
    }

    void setLimitation(std::optional<std::string> text) {
        if (state.automaticLimitation == text) return;
        state.automaticLimitation = std::move(text);
        changed();
    }

    // After each privacy sample of automatic capture.
    void sampled(ClipboardSampleReading reading) {
        const auto permission = authority.readPermission();
        if (permission != publishedPermission) {
            publishedPermission = permission;
            if (permitsAutomaticRead(permission)) {
                captureTransition(DiagnosticOutcome::succeeded, DiagnosticFailure::none);
            } else {
                captureTransition(DiagnosticOutcome::unavailable, DiagnosticFailure::permission);
            }
        }
        if (reading == ClipboardSampleReading::unavailable) {
            if (!privacyBlocked) captureTransition(DiagnosticOutcome::unavailable, DiagnosticFailure::sourceChanged);
            privacyBlocked = true;
            setLimitation(std::string(kMetadataUnavailable));
            return;
        }
        if (privacyBlocked) {
            privacyBlocked = false;
            captureTransition(DiagnosticOutcome::succeeded, DiagnosticFailure::none);
        }
        if (reading == ClipboardSampleReading::baselined) setLimitation(std::nullopt);
    }

    bool foregroundAllowed() const {
        return !state.stopped && !state.installationSuspended && !closures.sensitiveInteraction() &&
            closures.canInteract();
    }

    bool automaticEnvironmentAllowed() const {
        return state.initialized && state.automaticRequested && !state.stopped && !state.installationSuspended &&
            !closures.sensitiveInteraction() && !closures.pausesAutomaticCapture() && !state.automaticStorageBlocked;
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
                if (failure.errorCase() != StoreCode::unavailable) state.automaticStorageBlocked = true;
            }
        } catch (...) {
        }
        if (currentOperation(operation, scope)) state.notice = message(error);
    }

    // --- Storage -----------------------------------------------------------

    void prepareStorage() {
        if (state.stopped || startupComplete || state.busy || state.automaticStorageBlocked) return;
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
                            if (failure.errorCase() != StoreCode::expired) state.automaticStorageBlocked = true;
                        } catch (...) {
                            state.automaticStorageBlocked = true;
                        }
                        state.notice = message(error);
                        state.automaticLimitation = state.notice;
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
    // `saveScope`: the save's diagnostics scope, which this step finishes.
    // Whether the operation started.
    bool perform(DiagnosticOperation diagnosticOperation,
                 std::function<void(storage::ClipboardHistoryStore&, const Operation&)> body,
                 std::function<void()> committed = {}, ScopePointer saveScope = nullptr) {
        const bool continuing = saveScope != nullptr;
        if (!foregroundAllowed() || !state.initialized) return false;
        if (!continuing && (state.busy || reader.occupied())) return false;
        auto operation = makeOperation(Scope::history);
        if (!operation) return false;
        beginBusy(*operation);
        auto scope = continuing ? std::move(saveScope) : openScope(diagnosticOperation);
        const auto search = current;
        onStore<std::pair<ClipboardHistoryPage, std::int64_t>>(
            [&store = c.store, operation = *operation, body = std::move(body), search] {
                store.open(false, operation.admission, operation.permitted);
                if (body) body(store, operation);
                auto page = store.search(search.query, search.kind, search.favoritesOnly, std::nullopt, kPageLimit,
                                         search.favoritesFirst, operation.admission, operation.permitted);
                return std::pair{std::move(page), store.itemCount(operation.permitted)};
            },
            [this, operation = *operation, committed = std::move(committed), search, scope](auto result,
                                                                                            std::exception_ptr error) {
                if (error) {
                    const auto [outcome, failure] = diagnosticStoreFailure(error);
                    scope->finish(outcome, failure);
                    fail(operation, Scope::history, error);
                } else if (currentOperation(operation, Scope::history)) {
                    scope->finish(DiagnosticOutcome::succeeded);
                    if (committed) committed();
                    state.savedItemCount = result->second;
                    if (search.query == current.query && search.kind == current.kind &&
                        search.favoritesOnly == current.favoritesOnly) {
                        apply(result->first);
                    }
                    if (homeRequested) loadHome();
                }
                scope->finish(DiagnosticOutcome::unknown);
                endBusy(operation);
            });
        return true;
    }

    // A failed list operation: a cancellation, or storage.
    static std::pair<DiagnosticOutcome, DiagnosticFailure> diagnosticStoreFailure(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const storage::ClipboardHistoryStoreError& failure) {
            if (failure.errorCase() == StoreCode::expired) return {DiagnosticOutcome::cancelled, DiagnosticFailure::cancelled};
        } catch (...) {
        }
        return {DiagnosticOutcome::unknown, DiagnosticFailure::storage};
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

    // --- Search ------------------------------------------------------------

    bool searchIsCurrent(const SearchRequest& request) const {
        return request.search.query == current.query && request.search.kind == current.kind &&
            request.search.favoritesOnly == current.favoritesOnly;
    }

    void enqueueSearch(SearchRequest request) {
        if (!state.initialized || !state.previewsAvailable || !foregroundAllowed() || !searchIsCurrent(request)) {
            return;
        }
        if (searchPermit) searchPermit->cancel(ClipboardReadPermit::Cancellation::privacy);
        const auto generation = ++searchGeneration;
        if (state.busy || reader.occupied()) {
            pendingSearch = std::move(request);
            if (state.searching) {
                state.searching = false;
                changed();
            }
            return;
        }
        auto operation = makeOperation(Scope::history);
        if (!operation) return;
        pendingSearch.reset();
        searchPermit = operation->permit;
        state.searching = true;
        changed();
        scheduleSearch(generation, *operation, std::move(request), kSearchDebounce);
    }

    void scheduleSearch(std::uint64_t generation, Operation operation, SearchRequest request,
                        std::chrono::nanoseconds delay) {
        c.queues.main.asyncAfter(delay, [weak = weak_from_this(), generation, operation = std::move(operation),
                                         request = std::move(request)]() mutable {
            if (auto self = weak.lock()) self->runSearch(generation, std::move(operation), std::move(request));
        });
    }

    void endSearch(std::uint64_t generation) {
        if (generation != searchGeneration || !state.searching) return;
        state.searching = false;
        changed();
    }

    void runSearch(std::uint64_t generation, Operation operation, SearchRequest request) {
        if (generation != searchGeneration) return; // a newer request owns the search now
        if (activeSearchCount > 0) return scheduleSearch(generation, std::move(operation), std::move(request), kSearchRecheck);
        if (!operation.permitted() || !foregroundAllowed() || !searchIsCurrent(request)) return endSearch(generation);
        if (state.busy || reader.occupied()) {
            pendingSearch = std::move(request);
            return endSearch(generation);
        }
        ++activeSearchCount;
        auto scope = openScope(DiagnosticOperation::search, DiagnosticSource::user);
        onStore<ClipboardHistoryPage>(
            [&store = c.store, operation, request] {
                return store.search(request.search.query, request.search.kind, request.search.favoritesOnly,
                                    request.after, kPageLimit, request.search.favoritesFirst, operation.admission,
                                    operation.permitted);
            },
            [this, generation, operation, request, scope](std::optional<ClipboardHistoryPage> page,
                                                          std::exception_ptr error) {
                --activeSearchCount;
                const bool stillWanted = generation == searchGeneration && searchIsCurrent(request);
                if (error) {
                    const auto [outcome, failure] = diagnosticStoreFailure(error);
                    scope->finish(outcome == DiagnosticOutcome::unknown ? DiagnosticOutcome::failed : outcome,
                                  failure);
                    if (stillWanted) fail(operation, Scope::history, error);
                } else if (stillWanted && currentOperation(operation, Scope::history)) {
                    scope->finish(DiagnosticOutcome::succeeded, DiagnosticFailure::none,
                                  static_cast<std::int64_t>(page->previews.size()));
                    apply(*page);
                    state.notice.reset();
                } else {
                    scope->finish(DiagnosticOutcome::cancelled, DiagnosticFailure::cancelled);
                }
                endSearch(generation);
            });
    }

    // --- Automatic capture ------------------------------------------------

    void captured(const ClipboardCaptureOutcome& outcome) {
        using Kind = ClipboardCaptureOutcome::Kind;
        const auto scope = openScope(DiagnosticOperation::capture);
        std::exception_ptr error;
        switch (outcome.kind) {
        case Kind::saved:
            scope->finish(DiagnosticOutcome::succeeded);
            if (state.savedItemCount) ++*state.savedItemCount;
            state.automaticEffective = true;
            setLimitation(std::nullopt);
            if (homeRequested) loadHome();
            if (listRequested && state.previewsAvailable) perform(DiagnosticOperation::storage, {});
            break;
        case Kind::stale:
            // The pasteboard or the context moved on: nothing was lost.
            break;
        case Kind::readFailed:
            error = std::make_exception_ptr(
                ClipboardBodyReadError(outcome.bodyFailure.value_or(ClipboardBodyFailure::revoked)));
            break;
        case Kind::rejected:
            error = std::make_exception_ptr(
                foundation::ClipboardCaptureRejection(outcome.rejection.value_or(Rejection::unsupported)));
            break;
        case Kind::storeFailed:
            error = std::make_exception_ptr(
                storage::ClipboardHistoryStoreError(outcome.storeFailure.value_or(StoreCode::unavailable)));
            break;
        }
        if (error) {
            const auto [diagnosticOutcome, failure] =
                diagnosticReadFailure(error, outcome.kind == Kind::storeFailed);
            scope->finish(diagnosticOutcome, failure);
            if (state.skippedEvents < std::numeric_limits<std::int64_t>::max()) ++state.skippedEvents;
            c.preferences.set(kSkippedEventsKey, platform::UserDefaultsValue::integer(state.skippedEvents));
            c.preferences.synchronize();
            if (outcome.kind == Kind::readFailed) {
                authority.withdrawCapture();
                automatic.reset();
                setLimitation(std::string(kReadUnfinished));
            } else if (outcome.kind == Kind::storeFailed && outcome.storeFailure != StoreCode::expired) {
                state.automaticStorageBlocked = true;
                authority.withdrawCapture();
                automatic.reset();
                setLimitation(message(error));
            } else {
                setLimitation(message(error));
            }
        }
        scope->finish(DiagnosticOutcome::unknown);
        changed();
        quiescenceChanged();
    }

    // --- Quiescence and termination ---------------------------------------

    bool quiescent() const {
        return !state.busy && pending == 0 && !reader.occupied() && !lane.isOccupied() && !automatic.busy();
    }

    void quiescenceChanged() {
        if (pendingSearch && !state.stopped && !state.busy && !reader.occupied() && activeSearchCount == 0) {
            auto request = *std::exchange(pendingSearch, std::nullopt);
            enqueueSearch(std::move(request));
        }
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
    core_->automatic.setSampleListener([raw = core_.get()](ClipboardSampleReading reading) { raw->sampled(reading); });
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
    if (!state.initialized) return state.automaticLimitation.value_or("正在准备文字历史");
    if (state.installationSuspended) return "更新期间暂停";
    if (!state.automaticRequested) return "自动保存已暂停";
    if (state.automaticLimitation) return *state.automaticLimitation;
    return state.automaticEffective ? "自动保存已开启" : "自动保存尚未启动";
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

void ClipboardService::retryStorage() {
    auto& core = *core_;
    if (!core.foregroundAllowed() || core.state.busy || !core.state.automaticStorageBlocked) return;
    core.state.automaticStorageBlocked = false;
    core.startupComplete = false;
    core.authority.withdrawCapture();
    core.automatic.reset();
    core.changed();
    core.prepareStorage();
}

std::pair<storage::DiagnosticOutcome, storage::DiagnosticFailure>
ClipboardService::diagnosticReadFailure(const std::exception_ptr& error, bool mutationAttempted) {
    using Outcome = DiagnosticOutcome;
    using Failure = DiagnosticFailure;
    if (mutationAttempted) return {Outcome::unknown, Failure::storage};
    try {
        if (error) std::rethrow_exception(error);
    } catch (const foundation::ClipboardCaptureRejection& rejection) {
        switch (rejection.errorCase()) {
        case Rejection::empty:
        case Rejection::unsupported:
            return {Outcome::skipped, Failure::unsupported};
        case Rejection::tooLarge:
            return {Outcome::rejected, Failure::capacity};
        case Rejection::sensitive:
        case Rejection::permission:
            return {Outcome::rejected, Failure::permission};
        case Rejection::changed:
        case Rejection::unverifiedSession:
            return {Outcome::skipped, Failure::sourceChanged};
        case Rejection::paused:
            return {Outcome::cancelled, Failure::cancelled};
        }
    } catch (const ClipboardBodyReadError& failure) {
        switch (failure.failure()) {
        case ClipboardBodyFailure::timedOut:
            return {Outcome::failed, Failure::timeout};
        case ClipboardBodyFailure::occupied:
            return {Outcome::skipped, Failure::busy};
        case ClipboardBodyFailure::revoked:
            return {Outcome::cancelled, Failure::permission};
        }
    } catch (const storage::ClipboardHistoryStoreError& failure) {
        switch (failure.errorCase()) {
        case StoreCode::unavailable:
            return {Outcome::unavailable, Failure::storage};
        case StoreCode::unsafePath:
        case StoreCode::integrity:
            return {Outcome::rejected, Failure::unsafeStorage};
        case StoreCode::incompatibleSchema:
            return {Outcome::unavailable, Failure::unsupported};
        case StoreCode::capacity:
            return {Outcome::failed, Failure::capacity};
        case StoreCode::missingItem:
            return {Outcome::skipped, Failure::invalidResponse};
        case StoreCode::keyUnavailable:
            return {Outcome::unavailable, Failure::permission};
        case StoreCode::expired:
            return {Outcome::cancelled, Failure::cancelled};
        default:
            break;
        }
    } catch (...) {
    }
    return {Outcome::failed, Failure::storage};
}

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
    if (core.listRequested && !core.state.previewsAvailable && !core.state.busy) core.perform(DiagnosticOperation::storage, {});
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
    if (core.searchPermit) core.searchPermit->cancel(ClipboardReadPermit::Cancellation::privacy);
    ++core.searchGeneration;
    core.pendingSearch.reset();
    core.state.searching = false;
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
    if (!core.state.initialized || !core.state.previewsAvailable || !core.foregroundAllowed()) return;
    std::optional<ClipboardHistoryPreview> after;
    if (nextPage) {
        if (query != core.current.query || kind != core.current.kind || favoritesOnly != core.current.favoritesOnly ||
            !core.state.hasNextPage || core.state.items.empty()) {
            return;
        }
        after = core.state.items.back();
    }
    core.current.query = std::move(query);
    core.current.kind = kind;
    core.current.favoritesOnly = favoritesOnly;
    core.enqueueSearch(SearchRequest{core.current, after});
}

void ClipboardService::saveCurrent() {
    auto& core = *core_;
    if (!core.state.initialized || !core.foregroundAllowed() || core.state.busy || core.reader.occupied()) return;
    auto operation = core.makeOperation(Scope::manualCapture);
    if (!operation) return;
    core.state.providerBusy = true;
    core.beginBusy(*operation);
    ++core.pending;
    auto scope = core.openScope(DiagnosticOperation::save);
    core.reader.read(operation->permit, std::nullopt, operation->admission,
                     [weak = std::weak_ptr<Core>(core_), &main = core.c.queues.main, operation = *operation,
                      scope](ClipboardReadResult result) {
                         main.async([weak, operation, scope, result = std::move(result)] {
                             auto core = weak.lock();
                             if (!core) return;
                             --core->pending;
                             std::exception_ptr error;
                             if (const auto* failure = std::get_if<ClipboardBodyFailure>(&result)) {
                                 error = std::make_exception_ptr(ClipboardBodyReadError(*failure));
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
                                 const auto [outcome, failure] = diagnosticReadFailure(error, false);
                                 scope->finish(outcome, failure);
                                 if (core->currentOperation(operation, Scope::manualCapture)) {
                                     core->state.notice = message(error);
                                 }
                                 core->endBusy(operation);
                                 core->quiescenceChanged();
                                 return;
                             }
                             if (!core->currentOperation(operation, Scope::manualCapture)) {
                                 scope->finish(DiagnosticOutcome::cancelled, DiagnosticFailure::cancelled);
                                 core->endBusy(operation);
                                 core->quiescenceChanged();
                                 return;
                             }
                             auto text = std::get<ClipboardReadSnapshot>(result).text;
                             const bool stored = core->perform(
                                 DiagnosticOperation::save, [text = std::move(text)](storage::ClipboardHistoryStore& store, const Operation& inner) {
                                     store.append(text, std::chrono::system_clock::now(), inner.admission,
                                                  inner.permitted);
                                 },
                                 [raw = core.get()] { raw->state.notice = "已保存"; }, scope);
                             // A save the store step refused to start ends here.
                             if (!stored) scope->finish(DiagnosticOutcome::unknown);
                             // Ends the save when the store step could not start.
                             core->endBusy(operation);
                         });
                     });
}

void ClipboardService::setFavorite(const platform::Uuid& id, bool favorite) {
    core_->perform(DiagnosticOperation::favorite, [id, favorite](storage::ClipboardHistoryStore& store,
                                                               const Operation& operation) {
        store.setFavorite(favorite, id, operation.admission, operation.permitted);
    });
}

void ClipboardService::deleteItem(const platform::Uuid& id) {
    auto& items = core_->state.items;
    core_->perform(
        DiagnosticOperation::delete_, [id](storage::ClipboardHistoryStore& store, const Operation& operation) {
            store.deleteItem(id, operation.admission, operation.permitted);
        },
        [&items, id] {
            items.erase(std::remove_if(items.begin(), items.end(), [&](const auto& item) { return item.id == id; }),
                        items.end());
        });
}

void ClipboardService::clear() {
    core_->perform(DiagnosticOperation::clear, [](storage::ClipboardHistoryStore& store, const Operation& operation) {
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
    auto scope = core.openScope(DiagnosticOperation::copy);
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
        [&core, operation = *operation, scope](std::optional<platform::PasteboardWrite> write,
                                               std::exception_ptr error) {
            if (error) {
                const auto [outcome, failure] = diagnosticReadFailure(error, false);
                scope->finish(outcome, failure);
                core.fail(operation, Scope::history, error);
            } else {
                if (write->written) {
                    scope->finish(DiagnosticOutcome::succeeded);
                } else {
                    scope->finish(DiagnosticOutcome::failed, DiagnosticFailure::storage);
                }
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
    if (requested != core.state.automaticRequested) {
        core.record(DiagnosticOperation::preference, DiagnosticPhase::appliedInMemory, DiagnosticOutcome::succeeded,
                    DiagnosticFailure::none, DiagnosticSource::user, requested ? 1 : 0);
    }
    core.state.automaticRequested = requested;
    core.automaticAllowedByUser.store(requested);
    core.c.preferences.set(kAutomaticRequestedKey, platform::UserDefaultsValue::boolean(requested));
    core.c.preferences.synchronize();
    core.authority.withdrawCapture();
    core.automatic.reset();
    if (requested && core.state.initialized) core.state.automaticStorageBlocked = false;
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
