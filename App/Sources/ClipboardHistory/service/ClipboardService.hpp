#pragma once
// The one object behind the clipboard history of the panel: it owns the
// privacy gate, the pasteboard reader and automatic capture, runs every
// access to the history store as an operation (a 5 s permit and an authority
// lease, re-checked after each step), and publishes what the history page
// and the home tile show.
//
// Guarantees:
// - the pasteboard and the history are touched only while the panel says
//   the user works with them (canInteract, not sensitiveInteraction), or,
//   for automatic capture, while the user turned it on; on this desktop
//   automatic capture starts off until the user turns it on in the panel,
//   and a stored choice is kept;
// - one storage operation at a time (busy); a result that arrives after its
//   operation stopped being current (hidden, withdrawn, expired, stopped) is
//   dropped and shows nothing;
// - a copy back replaces the clipboard in one step and is not captured again;
// - an installation lease suspends everything until it is released, and
//   termination stops for good, closes the store and reports when all work
//   has ended.
// Threads: every public member runs on the main queue; store calls run on the
// store queue, reads on the reader's queues; results hop back to the main
// queue. The collaborators must outlive the service and its work.

#include "ClipboardHistory/authority/ClipboardCaptureAuthority.hpp"
#include "ClipboardHistory/automatic/ClipboardAutomaticCapture.hpp"
#include "ClipboardHistory/capture/ClipboardManualReader.hpp"
#include "ClipboardHistory/home/ClipboardHomeTile.hpp"
#include "ClipboardHistory/metadata/ClipboardMetadataLane.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStore.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticVocabulary.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/pasteboard/Pasteboard.hpp"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessory::storage {
class ProductDiagnostics;
}

namespace tessory::clipboard {

// A body read that ended without content (timed out, occupied or revoked).
class ClipboardBodyReadError : public std::runtime_error {
public:
    explicit ClipboardBodyReadError(ClipboardBodyFailure failure)
        : std::runtime_error("clipboard body read"), failure_(failure) {}
    ClipboardBodyFailure failure() const noexcept { return failure_; }

private:
    ClipboardBodyFailure failure_;
};

// What the foreground gate reads: the history is shown, searched and
// changed, and the clipboard read or written on the user's request, only
// while it holds.
struct ClipboardForegroundFacts {
    bool stopped = false;
    bool installationSuspended = false;
    bool sensitiveInteraction = true;
    bool canInteract = false;
    // The application is active and one of its windows has the keyboard focus.
    bool applicationActive = false;
    bool hasKeyWindow = false;
};
bool clipboardForegroundAllowed(const ClipboardForegroundFacts& facts);

// How the home tile's rows are held back after a loss of focus.
enum class ClipboardFocusEvent {
    applicationResignedActive,
    // The window that lost the keyboard focus: the panel's or another.
    panelResignedKey,
    otherWindowResignedKey,
    // Anything the gates read may have changed.
    contextChanged,
};
struct ClipboardFocusFacts {
    bool foregroundAllowed = false;
    bool canInteract = false;
    bool canPreviewHome = false;
};
struct ClipboardFocusOutcome {
    bool homeSuspendedAfterFocusLoss = false;
    // What is shown goes, and a requested list loads again at the next
    // moment the foreground allows.
    bool hides = false;
};
// What the settings say of the permission to read the clipboard; an
// isolated performance fixture says it is one instead.
std::string clipboardPermissionStatus(ClipboardReadPermission permission, bool isolatedPerformanceFixture);

ClipboardFocusOutcome clipboardFocusTransition(bool homeSuspendedAfterFocusLoss, ClipboardFocusEvent event,
                                               const ClipboardFocusFacts& facts);

class ClipboardService {
public:
    struct Queues {
        platform::SerialWorkQueue& main;
        platform::SerialWorkQueue& store;
        platform::SerialWorkQueue& notifications;
        platform::SerialWorkQueue& metadata;
        platform::SerialWorkQueue& metadataDeadline;
        platform::SerialWorkQueue& read;
        platform::SerialWorkQueue& readDeadline;
    };
    struct Collaborators {
        platform::Pasteboard& pasteboard;
        storage::ClipboardHistoryStore& store;
        platform::UserDefaults& preferences;
        const platform::Clock& clock;
        Queues queues;
        // Records outcomes only, never content; none records nothing.
        std::shared_ptr<storage::ProductDiagnostics> diagnostics = nullptr;
        // While the search index is still being built, a list or search
        // extends it for about this long and answers from the newest rows it
        // covers; the rest is built in the background, one batch per store
        // job, so other store work waits for one batch at most.
        std::chrono::nanoseconds indexingSlice = std::chrono::milliseconds(50);
        // Once nothing the index serves has been shown for this long, the
        // store keeps it sealed on disk instead of in memory.
        std::chrono::nanoseconds indexRestDelay = std::chrono::seconds(20);
        // The tick repeats on the main queue at this interval from the
        // making until the stop; zero: only `tick()` calls run it.
        std::chrono::nanoseconds tickInterval = std::chrono::milliseconds(500);
    };
    // What the panel model tells the service; each answers on the main queue.
    struct Closures {
        std::function<bool()> canInteract = [] { return false; };
        // The workspace home is on screen with no confirmation over it.
        std::function<bool()> canPreviewHome = [] { return false; };
        std::function<bool()> sensitiveInteraction = [] { return true; };
        // The application is active; one of its windows has the keyboard focus.
        std::function<bool()> applicationActive = [] { return false; };
        std::function<bool()> hasKeyWindow = [] { return false; };
        std::function<bool()> pausesAutomaticCapture = [] { return false; };
        // The home tile may go on listing its rows while a sensitive
        // interaction pauses the history.
        std::function<bool()> canRetainPausedHomePreview = [] { return false; };
        // Brings the panel to the front for a copy from the home tile; the
        // panel then calls contextChanged().
        std::function<void()> activateHomeCopy;
        std::function<void()> onSavedItemCountChange;
        // Called at every re-evaluation after work of the service began or
        // ended (its busy state may have changed), with nothing: the panel
        // asks again what waits for the history's work (an installation).
        std::function<void()> onBusyChange;
        // Any published field may have changed: observers read the state again.
        std::function<void()> onChange;
    };

