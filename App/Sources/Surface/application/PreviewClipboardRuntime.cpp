/*
 * Assembles the clipboard service in the constructor, one requirement at a time, and stops at the
 * first one the session lacks, which leaves the service null. The service's questions come back
 * through closures that ask the panel's callbacks anew, while panel changes go out through
 * rememberPanel, which lets contextChanged through only when an answer or the pause differs. Work
 * for the service's main queue is posted to the application's executor, so the destructor keeps
 * the event loop turning until the service reports its end.
 */
#include "Surface/application/PreviewClipboardRuntime.hpp"

#include "ClipboardHistory/custody/ClipboardOwnKeyCustody.hpp"
#include "Surface/application/ClipboardPasteboardChoice.hpp"
#include "Surface/application/SessionKeychain.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/pasteboard/PasteboardWayland.hpp"
#include "TessoryPlatform/pasteboard/PasteboardX11.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/runtime/MainExecutor.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QStandardPaths>
#include <QtGlobal>

#include <cstdlib>

namespace tessory::app {

namespace {

void logUnavailablePreviewClipboardRuntime(const char* reason) { qInfo("tessory: the clipboard history is unavailable: %s", reason); }

// An unset variable gives nullopt and one set to nothing gives an empty view, so callers can tell
// them apart. The view points into the process environment and holds only until that variable
// changes.
std::optional<std::string_view> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string_view>(value) : std::nullopt;
}

// The service's main queue on Qt's event loop, through the application's executor.
class ExecutorSerialQueue final : public platform::SerialWorkQueue {
public:
    explicit ExecutorSerialQueue(platform::MainExecutor& executor) : executor_(executor) {}
    // Destroying the context drops timers already started on it and clears the QPointer that
    // posted delayed jobs check.
    ~ExecutorSerialQueue() override { context_.reset(); }

    void async(Job job) override { executor_.post(std::move(job)); }
    void asyncAfter(std::chrono::nanoseconds delay, Job job) override {
        // The job moves behind a shared pointer so that the nested lambdas can be copied whatever
        // Job itself allows.
        auto shared = std::make_shared<Job>(std::move(job));
        // Rounds up, so the conversion never shortens a delay: 1,200,000 ns becomes 2 ms where a
        // truncating cast would give 1 ms.
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay);
        QPointer<QObject> context = context_.get();
        // Timers start on the GUI thread; a job whose queue is gone never runs.
        executor_.post([context, shared, milliseconds] {
            // Covers a queue destroyed between the post and this run; the context given to
            // singleShot covers one destroyed while the timer is pending.
            if (!context) return;
            QTimer::singleShot(milliseconds, context.data(), [shared] { (*shared)(); });
        });
    }
    bool isCurrent() const override { return executor_.isCurrentThread(); }

private:
    platform::MainExecutor& executor_;
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

// Null means no usable pasteboard. A PasteboardError from making one passes through to the
// constructor, which treats it as null too.
std::unique_ptr<platform::Pasteboard> sessionPasteboard(platform::ProcessRunner& runner) {
    switch (clipboardPasteboardBackend(variable("DISPLAY"), variable("WAYLAND_DISPLAY"))) {
    case ClipboardPasteboardBackend::x11:
        return std::make_unique<platform::PasteboardX11>(platform::PasteboardX11::Options{});
    case ClipboardPasteboardBackend::wayland: {
        const auto paste = QStandardPaths::findExecutable(QStringLiteral("wl-paste"));
        const auto copy = QStandardPaths::findExecutable(QStringLiteral("wl-copy"));
        // Both tools are needed: with only one installed there is no pasteboard at all, not a
        // read-only or write-only one.
        if (paste.isEmpty() || copy.isEmpty()) return nullptr;
        platform::PasteboardWayland::Options options;
        options.wlPaste = paste.toStdString();
        options.wlCopy = copy.toStdString();
        // An unset name gets no entry, while a name set to nothing is passed on as an empty
        // string.
        for (const char* name : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "PATH"})
            if (const auto value = variable(name)) options.environment[name] = std::string(*value);
        return std::make_unique<platform::PasteboardWayland>(std::move(options), runner);
    }
    case ClipboardPasteboardBackend::none:
        break;
    }
    return nullptr;
}

} // namespace

// Member order is the teardown rule. Members die in reverse, so the service goes before the
// history, pasteboard and preferences it was built over, the pasteboard before the runner, and the
// queues last.
struct PreviewClipboardRuntime::Parts {
    explicit Parts(platform::MainExecutor& executor) : main(executor) {}

