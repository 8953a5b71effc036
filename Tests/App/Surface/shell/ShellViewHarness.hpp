#pragma once
// The shell's real views on a virtual X server: a private Xvfb on a free
// display, the Qt application on it, the coordinator over the manual clock
// (so a morph advances exactly as far as a test says), the panel model and a
// QQuickView that loads the views the panel loads. Renders are taken from
// the view's own scene (grabWindow), so they do not depend on a compositor.
//
// The X server and the Qt application are made on the first harness and kept
// until the test program ends (a gtest environment tears them down): Qt Quick
// installs its accessibility factory once per process, and a second
// application would come up without it. Tests that make their own Qt
// application therefore run before these (their folders sort first). One
// harness at a time; GUI thread only.

#include "App/Surface/support/SurfaceFakes.hpp"
#include "Surface/panel/PanelModel.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QQuickView>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessory::app::testing {

// The bounding box of the panel's drawn pixels (alpha above a threshold).
struct PixelBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

PixelBox drawnBox(const QImage& image, int alphaThreshold = 128);
// The drawn box of one row, from the left edge to the right edge of the contour.
std::optional<std::pair<int, int>> drawnSpan(const QImage& image, int row, int alphaThreshold = 128);

class XvfbServer {
public:
    // Starts Xvfb on a display it picks itself; `display()` is empty when it
    // could not start.
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }

private:
    int pid_ = -1;
    std::string display_;
};

// The X server and the application shared by every harness of the process.
class ShellViewEnvironment {
public:
    // Nothing when Xvfb could not start.
    static QGuiApplication* application();
    // Ends the application and the server; called once, at the end of the tests.
    static void tearDown();
};

// Runs `body`, a test's checks of the views' accessible interfaces, in a
// new run of this program that runs only the test, and fails the test when
// any of its checks failed there (they are reported in the output). The
// first Qt application of a process to end takes QtQuick's accessibility
// with it, for good: a test of this program that made and ended one of its
// own leaves every later Quick item without an accessible interface.
void inAFreshRun(const std::function<void()>& body);

class ShellViewHarness : public CoordinatorWorld {
public:
    ShellViewHarness();
    // With a login-item controller behind the settings (its first-launch question).
    // And with an update coordinator behind the panel's update sub-model.
    // `configure` changes the model's runtime before the coordinator is made;
    // `configurePanel` adds to what the panel model is given.
    explicit ShellViewHarness(std::shared_ptr<LaunchAtLoginController> launchAtLogin,
                              UpdatesModel::Dependencies updates = {},
                              std::function<void(PreviewRuntimeDependencies&)> configure = {},
                              QSize screen = QSize(1280, 800),
                              std::function<void(PanelModel::Actions&)> configurePanel = {});
    // On a screen of that size (the X server's is 1920 by 1080, which holds it).
    explicit ShellViewHarness(QSize screen);
    ~ShellViewHarness();

    bool ready() const { return view_ != nullptr && view_->status() == QQuickView::Ready; }
    QString errors() const { return errors_; }

    PreviewSurfaceModel& model() { return coordinator->surfaceModel(); }
    PanelModel& panelModel() { return *panelModel_; }
    QQuickView& view() { return *view_; }

    // The delegate's launch: presence, settled.
    void launch();
    // A request with standard motion; returns after `settle` of manual time.
    void request(const boundary::SurfaceRequest& request, std::chrono::milliseconds settle);
    void advance(std::chrono::milliseconds duration);

    // Sizes the view to the panel's current frame and renders it.
    QImage render();
    // The first item of that object name below the root.
    QQuickItem* item(const char* objectName) const;

    int assistiveRequests = 0;

private:
    std::unique_ptr<PanelModel> panelModel_;
    std::unique_ptr<QQuickView> view_;
    QString errors_;
};

} // namespace tessory::app::testing
