// The panel's incubation controller: it takes the engine's place and gives
// it back, makes an asynchronous loader's content in slices after the
// window's frames, and finishes it too while the window draws nothing; a
// frame's polish counts as its drawing. The GUI runs in a child process with
// its own X server.

#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/panel/SurfaceFrameIncubation.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using tessory::testing::expect;

TEST(SurfaceFrameIncubationTests, TheSliceIsWhatTheFrameLeaves) {
    const SurfaceFrameIncubation::Options options{
        .frameTarget = 10ms, .minimumSlice = 2ms, .maximumSlice = 6ms, .idleInterval = 16ms};
    const struct {
        const char* name;
        std::chrono::nanoseconds drawing;
        std::chrono::milliseconds slice;
    } cases[] = {
        {"a cheap frame: the longest slice", 1ms, 6ms},
        {"what the target leaves", 6ms, 4ms},
        {"part of a millisecond counts as none left", 7500us, 2ms},
        {"a frame at the target: the shortest slice", 10ms, 2ms},
        {"a frame over the target: still the shortest slice", 30ms, 2ms},
        {"no frame timed yet", -5ms, 6ms},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(SurfaceFrameIncubation::sliceAfter(each.drawing, options), each.slice);
    }
}

// How the child drives the window while the content incubates.
enum class Drive { frames, nothing };
Drive childDrive = Drive::frames;

// An asynchronous loader of more items than one slice makes: the slices must
// come, and more than one.
constexpr const char* kViews = "import QtQuick\n"
                               "Item {\n"
                               "    width: 200; height: 100\n"
                               "    id: root\n"
                               "    property bool spinning: false\n"
                               "    Rectangle {\n"
                               "        width: 10; height: 10; color: \"red\"\n"
                               "        NumberAnimation on rotation { from: 0; to: 360; duration: 500;\n"
                               "                                      loops: Animation.Infinite; running: root.spinning }\n"
                               "    }\n"
                               "    Loader {\n"
                               "        objectName: \"loader\"\n"
                               "        asynchronous: true\n"
                               "        active: false\n"
                               "        sourceComponent: Item {\n"
                               "            Repeater { model: 4000; Rectangle { width: 2; height: 2 } }\n"
                               "        }\n"
                               "    }\n"
                               "}\n";

int makeTheContent(const std::filesystem::path& folder) {
    const auto source = folder / "Content.qml";
    std::ofstream(source) << kViews;
    int argc = 1;
    char name[] = "incubation";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    QQuickView view;
    view.setFlags(Qt::FramelessWindowHint);
    view.resize(200, 100);
    view.setSource(QUrl::fromLocalFile(QString::fromStdString(source.string())));
    for (const auto& error : view.errors()) expect(false, "QML: " + error.toString().toStdString());
    auto* root = view.rootObject();
    auto* loader = tessory::testing::findItem(root, QStringLiteral("loader"));
    expect(loader != nullptr, "the views are loaded");
    if (!loader) return tessory::testing::xvfbChildFailures();

    // Only the driving that the case names can finish the content: the
    // other never comes within the test.
    const bool frames = childDrive == Drive::frames;
    SurfaceFrameIncubation::Options options;
    if (frames) options.idleInterval = std::chrono::hours(1);
    std::vector<std::chrono::milliseconds> slices;
    options.sliceStarted = [&](std::chrono::milliseconds slice) { slices.push_back(slice); };
    {
        SurfaceFrameIncubation incubation(*view.engine(), view, options);
        expect(view.engine()->incubationController() == &incubation, "installed on the engine");
        int drawn = 0;
        QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { ++drawn; });
        if (frames) {
            view.show();
            tessory::testing::waitUntil([&] { return view.isExposed(); }, "the view is shown");
            // A running animation keeps the window drawing frames.
            root->setProperty("spinning", true);
        }
        const int drawnBefore = drawn;
        loader->setProperty("active", true);
        expect(loader->property("status").toInt() == 2, "the content is still being made after it was asked for");
        tessory::testing::waitUntil([&] { return loader->property("status").toInt() == 1; }, "the content is made");
        if (frames) {
            expect(drawn - drawnBefore > 1, "made in slices between more than one frame");
            for (const auto slice : slices)
                expect(slice == options.maximumSlice,
                       "a slice between frames of " + std::to_string(slice.count()) +
                           " ms, longer than its frames leave");
        } else {
            expect(drawn == 0, "no frame was drawn: the timer made it");
            // Nothing waits on a frame: the timer's slices are the longer ones.
            for (const auto slice : slices)
                expect(slice == options.idleSlice, "a slice of the timer of " + std::to_string(slice.count()) + " ms");
        }
    }
    expect(view.engine()->incubationController() == nullptr, "given back when it ends");
    return tessory::testing::xvfbChildFailures();
}

