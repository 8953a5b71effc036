#pragma once
// What the clipboard history runs with in the application: the session's
// pasteboard (X11 under DISPLAY, Wayland's tools under WAYLAND_DISPLAY
// without one, none otherwise), the history store in the application's data
// folder with its key in the user's keychain, the service's queues (its main
// queue on Qt's event loop), and the half-second tick, which runs while the
// clipboard page is shown or the user has turned automatic saving on (then it
// saves what other applications copy, panel open or closed); otherwise a
// hidden panel costs no CPU. An existing history is opened at start. The
// history is worked with only while the application is active with a key
// window; losing either hides it.
//
// The application owns one, made before the panel model and destroyed after
// it; destruction stops the service and waits (bounded) for its work.
//
// Main thread only.

#include "Surface/application/ClipboardFocusObserver.hpp"
#include "Surface/clipboard/ClipboardModel.hpp"

#include <QTimer>

#include <memory>
#include <tuple>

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
    // shown switch that starts and stops the tick.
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

    // What the panel tells the history: whether the workspace home is on
    // screen with nothing over it, how to bring the panel forward for a
    // copy from the home tile, the product language, whether automatic
    // capture pauses (a note is being typed; paused until a panel is set),
    // and whether the home tile may keep its rows while the history pauses.
    struct Panel {
        std::function<bool()> homeVisible;
        std::function<void()> activateHomeCopy;
        std::function<product::ProductLanguage()> language;
        std::function<bool()> pausesAutomaticCapture;
        std::function<bool()> canRetainPausedHomePreview;
    };
    void setPanel(Panel panel);
    // The panel's facts above may have changed.
    void panelChanged();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
    ClipboardModel* model_ = nullptr;
    void updateTick();
    bool homeVisible() const { return panel_.homeVisible && panel_.homeVisible(); }
    bool pausesAutomaticCapture() const {
        return !panel_.pausesAutomaticCapture || panel_.pausesAutomaticCapture();
    }
    bool canRetainPausedHomePreview() const {
        return panel_.canRetainPausedHomePreview && panel_.canRetainPausedHomePreview();
    }

    bool shown_ = false;
    bool credentialEntryActive_ = false;
    // The panel's facts the history last looked at.
    std::tuple<bool, bool, bool> lastPanel_{false, true, false};
    Panel panel_;
    QTimer tick_;
    std::unique_ptr<ClipboardFocusObserver> focus_;
};

} // namespace tessory::app
