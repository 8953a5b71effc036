// The application as a process, on a virtual X server: time from process start
// to the first drawn panel frame, resident memory after start and after 30 s
// idle, and the CPU it used over those 30 s while the panel rests (no timer
// should run then). Skipped when Xvfb is missing.

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Launches the application under a private Xvfb server and reports its start time, resident memory
// and idle CPU time as one benchmark result. Control follows two text streams: the server writes
// its display number to a pipe, and the application's output is scanned for two marker lines. Both
// processes come from the same spawn helper, and the figures are read from /proc by process id, so
// they must be taken before the application is signalled and reaped. The server outlives the
// measuring loop because the application draws on its display.
extern char** environ;

namespace {

// Starts a program found through PATH, with this process's environment plus the extra entries, and
// returns its id or -1. A negative descriptor means no redirection for that slot.
pid_t spawnWith(const std::vector<std::string>& arguments, const std::vector<std::string>& extra, int outputFd,
                int fd3) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.insert(environment.end(), extra.begin(), extra.end());
    // Pointers are taken only after the list is complete: appending could reallocate it and move
    // short strings, leaving dangling entries.
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams share one descriptor, so a marker is found whichever of them the program prints
    // it to.
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    }
    if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so zero is the success case.
    return error == 0 ? pid : -1;
}

// Collects output in the caller's string until the text appears. The 20 s limit applies to each
// wait for more data, not to the whole call; a timeout, an error or end of file gives false.
bool readUntil(int fd, const std::string& text, std::string& seen) {
    for (;;) {
        // Searching before waiting matters when one read delivered two markers: the second call
        // then succeeds from what is already held.
        if (seen.find(text) != std::string::npos) return true;
        pollfd descriptor{fd, POLLIN, 0};
        if (::poll(&descriptor, 1, 20'000) <= 0) return false;
        char buffer[4096];
        const auto count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(count));
    }
}

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // For "VmRSS:   51200 kB" the text after the six-character label parses to 51200, as stol
        // skips the blanks and stops at the unit.
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// User plus system CPU time of the process, in milliseconds.
double cpuMilliseconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may itself hold spaces or brackets, so fields are counted
    // from after the last ')'. The first one left is field 3, the process state.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::stol(field);
        if (index == 15) {
            stime = std::stol(field);
            break;
        }
    }
    // Both values are clock ticks: 7 + 3 ticks at 100 per second give 100 ms.
    return 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void BM_ApplicationStartAndIdle(benchmark::State& state) {
    int displayPipe[2];
    if (::pipe(displayPipe) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    const pid_t server = spawnWith({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {},
                                   -1, displayPipe[1]);
    ::close(displayPipe[1]);
    std::string number;
    if (server < 0 || !readUntil(displayPipe[0], "\n", number)) {
        state.SkipWithError("Xvfb is needed");
        return;
    }
    ::close(displayPipe[0]);
    // Turns "99\n" into "99", ready to follow the colon in DISPLAY.
    number.erase(number.find_last_not_of('\n') + 1);
    const std::vector<std::string> environment = {"DISPLAY=:" + number, "QT_QUICK_BACKEND=software"};

    for (auto _ : state) {
        int output[2];
        if (::pipe(output) != 0) break;
        const auto started = std::chrono::steady_clock::now();
        const pid_t app = spawnWith({TESSORY_APP_EXECUTABLE}, environment, output[1], -1);
        ::close(output[1]);
        std::string seen;
        const bool drawn = app > 0 && readUntil(output[0], "first panel frame", seen);
        // Taken before waiting for the second marker, so settling does not count towards the start
        // time.
        const auto elapsed = std::chrono::steady_clock::now() - started;
        if (!drawn || !readUntil(output[0], "stage presence settled", seen)) {
            state.SkipWithError("the application did not draw its panel");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        state.counters["rss_start_KiB"] = static_cast<double>(residentKiB(app));
        // The counter is cumulative since process start, so the idle share is the difference of
        // two readings.
        const double cpuBefore = cpuMilliseconds(app);
        // Idle: nothing moves, nothing should run.
        std::this_thread::sleep_for(std::chrono::seconds(30));
        state.counters["rss_idle30s_KiB"] = static_cast<double>(residentKiB(app));
        state.counters["cpu_idle30s_ms"] = cpuMilliseconds(app) - cpuBefore;
        ::kill(app, SIGTERM);
        int status = 0;
        ::waitpid(app, &status, 0);
        ::close(output[0]);
    }
    ::kill(server, SIGTERM);
    int status = 0;
    ::waitpid(server, &status, 0);
}
// Manual time keeps the 30 s sleep out of the reported figure, and one iteration keeps the run
// from repeating it.
BENCHMARK(BM_ApplicationStartAndIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
