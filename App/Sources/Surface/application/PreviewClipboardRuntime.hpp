#pragma once
// What the clipboard history runs with in the application: the session's
// pasteboard (X11 under DISPLAY, Wayland's tools under WAYLAND_DISPLAY
// without one, none otherwise), the history store in the application's data
// folder with its key in the user's keychain, the service's queues (its main
// queue on Qt's event loop), and the service's half-second tick, which runs
// from start to stop: it keeps the clipboard's state read (metadata only, never
// the content) and, while the user has automatic saving on, saves what other
// applications copy, panel open or closed. An existing history is opened at
// start. The history is worked with only while the application is active with
// a key window; losing either hides it.
//
// The application owns one, made before the panel model and destroyed after
// it; destruction stops the service and waits (bounded) for its work.
//
// Main thread only.

#include "Surface/application/ClipboardFocusObserver.hpp"
#include "Surface/clipboard/ClipboardModel.hpp"
#include "Surface/clipboard/ClipboardPanelAnswers.hpp"

#include <QObject>

#include <memory>
#include <utility>

namespace tessory::platform {
class MainExecutor;
class UserDefaults;
} // namespace tessory::platform

namespace tessory::app {

class PreviewClipboardRuntime {
public:
    // Requires: `executor` outlives the runtime. `preferences` may be null:
    // no history.
    PreviewClipboardRuntime(platform::MainExecutor& executor, std::shared_ptr<platform::UserDefaults> preferences);
    ~PreviewClipboardRuntime();
    PreviewClipboardRuntime(const PreviewClipboardRuntime&) = delete;
    PreviewClipboardRuntime& operator=(const PreviewClipboardRuntime&) = delete;

    // The model's dependencies: the service (null when unavailable) and the
    // language its texts are said in.
    ClipboardModel::Dependencies dependencies();
    // The model the service's changes go to; null detaches it.
    void attach(ClipboardModel* model) { model_ = model; }
    // Stops the history for good: true when nothing runs, else `done` runs
    // once its store and reader work has ended.
    bool prepareForTermination(std::function<void()> done);
    // A credential is being entered elsewhere in the panel (the AI page's
    // key): the history neither shows nor captures anything meanwhile.
    void setCredentialEntryActive(bool active);
    bool credentialEntryActive() const noexcept { return credentialEntryActive_; }

    // What the panel tells the history: the panel model's facts its answers
    // are decided from (the runtime adds the keyboard focus and the AI key
    // editor), how to bring the panel forward for a copy from the home tile,
    // the product language, whether automatic capture pauses (a note is
    // being typed), and what to tell when the history's work began or ended
    // (an update's installation waits for it). Until a panel is set, and once
    // it is cleared, the history hears that nothing may show and automatic
    // capture pauses.
    struct Panel {
        std::function<ClipboardPanelFacts()> facts;
        std::function<void()> activateHomeCopy;
        std::function<product::ProductLanguage()> language;
        std::function<bool()> pausesAutomaticCapture;
        std::function<void()> onBusyChange;
    };
    void setPanel(Panel panel);
    // The panel's facts above may have changed: the history looks again
    // when one of its answers did.
    void panelChanged();
    // The answers the history hears now.
    ClipboardPanelAnswers answers() const;

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
    ClipboardModel* model_ = nullptr;
    bool pausesAutomaticCapture() const {
        return !panel_.pausesAutomaticCapture || panel_.pausesAutomaticCapture();
    }
    // Remembers what the history was last told; true when it changed.
    bool rememberPanel();

    bool credentialEntryActive_ = false;
    // The answers and the pause the history last looked at.
    std::pair<ClipboardPanelAnswers, bool> lastPanel_{ClipboardPanelAnswers::withoutPanel(), true};
    Panel panel_;
    std::unique_ptr<ClipboardFocusObserver> focus_;
};

} // namespace tessory::app
