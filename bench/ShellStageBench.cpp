// The shell's views on a virtual X server, in process: the time from loading
// the views to their first rendered frame with the memory it took, and the
// render time of each frame of a stage change (presence to the control centre
// and back, 16 ms of manual time per frame) after its first, drawn as the
// panel draws it (on the window's update request, into its backing store,
// flushed to the X server, in a window that covers what the panel's window
// covers). A frame must render within one 16 ms frame.
// Needs Xvfb; renders with Qt Quick's software backend, as the panel does on
// a machine without a GPU. Beside each frame's wall time, the processor time
// the process spent on it (all its threads: large fills and the direct
// paintings run on Qt's thread pool), which a busy machine stretches less
// than the wall time. The first opening (which makes
// the expanded content) is reported apart from the later ones (which keep
// it), with the resident memory at rest before it and once it has opened.

#include "App/Surface/support/SurfaceFakes.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/base/QtCompactTextMeasure.hpp"
#include "Surface/panel/SurfaceFrameIncubation.hpp"
#include "Surface/panel/SurfacePanelWindowFit.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"

#include "ChildProcessBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickView>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <poll.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tessory::boundary::PreviewSurfaceInteractionOrigin;
using tessory::boundary::SurfaceMotionPreference;
using tessory::boundary::SurfaceRequest;
using tessory::boundary::SurfaceStage;

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

using tessory::bench::BenchDisplay;

// The application, the coordinator over the manual clock, the panel model and
// the views, as the panel loads them.
struct Shell : tessory::app::testing::CoordinatorWorld {
    std::unique_ptr<tessory::app::PanelModel> panelModel;
    std::unique_ptr<QQuickView> view;
    std::unique_ptr<tessory::app::SurfaceFrameIncubation> incubation;

    Shell() {
        // The strip's texts measured as the application measures them.
        runtime.compactTextMeasure = std::make_shared<tessory::app::QtCompactTextMeasure>();
        makeCoordinator();
        panelModel = std::make_unique<tessory::app::PanelModel>(coordinator->surfaceModel(),
                                                                tessory::app::PanelModel::Actions{});
        coordinator->prepareInitialSurface();
        move(SurfaceRequest::showPresence(), 1s);
    }

    void load() {
        view = std::make_unique<QQuickView>();
        // As the panel incubates: in slices between its frames.
        incubation = std::make_unique<tessory::app::SurfaceFrameIncubation>(*view->engine(), *view);
        view->setColor(Qt::transparent);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->rootContext()->setContextProperty(QStringLiteral("panelModel"), panelModel.get());
        QObject::connect(view.get(), &QQuickWindow::frameSwapped, [this] { ++swapped; });
        view->setSource(QUrl(QStringLiteral("qrc:/tessory/Views/PreviewRootView.qml")));
        view->show();
    }

    void move(const SurfaceRequest& request, std::chrono::milliseconds settle) {
        // The pointer stays on an open control centre and away from the strip.
        displays.mouse = request.stage() == SurfaceStage::controlCenter ? tessory::boundary::SurfaceDisplayPoint{640, 795}
                                                                         : tessory::boundary::SurfaceDisplayPoint{10, 10};
        coordinator->request(request, SurfaceMotionPreference::standard, PreviewSurfaceInteractionOrigin::passiveUpdate);
        scheduler.advance(settle);
    }

    // Lays out and draws one frame as the panel draws it: the window covers
    // the part of the envelope the panel's window covers (the contour and,
    // while it moves, the contour it moves to, with their margin), the views'
    // root keeps the envelope's size shifted by the window's origin; on the
    // window's update request, into its backing store, then flushed to the X
    // server. (A grab would copy the backing store besides, which the panel
    // never does.) False if no frame was drawn.
    bool frame() {
        const int before = swapped;
        const auto bounds = panel->currentFrame;
        const QSize envelope(static_cast<int>(bounds.width), static_cast<int>(bounds.height));
        const auto& host = panel->host;
        const bool settled = !moving();
        QRectF contour = host.contours.empty() ? QRectF() : host.contours.back().path.boundingRect();
        if (!settled && host.morphTarget) contour = contour.united(*host.morphTarget);
        window = tessory::app::SurfacePanelWindowFit::next(
            window, tessory::app::SurfacePanelWindowFit::needed(envelope, contour), settled);
        if (view->geometry() != window) {
            view->setGeometry(window);
            QGuiApplication::sync();
        }
        QCoreApplication::processEvents();
        if (view->rootObject()) {
            view->rootObject()->setPosition(-QPointF(window.topLeft()));
            view->rootObject()->setSize(QSizeF(envelope));
        }
        eventsDone = std::chrono::steady_clock::now();
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(view.get(), &request);
        return swapped > before;
    }
    // The window's part of the envelope.
    QRect window;
    // When the last frame's posted events were done and its render began.
    std::chrono::steady_clock::time_point eventsDone;
    // The frames the window has drawn and flushed.
    int swapped = 0;