    struct State {
        bool initialized = false;
        bool automaticRequested = false;
        std::vector<foundation::ClipboardHistoryPreview> items;
        bool previewsAvailable = false;
        bool busy = false;
        // The pasteboard reader is in use (a read may outlive its caller's answer).
        bool providerBusy = false;
        bool searching = false;
        std::int64_t totalMatches = 0;
        std::optional<std::int64_t> savedItemCount;
        bool hasNextPage = false;
        std::int64_t usedBytes = 0;
        std::optional<std::string> notice;
        std::vector<foundation::ClipboardHistoryPreview> homeItems;
        bool homeAvailable = false;
        bool homeLoading = false;
        bool homeCopyAllowed = false;
        // A click on a home row waits for its copy to start.
        bool homeCopyPending = false;
        // The home row the tile is scrolled to.
        std::optional<platform::Uuid> homeScrollItemID;
        std::int64_t skippedEvents = 0;
        // The last permission to read the clipboard a reading of its state
        // reported; unknown until the first.
        ClipboardReadPermission readPermission = ClipboardReadPermission::unknown;
        // Why automatic capture is limited, when it is.
        std::optional<std::string> automaticLimitation;
        // A store failure stopped automatic capture until the user retries
        // storage or turns automatic saving on again.
        bool automaticStorageBlocked = false;
        // The history file the block is about when it could not be read
        // (damaged, or not a history of this application): it is kept as it
        // is until clearing the history sets it aside.
        std::optional<std::string> unreadableHistoryFile;
        // The history file a write found no room for on its disk.
        std::optional<std::string> fullDiskHistoryFile;
        // The notice says a write found the disk full.
        bool noticeDiskFull = false;
        // Automatic capture has its baseline and runs.
        bool automaticEffective = false;
        bool installationSuspended = false;
        bool stopped = false;
        // The home rows are held back after the application or the panel
        // lost the focus, until the foreground is allowed again.
        bool homeSuspendedAfterFocusLoss = false;
        // A new value each time a host opens the history page anew: the
        // page goes back to its list with empty filters.
        platform::Uuid primaryListEntryID = platform::Uuid::random();
    };

    static constexpr std::string_view kInitializedKey = "clipboardHistoryInitialized.v1";
    static constexpr std::string_view kAutomaticRequestedKey = "clipboardAutomaticRequested.v1";
    static constexpr std::string_view kSkippedEventsKey = "clipboardSkippedEvents.v1";
    static constexpr std::string_view kIsolatedPerformanceFixtureStatus = "隔离性能样本";

