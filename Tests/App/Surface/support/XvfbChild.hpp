#pragma once
// A Qt view test that runs in a forked child on a private Xvfb: the child
// makes its own QGuiApplication, drives the views and returns how many of its
// checks failed; gtest assertions would be lost with the child, so it reports
// through `expect`, which prints each failure and records it for the parent,
// which puts the failures, and how the child ended, in the test's report.

#include <QPoint>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QUrl>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace tessory::testing {

// The child's failures so far.
int& xvfbChildFailures();
void expect(bool holds, const std::string& what);
// The item of that object name below `root`, depth first.
QQuickItem* findItem(QQuickItem* root, const QString& name);
// Starts Xvfb, runs `drive` in a child with DISPLAY, the xcb platform, the
// software renderer, English and a runtime folder inside `folder`; true when
// the child returned 0. The server is ended and reaped either way. A server
// that names no display within 60 s, or a child still running after
// `allowanceSeconds` (below the test's own timeout, which would take the
// report with it), is ended and counts as failed; the failure says what the
// child was waiting for then (see `ChildStep`).
bool underXvfb(int (*drive)(const std::filesystem::path&), const std::filesystem::path& folder,
               unsigned allowanceSeconds = 200);

// What the child is waiting for while this lives (a step that has no bound
// of its own: a frame grabbed, the views' teardown), put in the test's report
// when the child has to be ended; the step before it is in force again once
// it goes. `waitUntil` names its own condition the same way.
class ChildStep {
public:
    explicit ChildStep(std::string what = {});
    ~ChildStep();
    ChildStep(const ChildStep&) = delete;
    ChildStep& operator=(const ChildStep&) = delete;
    // From now on this step waits for `what`.
    void waitFor(std::string what);

private:
    std::string previous_;
};
// Whether `program` is found on the PATH.
bool onPath(const char* program);
// Shows `source` frameless at (0, y), `width` by `height` on a black ground,
// with `panelModel` as its context's panel model; QML errors and the
// warnings of its views are failures.
void showPage(QQuickView& view, QObject* panelModel, const QUrl& source, int width, int height, int y = 0);
// As `showPage`, but the page stands `margin` in from the window's edges,
// given `properties` as it is made, as its host in the panel keeps it (the
// page is the root's one child item; `view.rootObject()` holds it).
void showFramedPage(QQuickView& view, const QVariantMap& properties, const QUrl& source, int width, int height,
                    int margin, int y = 0);
// The page `showFramedPage` made (none before).
QQuickItem* framedPage(QQuickView& view);
// What makes the application's own QML types known before `showPage` loads a
// view (set by a test program whose views use them; none by default).
void (*&viewTypesRegistration())();
// Pumps Qt's events, and `pump` when given, until `condition` holds; after
// 30 s (a sanitizer build on a busy machine) it counts as a failure naming
// `what`.
bool waitUntil(const std::function<bool()>& condition, const std::string& what,
               const std::function<void()>& pump = {});
// Moves the pointer to `global` and clicks `button` with xdotool, then waits
// (pumping as waitUntil does) until `window` has been handed that button's
// release: the click has been delivered, so what is checked after it sees
// its effect, or that it had none. False (a failure naming `what`) when it
// was not delivered in time.
bool clickDelivered(QWindow& window, QPoint global, int button, const std::string& what,
                    const std::function<void()>& pump = {});

// Follows the mouse events `window` is handed, so that each xdotool step
// returns once the window has it: a check after a step then sees what the
// step did, or that it did nothing. Buttons are xdotool's (1 left, 2 middle,
// 3 right); each step is false (a failure naming `what`) when its event did
// not arrive in time. A move outside the window arrives only while a button
// holds the pointer to it.
class MouseDeliveries : public QObject {
public:
    explicit MouseDeliveries(QWindow& window);
    ~MouseDeliveries() override;
    bool moveTo(QPoint global, const std::string& what, const std::function<void()>& pump = {});
    bool press(int button, const std::string& what, const std::function<void()>& pump = {});
    bool release(int button, const std::string& what, const std::function<void()>& pump = {});
    int releases(int button) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWindow> window_;
    QPoint last_{-1, -1};
    std::map<Qt::MouseButton, int> presses_;
    std::map<Qt::MouseButton, int> releases_;
};

} // namespace tessory::testing