    ExecutorSerialQueue main;
    // A label only names its queue's thread, and Linux keeps 15 characters of
    // a thread's name: "tessory.clipboard." would leave every one the same.
    platform::ThreadSerialWorkQueue store{"clip.store"};
    platform::ThreadSerialWorkQueue notifications{"clip.notices"};
    platform::ThreadSerialWorkQueue metadata{"clip.metadata"};
    platform::ThreadSerialWorkQueue metadataDeadline{"clip.metadead"};
    platform::ThreadSerialWorkQueue read{"clip.read"};
    platform::ThreadSerialWorkQueue readDeadline{"clip.readdead"};
    platform::SystemProcessRunner runner{platform::SystemClock::shared()};
    std::shared_ptr<platform::UserDefaults> preferences;
    std::unique_ptr<platform::Pasteboard> pasteboard;
    std::unique_ptr<storage::ClipboardHistoryStore> history;
    std::unique_ptr<clipboard::ClipboardService> service;
};

PreviewClipboardRuntime::PreviewClipboardRuntime(platform::MainExecutor& executor,
                                                 std::shared_ptr<platform::UserDefaults> preferences)
    : parts_(std::make_unique<Parts>(executor)) {
    // This and the other early returns leave a valid object with a null service: setPanel,
    // panelChanged and prepareForTermination skip it, and dependencies() hands out the null
    // pointer.
    if (!preferences) {
        logUnavailablePreviewClipboardRuntime("no preferences");
        return;
    }
    const auto identifier = boundary::TessoryIdentityDescriptor::stable().bundleIdentifier;
    std::filesystem::path support;
    try {
        support = platform::applicationSupportRoot(platform::UserFolderEnvironment::current()) / identifier;
    } catch (const platform::ApplicationSupportError&) {
        logUnavailablePreviewClipboardRuntime("no home folder");
        return;
    }
    const auto selected = sessionKeychain(logUnavailablePreviewClipboardRuntime);
    // sessionKeychain was given the logger, so no reason is logged here.
    if (!selected) return;
    const auto& keychain = *selected;
    try {
        parts_->pasteboard = sessionPasteboard(parts_->runner);
    } catch (const platform::PasteboardError&) {
        parts_->pasteboard.reset();
    }
    if (!parts_->pasteboard) {
        logUnavailablePreviewClipboardRuntime("no pasteboard in this session");
        return;
    }
    // Kept in Parts because the service receives the preferences by dereference, not as a shared
    // pointer.
    parts_->preferences = std::move(preferences);
    // The folder and the key's service name are both formed from the bundle identifier, so
    // changing the identifier parts an existing history from its key.
    parts_->history = std::make_unique<storage::ClipboardHistoryStore>(
        support / "Clipboard" / "v1",
        std::make_shared<clipboard::ClipboardOwnKeyCustody>(
            keychain.keychain, std::string(identifier) + std::string(clipboard::ClipboardOwnKeyCustody::kServiceSuffix)),
        INT64_MAX);
    // The closures hold `this`, so the service must end before panel_ and model_ do. Member
    // destruction alone would not ensure that, as parts_ is declared first and dies last; the
    // destructor resets the service itself.
    clipboard::ClipboardService::Closures closures;
    // The panel model decides each answer anew whenever the history asks.
    closures.canInteract = [this] { return answers().canInteract; };
    closures.canPreviewHome = [this] { return answers().canPreviewHome; };
    closures.pausesAutomaticCapture = [this] { return pausesAutomaticCapture(); };
    closures.canRetainPausedHomePreview = [this] { return answers().canRetainPausedHomePreview; };
    closures.sensitiveInteraction = [this] { return answers().sensitiveInteraction; };
    closures.applicationActive = [] { return ClipboardFocusObserver::applicationActive(); };
    closures.hasKeyWindow = [] { return ClipboardFocusObserver::hasKeyWindow(); };
    // panel_ is read at the time of the call, so a panel set after construction is used and a
    // cleared one makes this do nothing.
    closures.activateHomeCopy = [this] {
        if (panel_.activateHomeCopy) panel_.activateHomeCopy();
    };
    closures.onBusyChange = [this] {
        if (panel_.onBusyChange) panel_.onBusyChange();
    };
    closures.onChange = [this] {
        if (model_) model_->serviceChanged();
    };
    auto& parts = *parts_;
    parts.service = std::make_unique<clipboard::ClipboardService>(
        clipboard::ClipboardService::Collaborators{*parts.pasteboard, *parts.history, *parts.preferences,
                                                   platform::SystemClock::shared(),
                                                   {parts.main, parts.store, parts.notifications, parts.metadata,
                                                    parts.metadataDeadline, parts.read, parts.readDeadline},
                                                   storage::ProductDiagnostics::shared()},
        closures);
    // The focus observer keeps this raw pointer, which is why the destructor drops focus_ before
    // the service.
    auto* service = parts.service.get();
    focus_ = std::make_unique<ClipboardFocusObserver>(ClipboardFocusObserver::Target{
        .contextChanged =
            [this, service] {
                // The result is ignored on purpose of the flow: application activity and the key
                // window are not part of lastPanel_, so the service must hear of a focus change
                // even when the answers are equal. Recording first keeps a following panelChanged
                // from reporting the same answers again.
                rememberPanel();
                service->contextChanged();
            },
        .applicationResignedActive = [service] { service->applicationResignedActive(); },
        .windowResignedKey = [service](bool panelWindow) { service->windowResignedKey(panelWindow); }});
}