    ClipboardService(Collaborators collaborators, Closures closures);
    // An isolated performance fixture works only on explicit requests: its
    // ticks do nothing, it runs no storage startup and no privacy
    // monitoring, ignores the automatic-saving switch, never saves, copies,
    // changes or clears, and admits its operations, which carry no lease of
    // the authority, while their permit is active and the foreground holds.
    // The application always builds the normal service.
    ClipboardService(Collaborators collaborators, Closures closures, bool isolatedPerformanceFixture);
    ~ClipboardService();
    ClipboardService(const ClipboardService&) = delete;
    ClipboardService& operator=(const ClipboardService&) = delete;

    const State& state() const noexcept;
    std::string status() const;
    std::string permissionStatus() const;
    static std::string message(const std::exception_ptr& error);
    // How the diagnostics log classifies a failed read, save or copy.
    static std::pair<storage::DiagnosticOutcome, storage::DiagnosticFailure>
    diagnosticReadFailure(const std::exception_ptr& error, bool mutationAttempted);

    bool foregroundAllowed() const;
    bool automaticEnvironmentAllowed() const;
    // The home may show its rows: a prepared, running history whose home the
    // panel lets preview, not held back after a focus loss.
    bool homeHasVisibleContext() const;
    // No current reading of the clipboard's state: from the start until the
    // privacy monitor's first good sample, and again whenever the reading is
    // lost, withdrawn, or the interaction turns sensitive.
    bool privacyBlocked() const;
    // What the home tile shows now.
    ClipboardHomeTileValues homeTile(product::ProductLanguage language) const;

    // Opens (the first time: creates) the history under a startup lease.
    void prepareStorage();
    // The opening has not succeeded yet and a tick would try it again.
    bool storageStartupPending() const;
    // The page's storage retry: only while storage is blocked, in the
    // foreground and not busy; opens the history again from the start.
    void retryStorage();
    // The half-second tick: context, expiry, automatic capture, retries.
    void tick();
    void contextChanged();
    // The application lost its active state; a window of it lost the
    // keyboard focus (`panelWindow`: the panel's).
    void applicationResignedActive();
    void windowResignedKey(bool panelWindow);

    // A host opens the history page anew (a fresh identifier each time).
    void setPrimaryListEntryID(const platform::Uuid& id);
    void openList(bool management);
    void hide();
    // A host stops showing the list (the page left, or turned to its
    // settings): nothing loads it again until the next openList().
    void closeList();
    // The search on display, which the next page continues.
    const std::string& searchQuery() const;
    std::optional<foundation::ClipboardHistoryKind> searchKind() const;
    bool searchFavorites() const;
    // Whether the request was taken up (started, or parked behind other
    // storage work); a refused one changes nothing.
    bool search(std::string query, std::optional<foundation::ClipboardHistoryKind> kind, bool favoritesOnly,
                bool nextPage);
    // Whether a next page of the search on display can be taken now: there
    // is one, and the page on display is the search's current first answer,
    // with no first page of it still on its way.
    bool nextPageAvailable() const;
    // Whether the page on display, or the one on its way to replace it,
    // follows another page of its search: a list read again from its top
    // (hidden and shown anew, or its next page dropped) is no older page.
    bool olderPageShown() const;
    void saveCurrent();
    void setFavorite(const platform::Uuid& id, bool favorite);
    void deleteItem(const platform::Uuid& id);
    void clear();
    // Copies a displayed item back; false when refused at once.
    bool copy(const platform::Uuid& id);
    // A click on a home row: records the intent, brings the panel forward
    // and copies once the foreground allows it and a fresh reading of the
    // clipboard's state is current.
    void copyHome(const platform::Uuid& id);
    void rememberHomeScrollItem(const std::optional<platform::Uuid>& id);
    void setAutomaticRequested(bool requested);

    // "clipboardSessionUnavailable" or "clipboard" while the history cannot
    // be suspended now; none when it can.
    std::optional<std::string> updateInstallationBlockReason() const;
    bool acquireInstallationLease();
    void releaseInstallationLease();
    // Stops for good; true when nothing was running (the store is closed),
    // else the completion runs once every piece of work has ended.
    bool prepareForTermination(std::function<void()> completion);

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

} // namespace tessory::clipboard
