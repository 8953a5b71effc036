#include "ClipboardHistory/service/ClipboardService.hpp"

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryAppStorageRuntime/protected/PersistenceProtectionError.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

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
constexpr std::string_view kStateUnavailable = "剪贴板状态暂不可用；已有记录保留。";
constexpr std::string_view kCopied = "已复制";
constexpr std::string_view kHomeCopyUnfinished = "复制未完成，请重试";
// How long "已复制" stays, and how long a list nobody asked for stays loaded.
constexpr auto kCopiedNoticeLife = std::chrono::milliseconds(1'500);
constexpr auto kUnrequestedListLife = std::chrono::seconds(60);

struct Operation {
    ClipboardReadPermitPointer permit;
    Scope scope = Scope::history;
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

bool sameSearch(const Search& left, const Search& right) {
    return left.query == right.query && left.kind == right.kind && left.favoritesOnly == right.favoritesOnly &&
        left.favoritesFirst == right.favoritesFirst;
}

struct SearchRequest {
    Search search;
    // The stored history the request was made for.
    platform::Uuid storageGeneration;
    std::optional<ClipboardHistoryPreview> after; // a next page starts after it
};

// Only the position of `after` in the order matters to the store.
bool sameRequest(const SearchRequest& left, const SearchRequest& right) {
    if (!sameSearch(left.search, right.search) || left.storageGeneration != right.storageGeneration) return false;
    if (left.after.has_value() != right.after.has_value()) return false;
    return !left.after || (left.after->id == right.after->id && left.after->createdAt == right.after->createdAt &&
                           left.after->favorite == right.after->favorite);
}

// Typing settles before the store is searched; an older search still
// scanning is waited for, so one store search runs at a time.
constexpr auto kSearchDebounce = std::chrono::milliseconds(200);
constexpr auto kSearchRecheck = std::chrono::milliseconds(20);

} // namespace

bool clipboardForegroundAllowed(const ClipboardForegroundFacts& facts) {
    return !facts.stopped && !facts.installationSuspended && !facts.sensitiveInteraction && facts.canInteract &&
        facts.applicationActive && facts.hasKeyWindow;
}

ClipboardFocusOutcome clipboardFocusTransition(bool homeSuspendedAfterFocusLoss, ClipboardFocusEvent event,
                                               const ClipboardFocusFacts& facts) {
    switch (event) {
    case ClipboardFocusEvent::applicationResignedActive:
        return {.homeSuspendedAfterFocusLoss = facts.canPreviewHome, .hides = true};
    case ClipboardFocusEvent::panelResignedKey:
    case ClipboardFocusEvent::otherWindowResignedKey:
        // Focus moving between the application's own windows while the
        // user still works in the history changes nothing.
        if (facts.foregroundAllowed) return {.homeSuspendedAfterFocusLoss = homeSuspendedAfterFocusLoss};
        if (event == ClipboardFocusEvent::panelResignedKey && !facts.canInteract) {
            return {.homeSuspendedAfterFocusLoss = facts.canPreviewHome, .hides = true};
        }
        return {.homeSuspendedAfterFocusLoss = homeSuspendedAfterFocusLoss, .hides = true};
    case ClipboardFocusEvent::contextChanged:
        if (homeSuspendedAfterFocusLoss && (facts.foregroundAllowed || !facts.canPreviewHome)) return {};
        return {.homeSuspendedAfterFocusLoss = homeSuspendedAfterFocusLoss};
    }
    return {.homeSuspendedAfterFocusLoss = homeSuspendedAfterFocusLoss};
}

struct ClipboardService::Core : std::enable_shared_from_this<Core> {
    Core(Collaborators collaborators, Closures closures, bool fixture)
        : c(collaborators), closures(std::move(closures)), isolatedPerformanceFixture(fixture),
          authority([&clock = c.clock] { return std::chrono::duration<double>(clock.uptime()).count(); },
                    c.queues.notifications),
          lane(authority, std::chrono::milliseconds(250),
               [this](const ClipboardMetadataQuery&) { return metadata(); }, c.queues.metadata,
               c.queues.metadataDeadline),
          reader(c.pasteboard, c.clock, c.queues.read, c.queues.readDeadline),
          automatic({authority, lane, reader, c.store, c.clock, c.queues.main, c.queues.store},
                    [this] { return automaticEnvironmentAllowed(); },
                    [this] { return state.busy || reader.occupied() || searchInFlight(); },
                    [this](const ClipboardCaptureOutcome& outcome) { captured(outcome); }) {
        state.initialized = c.preferences.boolean(kInitializedKey).value_or(false);
        // Off until the user turns it on: Linux has no system permission to
        // read the clipboard that could stand for the user's consent, so the
        // switch is that consent, and a stored choice of any other type is off.
        state.automaticRequested = c.preferences.boolean(kAutomaticRequestedKey).value_or(false);
        state.skippedEvents = std::max<std::int64_t>(c.preferences.integer(kSkippedEventsKey).value_or(0), 0);
    }

    Collaborators c;
    // What the lane was last told about keeping a reading current.
    bool laneKeptCurrent = false;
    Closures closures;
    const bool isolatedPerformanceFixture;
    State state;
    ClipboardCaptureAuthority authority;
    ClipboardMetadataLane lane;
    ClipboardManualReader reader;
    ClipboardAutomaticCapture automatic;

    bool startupComplete = false;
    // What a failed storage startup published as the limitation; a later
    // startup that succeeds takes it back.
    std::optional<std::string> startupLimitation;
    // A host asked for the history to be opened (the page, the application).
    bool startupRequested = false;
    // No current reading of the clipboard's state yet: the first good
    // sample (the first tick's) lifts it.
    bool privacyBlocked = true;
    bool listRequested = false;
    // The list load of the current showing was started.
    bool listLoadAttempted = false;
    // A list read lapsed on its way: the next tick reads it again.
    bool listReloadDue = false;
    // The store was opened and not closed since; a close runs.
    bool storeMayBeOpen = false;
    // An automatic capture holds `busy` from its read to its outcome, so no
    // save or edit of the user's runs beside its append.
    bool automaticHoldsBusy = false;
    // The log scope of the automatic capture in flight, open from its start,
    // and the count generation its failure answers for: the one at its
    // start, then the one drawn as its row goes to the store.
    ScopePointer captureScope;
    platform::Uuid captureCountGeneration = platform::Uuid::random();
    bool closing = false;
    // Termination closed the store; it stays closed.
    bool terminated = false;
    // The stored history's identity: a new value whenever it may have changed
    // or become unavailable; reads and searches of an older one are dropped.
    platform::Uuid savedCountGeneration = platform::Uuid::random();
    std::vector<ClipboardReadPermitPointer> savedCountPermits;
    int activeSavedCountReads = 0;
    // The home preview: its identity (a new value at every revocation), one
    // load per preview, rows kept across a revocation, and the home copy.
    platform::Uuid homeGeneration = platform::Uuid::random();
    bool homeAttempted = false;
    bool retainedHomePreview = false;
    std::optional<std::int64_t> homeTotalMatches;
    ClipboardReadPermitPointer homePermit;
    int activeHomeReadCount = 0;
    struct HomeCopyIntent {
        platform::Uuid id;
        platform::Uuid generation;
        ClipboardReadPermitPointer permit;
    };
    std::optional<HomeCopyIntent> homeCopyIntent;
    bool homeCopyPreparation = false;
    ClipboardReadPermitPointer homeCopyReadPermit;
    // The one-shot hide of a list that was loaded without a host asking.
    std::uint64_t previewTimerGeneration = 0;
    int pending = 0; // store jobs and reads in flight
    // The permit of the work that holds `busy`, and of the list operation
    // in flight, which hiding the list cancels. The storage startup holds
    // `busy` but is no list operation: the page's own entry hides the list,
    // and must not end the history's opening.
    ClipboardReadPermitPointer busyPermit;
    ClipboardReadPermitPointer operationPermit;
    Search current;
    // The registered search: a newer request stops it by moving the generation on.
    std::uint64_t searchGeneration = 0;
    ClipboardReadPermitPointer searchPermit;
    std::optional<SearchRequest> activeSearchRequest;
    std::optional<SearchRequest> pendingSearch;
    // The search and stored history the page on display answers; none once
    // the list was hidden or the history changed.
    std::optional<SearchRequest> displayedSearch;
    int activeSearchCount = 0;
    std::function<void()> terminationCompletion;
    // The search index is built in the background from the moment the store
    // opens; a page or home rows answered before it was complete are read
    // again when it is.
    bool indexBuilding = false;
    bool indexBuilt = false;
    bool provisionalList = false;
    bool provisionalHome = false;
    ClipboardReadPermitPointer indexPermit;
    // Whether the store may hold the index in memory, and whether its rest
    // is already armed.
    mutable bool indexMayBeHeld = false;
    bool indexRestArmed = false;

    // The metadata of the pasteboard, never its content. The desktop's
    // clipboard has no read-permission setting: what the history reads
    // without a request follows the user's switch alone.
    ClipboardPrivacyMetadata metadata() {
        return {ClipboardReadPermission::legacyUnavailable, c.pasteboard.changeCount(), std::nullopt};
    }

    // The notice, and whether it is a full disk's: the page names the file
    // under that notice only, whatever its text says.
    void setNotice(std::optional<std::string> text, const std::exception_ptr& error = {}) {
        state.notice = std::move(text);
        state.noticeDiskFull = false;
        if (!state.notice || !error) return;
        try {
            std::rethrow_exception(error);
        } catch (const storage::ClipboardHistoryStoreError& failure) {
            state.noticeDiskFull = failure.errorCase() == StoreCode::diskFull;
        } catch (...) {
        }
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
        // A reading that comes back after the stop changes nothing; the stop
        // may have waited for it to end, and hears of it at the sample's end.
        if (state.stopped) return;
        const auto permission = authority.readPermission();
        if (permission != state.readPermission) {
            if (permitsAutomaticRead(permission)) {
                captureTransition(DiagnosticOutcome::succeeded, DiagnosticFailure::none);
            } else {
                captureTransition(DiagnosticOutcome::unavailable, DiagnosticFailure::permission);
            }
            state.readPermission = permission;
            changed();
        }
        if (reading == ClipboardSampleReading::unavailable) {
            if (!privacyBlocked) captureTransition(DiagnosticOutcome::unavailable, DiagnosticFailure::sourceChanged);
            privacyBlocked = true;
            listLoadAttempted = false;
            // Without a current reading nothing of the history stays shown.
            if (state.previewsAvailable || !state.items.empty()) hideList();
            setLimitation(std::string(kMetadataUnavailable));
            publishEffective();
            return;
        }
        if (privacyBlocked) {
            privacyBlocked = false;
            captureTransition(DiagnosticOutcome::succeeded, DiagnosticFailure::none);
            if (listRequested) listLoadAttempted = false;
            // The clipboard's state reads again: saying it does not would
            // stay for good while automatic saving is off, as nothing
            // re-baselines then. A history that failed to open says so again:
            // the missed reading only stood in front of it.
            if (state.automaticLimitation == kMetadataUnavailable) setLimitation(startupLimitation);
        }
        // A new baseline clears what limited automatic capture, once it may run;
        // until then a storage failure's text stays.
        if (reading == ClipboardSampleReading::baselined && automaticEnvironmentAllowed()) setLimitation(std::nullopt);
        publishEffective();
    }

    // Forgets what automatic capture observed; it runs again once a reading
    // sets a new baseline.
    void resetAutomatic() {
        automatic.reset();
        if (!state.automaticEffective) return;
        state.automaticEffective = false;
        changed();
    }

    // Automatic capture runs once a reading has set its baseline.
    void publishEffective() {
        const bool effective = automaticEnvironmentAllowed() && automatic.state().lastCount().has_value();
        if (effective != state.automaticEffective) {
            state.automaticEffective = effective;
            changed();
        }
    }

    bool foregroundAllowed() const {
        return clipboardForegroundAllowed({.stopped = state.stopped,
                                           .installationSuspended = state.installationSuspended,
                                           .sensitiveInteraction = closures.sensitiveInteraction(),
                                           .canInteract = closures.canInteract(),
                                           .applicationActive = closures.applicationActive(),
                                           .hasKeyWindow = closures.hasKeyWindow()});
    }

    // Returns true when what is shown has to go.
    bool focusEvent(ClipboardFocusEvent event) {
        const auto outcome = clipboardFocusTransition(
            state.homeSuspendedAfterFocusLoss, event,
            {.foregroundAllowed = foregroundAllowed(), .canInteract = closures.canInteract(),
             .canPreviewHome = closures.canPreviewHome()});
        if (outcome.homeSuspendedAfterFocusLoss != state.homeSuspendedAfterFocusLoss) {
            state.homeSuspendedAfterFocusLoss = outcome.homeSuspendedAfterFocusLoss;
            changed();
        }
        return outcome.hides;
    }

    bool automaticEnvironmentAllowed() const {
        return state.initialized && state.automaticRequested && !state.stopped && !state.installationSuspended &&
            !closures.sensitiveInteraction() && !closures.pausesAutomaticCapture() && !state.automaticStorageBlocked &&
            !closing && permitsAutomaticRead(authority.readPermission());
    }

    // While the interaction is sensitive or the store closes, every context
    // is off: every lease ends and every operation stops at its next check.
    void synchronizeAuthorityContext() {
        const bool protectedAllowed =
            !state.stopped && !state.installationSuspended && !closures.sensitiveInteraction() && !closing;
        // The capture grant does not wait on the system's read permission,
        // which only a reading tells; automatic reads check it themselves.
        authority.setContext(protectedAllowed, protectedAllowed && foregroundAllowed(),
                             protectedAllowed && state.initialized && state.automaticRequested &&
                                 !state.automaticStorageBlocked && !closures.pausesAutomaticCapture());

        // While something rests on a current reading (automatic saving, or
        // the history and the tile the user sees), the lane keeps one even
        // when ticks come late; otherwise it takes none of its own.
        const bool keep = protectedAllowed && (automaticEnvironmentAllowed() || foregroundAllowed());
        if (keep != laneKeptCurrent) lane.setKeepCurrent(laneKeptCurrent = keep);
    }

    bool searchInFlight() const { return activeSearchCount > 0 || state.searching; }

    std::optional<Operation> makeOperation(Scope scope) {
        synchronizeAuthorityContext();
        if (state.stopped || closing) return std::nullopt;
        if (isolatedPerformanceFixture) {
            // No lease: admitted while the permit is active.
            Operation operation{ClipboardReadPermit::make(c.clock), scope, {}, {}, {}};
            operation.admission = [permit = operation.permit] { return permit->isActive(); };
            operation.permitted = operation.admission;
            return operation;
        }
        const auto lease = authority.lease(scope, 5);
        if (!lease) return std::nullopt;
        Operation operation{ClipboardReadPermit::make(c.clock), scope, *lease, {}, {}};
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
        if (!operation.permit->isActive() || state.stopped || closing) return false;
        if ((scope == Scope::history || scope == Scope::manualCapture) && !foregroundAllowed()) return false;
        if (scope == Scope::storageStartup && (state.installationSuspended || closures.sensitiveInteraction())) {
            return false;
        }
        if (isolatedPerformanceFixture) return foregroundAllowed();
        return authority.isCurrent(operation.lease, true);
    }

    // Runs `work` on the store queue and `then` back on the main queue with
    // its error, if any; nothing runs on the main queue once the service is gone,
    // and nothing at all once termination has closed the store.
    template <class Result>
    void onStore(std::function<Result()> work, std::function<void(std::optional<Result>, std::exception_ptr)> then) {
        if (terminated) return;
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

    void beginBusy(const Operation& operation, bool listOperation = true) {
        busyPermit = operation.permit;
        if (listOperation) operationPermit = operation.permit;
        state.busy = true;
        setNotice(std::nullopt);
        quiescenceChanged();
    }

    void endBusy(const Operation& operation) {
        if (busyPermit != operation.permit) return;
        busyPermit.reset();
        if (operationPermit == operation.permit) operationPermit.reset();
        state.busy = false;
        changed();
    }

    // A failure of an operation: the stored history's own failures empty the
    // count and block automatic storage; the user sees the error's text while
    // the operation is current, else only the general notice, and that only
    // when the foreground is allowed and the authority knows why it has no
    // reading.
    void fail(const Operation& operation, Scope scope, const std::exception_ptr& error,
              const platform::Uuid& generation) {
        handleSavedCountStorageFailure(error, generation);
        if (currentOperation(operation, scope)) {
            setNotice(message(error), error);
        } else if (foregroundAllowed() && authority.limitation()) {
            setNotice(std::string(kStateUnavailable));
        }
    }

    static bool storeExpired(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const storage::ClipboardHistoryStoreError& failure) {
            return failure.errorCase() == StoreCode::expired;
        } catch (...) {
        }
        return false;
    }

    // --- Saved count -------------------------------------------------------

    bool savedCountAllowed() const {
        return state.initialized && storeMayBeOpen && !state.stopped && !state.installationSuspended &&
            !closures.sensitiveInteraction() && !closing;
    }

    void setSavedItemCount(std::optional<std::int64_t> count) {
        if (count == state.savedItemCount) return;
        state.savedItemCount = count;
        if (closures.onSavedItemCountChange) closures.onSavedItemCountChange();
        changed();
    }

    // Running and parked searches, and the page on display, belong to the
    // context they were made in.
    void invalidateSearchRequests() {
        if (searchPermit) searchPermit->cancel(ClipboardReadPermit::Cancellation::privacy);
        ++searchGeneration;
        activeSearchRequest.reset();
        pendingSearch.reset();
        displayedSearch.reset();
        if (state.searching && activeSearchCount == 0) {
            state.searching = false;
            changed();
        }
    }

    // A first page the user asked for while the history changed is still
    // what the user wants: it stays parked, for the new history.
    void invalidateSavedItemCount() {
        savedCountGeneration = platform::Uuid::random();
        auto parked = std::move(pendingSearch);
        invalidateSearchRequests();
        if (parked && !parked->after) {
            parked->storageGeneration = savedCountGeneration;
            pendingSearch = std::move(parked);
        }
        for (const auto& permit : savedCountPermits) permit->cancel(ClipboardReadPermit::Cancellation::privacy);
        savedCountPermits.clear();
        setSavedItemCount(std::nullopt);
    }

    void refreshSavedItemCount(std::function<bool()> permitted) {
        if (!savedCountAllowed() || !permitted()) return;
        const auto generation = savedCountGeneration;
        auto permit = ClipboardReadPermit::make(c.clock);
        savedCountPermits.push_back(permit);
        ++activeSavedCountReads;
        onStore<std::int64_t>(
            [&store = c.store, permit, permitted] {
                return store.itemCount([&] { return permit->isActive() && permitted(); });
            },
            [this, permit, permitted, generation](std::optional<std::int64_t> count, std::exception_ptr error) {
                --activeSavedCountReads;
                std::erase(savedCountPermits, permit);
                const bool stillCurrent = permit->isActive() && permitted() && savedCountAllowed() &&
                    savedCountGeneration == generation;
                if (!error) {
                    if (stillCurrent) setSavedItemCount(*count);
                } else if (!storeExpired(error) && stillCurrent) {
                    invalidateSavedItemCount();
                    blockStorage(error);
                    requestStoreClose();
                }
            });
    }

    // A history that cannot be read as ours is named, so the user knows
    // which file it is and that clearing sets it aside.
    void noteUnreadableFile(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const storage::ClipboardHistoryStoreError& failure) {
            if (failure.errorCase() == StoreCode::incompatibleSchema || failure.errorCase() == StoreCode::integrity) {
                state.unreadableHistoryFile = c.store.databasePath().string();
            }
            if (failure.errorCase() == StoreCode::diskFull) state.fullDiskHistoryFile = c.store.databasePath().string();
        } catch (...) {
        }
    }

    static bool storedHistoryFailure(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const storage::ClipboardHistoryStoreError& failure) {
            switch (failure.errorCase()) {
            case StoreCode::unavailable:
            case StoreCode::unsafePath:
            case StoreCode::incompatibleSchema:
            case StoreCode::integrity:
            case StoreCode::keyUnavailable:
            case StoreCode::diskFull:
                return true;
            default:
                return false;
            }
        } catch (const storage::PersistenceProtectionError&) {
            return true;
        } catch (...) {
        }
        return false;
    }

    void handleSavedCountStorageFailure(const std::exception_ptr& error, const platform::Uuid& generation) {
        if (!error || !storedHistoryFailure(error)) return;
        if (savedCountGeneration != generation || state.stopped || state.installationSuspended ||
            closures.sensitiveInteraction()) {
            return;
        }
        invalidateSavedItemCount();
        blockStorage(error);
    }

    // Storage blocked says why, whichever read met the failure first: the
    // start does not run again while it is blocked, so nothing else would.
    // A missed reading of the clipboard may stand in front of the reason; it
    // gives way to it once the clipboard reads again.
    void blockStorage(const std::exception_ptr& error) {
        state.automaticStorageBlocked = true;
        noteUnreadableFile(error);
        startupLimitation = message(error);
        if (state.automaticLimitation != kMetadataUnavailable) setLimitation(startupLimitation);
    }

    // The history answered again: the reason it was blocked goes with the block.
    void unblockStorage() {
        state.automaticStorageBlocked = false;
        state.unreadableHistoryFile.reset();
        state.fullDiskHistoryFile.reset();
        if (startupLimitation && state.automaticLimitation == startupLimitation) setLimitation(std::nullopt);
        startupLimitation.reset();
    }

    // --- Closing the store -------------------------------------------------

    // Closes the store in the background when it may be open or in use;
    // meanwhile every context of the authority is off.
    void requestStoreClose() {
        invalidateSavedItemCount();
        stopIndexing();
        // Once termination has closed the store, nothing may reach it again:
        // the owner is free to take the queues down.
        if (closing || terminated) return;
        if (!storeMayBeOpen && !state.busy && activeSearchCount == 0 && activeHomeReadCount == 0 &&
            activeSavedCountReads == 0) {
            return;
        }
        closing = true;
        ++pending;
        c.queues.store.async([weak = weak_from_this(), &store = c.store, &main = c.queues.main] {
            store.close();
            main.async([weak] {
                if (auto self = weak.lock()) {
                    --self->pending;
                    self->storeMayBeOpen = false;
                    self->indexBuilt = false;
                    self->closing = false;
                    self->synchronizeAuthorityContext();
                    self->quiescenceChanged();
                }
            });
        });
        synchronizeAuthorityContext();
    }

    // --- Home preview ------------------------------------------------------

    bool homeHasVisibleContext() const {
        return state.initialized && !state.stopped && !state.installationSuspended &&
            !state.homeSuspendedAfterFocusLoss && closures.canPreviewHome();
    }

    bool homeAllowed() const { return homeHasVisibleContext() && !closures.sensitiveInteraction() && !closing; }

    static bool lists(const std::vector<ClipboardHistoryPreview>& rows, const platform::Uuid& id) {
        return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.id == id; });
    }

    bool homeCopyCurrent(const platform::Uuid& id, const platform::Uuid& generation) const {
        return homeHasVisibleContext() && !closures.sensitiveInteraction() && !closing && state.homeAvailable &&
            homeGeneration == generation && lists(state.homeItems, id);
    }

    bool canKeepPresentedHomeRows() const {
        if (!homeHasVisibleContext() || state.busy) return false;
        if (!closures.sensitiveInteraction()) return retainedHomePreview && closing;
        return closures.canRetainPausedHomePreview();
    }

    void revokeHomePreview(bool keepRows) {
        if (homePermit) homePermit->cancel(ClipboardReadPermit::Cancellation::privacy);
        homePermit.reset();
        if (homeCopyIntent) homeCopyIntent->permit->cancel(ClipboardReadPermit::Cancellation::privacy);
        homeCopyIntent.reset();
        if (homeCopyReadPermit) homeCopyReadPermit->cancel(ClipboardReadPermit::Cancellation::privacy);
        homeCopyReadPermit.reset();
        homeGeneration = platform::Uuid::random();
        retainedHomePreview = keepRows && state.homeAvailable;
        if (!retainedHomePreview) {
            homeAttempted = false;
            homeTotalMatches.reset();
            state.homeScrollItemID.reset();
            state.homeItems.clear();
            state.homeAvailable = false;
        }
        state.homeLoading = false;
        state.homeCopyPending = false;
        changed();
    }

    void reconcileHomePreview() {
        const bool allowed = homeAllowed();
        if (state.homeCopyAllowed != allowed) {
            state.homeCopyAllowed = allowed;
            changed();
        }
        if (allowed) {
            if (activeHomeReadCount != 0 || state.busy || activeSearchCount != 0) return;
            if (retainedHomePreview) {
                retainedHomePreview = false;
                if (!state.savedItemCount && !state.automaticStorageBlocked && homeTotalMatches) {
                    setSavedItemCount(homeTotalMatches);
                }
            }
            if (homeAttempted) return;
            homeAttempted = true;
            state.homeLoading = true;
            changed();
            loadHome(homeGeneration, savedCountGeneration);
            return;
        }
        const bool keep = canKeepPresentedHomeRows();
        if (!state.homeLoading && !homePermit && !homeCopyIntent && !homeCopyPreparation && !homeCopyReadPermit) {
            if (!homeAttempted && (keep || !state.homeAvailable)) return;
            if (homeAttempted && keep && state.homeAvailable) return;
        }
        revokeHomePreview(keep);
    }

    // The home rows read only the stored history, never the clipboard, so
    // they need no lease of the authority: a permit of their own.
    void loadHome(const platform::Uuid& generation, const platform::Uuid& countGeneration) {
        homePermit = ClipboardReadPermit::make(c.clock);
        ++activeHomeReadCount;
        onStore<ClipboardHistoryPage>(
            [&store = c.store, permit = homePermit, slice = indexingSlice()] {
                const auto permitted = [&] { return permit->isActive(); };
                const auto admitted = [] { return true; };
                store.open(false, admitted, permitted);
                return store.search("", std::nullopt, false, std::nullopt, kPageLimit, false, admitted, permitted,
                                    slice);
            },
            [this, generation, countGeneration, permit = homePermit](std::optional<ClipboardHistoryPage> page,
                                                                     std::exception_ptr error) {
                --activeHomeReadCount;
                if (!error) storeMayBeOpen = true;
                const bool current = permit->isActive() && homeHasVisibleContext() && !closures.sensitiveInteraction() &&
                    !closing && homeGeneration == generation;
                if (current && !error) {
                    provisionalHome = !page->complete;
                    if (!page->complete) {
                        indexBuilt = false;
                        continueIndexing();
                    }
                    state.homeItems = std::move(page->previews);
                    state.homeAvailable = true;
                    if (page->complete && savedCountGeneration == countGeneration) {
                        homeTotalMatches = page->totalMatches;
                        setSavedItemCount(page->totalMatches);
                    }
                } else if (current) {
                    state.homeAvailable = false;
                    handleSavedCountStorageFailure(error, countGeneration);
                }
                if (homeGeneration == generation) {
                    state.homeLoading = false;
                    homePermit.reset();
                }
                changed();
            });
    }

    void copyHome(const platform::Uuid& id) {
        if (isolatedPerformanceFixture || !homeHasVisibleContext() || closures.sensitiveInteraction() || closing ||
            !state.homeAvailable || !lists(state.homeItems, id)) {
            return;
        }
        if (homeCopyIntent) homeCopyIntent->permit->cancel(ClipboardReadPermit::Cancellation::privacy);
        homeCopyIntent = HomeCopyIntent{id, homeGeneration, ClipboardReadPermit::make(c.clock)};
        state.homeCopyPending = true;
        changed();
        if (closures.activateHomeCopy) closures.activateHomeCopy();
        continueHomeCopy();
    }

    void dropHomeCopyIntent() {
        if (homeCopyIntent) homeCopyIntent->permit->cancel(ClipboardReadPermit::Cancellation::privacy);
        homeCopyIntent.reset();
        state.homeCopyPending = false;
        changed();
    }

    void continueHomeCopy() {
        if (!homeCopyIntent) return;
        const auto intent = *homeCopyIntent;
        if (!intent.permit->isActive() || !homeCopyCurrent(intent.id, intent.generation)) return dropHomeCopyIntent();
        if (!foregroundAllowed() || homeCopyPreparation || state.busy || reader.occupied() || activeSearchCount != 0 ||
            activeHomeReadCount != 0) {
            return; // a later contextChanged() tries again
        }
        homeCopyPreparation = true;
        // A fresh reading of the clipboard's state under the current epochs first.
        lane.sample([weak = weak_from_this(), &main = c.queues.main, permit = intent.permit](
                        const ClipboardMetadataResult& result) {
            main.async([weak, permit, result] {
                if (auto self = weak.lock()) self->homeCopyPrepared(permit, result);
            });
        });
    }

    void homeCopyPrepared(const ClipboardReadPermitPointer& permit, const ClipboardMetadataResult& result) {
        homeCopyPreparation = false;
        if (homeCopyIntent && homeCopyIntent->permit == permit) {
            const auto intent = *homeCopyIntent;
            const auto* completed = std::get_if<ClipboardMetadataCompleted>(&result);
            const bool readingCurrent = completed != nullptr && completed->receipt &&
                authority.isCurrent(*completed->receipt);
            if (permit->isActive() && homeCopyCurrent(intent.id, intent.generation) && foregroundAllowed() &&
                readingCurrent) {
                if (!(state.busy || reader.occupied() || activeSearchCount != 0 || activeHomeReadCount != 0)) {
                    homeCopyIntent.reset();
                    state.homeCopyPending = false;
                    if (!copyItem(intent.id, intent.generation)) setNotice(std::string(kHomeCopyUnfinished));
                    changed();
                }
            } else {
                const bool stillCurrent = homeCopyCurrent(intent.id, intent.generation);
                homeCopyIntent.reset();
                state.homeCopyPending = false;
                if (stillCurrent) setNotice(std::string(kHomeCopyUnfinished));
                changed();
            }
        }
        quiescenceChanged();
    }

    void rememberHomeScrollItem(const std::optional<platform::Uuid>& id) {
        if (!id || id == state.homeScrollItemID) return;
        if (!state.homeAvailable || !lists(state.homeItems, *id)) return;
        state.homeScrollItemID = id;
        changed();
    }

    // --- Copying back ------------------------------------------------------

    // Copies an item's full text back to the clipboard in one write, from the
    // page (no home generation) or from the home tile; false when refused.
    bool copyItem(const platform::Uuid& id, std::optional<platform::Uuid> homeGeneration);

    // --- The list shown without a host ------------------------------------

    void armPreviewTimer() {
        const auto generation = ++previewTimerGeneration;
        if (listRequested) return;
        c.queues.main.asyncAfter(kUnrequestedListLife, [weak = weak_from_this(), generation] {
            if (auto self = weak.lock(); self && self->previewTimerGeneration == generation) self->hideList();
        });
    }

    void hideList();
    // Loads the requested list once, when nothing else holds the store.
    void loadListIfWanted();

    // --- Storage -----------------------------------------------------------

    // One sample of the clipboard's metadata by the privacy monitor, as a
    // tick takes it.
    void monitorPrivacy() {
        if (!automaticEnvironmentAllowed()) resetAutomatic();
        automatic.tick();
        publishEffective();
    }

    void prepareStorage() {
        if (isolatedPerformanceFixture || state.stopped || startupComplete || state.busy ||
            state.automaticStorageBlocked) {
            return;
        }
        auto operation = makeOperation(Scope::storageStartup);
        if (!operation) return;
        beginBusy(*operation, false);
        const bool create = !state.initialized;
        const auto generation = savedCountGeneration;
        onStore<std::int64_t>(
            [&store = c.store, create, operation = *operation] {
                // A history file removed since (by the user, or lost) is made
                // anew rather than leaving the history stuck; one that exists
                // is never replaced.
                std::error_code ignored;
                store.open(create || !std::filesystem::exists(store.databasePath(), ignored), operation.admission,
                           operation.permitted);
                return store.itemCount(operation.permitted);
            },
            [this, operation = *operation, generation](std::optional<std::int64_t> count, std::exception_ptr error) {
                if (!error) storeMayBeOpen = true;
                if (error) {
                    handleSavedCountStorageFailure(error, generation);
                    // Only a stop, a sensitive moment or a suspending installation
                    // drops the failure; one that merely came back after its
                    // reading lapsed (a busy machine) still blocks and says why,
                    // or the page would offer a retry with no reason.
                    const bool dropped = !currentOperation(operation, Scope::storageStartup) &&
                        (state.stopped || state.installationSuspended || closures.sensitiveInteraction());
                    if (!dropped) {
                        try {
                            std::rethrow_exception(error);
                        } catch (const storage::ClipboardHistoryStoreError& failure) {
                            if (failure.errorCase() != StoreCode::expired) state.automaticStorageBlocked = true;
                        } catch (...) {
                            state.automaticStorageBlocked = true;
                        }
                        noteUnreadableFile(error);
                        setNotice(message(error), error);
                        state.automaticLimitation = state.notice;
                        startupLimitation = state.notice;
                    }
                } else if (currentOperation(operation, Scope::storageStartup)) {
                    state.initialized = true;
                    startupComplete = true;
                    if (startupLimitation && state.automaticLimitation == startupLimitation) {
                        state.automaticLimitation.reset();
                    }
                    startupLimitation.reset();
                    c.preferences.set(kInitializedKey, platform::UserDefaultsValue::boolean(true));
                    c.preferences.synchronize();
                    if (savedCountGeneration == generation) setSavedItemCount(count);
                }
                const bool sample = !error && currentOperation(operation, Scope::storageStartup) &&
                    operation.permitted() && savedCountAllowed();
                endBusy(operation);
                // The history is ready: the privacy monitor takes its first
                // sample now (the startup no longer holds the history busy),
                // which sets the capture baseline.
                if (sample) {
                    setNotice(std::nullopt);
                    synchronizeAuthorityContext();
                    monitorPrivacy();
                }
                reconcileHomePreview();
                continueIndexing();
            });
    }

    // A list operation: `body` runs on the store after the store is open;
    // then the list and the count are read again. Refused beside other
    // storage work: busy, the reader in use, or a store search in flight.
    // Whether the operation started.
    bool perform(DiagnosticOperation diagnosticOperation,
                 std::function<void(storage::ClipboardHistoryStore&, const Operation&)> body,
                 std::function<void()> committed = {}, bool setAsideUnreadable = false) {
        if (!foregroundAllowed() || !state.initialized) return false;
        if (state.busy || reader.occupied() || activeSearchCount != 0) return false;
        auto operation = makeOperation(Scope::history);
        if (!operation) return false;
        beginBusy(*operation);
        auto scope = openScope(diagnosticOperation);
        const auto search = current;
        // A change of the history drops the count before the store changes,
        // so no count read meanwhile is published for the new history.
        if (body) invalidateSavedItemCount();
        const auto generation = savedCountGeneration;
        const bool reveal = !body && !committed;
        onStore<std::pair<ClipboardHistoryPage, std::int64_t>>(
            [&store = c.store, operation = *operation, body = std::move(body), search, slice = indexingSlice(),
             setAsideUnreadable] {
                if (setAsideUnreadable) {
                    // Kept beside the new history, never deleted: it may still be recovered.
                    store.setAsideDatabase();
                    store.open(true, operation.admission, operation.permitted);
                } else {
                    store.open(false, operation.admission, operation.permitted);
                }
                if (body) body(store, operation);
                auto page = store.search(search.query, search.kind, search.favoritesOnly, std::nullopt, kPageLimit,
                                         search.favoritesFirst, operation.admission, operation.permitted,
                                         slice);
                return std::pair{std::move(page), store.itemCount(operation.permitted)};
            },
            [this, operation = *operation, committed = std::move(committed), search, scope, generation,
             reveal](auto result, std::exception_ptr error) {
                if (!error) storeMayBeOpen = true;
                // A list read that lapsed on its way (a busy machine) is read
                // again at the next tick rather than leaving the page empty
                // until it is opened anew; once a tick, so a machine too busy
                // for any read to stay current is not kept busier.
                if (reveal && (error ? storeExpired(error) : !currentOperation(operation, Scope::history))) {
                    listReloadDue = true;
                }
                if (error) {
                    const auto [outcome, failure] = diagnosticStoreFailure(error);
                    scope->finish(outcome, failure);
                    fail(operation, Scope::history, error, generation);
                } else if (currentOperation(operation, Scope::history)) {
                    scope->finish(DiagnosticOutcome::succeeded);
                    if (committed) {
                        // The history changed: what was shown of the old one goes.
                        committed();
                        revokeHomePreview(false);
                        reconcileHomePreview();
                    }
                    setSavedItemCount(result->second);
                    if (search.query == current.query && search.kind == current.kind &&
                        search.favoritesOnly == current.favoritesOnly &&
                        search.favoritesFirst == current.favoritesFirst) {
                        apply(result->first, search);
                        unblockStorage();
                        armPreviewTimer();
                    }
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

    void apply(const ClipboardHistoryPage& page, const Search& search,
               std::optional<ClipboardHistoryPreview> after = std::nullopt) {
        displayedSearch = SearchRequest{search, savedCountGeneration, std::move(after)};
        provisionalList = !page.complete;
        if (!page.complete) {
            indexBuilt = false;
            continueIndexing();
        }
        state.items = page.previews;
        state.totalMatches = page.totalMatches;
        state.usedBytes = page.totalContentBytes;
        state.hasNextPage = page.hasNextPage;
        state.previewsAvailable = true;
        changed();
    }

    // --- Search ------------------------------------------------------------

    bool searchIsCurrent(const SearchRequest& request) const {
        return request.search.query == current.query && request.search.kind == current.kind &&
            request.search.favoritesOnly == current.favoritesOnly &&
            request.storageGeneration == savedCountGeneration;
    }

    // Whether the request runs, waits its turn, or is already on its way.
    bool enqueueSearch(SearchRequest request) {
        if (!state.initialized || !state.previewsAvailable || !foregroundAllowed() || !searchIsCurrent(request)) {
            return false;
        }
        // The same request already on its way is left to finish.
        if (activeSearchRequest && sameRequest(*activeSearchRequest, request) && searchPermit &&
            searchPermit->isActive()) {
            return true;
        }
        if (searchPermit) searchPermit->cancel(ClipboardReadPermit::Cancellation::privacy);
        activeSearchRequest.reset();
        const auto generation = ++searchGeneration;
        if (state.busy || reader.occupied()) {
            pendingSearch = std::move(request);
            state.searching = false;
            // Said even when nothing was searching: a parked first page
            // withdraws the next page the page offered.
            changed();
            return true;
        }
        auto operation = makeOperation(Scope::history);
        if (!operation) return false;
        pendingSearch.reset();
        searchPermit = operation->permit;
        activeSearchRequest = request;
        state.searching = true;
        changed();
        scheduleSearch(generation, *operation, std::move(request), kSearchDebounce);
        return true;
    }

    void scheduleSearch(std::uint64_t generation, Operation operation, SearchRequest request,
                        std::chrono::nanoseconds delay) {
        c.queues.main.asyncAfter(delay, [weak = weak_from_this(), generation, operation = std::move(operation),
                                         request = std::move(request)]() mutable {
            if (auto self = weak.lock()) self->runSearch(generation, std::move(operation), std::move(request));
        });
    }

    void endSearch(std::uint64_t generation) {
        if (generation != searchGeneration) return;
        activeSearchRequest.reset();
        if (!state.searching) return;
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
            [&store = c.store, operation, request, slice = indexingSlice()] {
                return store.search(request.search.query, request.search.kind, request.search.favoritesOnly,
                                    request.after, kPageLimit, request.search.favoritesFirst, operation.admission,
                                    operation.permitted, slice);
            },
            [this, generation, operation, request, scope](std::optional<ClipboardHistoryPage> page,
                                                          std::exception_ptr error) {
                --activeSearchCount;
                const bool stillWanted = generation == searchGeneration && searchIsCurrent(request);
                if (error) {
                    const auto [outcome, failure] = diagnosticStoreFailure(error);
                    scope->finish(outcome == DiagnosticOutcome::unknown ? DiagnosticOutcome::failed : outcome,
                                  failure);
                    if (stillWanted) {
                        fail(operation, Scope::history, error, request.storageGeneration);
                    } else {
                        handleSavedCountStorageFailure(error, request.storageGeneration);
                    }
                } else if (stillWanted && currentOperation(operation, Scope::history)) {
                    scope->finish(DiagnosticOutcome::succeeded, DiagnosticFailure::none,
                                  static_cast<std::int64_t>(page->previews.size()));
                    apply(*page, request.search, request.after);
                    setNotice(std::nullopt);
                    // A count lost to an earlier failure is read again now
                    // that the history answers.
                    if (!state.savedItemCount) refreshSavedItemCount(operation.permitted);
                } else {
                    scope->finish(DiagnosticOutcome::cancelled, DiagnosticFailure::cancelled);
                }
                endSearch(generation);
                // A search cancelled in the store (the list hidden meanwhile)
                // held the flag up to here; no newer one holds it now.
                if (state.searching && activeSearchCount == 0 && !activeSearchRequest) {
                    state.searching = false;
                    changed();
                }
            });
    }

    // --- Saving the current clipboard ---------------------------------------

    // The end of a save: `busy` goes only while it is still this save's.
    void endSave(const Operation& operation, const ScopePointer& scope) {
        scope->finish(DiagnosticOutcome::unknown);
        endBusy(operation);
        quiescenceChanged();
    }

    void failSave(const Operation& operation, const ScopePointer& scope, const std::exception_ptr& error,
                  bool mutationAttempted, const platform::Uuid& generation) {
        const auto [outcome, failure] = diagnosticReadFailure(error, mutationAttempted);
        scope->finish(outcome, failure);
        handleSavedCountStorageFailure(error, generation);
        if (currentOperation(operation, Scope::manualCapture)) setNotice(message(error), error);
        endSave(operation, scope);
    }

    // The text is read; every store step of the save runs under its own
    // operation, and the count is dropped before the append changes it.
    void saveRead(const Operation& operation, const ScopePointer& scope, const ClipboardReadResult& result) {
        const auto generation = savedCountGeneration;
        std::exception_ptr error;
        if (const auto* failure = std::get_if<ClipboardBodyFailure>(&result)) {
            error = std::make_exception_ptr(ClipboardBodyReadError(*failure));
        } else if (const auto* rejection = std::get_if<Rejection>(&result)) {
            error = std::make_exception_ptr(foundation::ClipboardCaptureRejection(*rejection));
        } else if (!currentOperation(operation, Scope::manualCapture)) {
            return endSave(operation, scope);
        } else {
            const auto& snapshot = std::get<ClipboardReadSnapshot>(result);
            try {
                foundation::ClipboardCapturePolicy::validateStableSnapshot(snapshot.before, snapshot.after);
                foundation::ClipboardCapturePolicy::validateText(snapshot.text);
            } catch (...) {
                error = std::current_exception();
            }
        }
        if (error) return failSave(operation, scope, error, false, generation);
        auto text = std::get<ClipboardReadSnapshot>(result).text;
        onStore<bool>(
            [&store = c.store, operation] {
                store.open(false, operation.admission, operation.permitted);
                return true;
            },
            [this, operation, scope, generation, text = std::move(text)](std::optional<bool>,
                                                                          std::exception_ptr error) mutable {
                if (error) return failSave(operation, scope, error, false, generation);
                storeMayBeOpen = true;
                if (!currentOperation(operation, Scope::manualCapture)) return endSave(operation, scope);
                invalidateSavedItemCount();
                saveAppend(operation, scope, std::move(text));
            });
    }

    void saveAppend(const Operation& operation, const ScopePointer& scope, std::string text) {
        const auto generation = savedCountGeneration;
        onStore<bool>(
            [&store = c.store, operation, text = std::move(text)] {
                store.append(text, std::chrono::system_clock::now(), operation.admission, operation.permitted);
                return true;
            },
            [this, operation, scope, generation](std::optional<bool>, std::exception_ptr error) {
                if (error) return failSave(operation, scope, error, true, generation);
                scope->finish(DiagnosticOutcome::succeeded);
                if (!currentOperation(operation, Scope::manualCapture)) return endSave(operation, scope);
                revokeHomePreview(false);
                reconcileHomePreview();
                refreshSavedItemCount(operation.permitted);
                saveReload(operation, scope, generation);
            });
    }

    // The list's first page again, under the save's operation.
    void saveReload(const Operation& operation, const ScopePointer& scope, const platform::Uuid& generation) {
        const auto search = current;
        onStore<ClipboardHistoryPage>(
            [&store = c.store, operation, search, slice = indexingSlice()] {
                return store.search(search.query, search.kind, search.favoritesOnly, std::nullopt, kPageLimit,
                                    search.favoritesFirst, operation.admission, operation.permitted,
                                    slice);
            },
            [this, operation, scope, search, generation](std::optional<ClipboardHistoryPage> page,
                                                         std::exception_ptr error) {
                if (error) return failSave(operation, scope, error, true, generation);
                if (currentOperation(operation, Scope::manualCapture)) {
                    if (search.query == current.query && search.kind == current.kind &&
                        search.favoritesOnly == current.favoritesOnly &&
                        search.favoritesFirst == current.favoritesFirst) {
                        apply(*page, search);
                        armPreviewTimer();
                    }
                    setNotice("已保存");
                }
                endSave(operation, scope);
            });
    }

    // --- The search index --------------------------------------------------

    // It holds the decrypted history in memory, so it is built only while
    // the history may be open and nothing sensitive is on screen.
    // A fixture builds nothing in the background: its searches build the
    // whole index under their own permit, as they are asked to.
    // Every store search, which may build the index or bring it back, asks
    // for its slice here.
    std::optional<std::chrono::nanoseconds> indexingSlice() const {
        indexMayBeHeld = true;
        if (isolatedPerformanceFixture) return std::nullopt;
        return c.indexingSlice;
    }

    bool indexingAllowed() const {
        return !isolatedPerformanceFixture && storeMayBeOpen && !state.stopped && !state.installationSuspended && !closures.sensitiveInteraction() &&
            !closing && !terminated;
    }

    void stopIndexing() {
        if (indexPermit) indexPermit->cancel(ClipboardReadPermit::Cancellation::privacy);
        indexPermit.reset();
        indexBuilt = false;
    }

    // One batch per store job, each under a permit of its own; the next is
    // queued behind whatever store work arrived meanwhile.
    // A batch waits while other store work is in flight or asked for (a
    // list, the home rows, a search): those come first, and quiescence
    // takes the build up again.
    void continueIndexing() {
        if (indexBuilding || indexBuilt || !indexingAllowed()) return;
        if (state.busy || activeSearchCount != 0 || activeHomeReadCount != 0 || activeSavedCountReads != 0 ||
            state.searching || pendingSearch || state.homeLoading) {
            return;
        }
        indexBuilding = true;
        indexMayBeHeld = true;
        indexPermit = ClipboardReadPermit::make(c.clock);
        onStore<bool>(
            [&store = c.store, permit = indexPermit] {
                return store.extendSearchIndex([&] { return permit->isActive(); });
            },
            [this, permit = indexPermit](std::optional<bool> complete, std::exception_ptr error) {
                indexBuilding = false;
                if (indexPermit == permit) indexPermit.reset();
                // A step that failed or was stopped is taken up again by the
                // next page answered from part of the history.
                if (error || !permit->isActive()) return;
                if (!*complete) return continueIndexing();
                indexBuilt = true;
                indexCompleted();
                if (!indexInUse()) armIndexRest();
            });
    }

    // Whether what the index serves may be on screen or on its way: the
    // history's list, the home tile, a search.
    bool indexInUse() const {
        return state.previewsAvailable || homeHasVisibleContext() || state.searching || activeSearchCount != 0 ||
            pendingSearch.has_value() || state.homeLoading;
    }

    // At rest, once nothing the index serves has been shown for a while, the
    // store keeps the index sealed on disk rather than in memory (a large
    // history's index is far larger than the rest of the application); the
    // next page or home rows bring it back from there, on the store's queue.
    void armIndexRest() {
        if (isolatedPerformanceFixture || !indexMayBeHeld || indexRestArmed) return;
        indexRestArmed = true;
        c.queues.main.asyncAfter(c.indexRestDelay, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->indexRestArmed = false;
                self->letIndexRest();
            }
        });
    }

    void letIndexRest() {
        // A build still running arms the rest again when it completes; a
        // list or home rows shown again, when they are hidden.
        if (!storeMayBeOpen || closing || terminated || indexInUse() || indexBuilding || !indexBuilt) return;
        if (state.busy || activeHomeReadCount != 0 || activeSavedCountReads != 0) return armIndexRest();
        indexMayBeHeld = false;
        onStore<bool>(
            [&store = c.store] {
                store.releaseSearchIndex();
                return true;
            },
            [](std::optional<bool>, std::exception_ptr) {});
    }

    // What was shown from part of the history is read again, whole: the
    // same page, so a user who turned to an older page stays on it. A search
    // already on its way reads the whole index and is left to answer.
    void indexCompleted() {
        if (std::exchange(provisionalHome, false) && state.homeAvailable && !state.homeLoading && !homePermit) {
            homeAttempted = false;
            reconcileHomePreview();
        }
        if (std::exchange(provisionalList, false) && state.previewsAvailable) {
            if (activeSearchRequest || pendingSearch) return;
            auto after = displayedSearch && sameSearch(displayedSearch->search, current) ? displayedSearch->after
                                                                                          : std::nullopt;
            enqueueSearch({current, savedCountGeneration, std::move(after)});
        }
    }

    // --- Automatic capture ------------------------------------------------

    void captureStarted() {
        captureScope = openScope(DiagnosticOperation::capture);
        captureCountGeneration = savedCountGeneration;
        automaticHoldsBusy = true;
        state.busy = true;
        state.providerBusy = true;
        quiescenceChanged();
    }

    // The row goes to the store: the count is dropped before the history
    // changes, so no count read meanwhile is published for the new history.
    void captureAppending() {
        invalidateSavedItemCount();
        captureCountGeneration = savedCountGeneration;
    }

    void captured(const ClipboardCaptureOutcome& outcome) {
        using Kind = ClipboardCaptureOutcome::Kind;
        // Released first: the list reload after a saved capture is storage work of its own.
        if (std::exchange(automaticHoldsBusy, false) && !busyPermit) state.busy = false;
        auto scope = std::exchange(captureScope, nullptr);
        if (!scope) scope = std::make_shared<storage::DiagnosticScope>(nullptr, storage::DiagnosticActivity{});
        // Opened, the store stays open whatever its append answered, until a close.
        if (outcome.storeOpened) storeMayBeOpen = true;
        std::exception_ptr error;
        switch (outcome.kind) {
        case Kind::saved:
            scope->finish(DiagnosticOutcome::succeeded);
            if (state.stopped || state.installationSuspended) break;
            // The row is in the history whatever happened meanwhile: what
            // shows the history reads it again, and so does the count, which
            // was dropped before the append and would otherwise stay empty.
            // Under the capture's own grant while the capture is current;
            // one overtaken has lost that grant, and its count is read under
            // the service's own gates alone.
            revokeHomePreview(false);
            reconcileHomePreview();
            if (outcome.current && outcome.permitted) {
                refreshSavedItemCount(outcome.permitted);
            } else {
                refreshSavedItemCount([] { return true; });
            }
            // A reset, a missed reading or a withdrawal while it was stored
            // leaves automatic saving as they left it.
            if (!outcome.current) break;
            state.automaticEffective = true;
            setLimitation(std::nullopt);
            if (listRequested && foregroundAllowed()) {
                // A shown list is read again in place rather than withdrawn
                // first: withdrawn, the page would empty and drop the user's
                // search and filters at every copy saved. One whose load
                // failed is loaded again, as usual, once this capture ends.
                if (state.previewsAvailable) {
                    perform(DiagnosticOperation::storage, {});
                } else {
                    listLoadAttempted = false;
                }
            }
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
            // Only a failure once the store opened (the append's) may have changed the history.
            const auto [diagnosticOutcome, failure] = diagnosticReadFailure(error, outcome.storeOpened);
            scope->finish(diagnosticOutcome, failure);
            handleSavedCountStorageFailure(error, captureCountGeneration);
            if (state.skippedEvents < std::numeric_limits<std::int64_t>::max()) ++state.skippedEvents;
            c.preferences.set(kSkippedEventsKey, platform::UserDefaultsValue::integer(state.skippedEvents));
            c.preferences.synchronize();
            if (outcome.kind == Kind::readFailed) {
                authority.withdrawCapture();
                resetAutomatic();
                setLimitation(std::string(kReadUnfinished));
            } else if (outcome.kind == Kind::storeFailed && outcome.storeFailure != StoreCode::expired) {
                state.automaticStorageBlocked = true;
                noteUnreadableFile(error);
                authority.withdrawCapture();
                resetAutomatic();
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
        return !state.busy && pending == 0 && !reader.occupied() && !lane.isOccupied() && !automatic.busy() &&
            activeHomeReadCount == 0 && activeSavedCountReads == 0 && !homeCopyPreparation && !closing;
    }

    void contextChanged();
    // The half-second tick, and the timer that repeats it until the stop.
    void tick();
    void scheduleTick();
    bool storageStartupPending() const {
        return !isolatedPerformanceFixture && !state.stopped && !startupComplete && !state.automaticStorageBlocked &&
            (state.initialized || state.automaticRequested || startupRequested);
    }
    void authorityWithdrawn(const ClipboardCaptureAuthority::Withdrawal& withdrawal);

    void quiescenceChanged() {
        if (closures.onBusyChange) closures.onBusyChange();
        if (pendingSearch && !state.stopped && !state.busy && !reader.occupied() && activeSearchCount == 0 &&
            !closing) {
            auto request = *std::exchange(pendingSearch, std::nullopt);
            enqueueSearch(std::move(request));
        }
        changed();
        // Work that waited for this one (a parked list load, a home load, a
        // home copy) goes on; the index build after it.
        if (!state.stopped && !state.busy && !reader.occupied() && activeSearchCount == 0 && !closing) {
            contextChanged();
            if (storeMayBeOpen) continueIndexing();
        }
        if (terminationCompletion && quiescent()) {
            auto completion = std::exchange(terminationCompletion, nullptr);
            closeForTermination();
            completion();
        }
    }

    void closeForTermination() {
        c.store.close();
        storeMayBeOpen = false;
        terminated = true;
    }
};

ClipboardService::ClipboardService(Collaborators collaborators, Closures closures)
    : ClipboardService(collaborators, std::move(closures), false) {}

ClipboardService::ClipboardService(Collaborators collaborators, Closures closures, bool isolatedPerformanceFixture)
    : core_(std::make_shared<Core>(collaborators, std::move(closures), isolatedPerformanceFixture)) {
    auto weak = std::weak_ptr<Core>(core_);
    core_->automatic.setSampleListener([raw = core_.get()](ClipboardSampleReading reading) { raw->sampled(reading); });
    core_->automatic.setSampleEndListener([raw = core_.get()] { raw->quiescenceChanged(); });
    core_->automatic.setStartListener([raw = core_.get()] { raw->captureStarted(); });
    core_->automatic.setAppendListener([raw = core_.get()] { raw->captureAppending(); });
    core_->reader.setOnDrain([weak, &main = collaborators.queues.main] {
        main.async([weak] {
            if (auto core = weak.lock()) {
                core->state.providerBusy = core->reader.occupied();
                core->quiescenceChanged();
            }
        });
    });
    core_->authority.setWithdrawalHandler(
        [weak, &main = collaborators.queues.main](const ClipboardCaptureAuthority::Withdrawal& withdrawal) {
            main.async([weak, withdrawal] {
                if (auto core = weak.lock()) core->authorityWithdrawn(withdrawal);
            });
        });
    core_->lane.setDrainHandler([weak, &main = collaborators.queues.main] {
        main.async([weak] {
            if (auto core = weak.lock()) core->quiescenceChanged();
        });
    });
    if (!isolatedPerformanceFixture && collaborators.tickInterval > std::chrono::nanoseconds::zero()) {
        core_->scheduleTick();
    }
}

ClipboardService::~ClipboardService() {
    core_->authority.setWithdrawalHandler(nullptr);
    core_->lane.setDrainHandler(nullptr);
    core_->reader.setOnDrain(nullptr);
}

const ClipboardService::State& ClipboardService::state() const noexcept { return core_->state; }

bool ClipboardService::foregroundAllowed() const { return core_->foregroundAllowed(); }
bool ClipboardService::privacyBlocked() const { return core_->privacyBlocked; }
bool ClipboardService::automaticEnvironmentAllowed() const { return core_->automaticEnvironmentAllowed(); }
bool ClipboardService::homeHasVisibleContext() const { return core_->homeHasVisibleContext(); }

ClipboardHomeTileValues ClipboardService::homeTile(product::ProductLanguage language) const {
    const auto& state = core_->state;
    ClipboardHomeTileInputs inputs;
    inputs.homeAvailable = state.homeAvailable;
    inputs.homeItems = state.homeItems;
    inputs.homeCopyAllowed = state.homeCopyAllowed;
    inputs.homeLoading = state.homeLoading;
    inputs.homeCopyPending = state.homeCopyPending;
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

std::string clipboardPermissionStatus(ClipboardReadPermission permission, bool isolatedPerformanceFixture) {
    if (isolatedPerformanceFixture) return std::string(ClipboardService::kIsolatedPerformanceFixtureStatus);
    switch (permission) {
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

std::string ClipboardService::permissionStatus() const {
    return clipboardPermissionStatus(core_->state.readPermission, core_->isolatedPerformanceFixture);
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

void ClipboardService::prepareStorage() {
    core_->startupRequested = true;
    core_->prepareStorage();
}

bool ClipboardService::storageStartupPending() const { return core_->storageStartupPending(); }

void ClipboardService::retryStorage() {
    auto& core = *core_;
    if (core.isolatedPerformanceFixture || !core.foregroundAllowed() || core.state.busy || !core.state.automaticStorageBlocked) return;
    core.state.automaticStorageBlocked = false;
    // Said again by the retry if it is still so.
    core.state.unreadableHistoryFile.reset();
    core.state.fullDiskHistoryFile.reset();
    core.startupComplete = false;
    core.authority.withdrawCapture();
    core.resetAutomatic();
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
        case StoreCode::diskFull:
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

void ClipboardService::tick() { core_->tick(); }

void ClipboardService::Core::scheduleTick() {
    // The next tick is set before this one runs, so a slow tick does not
    // stretch the half second; a stop ends the chain.
    c.queues.main.asyncAfter(c.tickInterval, [weak = weak_from_this()] {
        const auto core = weak.lock();
        if (!core || core->state.stopped) return;
        core->scheduleTick();
        core->tick();
    });
}

void ClipboardService::Core::tick() {
    if (isolatedPerformanceFixture || state.stopped) return;
    synchronizeAuthorityContext();
    authority.expireIfNeeded();
    // A startup that ended without completing is tried again once it was
    // asked for, or the user has a history or asked for automatic saving.
    if (!state.busy && storageStartupPending()) prepareStorage();
    // The pasteboard's metadata is sampled on every tick, so the history
    // holds a current reading while it is shown; a change is observed only
    // while automatic capture is allowed.
    monitorPrivacy();
    if (std::exchange(listReloadDue, false) && listRequested && !state.previewsAvailable) {
        listLoadAttempted = false;
        loadListIfWanted();
    }
}

void ClipboardService::Core::contextChanged() {
    focusEvent(ClipboardFocusEvent::contextChanged);
    if (state.stopped || state.installationSuspended || closures.sensitiveInteraction()) invalidateSavedItemCount();
    synchronizeAuthorityContext();
    reconcileHomePreview();
    continueHomeCopy();
    if (closures.sensitiveInteraction() || state.installationSuspended) {
        revokeHomePreview(canKeepPresentedHomeRows());
        resetAutomatic();
        privacyBlocked = true;
        hideList();
        requestStoreClose();
    }
    if (!foregroundAllowed()) {
        listLoadAttempted = false;
        hideList();
        return;
    }
    loadListIfWanted();
}

void ClipboardService::Core::loadListIfWanted() {
    // Only under a current reading of the clipboard's state, taken with the
    // lane free: a read started without one lapses on its way, and would be
    // started again at every tick while the state cannot be read. The
    // performance fixture reads no state and its reads carry no lease.
    const bool stateCurrent = isolatedPerformanceFixture || (!lane.isOccupied() && authority.hasCurrentMetadata());
    if (listRequested && state.initialized && !listLoadAttempted && !state.previewsAvailable && !state.busy &&
        !reader.occupied() && stateCurrent && activeSearchCount == 0 && foregroundAllowed()) {
        listLoadAttempted = true;
        perform(DiagnosticOperation::storage, {});
    }
}

void ClipboardService::Core::hideList() {
    if (!homeHasVisibleContext() || closures.sensitiveInteraction() || closing) {
        if (state.homeCopyAllowed) state.homeCopyAllowed = false;
        revokeHomePreview(canKeepPresentedHomeRows());
    }
    authority.withdrawView();
    if (operationPermit) operationPermit->cancel(ClipboardReadPermit::Cancellation::privacy);
    invalidateSearchRequests();
    ++previewTimerGeneration;
    state.items.clear();
    state.previewsAvailable = false;
    setNotice(std::nullopt);
    // The page empties its search field with the list: the list loaded again
    // is the whole history, in the same order.
    current.query.clear();
    current.kind.reset();
    current.favoritesOnly = false;
    state.totalMatches = 0;
    state.hasNextPage = false;
    changed();
    armIndexRest();
}

void ClipboardService::Core::authorityWithdrawn(const ClipboardCaptureAuthority::Withdrawal& withdrawal) {
    if (!authority.isCurrent(withdrawal)) return;
    if (automatic.baselineCaptureEpoch() != authority.currentCaptureEpoch()) resetAutomatic();
    if (withdrawal.domain == ClipboardCaptureAuthority::Withdrawal::Domain::capture) return;
    if (!privacyBlocked) captureTransition(DiagnosticOutcome::unavailable, DiagnosticFailure::sourceChanged);
    listLoadAttempted = false;
    privacyBlocked = true;
    hideList();
    if (state.stopped || state.installationSuspended || closures.sensitiveInteraction()) {
        requestStoreClose();
        return;
    }
    setLimitation(std::string(kMetadataUnavailable));
}

void ClipboardService::contextChanged() { core_->contextChanged(); }

void ClipboardService::applicationResignedActive() {
    if (!core_->focusEvent(ClipboardFocusEvent::applicationResignedActive)) return;
    core_->listLoadAttempted = false;
    hide();
}

void ClipboardService::windowResignedKey(bool panelWindow) {
    if (!core_->focusEvent(panelWindow ? ClipboardFocusEvent::panelResignedKey
                                       : ClipboardFocusEvent::otherWindowResignedKey)) {
        return;
    }
    core_->listLoadAttempted = false;
    hide();
}

void ClipboardService::openList(bool management) {
    hide();
    core_->listRequested = true;
    core_->listLoadAttempted = false;
    core_->current = Search{"", std::nullopt, false, management};
    // Re-evaluated once the main queue has turned, not inside the caller's own step.
    core_->c.queues.main.async([weak = std::weak_ptr<Core>(core_)] {
        if (auto core = weak.lock()) core->contextChanged();
    });
}

void ClipboardService::setPrimaryListEntryID(const platform::Uuid& id) {
    if (id == core_->state.primaryListEntryID) return;
    core_->state.primaryListEntryID = id;
    core_->changed();
}

void ClipboardService::hide() { core_->hideList(); }

void ClipboardService::closeList() {
    core_->listRequested = false;
    core_->listLoadAttempted = false;
    hide();
}

const std::string& ClipboardService::searchQuery() const { return core_->current.query; }

std::optional<foundation::ClipboardHistoryKind> ClipboardService::searchKind() const { return core_->current.kind; }

bool ClipboardService::searchFavorites() const { return core_->current.favoritesOnly; }

bool ClipboardService::nextPageAvailable() const {
    const auto& core = *core_;
    if (!core.state.initialized || !core.state.previewsAvailable || !core.foregroundAllowed() ||
        !core.state.hasNextPage || core.state.items.empty()) {
        return false;
    }
    // A next page follows the page on display, and only once the first page
    // of this search is on display: not while it is on its way (a re-read
    // once the index is whole, or one parked behind other storage work).
    const auto& displayed = core.displayedSearch;
    if (!displayed || !sameSearch(displayed->search, core.current) ||
        displayed->storageGeneration != core.savedCountGeneration) {
        return false;
    }
    const auto firstPageOf = [&](const std::optional<SearchRequest>& request) {
        return request && !request->after && sameSearch(request->search, core.current) &&
            request->storageGeneration == core.savedCountGeneration;
    };
    return !firstPageOf(core.activeSearchRequest) && !firstPageOf(core.pendingSearch);
}

bool ClipboardService::olderPageShown() const {
    const auto& core = *core_;
    const auto ofThisSearch = [&](const std::optional<SearchRequest>& request) {
        return request && sameSearch(request->search, core.current) &&
            request->storageGeneration == core.savedCountGeneration;
    };
    // What is on its way is what will show.
    if (ofThisSearch(core.pendingSearch)) return core.pendingSearch->after.has_value();
    if (ofThisSearch(core.activeSearchRequest)) return core.activeSearchRequest->after.has_value();
    return core.state.previewsAvailable && core.displayedSearch &&
        sameSearch(core.displayedSearch->search, core.current) && core.displayedSearch->after.has_value();
}

bool ClipboardService::search(std::string query, std::optional<foundation::ClipboardHistoryKind> kind,
                              bool favoritesOnly, bool nextPage) {
    auto& core = *core_;
    if (!core.state.initialized || !core.state.previewsAvailable || !core.foregroundAllowed()) return false;
    std::optional<ClipboardHistoryPreview> after;
    if (nextPage) {
        if (query != core.current.query || kind != core.current.kind || favoritesOnly != core.current.favoritesOnly ||
            !nextPageAvailable()) {
            return false;
        }
        after = core.state.items.back();
    }
    core.current.query = std::move(query);
    core.current.kind = kind;
    core.current.favoritesOnly = favoritesOnly;
    return core.enqueueSearch(SearchRequest{core.current, core.savedCountGeneration, after});
}

void ClipboardService::saveCurrent() {
    auto& core = *core_;
    // No save beside another storage operation: a search in flight holds the store too.
    if (core.isolatedPerformanceFixture || !core.state.initialized || !core.foregroundAllowed() || core.state.busy ||
        core.reader.occupied() || core.activeSearchCount != 0) {
        return;
    }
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
                             core->saveRead(operation, scope, result);
                         });
                     });
}

void ClipboardService::setFavorite(const platform::Uuid& id, bool favorite) {
    auto& core = *core_;
    if (core.isolatedPerformanceFixture) return;
    core.perform(
        DiagnosticOperation::favorite,
        [id, favorite](storage::ClipboardHistoryStore& store, const Operation& operation) {
            store.setFavorite(favorite, id, operation.admission, operation.permitted);
        },
        // The page shows the new mark at once: in its place in the order, and
        // gone from a favourites-only list when it was taken off.
        [&core, id, favorite] {
            auto& items = core.state.items;
            for (auto& item : items) {
                if (item.id == id) item.favorite = favorite;
            }
            if (core.current.favoritesOnly) std::erase_if(items, [](const auto& item) { return !item.favorite; });
            const bool favoritesFirst = core.current.favoritesFirst;
            std::stable_sort(items.begin(), items.end(), [favoritesFirst](const auto& left, const auto& right) {
                return foundation::clipboardHistoryOrderLess(left.favorite, left.createdAt, left.id, right.favorite,
                                                             right.createdAt, right.id, favoritesFirst);
            });
        });
}

void ClipboardService::deleteItem(const platform::Uuid& id) {
    auto& core = *core_;
    if (core.isolatedPerformanceFixture) return;
    core.perform(
        DiagnosticOperation::delete_, [id](storage::ClipboardHistoryStore& store, const Operation& operation) {
            store.deleteItem(id, operation.admission, operation.permitted);
        },
        [&core, id] {
            std::erase_if(core.state.items, [&](const auto& item) { return item.id == id; });
            core.unblockStorage();
        });
}

void ClipboardService::clear() {
    auto& core = *core_;
    if (core.isolatedPerformanceFixture) return;
    // A history that could not be read is cleared by setting its file aside
    // and starting a new one: its rows cannot be deleted one by one.
    const bool setAside = core.state.unreadableHistoryFile.has_value();
    core.perform(
        DiagnosticOperation::clear,
        [](storage::ClipboardHistoryStore& store, const Operation& operation) {
            store.clear(operation.admission, operation.permitted);
        },
        [&core] {
            core.state.items.clear();
            core.state.totalMatches = 0;
            core.state.usedBytes = 0;
            core.state.hasNextPage = false;
            core.unblockStorage();
        },
        setAside);
}

bool ClipboardService::copy(const platform::Uuid& id) { return core_->copyItem(id, std::nullopt); }

void ClipboardService::copyHome(const platform::Uuid& id) { core_->copyHome(id); }

void ClipboardService::rememberHomeScrollItem(const std::optional<platform::Uuid>& id) {
    core_->rememberHomeScrollItem(id);
}

bool ClipboardService::Core::copyItem(const platform::Uuid& id, std::optional<platform::Uuid> homeGeneration) {
    if (isolatedPerformanceFixture) return false;
    const bool copyable = homeGeneration ? homeCopyCurrent(id, *homeGeneration)
                                         : state.previewsAvailable && lists(state.items, id);
    if (!foregroundAllowed() || state.busy || reader.occupied() || searchInFlight() || activeHomeReadCount != 0 ||
        !copyable) {
        return false;
    }
    auto operation = makeOperation(Scope::history);
    if (!operation) return false;
    if (homeGeneration) homeCopyReadPermit = operation->permit;
    beginBusy(*operation);
    auto scope = openScope(DiagnosticOperation::copy);
    const auto generation = savedCountGeneration;
    // Still wanted: from the page, or from a home preview that is still the one clicked.
    const auto wanted = [this, id, homeGeneration] {
        return !homeGeneration || homeCopyCurrent(id, *homeGeneration);
    };
    onStore<platform::PasteboardWrite>(
        [&store = c.store, &pasteboard = c.pasteboard, &lane = lane, operation = *operation, id] {
            auto item = store.item(id, operation.admission, operation.permitted);
            // A fresh reading under the current epochs, then one write that
            // replaces the clipboard only once the new text is in hand.
            if (!lane.admit(operation.lease) || !operation.permitted()) {
                throw storage::ClipboardHistoryStoreError(StoreCode::expired);
            }
            return pasteboard.writeText(std::move(item.text), {});
        },
        [this, operation = *operation, scope, generation, wanted](std::optional<platform::PasteboardWrite> write,
                                                                  std::exception_ptr error) {
            if (error) {
                const auto [outcome, failure] = diagnosticReadFailure(error, false);
                scope->finish(outcome, failure);
                handleSavedCountStorageFailure(error, generation);
                if (currentOperation(operation, Scope::history) && wanted()) setNotice(message(error), error);
            } else {
                if (write->written) {
                    scope->finish(DiagnosticOutcome::succeeded);
                } else {
                    scope->finish(DiagnosticOutcome::failed, DiagnosticFailure::storage);
                }
                automatic.recordOwnWrite(*write);
                if (currentOperation(operation, Scope::history) && wanted()) {
                    setNotice(std::string(write->written ? kCopied : "复制失败"));
                    if (write->written) {
                        // Gone after a moment unless something else was said
                        // since. No fresh reading of the clipboard is asked
                        // for: the notice only leaves the screen.
                        c.queues.main.asyncAfter(kCopiedNoticeLife, [weak = weak_from_this()] {
                            auto self = weak.lock();
                            if (!self || self->state.stopped || self->state.notice != kCopied) return;
                            self->setNotice(std::nullopt);
                            self->changed();
                        });
                    }
                }
            }
            if (homeCopyReadPermit == operation.permit) homeCopyReadPermit.reset();
            endBusy(operation);
        });
    return true;
}

void ClipboardService::setAutomaticRequested(bool requested) {
    auto& core = *core_;
    if (core.isolatedPerformanceFixture || !core.foregroundAllowed()) return;
    // A search still waiting out the typing holds nothing: only one in the store refuses.
    if (requested && (core.state.busy || core.reader.occupied() || core.activeSearchCount > 0)) return;
    if (requested != core.state.automaticRequested) {
        core.record(DiagnosticOperation::preference, DiagnosticPhase::appliedInMemory, DiagnosticOutcome::succeeded,
                    DiagnosticFailure::none, DiagnosticSource::user, requested ? 1 : 0);
    }
    core.state.automaticRequested = requested;
    core.c.preferences.set(kAutomaticRequestedKey, platform::UserDefaultsValue::boolean(requested));
    core.c.preferences.synchronize();
    core.authority.withdrawCapture();
    core.resetAutomatic();
    // The switch withdraws what the list shows; a host that still shows the
    // list opens it again.
    core.hideList();
    // Turned on, the privacy monitor samples at once: the first reading sets
    // the baseline, so automatic saving runs without waiting for the next tick.
    if (requested && core.state.initialized) {
        core.state.automaticStorageBlocked = false;
        core.state.fullDiskHistoryFile.reset();
        core.synchronizeAuthorityContext();
        core.monitorPrivacy();
    }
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
    core.resetAutomatic();
    core.revokeHomePreview(false);
    core.invalidateSavedItemCount();
    // The first good reading after the installation shows the list again.
    core.privacyBlocked = true;
    hide();
    core.c.store.close();
    core.storeMayBeOpen = false;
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
    core.resetAutomatic();
    hide();
}

bool ClipboardService::prepareForTermination(std::function<void()> completion) {
    auto& core = *core_;
    core.state.stopped = true;
    core.synchronizeAuthorityContext();
    core.resetAutomatic();
    core.revokeHomePreview(false);
    core.invalidateSavedItemCount();
    core.stopIndexing();
    if (core.busyPermit) core.busyPermit->cancel(ClipboardReadPermit::Cancellation::privacy);
    core.privacyBlocked = true;
    hide();
    if (core.quiescent()) {
        core.closeForTermination();
        return true;
    }
    core.terminationCompletion = std::move(completion);
    return false;
}

} // namespace tessory::clipboard