// The panel is stored before panelChanged, which decides the answers from it. A Panel without
// facts clears the previous one: the service hears the closed answers and storage is not prepared.
void PreviewClipboardRuntime::setPanel(Panel panel) {
    panel_ = std::move(panel);
    panelChanged();
    // Only the panel's answers let the history open: it is opened (the first
    // time, made) as soon as they are there, so the home tile and the saved
    // count know the history before its page is ever shown.
    if (panel_.facts && parts_->service) {
        parts_->service->prepareStorage();
    }
}

ClipboardPanelAnswers PreviewClipboardRuntime::answers() const {
    if (!panel_.facts) return ClipboardPanelAnswers::withoutPanel();
    auto facts = panel_.facts();
    // The history is worked with only while the panel window has the keyboard.
    facts.panelWindowKey = ClipboardFocusObserver::panelWindowIsKey();
    // Replaces whatever the panel's facts said; setCredentialEntryActive is what sets this state.
    facts.aiCredentialEditorActive = credentialEntryActive_;
    return ClipboardPanelGates::answers(facts);
}

bool PreviewClipboardRuntime::rememberPanel() {
    const std::pair panel{answers(), pausesAutomaticCapture()};
    // The pause counts as much as the answers: equal answers with the pause going from false to
    // true still return true. Before a panel is set the pair equals the initial lastPanel_, so the
    // result is false.
    if (panel == lastPanel_) return false;
    lastPanel_ = panel;
    return true;
}

void PreviewClipboardRuntime::panelChanged() {
    // rememberPanel stands first so that the record is updated even when there is no service.
    if (rememberPanel() && parts_->service) parts_->service->contextChanged();
}

void PreviewClipboardRuntime::setCredentialEntryActive(bool active) {
    if (active == credentialEntryActive_) return;
    // Set before panelChanged, since answers() reads it. Without a panel the answers do not
    // change, but the flag is kept and applies once one is set.
    credentialEntryActive_ = active;
    panelChanged();
}

bool PreviewClipboardRuntime::prepareForTermination(std::function<void()> done) {
    // Without a service this returns true and `done` is dropped uncalled, so a caller has to go on
    // from the return value.
    return !parts_->service || parts_->service->prepareForTermination(std::move(done));
}

PreviewClipboardRuntime::~PreviewClipboardRuntime() {
    focus_.reset();
    // Changes the service reports during the wait below no longer reach the model.
    model_ = nullptr;
    if (parts_->service) {
        bool ended = false;
        if (!parts_->service->prepareForTermination([&ended] { ended = true; })) {
            // The store and reader hand their last results to the main queue.
            QElapsedTimer waited;
            // The clock bounds the wait to 5,000 ms. Events are processed in slices of about 10
            // ms, because a plain blocking wait would hold up the very loop that delivers the
            // results.
            waited.start();
            while (!ended && waited.elapsed() < 5'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // Still inside the block that declares `ended`, so the flag the callback refers to is
        // alive while the service is destroyed.
        parts_->service.reset();
    }
}

ClipboardModel::Dependencies PreviewClipboardRuntime::dependencies() {
    return {.service = parts_->service.get(),
            .language = [this] {
                // Asked at each call, so a change of language needs no new dependencies; without a
                // panel callback the texts are in simplified Chinese.
                return panel_.language ? panel_.language() : product::ProductLanguage::simplifiedChinese;
            }};
}

} // namespace tessory::app
