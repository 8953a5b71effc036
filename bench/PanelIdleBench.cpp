// The panel at rest, as a process on a virtual X server: the time from process
// start to the first drawn panel frame, resident memory once it has started,
// and the CPU time and the wake-ups (context switches) of all its threads over
// 30 s idle, once with the strip at rest and once with the panel hidden (the
// notch switched off in the stored preferences). Nothing of the panel should
// run in either. The strip at rest is also measured on a 1920x1080 screen,
// and the part of the resident set that is the window's X shared-memory
// backing store is counted apart, and the resident set is split into
// anonymous memory and pages of mapped files. Every module is on (the Codex
// accounts too, which read the command line's login every few seconds). The
// memory cases run once on a quiet machine and once beside ten busy threads of
// the benchmark's own (pin the benchmark to two cores with taskset: the
// application inherits the pinning, so the threads make a load of ten on its
// cores). The closed case counts the wake-ups, processor time and files
// written over a minute with the panel closed. The first frame is also timed
// alone over repeated starts, alternating with another build's executable
// when TESSORY_PANEL_BENCH_BASELINE names one, on a private session bus as in
// a desktop session (and once with none, as it was first measured). Runs in
// a private home folder; needs Xvfb (and dbus-daemon).

#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryProductModel/preferences/ProductPreferences.hpp"

#include "ChildProcessBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using tessory::bench::BenchDisplay;
using tessory::bench::readBenchChildUntil;
using tessory::bench::spawnBenchChild;

// Appends to `seen` what the child has written so far, without waiting.
void readAvailable(int fd, std::string& seen) {
    for (;;) {
        pollfd descriptor{fd, POLLIN, 0};
        if (::poll(&descriptor, 1, 0) <= 0) return;
        char buffer[4096];
        const auto count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0) return;
        seen.append(buffer, static_cast<std::size_t>(count));
    }
}

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// The resident part of the process's shared-memory segments (the X backing
// store of the panel's window).
long sharedMemoryKiB(pid_t pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    bool shared = false;
    long total = 0;
    while (std::getline(smaps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find(' ') != std::string::npos &&
            line.find('-') < line.find(' ')) {
            shared = line.find("/memfd:xorg") != std::string::npos || line.find("SYSV") != std::string::npos;
        } else if (shared && line.rfind("Rss:", 0) == 0) {
            total += std::stol(line.substr(4));
        }
    }
    return total;
}

// The resident set split by what backs it: anonymous memory (heap, stacks,
// the QML heap and the private copies of library data), clean
// pages of mapped files (code, fonts, ICU data), and how many files are
// mapped. Only the first is the process's own; the rest the kernel may drop
// and read again.
struct ResidentSplit {
    long anonymousKiB = 0;
    long fileKiB = 0;
    long mappedFiles = 0;
};

ResidentSplit residentSplit(pid_t pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    std::string mapping;
    std::set<std::string> files;
    long rss = 0;
    long anonymous = 0;
    ResidentSplit split;
    const auto close = [&] {
        // The QML engine's heaps are memory files of its own: counted as
        // anonymous, as the window's backing store is not counted here.
        const bool ownMemoryFile = mapping.rfind("/memfd:", 0) == 0 && mapping.find("/memfd:xorg") != 0;
        const bool file = mapping.rfind('/', 0) == 0 && mapping.rfind("/memfd:", 0) != 0;
        split.anonymousKiB += ownMemoryFile ? rss : anonymous;
        if (file) split.fileKiB += rss - anonymous;
        if (file && rss > 0) files.insert(mapping);
        rss = anonymous = 0;
    };
    while (std::getline(smaps, line)) {
        const auto space = line.find(' ');
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && space != std::string::npos &&
            line.find('-') < space) {
            close();
            const auto path = line.find('/');
            mapping = path != std::string::npos ? line.substr(path) : std::string();
        } else if (line.rfind("Rss:", 0) == 0) {
            rss = std::stol(line.substr(4));
        } else if (line.rfind("Anonymous:", 0) == 0) {
            anonymous = std::stol(line.substr(10));
        }
    }
    close();
    split.mappedFiles = static_cast<long>(files.size());
    return split;
}

// The resident set from the kernel's summary (one short read, cheap enough
// to sample every 20 ms): anonymous memory, pages of mapped files and shared
// memory (the window's X backing store and the QML engine's memory files).
struct ResidentRollup {
    long residentKiB = 0;
    long anonymousKiB = 0;
    long fileKiB = 0;
    long sharedKiB = 0;
};