    bool moving() const { return coordinator->surfaceModel().renderedMotion().value().contourInFlight; }
};

// A private home for the run, so nothing reads or writes the user's own.
struct PrivateHome {
    std::filesystem::path path;
    PrivateHome() {
        char pattern[] = "/var/tmp/tessory-shell-bench-XXXXXX";
        if (const char* made = ::mkdtemp(pattern)) path = made;
        ::setenv("HOME", path.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (path / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (path / ".local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (path / ".cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    ~PrivateHome() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

std::unique_ptr<QGuiApplication> startApplication(const BenchDisplay& display) {
    static PrivateHome home;
    ::setenv("DISPLAY", display.name.c_str(), 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    static int argc = 3;
    static char name[] = "shell-bench";
    static char flag[] = "-platform";
    static char platform[] = "xcb";
    static char* argv[] = {name, flag, platform, nullptr};
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    tessory::app::SurfaceShellShapeItem::registerType();
    return application;
}

double milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double threadCpuMilliseconds() {
    timespec spent{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return static_cast<double>(spent.tv_sec) * 1e3 + static_cast<double>(spent.tv_nsec) / 1e6;
}

double processCpuMilliseconds() {
    timespec spent{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return static_cast<double>(spent.tv_sec) * 1e3 + static_cast<double>(spent.tv_nsec) / 1e6;
}

// Mean, 95th percentile and maximum of `values` (sorted here).
struct Spread {
    double mean = 0;
    double p95 = 0;
    double max = 0;
};
Spread spreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (const double value : values) sum += value;
    const auto at95 = std::min(values.size() - 1, static_cast<std::size_t>(0.95 * static_cast<double>(values.size())));
    return {sum / static_cast<double>(values.size()), values[at95], values.back()};
}

void BM_ShellFirstFrame(benchmark::State& state) {
    BenchDisplay display("1280x800x24");
    if (display.name.empty()) {
        state.SkipWithError("Xvfb is needed");
        return;
    }
    auto application = startApplication(display);
    for (auto _ : state) {
        Shell shell;
        const long before = residentKiB();
        const auto started = std::chrono::steady_clock::now();
        shell.load();
        const bool drawn = shell.frame();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (!drawn) state.SkipWithError("no frame");
        state.counters["views_rss_KiB"] = static_cast<double>(residentKiB() - before);
        state.counters["rss_KiB"] = static_cast<double>(residentKiB());
    }
}
BENCHMARK(BM_ShellFirstFrame)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// What each frame of every morph made and spent, printed when
// TESSORY_SHELL_BENCH_TRACE is set: the model's step (the bindings it
// re-evaluates), the posted events (where the engine incubates the expanded
// content), the render (polish, synchronisation, paint, flush), the processor time
// of the whole process and of the main thread alone (the rest is the thread
// pool's: the raster engine's fills and the direct paintings), the objects still incubating, the canvases that
// painted, and the objects that appeared in the frame by their type.
// Which canvases painted, by the Canvas's name (its object name, or the QML
// type it stands in) and its size when it painted, each paint counted.
class CanvasPaints {
public:
    void watch(QObject* root) {
        if (!root) return;
        for (QObject* each : root->findChildren<QObject*>()) {
            if (!each->inherits("QQuickCanvasItem") || !watched_.insert(each).second) continue;
            // The paint signal reaches a plain slot only; an action's
            // trigger turns it into a signal a function can follow, which
            // notes each paint with the canvas's size at that moment (a
            // canvas painted twice in a frame paid for two paints).
            auto relay = std::make_unique<QAction>();
            QObject::connect(each, SIGNAL(paint(QRect)), relay.get(), SLOT(trigger()));
            QObject::connect(relay.get(), &QAction::triggered, [this, each] {
                std::string key = nameOf(each);
                if (const auto* item = qobject_cast<QQuickItem*>(each)) {
                    key += '@';
                    key += std::to_string(qRound(item->width()));
                    key += 'x';
                    key += std::to_string(qRound(item->height()));
                }
                ++counts_[key];
            });
            relays_.push_back(std::move(relay));
        }
    }
    // The canvases that painted since the last call, by name and size.
    std::string take() {
        std::string text;
        for (const auto& [name, count] : counts_) text += " " + name + "x" + std::to_string(count);
        counts_.clear();
        return text;
    }

private:
    static std::string nameOf(QObject* canvas) {
        if (!canvas->objectName().isEmpty()) return canvas->objectName().toStdString();
        for (QObject* each = canvas; each; each = each->parent()) {
            std::string type = each->metaObject()->className();
            if (const auto cut = type.find("_QML"); cut != std::string::npos) return type.substr(0, cut);
        }
        return "Canvas";
    }
    std::set<QObject*> watched_;
    std::vector<std::unique_ptr<QAction>> relays_;
    std::map<std::string, int> counts_;
};

// Every object under `root`: its QObject children and, for an item, its
// child items (a Loader's item is only the latter).
void gatherObjects(QObject* root, std::vector<QObject*>& into) {
    std::vector<QObject*> next{root};
    std::set<QObject*> seen{root};
    while (!next.empty()) {
        QObject* each = next.back();
        next.pop_back();
        if (each != root) into.push_back(each);
        auto visit = [&](QObject* child) {
            if (child && seen.insert(child).second) next.push_back(child);
        };
        for (QObject* child : each->children()) visit(child);
        if (auto* item = qobject_cast<QQuickItem*>(each))
            for (QQuickItem* child : item->childItems()) visit(child);
    }
}

struct FrameTrace {
    bool enabled = std::getenv("TESSORY_SHELL_BENCH_TRACE") != nullptr;
    std::map<std::string, int> seen;
    CanvasPaints paints;

    std::map<std::string, int> census(QObject* root) const {
        std::map<std::string, int> counts;
        if (!root) return counts;
        // Items a view made for a model are reached only as child items.
        std::vector<QObject*> all;
        gatherObjects(root, all);
        for (QObject* each : all) ++counts[each->metaObject()->className()];
        return counts;
    }
    void record(int morph, int index, std::chrono::steady_clock::time_point started, double step, double events,
                double render, double cpu, double mainCpu, int incubating, QObject* root, double expansion) {
        if (!enabled) return;
        const auto* interior = root ? root->findChild<QQuickItem*>(QStringLiteral("expandedInterior")) : nullptr;
        const bool content = root && root->findChild<QQuickItem*>(QStringLiteral("productContent"));
        const bool home = root && root->findChild<QQuickItem*>(QStringLiteral("tessory.workspace.home"));
        const auto now = census(root);
        std::string made;
        int total = 0;
        for (const auto& [type, count] : now) {
            const int added = count - (seen.contains(type) ? seen.at(type) : 0);
            if (added <= 0) continue;
            total += added;
            made += " " + type + "x" + std::to_string(added);
        }
        seen = now;
        const std::string painted = paints.take();
        paints.watch(root);
        // The start on the monotonic clock, to find the frame in a profile
        // recorded with `perf record -k CLOCK_MONOTONIC`.
        const double at = std::chrono::duration<double>(started.time_since_epoch()).count();
        std::fprintf(stderr,
                     "morph %2d frame %2d at %.6f: expansion %.3f opacity %.3f content %d home %d: step %5.2f events %5.2f render %5.2f "
                     "total %5.2f ms, processor %5.2f (main thread %5.2f) ms, incubating %d, painted:%s, %d made:%s\n",
                     morph, index, at, expansion, interior ? interior->opacity() : -1.0, content, home, step, events, render,
                     step + events + render, cpu, mainCpu, incubating, painted.c_str(), total, made.c_str());
    }
};

// The objects under each view type (summed over its instances) and under
// each module card, so the largest makings can be found.
void printCensus(QObject* root) {
    if (!root) return;
    std::map<std::string, std::pair<int, int>> byType;
    std::map<std::string, int> byCard;
    std::vector<QObject*> all;
    gatherObjects(root, all);
    for (QObject* each : all) {
        std::string type = each->metaObject()->className();
        if (const auto cut = type.find("_QML"); cut != std::string::npos) type.resize(cut);
        else continue;
        std::vector<QObject*> under;
        gatherObjects(each, under);
        auto& [instances, objects] = byType[type];
        ++instances;
        objects += static_cast<int>(under.size()) + 1;
        const QString name = each->objectName();
        if (name.startsWith(QStringLiteral("tessory.workspace.card.")) || name == QStringLiteral("tessory.workspace.home"))
            byCard[name.toStdString()] = static_cast<int>(under.size()) + 1;
    }
    std::fprintf(stderr, "census: %zu objects under the root\n", all.size());
    std::vector<std::pair<int, std::string>> order;
    for (const auto& [type, counts] : byType)
        order.emplace_back(counts.second, type + " x" + std::to_string(counts.first));
    std::sort(order.rbegin(), order.rend());
    for (std::size_t i = 0; i < order.size() && i < 45; ++i)
        std::fprintf(stderr, "census type %6d %s\n", order[i].first, order[i].second.c_str());
    for (const auto& [name, count] : byCard) std::fprintf(stderr, "census card %6d %s\n", count, name.c_str());
}

// The frames of one kind of opening: the first (which makes the expanded
// content) or the later ones (which keep it).
struct FrameSet {
    std::vector<double> wall;
    std::vector<double> cpu;

    void report(benchmark::State& state, const std::string& prefix) const {
        const auto spread = spreadOf(wall);
        const auto spent = spreadOf(cpu);
        state.counters[prefix + "frames"] = static_cast<double>(wall.size());
        state.counters[prefix + "mean_ms"] = spread.mean;
        state.counters[prefix + "p95_ms"] = spread.p95;
        state.counters[prefix + "max_ms"] = spread.max;
        state.counters[prefix + "cpu_mean_ms"] = spent.mean;
        state.counters[prefix + "cpu_max_ms"] = spent.max;
        state.counters[prefix + "over_16ms"] =
            static_cast<double>(std::count_if(wall.begin(), wall.end(), [](double f) { return f > 16; }));
    }
};

void BM_StageChangeFrame(benchmark::State& state) {
    BenchDisplay display("1280x800x24");
    if (display.name.empty()) {
        state.SkipWithError("Xvfb is needed");
        return;
    }
    auto application = startApplication(display);
    Shell shell;
    shell.load();
    shell.frame();
    const long atRest = residentKiB();
    FrameSet all;
    FrameSet firstOpening;
    FrameSet laterOpenings;
    FrameTrace trace;
    trace.seen = trace.census(shell.view->rootObject());
    double firstFrames = 0;
    int morphs = 0;
    int undrawn = 0;
    for (auto _ : state) {
        for (const auto target : {SurfaceStage::controlCenter, SurfaceStage::presence}) {
            const bool opening = target == SurfaceStage::controlCenter;
            auto& set = opening && morphs == 0 ? firstOpening : laterOpenings;
            // A frame is the model's step (its bindings re-evaluate then) and
            // the render that follows.
            auto started = std::chrono::steady_clock::now();
            shell.move(SurfaceRequest::request(target), 0ms);
            shell.frame();
            firstFrames += milliseconds(std::chrono::steady_clock::now() - started);
            int index = 0;
            while (shell.moving()) {
                started = std::chrono::steady_clock::now();
                const double cpuStarted = processCpuMilliseconds();
                const double mainCpuStarted = threadCpuMilliseconds();
                shell.scheduler.advance(16ms);
                const auto stepped = std::chrono::steady_clock::now();
                const bool drawn = shell.frame();
                const auto evented = shell.eventsDone;
                const auto ended = std::chrono::steady_clock::now();
                const double wall = milliseconds(ended - started);
                const double cpu = processCpuMilliseconds() - cpuStarted;
                const double mainCpu = threadCpuMilliseconds() - mainCpuStarted;
                // A step that changed nothing drew nothing: not a frame.
                if (!drawn) {
                    ++undrawn;
                } else {
                    all.wall.push_back(wall);
                    all.cpu.push_back(cpu);
                    if (opening) {
                        set.wall.push_back(wall);
                        set.cpu.push_back(cpu);
                    }
                }
                // Every morph when traced: the first opening makes the
                // content, the later ones show what a kept content costs.
                if (trace.enabled)
                    trace.record(morphs, index, started, milliseconds(stepped - started), milliseconds(evented - stepped),
                                 milliseconds(ended - evented), cpu, mainCpu,
                                 shell.view->engine()->incubationController()
                                     ? shell.view->engine()->incubationController()->incubatingObjectCount()
                                     : -1,
                                 shell.view->rootObject(),
                                 shell.coordinator->surfaceModel().renderedMotion().value().expansion);
                ++index;
            }
            if (morphs == 0) state.counters["opened_rss_KiB"] = static_cast<double>(residentKiB());
            ++morphs;
        }
    }
    // With TESSORY_SHELL_BENCH_CENSUS set: what the open control centre
    // holds once all its content is made, after the frames were measured.
    if (std::getenv("TESSORY_SHELL_BENCH_CENSUS") != nullptr) {
        shell.move(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
        for (int settle = 0; settle < 40; ++settle) shell.frame();
        printCensus(shell.view->rootObject());
    }
    all.report(state, "frame_");
    firstOpening.report(state, "first_open_");
    laterOpenings.report(state, "later_open_");
    state.counters["rest_rss_KiB"] = static_cast<double>(atRest);
    // The steps of a morph that drew nothing, left out of the frames.
    state.counters["undrawn_steps"] = undrawn;
    state.counters["first_frame_mean_ms"] = morphs ? firstFrames / morphs : 0;
}
BENCHMARK(BM_StageChangeFrame)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