// An item whose polish takes `polishCost` on the frames' clock, polished
// again at every frame, as the layouts and canvases of what a slice made are.
std::chrono::steady_clock::time_point framesClock{};
std::chrono::milliseconds polishCost{0};
class CostlyPolish final : public QQuickItem {
protected:
    void updatePolish() override { framesClock += polishCost; }
};

// Each slice after a frame whose polish alone took `polish` of a 9 ms
// target (2 to 5 ms slices; the frame's own drawing takes no time on the
// frames' clock).
std::vector<std::chrono::milliseconds> slicesAfterPolishOf(std::chrono::milliseconds polish,
                                                           const std::filesystem::path& folder) {
    const auto source = folder / "Content.qml";
    std::ofstream(source) << kViews;
    QQuickView view;
    view.setFlags(Qt::FramelessWindowHint);
    view.resize(200, 100);
    view.setSource(QUrl::fromLocalFile(QString::fromStdString(source.string())));
    auto* root = view.rootObject();
    auto* loader = tessory::testing::findItem(root, QStringLiteral("loader"));
    expect(loader != nullptr, "the views are loaded");
    if (!loader) return {};
    polishCost = polish;
    CostlyPolish costly;
    costly.setParentItem(root);
    std::vector<std::chrono::milliseconds> slices;
    SurfaceFrameIncubation::Options options;
    options.maximumSlice = std::chrono::milliseconds{5};
    options.idleInterval = std::chrono::hours(1);
    options.now = [] { return framesClock; };
    options.sliceStarted = [&](std::chrono::milliseconds slice) { slices.push_back(slice); };
    SurfaceFrameIncubation incubation(*view.engine(), view, options);
    // Polished again for the next frame once a frame is drawn.
    QObject::connect(&view, &QQuickWindow::frameSwapped, &costly, [&costly] { costly.polish(); },
                     Qt::QueuedConnection);
    view.show();
    tessory::testing::waitUntil([&] { return view.isExposed(); }, "the view is shown");
    costly.polish();
    loader->setProperty("active", true);
    tessory::testing::waitUntil([&] { return loader->property("status").toInt() == 1; }, "the content is made");
    polishCost = std::chrono::milliseconds{0};
    return slices;
}

int timeTheFramesPolish(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "incubation-polish";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    const struct {
        const char* name;
        std::chrono::milliseconds polish;
        std::chrono::milliseconds slice;
    } cases[] = {
        {"frames that cost nothing: the longest slices", 0ms, 5ms},
        {"a polish of 6 ms leaves 3 ms", 6ms, 3ms},
        {"a polish past the target: the shortest slices", 12ms, 2ms},
    };
    for (const auto& each : cases) {
        const auto slices = slicesAfterPolishOf(each.polish, folder);
        expect(slices.size() > 1, std::string(each.name) + ": made in more than one slice");
        for (const auto slice : slices)
            expect(slice == each.slice, std::string(each.name) + ": a slice of " + std::to_string(slice.count()) +
                                            " ms, not " + std::to_string(each.slice.count()));
    }
    return tessory::testing::xvfbChildFailures();
}

TEST(SurfaceFrameIncubationTests, AFramesPolishCountsAsItsDrawing) {
    ASSERT_TRUE(tessory::testing::onPath("Xvfb"));
    tessory::testing::TemporaryDirectory folder{"surface-frame-incubation-polish"};
    EXPECT_TRUE(tessory::testing::underXvfb(timeTheFramesPolish, folder.path()));
}

TEST(SurfaceFrameIncubationTests, MakesAsynchronousContentWithOrWithoutFrames) {
    ASSERT_TRUE(tessory::testing::onPath("Xvfb"));
    for (const auto drive : {Drive::frames, Drive::nothing}) {
        SCOPED_TRACE(drive == Drive::frames ? "the window draws frames" : "the window draws nothing");
        tessory::testing::TemporaryDirectory folder{"surface-frame-incubation"};
        childDrive = drive;
        EXPECT_TRUE(tessory::testing::underXvfb(makeTheContent, folder.path()));
    }
}

} // namespace
} // namespace tessory::app