ResidentRollup residentRollup(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    ResidentRollup rollup;
    const auto value = [&line](std::size_t from) { return std::stol(line.substr(from)); };
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) rollup.residentKiB = value(6);
        else if (line.rfind("RssAnon:", 0) == 0) rollup.anonymousKiB = value(8);
        else if (line.rfind("RssFile:", 0) == 0) rollup.fileKiB = value(8);
        else if (line.rfind("RssShmem:", 0) == 0) rollup.sharedKiB = value(9);
    }
    return rollup;
}

// Per thread: the time it spent on a CPU, in nanoseconds, from the
// scheduler's counters (the tick counts of /proc/<pid>/stat are 10 ms
// coarse), and its voluntary plus involuntary context switches (each wake-up
// counts, also those too short to show as CPU time).
struct ThreadCounters {
    double onCPU = 0;
    long switches = 0;
    std::string name; // the thread's name; the process's first thread is "main"
};

std::map<std::string, ThreadCounters> threadCounters(pid_t pid) {
    std::map<std::string, ThreadCounters> threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        ThreadCounters counters;
        std::ifstream schedstat(task.path() / "schedstat");
        schedstat >> counters.onCPU;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                counters.switches += std::stol(line.substr(line.find(':') + 1));
            }
        }
        const auto tid = task.path().filename().string();
        if (tid == std::to_string(pid)) {
            counters.name = "main";
        } else {
            std::ifstream comm(task.path() / "comm");
            std::getline(comm, counters.name);
        }
        threads.emplace(tid, counters);
    }
    return threads;
}

// The wake-ups between two readings by thread name (threads of one name
// summed), so a run says which threads woke, not only how often.
std::map<std::string, long> wakeupsByName(const std::map<std::string, ThreadCounters>& before,
                                          const std::map<std::string, ThreadCounters>& after) {
    std::map<std::string, long> byName;
    for (const auto& [thread, counters] : after) {
        const auto earlier = before.find(thread);
        byName[counters.name] += counters.switches - (earlier != before.end() ? earlier->second.switches : 0);
    }
    return byName;
}

// What the threads did between two readings: a thread that ended in between
// counts with nothing (its last counts are gone with it), one that began
// counts whole, so a thread ending never makes the sum negative.
ThreadCounters activityBetween(const std::map<std::string, ThreadCounters>& before,
                               const std::map<std::string, ThreadCounters>& after) {
    ThreadCounters total;
    for (const auto& [thread, counters] : after) {
        const auto earlier = before.find(thread);
        total.onCPU += counters.onCPU - (earlier != before.end() ? earlier->second.onCPU : 0);
        total.switches += counters.switches - (earlier != before.end() ? earlier->second.switches : 0);
    }
    return total;
}

// The application of this build tree.
// TESSORY_PANEL_BENCH_APPLICATION names another build's executable, so that
// two builds are measured by the same benchmark.
std::string applicationExecutable() {
    const char* other = std::getenv("TESSORY_PANEL_BENCH_APPLICATION");
    return other && *other ? other : TESSORY_APP_EXECUTABLE;
}

