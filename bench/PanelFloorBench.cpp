// The floor under the panel's memory: the least program with the Qt the
// application runs, its platform (xcb), its renderer (Qt Quick's software
// renderer) and its typeface, showing one window of the panel's size with one
// QML Text in it, as a process on a virtual X server of 1920 x 1080. Its peak
// resident set (sampled every 100 ms for 3 s after its first frame) split into
// anonymous memory, the window's shared-memory backing store and the pages of
// mapped files, and those by what they are (Qt's libraries, the other
// libraries, the program itself, fonts, ICU's data), as PanelIdleBench splits
// the application's peak with a page open: what of the application's goal is
// Qt's and the system's rather than the panel's own. The window sizes: the
// whole placement envelope of that screen and the open home's box. Needs
// Xvfb; runs in a private home folder.

#include "UserAccountViews/font/PanelFont.hpp"

#include "ChildProcessBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using tessory::bench::BenchDisplay;
using tessory::bench::readBenchChildUntil;
using tessory::bench::spawnBenchChild;

constexpr const char* kFloorFlag = "--floor-window";

// The least program: the window, once drawn, says so and stays.
int floorWindow(int width, int height) {
    // As the application starts: one malloc arena with every block from
    // 128 KiB mapped apart, the QML interpreter without its JIT, the software
    // renderer, the X11 platform, the panel's typeface.
    ::mallopt(M_ARENA_MAX, 1);
    ::setenv("QV4_FORCE_INTERPRETER", "1", 1);
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    int argc = 3;
    char name[] = "tessory-floor";
    char flag[] = "-platform";
    char platform[] = "xcb";
    char* argv[] = {name, flag, platform, nullptr};
    QGuiApplication application(argc, argv);
    tessory::app::usePanelFont();
    QQuickView view;
    view.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                  Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
    view.setColor(Qt::transparent);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nItem { Text { x: 20; y: 20; text: \"Tessory 面板\"; font.pixelSize: 13 } }",
                      QUrl());
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (root == nullptr) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    view.setContent(QUrl(), &component, root);
    view.setGeometry(0, 0, width, height);
    bool said = false;
    QObject::connect(&view, &QQuickWindow::frameSwapped, [&said] {
        if (said) return;
        said = true;
        std::printf("drawn\n");
        std::fflush(stdout);
    });
    view.show();
    return QGuiApplication::exec();
}

// The resident set by what backs it, from the process's memory map.
struct FloorSplit {
    std::map<std::string, long> kib;
    long total() const {
        long sum = 0;
        for (const auto& [what, size] : kib) sum += size;
        return sum;
    }
};

std::string floorKindOf(const std::string& path, const std::string& self) {
    if (path.rfind("/memfd:xorg", 0) == 0 || path.find("SYSV") != std::string::npos) return "backing_store";
    if (path.empty() || path[0] != '/' || path.rfind("/memfd:", 0) == 0) return "anonymous";
    if (path == self) return "file_program";
    if (path.find("libQt6") != std::string::npos || path.find("/qt6/") != std::string::npos) return "file_qt";
    if (path.find("libicudata") != std::string::npos) return "file_icu";
    if (path.find("/fonts/") != std::string::npos || path.ends_with(".ttf") || path.ends_with(".ttc") ||
        path.ends_with(".otf") || path.find("fontconfig") != std::string::npos) {
        return "file_fonts";
    }
    return "file_other_libraries";
}

FloorSplit floorSplit(pid_t pid, const std::string& self) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    std::string kind;
    long rss = 0;
    long anonymous = 0;
    FloorSplit split;
    const auto close = [&] {
        if (kind.empty()) return;
        // A file's private copies (its relocated data) are anonymous memory.
        if (kind.rfind("file_", 0) == 0) {
            split.kib[kind] += rss - anonymous;
            split.kib["anonymous"] += anonymous;
        } else {
            split.kib[kind] += rss;
        }
        rss = anonymous = 0;
    };
    while (std::getline(smaps, line)) {
        const auto space = line.find(' ');
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && space != std::string::npos &&
            line.find('-') < space) {
            close();
            const auto path = line.find('/');
            kind = floorKindOf(path != std::string::npos ? line.substr(path) : std::string(), self);
        } else if (line.rfind("Rss:", 0) == 0) {
            rss = std::stol(line.substr(4));
        } else if (line.rfind("Anonymous:", 0) == 0) {
            anonymous = std::stol(line.substr(10));
        }
    }
    close();
    return split;
}

long floorResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

std::string floorSelf() {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).string();
}

// The arguments: the window's width and height.
void BM_PanelFloor(benchmark::State& state) {
    using namespace std::chrono_literals;
    BenchDisplay display("1920x1080x24");
    if (display.name.empty()) {
        state.SkipWithError("Xvfb is needed");
        return;
    }
    char pattern[] = "/var/tmp/tessory-floor-bench-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) {
        state.SkipWithError("no private home");
        return;
    }
    const std::filesystem::path home = made;
    const std::vector<std::string> environment{"DISPLAY=" + display.name,
                                               "HOME=" + home.string(),
                                               "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                               "XDG_DATA_HOME=" + (home / ".local/share").string(),
                                               "XDG_CACHE_HOME=" + (home / ".cache").string(),
                                               "XDG_RUNTIME_DIR=" + home.string()};
    const auto self = floorSelf();
    for (auto _ : state) {
        int output[2];
        if (::pipe(output) != 0) break;
        const pid_t child =
            spawnBenchChild({self, kFloorFlag, std::to_string(state.range(0)), std::to_string(state.range(1))},
                            environment, output[1], -1);
        ::close(output[1]);
        std::string seen;
        if (child <= 0 || !readBenchChildUntil(output[0], "drawn", seen)) {
            state.SkipWithError(("the window was not drawn: " + seen).c_str());
            if (child > 0) ::kill(child, SIGKILL);
            ::close(output[0]);
            break;
        }
        long peak = 0;
        FloorSplit atPeak;
        for (const auto until = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < until;) {
            if (const long now = floorResidentKiB(child); now > peak) {
                peak = now;
                atPeak = floorSplit(child, self);
            }
            std::this_thread::sleep_for(100ms);
        }
        state.counters["rss_peak_KiB"] = static_cast<double>(peak);
        long files = 0;
        for (const auto& [kind, kib] : atPeak.kib) {
            state.counters[kind + "_KiB"] = static_cast<double>(kib);
            if (kind.rfind("file_", 0) == 0) files += kib;
        }
        state.counters["file_KiB"] = static_cast<double>(files);
        std::ifstream loadavg("/proc/loadavg");
        double load = 0;
        loadavg >> load;
        state.counters["loadavg"] = load;
        ::kill(child, SIGTERM);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(output[0]);
        state.SetIterationTime(1);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}
// The placement envelope of a 1920 x 1080 screen below a 24 px bar (the
// panel's window with a page open), and the open home's contour with its
// margin on it (a window no larger than what is drawn).
BENCHMARK(BM_PanelFloor)
    ->ArgNames({"width", "height"})
    ->Args({1920, 1056})
    ->Args({1408, 768})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kFloorFlag) == 0) return floorWindow(std::atoi(argv[2]), std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