// Threads that keep a processor busy until they are let go: the load of a
// busy machine, made where the benchmark runs (and its application, which
// inherits the benchmark's processor pinning).
class BusyThreads {
public:
    explicit BusyThreads(int count) {
        for (int index = 0; index < count; ++index) {
            threads_.emplace_back([this] {
                volatile std::uint64_t spin = 0;
                while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
            });
        }
    }
    ~BusyThreads() {
        stop_ = true;
        for (auto& thread : threads_) thread.join();
    }
    BusyThreads(const BusyThreads&) = delete;
    BusyThreads& operator=(const BusyThreads&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// The load average over the last minute, as the note reports it.
double loadAverage() {
    std::ifstream file("/proc/loadavg");
    double load = 0;
    file >> load;
    return load;
}

// Every regular file below `folder` with its modification time and size: two
// readings tell which files were written in between.
std::map<std::string, std::pair<std::int64_t, std::uintmax_t>> filesBelow(const std::filesystem::path& folder) {
    std::map<std::string, std::pair<std::int64_t, std::uintmax_t>> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        if (!it->is_regular_file(ignored)) continue;
        const auto written = std::filesystem::last_write_time(it->path(), ignored).time_since_epoch().count();
        files[it->path().string()] = {written, it->file_size(ignored)};
    }
    return files;
}

// The files below `folder` written between the readings, by their paths below it.
std::vector<std::string> filesWrittenBetween(const std::map<std::string, std::pair<std::int64_t, std::uintmax_t>>& before,
                                             const std::map<std::string, std::pair<std::int64_t, std::uintmax_t>>& after,
                                             const std::filesystem::path& folder) {
    std::vector<std::string> written;
    for (const auto& [path, stamp] : after) {
        const auto earlier = before.find(path);
        if (earlier == before.end() || earlier->second != stamp)
            written.push_back(std::filesystem::path(path).lexically_relative(folder).string());
    }
    return written;
}

// The application's environment on `display` with every folder it writes in
// the private `home` (else Qt makes a runtime folder under /tmp and leaves it).
std::vector<std::string> privateEnvironment(const std::string& display, const std::filesystem::path& home) {
    return {"DISPLAY=" + display,
            "HOME=" + home.string(),
            "XDG_CONFIG_HOME=" + (home / ".config").string(),
            "XDG_DATA_HOME=" + (home / ".local/share").string(),
            "XDG_CACHE_HOME=" + (home / ".cache").string(),
            "CODEX_HOME=" + (home / ".codex").string(),
            "XDG_RUNTIME_DIR=" + home.string()};
}

// A private home whose stored preferences show the notch or switch it off,
// with every module on (the Codex accounts switched on too) and an empty
// Codex home for the command line's reader.
std::filesystem::path privateHome(bool notchVisible) {
    char pattern[] = "/var/tmp/tessory-bench-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) return {};
    const std::filesystem::path home = made;
    tessory::platform::UserFolderEnvironment folders{home.string(), (home / ".local/share").string(),
                                                     (home / ".config").string()};
    std::filesystem::create_directories(*folders.xdgConfigHome);
    std::filesystem::create_directories(*folders.xdgDataHome);
    auto preferences =
        tessory::product::ProductPreferenceStore::standard(tessory::boundary::TessoryIdentityDescriptor::stable(), folders);
    preferences.setNotchVisible(notchVisible);
    preferences.defaults().set("codexLivePluginEnabled", tessory::platform::UserDefaultsValue::boolean(true));
    preferences.defaults().set("workspaceModulesDisabled.v1", tessory::platform::UserDefaultsValue::stringArray({}));
    preferences.defaults().synchronize();
    std::filesystem::create_directories(home / ".codex");
    std::filesystem::permissions(home / ".codex", std::filesystem::perms::owner_all);
    return home;
}

void runIdle(benchmark::State& state, bool notchVisible, const std::string& screen = "1280x800x24",
             int busyThreads = 0, std::chrono::seconds idle = std::chrono::seconds(30)) {
    BenchDisplay display(screen);
    if (display.name.empty()) {
        state.SkipWithError("Xvfb is needed");
        return;
    }
    const auto home = privateHome(notchVisible);
    const auto environment = privateEnvironment(display.name, home);
    for (auto _ : state) {
        int output[2];
        if (::pipe(output) != 0) break;
        const auto started = std::chrono::steady_clock::now();
        // A network namespace of its own: the panel's modules fetch on their own.
        const pid_t app = spawnBenchChild({"unshare", "--net", "--map-root-user", applicationExecutable()}, environment,
                                          output[1], -1);
        ::close(output[1]);
        std::string seen;
        // A hidden panel draws nothing and settles no stage: give it the time
        // a visible one needs.
        const bool drawn = app > 0 && (notchVisible ? readBenchChildUntil(output[0], "first panel frame", seen) : true);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        if (!drawn || (notchVisible && !readBenchChildUntil(output[0], "stage presence settled", seen))) {
            state.SkipWithError(("the application did not settle: " + seen).c_str());
            break;
        }
        // The time is that of the first frame; a hidden panel draws none.
        state.SetIterationTime(notchVisible ? std::chrono::duration<double>(elapsed).count() : 0.0);
        // Let start-up work that ends by itself (the account restoration) finish.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        BusyThreads load(busyThreads);
        if (busyThreads > 0) std::this_thread::sleep_for(std::chrono::seconds(2));
        state.counters["rss_start_KiB"] = static_cast<double>(residentKiB(app));
        state.counters["backing_store_KiB"] = static_cast<double>(sharedMemoryKiB(app));
        const auto split = residentSplit(app);
        state.counters["rss_anonymous_KiB"] = static_cast<double>(split.anonymousKiB);
        state.counters["rss_file_KiB"] = static_cast<double>(split.fileKiB);
        state.counters["mapped_files"] = static_cast<double>(split.mappedFiles);
        const auto filesBefore = filesBelow(home);
        const auto before = threadCounters(app);
        std::this_thread::sleep_for(idle);
        const auto after = threadCounters(app);
        const auto activity = activityBetween(before, after);
        const auto span = std::to_string(idle.count()) + "s";
        state.counters["cpu_idle" + span + "_ms"] = activity.onCPU / 1e6;
        state.counters["wakeups_idle" + span] = static_cast<double>(activity.switches);
        const auto written = filesWrittenBetween(filesBefore, filesBelow(home), home);
        state.counters["files_written_idle" + span] = static_cast<double>(written.size());
        std::string names;
        for (const auto& name : written) names += (names.empty() ? "" : " ") + name;
        std::string label = names.empty() ? "" : "written: " + names;
        for (const auto& [name, switches] : wakeupsByName(before, after)) {
            if (switches > 0) label += (label.empty() ? "" : " ") + name + "=" + std::to_string(switches);
        }
        if (!label.empty()) state.SetLabel(label);
        state.counters["rss_idle" + span + "_KiB"] = static_cast<double>(residentKiB(app));
        state.counters["loadavg"] = loadAverage();
        ::kill(app, SIGTERM);
        int status = 0;
        ::waitpid(app, &status, 0);
        ::close(output[0]);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

// A stand-in tray on a private session bus: it takes the status item's
// registration and, for each line read on its input, clicks the menu's next
// page item (every item but the notch toggle, the separators and quit) as a
// host would, then prints "clicked <label>".
constexpr const char* kTrayScript = R"(import sys, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(sys.argv[1])
pages = []
def next_page(source, condition):
    if not sys.stdin.readline() or not pages:
        print("done", flush=True)
        return False
    service, (number, label) = pages[0][0], pages.pop(0)[1]
    menu = dbus.Interface(bus.get_object(service, "/MenuBar"), "com.canonical.dbusmenu")
    empty = dbus.String("", variant_level=1)
    menu.Event(0, "opened", empty, dbus.UInt32(0))
    menu.Event(number, "clicked", empty, dbus.UInt32(0))
    menu.Event(0, "closed", empty, dbus.UInt32(0))
    print("clicked", label, flush=True)
    return True
def listed(service):
    menu = dbus.Interface(bus.get_object(service, "/MenuBar"), "com.canonical.dbusmenu")
    revision, layout = menu.GetLayout(0, -1, [])
    items = [child for child in layout[2] if child[1].get("type") != "separator"]
    for child in items[:1] + items[2:-1]:
        pages.append((service, (child[0], str(child[1].get("label")))))
    print("listed", len(pages), flush=True)
    GLib.io_add_watch(sys.stdin, GLib.IO_IN, next_page)
    return False
class Watcher(dbus.service.Object):
    @dbus.service.method("org.kde.StatusNotifierWatcher", in_signature="s", out_signature="")
    def RegisterStatusNotifierItem(self, service):
        GLib.timeout_add(200, listed, service)
watcher = Watcher(bus, "/StatusNotifierWatcher")
bus.request_name("org.kde.StatusNotifierWatcher")
print("ready", flush=True)
GLib.MainLoop().run()
)";

struct Child {
    pid_t pid = -1;
    int output = -1;
    int input = -1;
    std::string seen;
    ~Child() {
        if (input >= 0) ::close(input);
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        if (output >= 0) ::close(output);
    }
};

// A child whose standard output (and error) is read through a pipe, and
// whose standard input is written through one when `withInput`.
bool start(Child& child, const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
           bool withInput) {
    int output[2];
    int input[2] = {-1, -1};
    if (::pipe(output) != 0 || (withInput && ::pipe(input) != 0)) return false;
    child.pid = spawnBenchChild(arguments, environment, output[1], -1, input[0]);
    ::close(output[1]);
    child.output = output[0];
    if (withInput) {
        ::close(input[0]);
        child.input = input[1];
    }
    return child.pid > 0;
}

// A private session bus listening on a path socket in `home` (the
// application runs in a network namespace of its own, where an abstract
// socket of this one is out of reach); its address, or empty when none
// started.
std::string startSessionBus(Child& bus, const std::filesystem::path& home) {
    if (!start(bus,
               {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address",
                "--address=unix:dir=" + home.string()},
               {}, false) ||
        !readBenchChildUntil(bus.output, "\n", bus.seen)) {
        return {};
    }
    return bus.seen.substr(0, bus.seen.find('\n'));
}

void pointTo(const std::string& display, int x, int y) {
    Child mover;
    if (start(mover, {"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, {"DISPLAY=" + display}, false)) {
        int status = 0;
        ::waitpid(mover.pid, &status, 0);
        mover.pid = -1;
    }
}

// The panel of the shipped application at 1920 x 1080, opened on each page
// its status menu offers, one after the other, then closed: resident memory
// at rest, the most it held with a page open (3 s after the page was asked
// for, and the peak sampled every 20 ms while it was made (a peak of the
// pages touched once while it is made lasts only a few frames), with how long
// after the ask the peak came and what its page held 3 s after), once the
// panel closed, and a minute later, when the pages' content has been let go, with
// what the closed minute cost (processor time, wake-ups, files written) and,
// in the label, the pictures the application's stores kept until it let go
// of them (those no item showed soon after the closing, the rest with the
// content), each picture's KiB. `busyThreads` run beside it.
void runAfterEveryPage(benchmark::State& state, int busyThreads) {
    using namespace std::chrono_literals;
    BusyThreads load(busyThreads);
    BenchDisplay display("1920x1080x24");
    if (display.name.empty()) {
        state.SkipWithError("Xvfb is needed");
        return;
    }
    const auto home = privateHome(true);
    for (auto _ : state) {
        Child bus;
        const auto address = startSessionBus(bus, home);
        if (address.empty()) {
            state.SkipWithError("dbus-daemon is needed");
            break;
        }
        const auto script = home / "tray.py";
        std::ofstream(script) << kTrayScript;
        Child tray;
        if (!start(tray, {"/usr/bin/python3", script.string(), address}, {}, true) ||
            !readBenchChildUntil(tray.output, "ready", tray.seen)) {
            state.SkipWithError(("the stand-in tray did not start: " + tray.seen).c_str());
            break;
        }
        auto environment = privateEnvironment(display.name, home);
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
        Child app;
        start(app, {"unshare", "--net", "--map-root-user", applicationExecutable()}, environment, false);
        if (!readBenchChildUntil(app.output, "stage presence settled", app.seen) ||
            !readBenchChildUntil(tray.output, "listed", tray.seen)) {
            state.SkipWithError(("the application did not settle: " + app.seen + tray.seen).c_str());
            break;
        }
        std::this_thread::sleep_for(2s);
        state.counters["rss_rest_KiB"] = static_cast<double>(residentKiB(app.pid));
        long most = 0;
        long peak = 0;
        ResidentRollup atPeak;
        std::string peakPage;
        // How long after its page was asked for the peak came, and the most
        // held once that page's first seconds had passed: a peak within the
        // page's making, well above what the page holds after, is what making
        // it touched (code, fonts, transient pictures) rather than what stays.
        double peakAfter = 0;
        long settledAfterPeak = 0;
        ResidentRollup settledSplit;
        double pages = 0;
        for (;;) {
            if (::write(tray.input, "next\n", 5) != 5) break;
            std::string line;
            if (!readBenchChildUntil(tray.output, "\n", line)) break;
            tray.seen += line;
            if (line.rfind("clicked", 0) != 0) break;
            ++pages;
            // The page is made between the frames of the opening; the peak
            // is sampled while it is made, the settled figure after it.
            const auto shownAt = std::chrono::steady_clock::now();
            // With TESSORY_PANEL_BENCH_TIMELINE naming a file: each sample
            // of the first page (seconds after the ask, resident, anonymous
            // and file KiB), to tell when its memory comes and goes.
            std::ofstream timeline;
            if (const char* file = std::getenv("TESSORY_PANEL_BENCH_TIMELINE"); file && *file && pages == 1)
                timeline.open(file);
            while (std::chrono::steady_clock::now() - shownAt < 3s) {
                const auto sampled = residentRollup(app.pid);
                if (timeline.is_open()) {
                    timeline << std::chrono::duration<double>(std::chrono::steady_clock::now() - shownAt).count()
                             << ' ' << sampled.residentKiB << ' ' << sampled.anonymousKiB << ' ' << sampled.fileKiB
                             << '\n';
                }
                if (sampled.residentKiB > peak) {
                    peak = sampled.residentKiB;
                    atPeak = sampled;
                    peakPage = line.substr(8, line.find('\n') - 8);
                    peakAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - shownAt).count();
                    settledAfterPeak = -1;
                    // With TESSORY_PANEL_BENCH_PEAK_SMAPS naming a file: the
                    // whole memory map at the peak, to tell what makes it.
                    if (const char* file = std::getenv("TESSORY_PANEL_BENCH_PEAK_SMAPS"); file && *file) {
                        std::ifstream smaps("/proc/" + std::to_string(app.pid) + "/smaps");
                        std::ofstream(file) << smaps.rdbuf();
                    }
                }
                std::this_thread::sleep_for(20ms);
            }
            const auto settled = residentRollup(app.pid);
            if (settledAfterPeak < 0) {
                settledAfterPeak = settled.residentKiB;
                settledSplit = settled;
            }
            most = std::max(most, settled.residentKiB);
        }
        state.counters["rss_pages_peak_anonymous_KiB"] = static_cast<double>(atPeak.anonymousKiB);
        state.counters["rss_pages_peak_file_KiB"] = static_cast<double>(atPeak.fileKiB);
        state.counters["rss_pages_peak_shared_KiB"] = static_cast<double>(atPeak.sharedKiB);
        state.counters["pages"] = pages;
        state.counters["rss_pages_peak_after_s"] = peakAfter;
        state.counters["rss_peak_page_settled_KiB"] = static_cast<double>(settledAfterPeak);
        state.counters["rss_peak_page_settled_anonymous_KiB"] = static_cast<double>(settledSplit.anonymousKiB);
        state.counters["rss_peak_page_settled_file_KiB"] = static_cast<double>(settledSplit.fileKiB);
        state.counters["rss_pages_max_KiB"] = static_cast<double>(most);
        state.counters["rss_pages_peak_KiB"] = static_cast<double>(std::max(peak, most));
        // Into the panel and out of it: it closes to the strip (which the
        // log says; on a busy machine that can take a while).
        // What it said while the pages opened is not the closing.
        readAvailable(app.output, app.seen);
        const auto beforeClosing = app.seen.size();
        pointTo(display.name, 960, 200);
        std::this_thread::sleep_for(1s);
        pointTo(display.name, 960, 1000);
        const auto leftAt = std::chrono::steady_clock::now();
        state.counters["closed"] =
            readBenchChildUntil(app.output, "stage presence settled", app.seen, beforeClosing) ? 1 : 0;
        state.counters["closing_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - leftAt).count();
        std::this_thread::sleep_for(5s);
        state.counters["rss_closed_KiB"] = static_cast<double>(residentKiB(app.pid));
        const auto filesBefore = filesBelow(home);
        const auto before = threadCounters(app.pid);
        std::this_thread::sleep_for(60s);
        state.counters["rss_closed60s_KiB"] = static_cast<double>(residentKiB(app.pid));
        // With TESSORY_PANEL_BENCH_CLOSED_SMAPS naming a file: the whole
        // memory map a minute after closing, to tell what stays.
        if (const char* file = std::getenv("TESSORY_PANEL_BENCH_CLOSED_SMAPS"); file && *file) {
            std::ifstream smaps("/proc/" + std::to_string(app.pid) + "/smaps");
            std::ofstream(file) << smaps.rdbuf();
        }
        const auto activity = activityBetween(before, threadCounters(app.pid));
        state.counters["cpu_closed60s_ms"] = activity.onCPU / 1e6;
        state.counters["wakeups_closed60s"] = static_cast<double>(activity.switches);
        state.counters["files_written_closed60s"] =
            static_cast<double>(filesWrittenBetween(filesBefore, filesBelow(home), home).size());
        readAvailable(app.output, app.seen);
        std::string label = "peak on \"" + peakPage + "\"";
        // What the stores let go of while the pages were open and soon after
        // the closing (the pictures no item showed), summed, and what they
        // still held when the content went.
        constexpr std::string_view kUnshown = "kept pictures no view shows let go: ";
        constexpr std::string_view kInAll = "in all ";
        long unshownKiB = 0;
        int unshownSteps = 0;
        for (auto at = app.seen.find(kUnshown); at != std::string::npos; at = app.seen.find(kUnshown, at + 1)) {
            const auto end = app.seen.find('\n', at);
            const auto sum = app.seen.rfind(kInAll, end);
            if (sum == std::string::npos || sum < at) continue;
            unshownKiB += std::atol(app.seen.c_str() + sum + kInAll.size());
            ++unshownSteps;
        }
        state.counters["pictures_unshown_let_go_KiB"] = static_cast<double>(unshownKiB);
        label += "; pictures no item showed let go " + std::to_string(unshownSteps) + " times";
        constexpr std::string_view kKept = "kept pictures let go: ";
        if (const auto kept = app.seen.rfind(kKept); kept != std::string::npos) {
            const auto end = app.seen.find('\n', kept);
            label += "; " + app.seen.substr(kept, end == std::string::npos ? std::string::npos : end - kept);
        }
        state.SetLabel(label);
        const auto split = residentSplit(app.pid);
        state.counters["rss_closed60s_anonymous_KiB"] = static_cast<double>(split.anonymousKiB);
        state.counters["rss_closed60s_file_KiB"] = static_cast<double>(split.fileKiB);
        state.counters["loadavg"] = loadAverage();
        state.SetIterationTime(1);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}
void BM_PanelMemoryAfterEveryPage(benchmark::State& state) { runAfterEveryPage(state, static_cast<int>(state.range(0))); }
// The argument: busy threads beside the application.
BENCHMARK(BM_PanelMemoryAfterEveryPage)->Arg(0)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One start of `executable` in `home` on `display`, on the session bus at
// `busAddress` (none when empty): the wall time from process start to the
// first drawn panel frame and the processor time all its threads spent until
// then (the process is stopped as soon as the frame is reported, so what it
// does after it is not counted). False when it drew none.
struct FirstFrame {
    double wallMs = 0;
    double cpuMs = 0;
    // Of the processor time, what ran in the process's own code and what the
    // kernel spent for it (mostly page faults, which a machine short of
    // memory for its page cache makes far slower).
    double userMs = 0;
    double systemMs = 0;
};
bool startToFirstFrame(const std::string& executable, const std::filesystem::path& home, const std::string& display,
                       const std::string& busAddress, FirstFrame& measured, std::string& seen) {
    int output[2];
    if (::pipe(output) != 0) return false;
    auto environment = privateEnvironment(display, home);
    if (!busAddress.empty()) environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress);
    const auto started = std::chrono::steady_clock::now();
    const pid_t app = spawnBenchChild({"unshare", "--net", "--map-root-user", executable}, environment, output[1], -1);
    ::close(output[1]);
    const bool drawn = app > 0 && readBenchChildUntil(output[0], "first panel frame", seen);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (app > 0) ::kill(app, SIGSTOP);
    if (drawn) {
        measured.wallMs = std::chrono::duration<double, std::milli>(elapsed).count();
        measured.cpuMs = activityBetween({}, threadCounters(app)).onCPU / 1e6;
    }
    if (app > 0) {
        ::kill(app, SIGKILL);
        int status = 0;
        rusage usage{};
        ::wait4(app, &status, 0, &usage);
        const auto ms = [](const timeval& time) { return static_cast<double>(time.tv_sec) * 1e3 + time.tv_usec / 1e3; };
        measured.userMs = ms(usage.ru_utime);
        measured.systemMs = ms(usage.ru_stime);
    }
    ::close(output[0]);
    return drawn;
}

// Waits (up to 2 s) until the bus at `address` no longer lists the name the
// stopped application held, so that the next start claims it instead of
// asking a copy that is gone.
bool nameReleased(const std::string& address) {
    using namespace std::chrono_literals;
    const auto name = tessory::boundary::TessoryIdentityDescriptor::stable().bundleIdentifier;
    const auto until = std::chrono::steady_clock::now() + 2s;
    do {
        Child ask;
        if (!start(ask,
                   {"dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus",
                    "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name},
                   {}, false)) {
            return false;
        }
        readBenchChildUntil(ask.output, "boolean", ask.seen);
        readBenchChildUntil(ask.output, "\n", ask.seen);
        if (ask.seen.find("boolean false") != std::string::npos) return true;
        std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The first opening alone, started the first argument's number of times
// with a warm cache (after one start not counted): the median wall and
// processor time to the first panel frame. With TESSORY_PANEL_BENCH_BASELINE
// naming another build's executable, the starts alternate between the two,
// each in a home of its own, so both are measured in one run on the same
// load; the baseline's figures are the baseline_* counters.
// The second argument: 1 starts each build on a private session bus of its
// own, as a desktop session always has one, started before the first start
// (which has it activate the Secret Service, as a session runs one) and
// ended after the last; 0 starts it with no bus, where libdbus launches one
// itself (dbus-launch, a child process the start waits for: in the wall
// time, not in the processor time of the application's threads).
void BM_PanelFirstFrame(benchmark::State& state) {
    const bool withBus = state.range(1) != 0;
    BenchDisplay display("1280x800x24");
    if (display.name.empty()) {
        state.SkipWithError("Xvfb is needed");
        return;
    }
    const char* other = std::getenv("TESSORY_PANEL_BENCH_BASELINE");
    std::vector<std::pair<std::string, std::string>> builds = {{"", applicationExecutable()}};
    if (other && *other) builds.emplace_back("baseline_", other);
    std::vector<std::filesystem::path> homes;
    for (std::size_t index = 0; index < builds.size(); ++index) homes.push_back(privateHome(true));
    // A bus per build for the whole run, as a session's: what the first start
    // has it activate (the Secret Service) runs on for the later ones.
    std::vector<Child> buses(builds.size());
    std::vector<std::string> addresses(builds.size());
    for (std::size_t index = 0; withBus && index < builds.size(); ++index) {
        addresses[index] = startSessionBus(buses[index], homes[index]);
        if (addresses[index].empty()) {
            state.SkipWithError("dbus-daemon is needed");
            return;
        }
    }
    for (auto _ : state) {
        std::vector<std::vector<double>> wall(builds.size()), cpu(builds.size()), user(builds.size()),
            system(builds.size());
        bool failed = false;
        for (int start = -1; start < state.range(0) && !failed; ++start) {
            for (std::size_t index = 0; index < builds.size(); ++index) {
                FirstFrame measured;
                std::string seen;
                if (!startToFirstFrame(builds[index].second, homes[index], display.name, addresses[index], measured,
                                       seen) ||
                    (withBus && !nameReleased(addresses[index]))) {
                    state.SkipWithError(("no first panel frame: " + seen).c_str());
                    failed = true;
                    break;
                }
                if (start < 0) continue;
                wall[index].push_back(measured.wallMs);
                cpu[index].push_back(measured.cpuMs);
                user[index].push_back(measured.userMs);
                system[index].push_back(measured.systemMs);
            }
        }
        if (failed) break;
        for (std::size_t index = 0; index < builds.size(); ++index) {
            state.counters[builds[index].first + "first_frame_ms"] = medianOf(wall[index]);
            state.counters[builds[index].first + "first_frame_cpu_ms"] = medianOf(cpu[index]);
            state.counters[builds[index].first + "first_frame_user_ms"] = medianOf(user[index]);
            state.counters[builds[index].first + "first_frame_system_ms"] = medianOf(system[index]);
        }
        if (builds.size() > 1 && medianOf(cpu[1]) > 0) {
            state.counters["cpu_ratio"] = medianOf(cpu[0]) / medianOf(cpu[1]);
            state.counters["wall_ratio"] = medianOf(wall[0]) / medianOf(wall[1]);
            if (medianOf(user[1]) > 0) state.counters["user_ratio"] = medianOf(user[0]) / medianOf(user[1]);
        }
        state.counters["loadavg"] = loadAverage();
        state.SetIterationTime(medianOf(wall[0]) / 1e3);
    }
    buses.clear();
    std::error_code ignored;
    for (const auto& home : homes) std::filesystem::remove_all(home, ignored);
}
// The arguments: starts of each build; a private session bus (1) or none (0).
BENCHMARK(BM_PanelFirstFrame)
    ->ArgNames({"starts", "bus"})
    ->Args({15, 1})
    ->Args({15, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_PanelAtRest(benchmark::State& state) { runIdle(state, true, "1280x800x24", static_cast<int>(state.range(0))); }
BENCHMARK(BM_PanelAtRest)->Arg(0)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A minute with the panel closed at the strip, every module on, after every
// page was opened (as a user does, so it shows what the pages leave behind):
// nothing but the reads the accounts schedule should run, and nothing should
// be written. The strip that was never left is BM_PanelAtRest's.
void BM_PanelClosedMinute(benchmark::State& state) { runAfterEveryPage(state, 0); }
BENCHMARK(BM_PanelClosedMinute)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PanelAtRestFullHD(benchmark::State& state) { runIdle(state, true, "1920x1080x24"); }
BENCHMARK(BM_PanelAtRestFullHD)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PanelHidden(benchmark::State& state) { runIdle(state, false); }
BENCHMARK(BM_PanelHidden)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
