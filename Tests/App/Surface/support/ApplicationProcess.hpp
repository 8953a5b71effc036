#pragma once
// Running the real application and its peers from a test: start a process
// with extra environment variables (its output captured), wait for it, run a
// program to its end, follow a log line by line, and grab the screen of a
// virtual X server with a program of its own (so that the test process itself
// never holds a GUI connection). Every wait for a child is bounded: a peer
// that hangs fails its test instead of holding the whole run.

#include "TestSupport/TiedChild.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tessory::testing::application {

// A generous bound for events that normally take milliseconds; only a broken
// application ever reaches it.
inline constexpr int kEventTimeoutMilliseconds = 20'000;
// How long a log may stay quiet before a wait for one of its lines gives up:
// a start on two busy cores (views compiled, stores and keyring opened)
// keeps it quiet far longer than any later step does.
inline constexpr int kQuietLogMilliseconds = 120'000;

inline bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        if (::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) break;
        rest = rest.substr(colon + 1);
    }
    return false;
}

struct Child {
    pid_t pid = -1;
    int output = -1; // read end of the child's stdout and stderr, when captured
};

inline Child spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment,
            bool captureOutput, int passFd = -1) {
    // The extra variables replace inherited ones of the same name.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const auto name = variable.substr(0, variable.find('=') + 1);
        const bool replaced = std::any_of(extraEnvironment.begin(), extraEnvironment.end(),
                                          [&](const std::string& extra) { return extra.rfind(name, 0) == 0; });
        if (!replaced) environment.push_back(variable);
    }
    for (const auto& extra : extraEnvironment) environment.push_back(extra);
    std::vector<char*> envp;
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    std::vector<ChildDescriptor> descriptors;
    int pipeFds[2] = {-1, -1};
    if (captureOutput) {
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        descriptors.push_back({pipeFds[1], STDOUT_FILENO});
        descriptors.push_back({pipeFds[1], STDERR_FILENO});
    }
    if (passFd >= 0) descriptors.push_back({passFd, 3});
    Child child;
    child.pid = spawnTied(arguments, envp.data(), descriptors);
    if (child.pid < 0) {
        if (captureOutput) {
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
        }
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    if (captureOutput) {
        ::close(pipeFds[1]);
        child.output = pipeFds[0];
    }
    return child;
}

// The child's status once it ended within `budget`; past the budget it is
// killed, and nothing is returned.
inline std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds budget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        // Not ours to wait for (already waited for): as a plain wait reports it.
        if (ended < 0 && errno != EINTR) return 0;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(pause);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return std::nullopt;
}

// The child's status. A child still running after five minutes is hung (every
// child a test starts ends in seconds once asked to): it is killed, said on
// the test's output, and reported as killed, which fails whoever expected an
// orderly end.
inline int waitFor(pid_t pid) {
    constexpr auto kHung = std::chrono::minutes(5);
    if (const auto status = waitFor(pid, kHung)) return *status;
    std::fprintf(stderr, "process %d did not end within %lld s and was killed\n", static_cast<int>(pid),
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kHung).count()));
    std::fflush(stderr);
    return SIGKILL; // the status waitpid gives for a child that signal ended
}

// What a forked child wrote back, and how it ended.
struct ChildReport {
    std::string text;
    int status = 0;
};

// Runs produce() in a forked child, so that what it starts (a Qt
// application, Qt's D-Bus thread) never lives in the test process, whose
// death tests fork; returns what produce() returned and the child's status.
inline ChildReport reportFromChild(const std::function<std::string()>& produce) {
    int reportPipe[2];
    if (::pipe(reportPipe) != 0) throw std::runtime_error("reportFromChild: pipe failed");
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("reportFromChild: fork failed");
    if (child == 0) {
        endWithParent(parent);
        ::close(reportPipe[0]);
        const auto report = produce();
        [[maybe_unused]] const auto written = ::write(reportPipe[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(reportPipe[1]);
    ChildReport result;
    char buffer[4096];
    for (ssize_t got; (got = ::read(reportPipe[0], buffer, sizeof buffer)) > 0;) {
        result.text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(reportPipe[0]);
    result.status = waitFor(child);
    return result;
}

// Runs a program to its end and returns what it printed.
inline std::string run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    auto child = spawn(arguments, environment, true);
    // The programs a test runs to their end (xdotool, the command line) end in
    // seconds; one still running after two minutes is hung.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::string output;
    char buffer[4096];
    bool hung = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd descriptor{child.output, POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&descriptor, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            hung = ready == 0;
            break;
        }
        const auto count = ::read(child.output, buffer, sizeof buffer);
        if (count > 0) {
            output.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(child.output);
    if (hung) {
        ::kill(child.pid, SIGKILL);
        waitFor(child.pid);
        throw std::runtime_error(arguments[0] + " did not end: " + output);
    }
    const int status = waitFor(child.pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(arguments[0] + " failed: " + output);
    }
    return output;
}

// Reads the application's log line by line.
class LogReader {
public:
    explicit LogReader(int fd) : fd_(fd) {}

    // True once a line containing `text` arrived; false when the log ended or
    // stayed quiet for kQuietLogMilliseconds first.
    bool waitForLine(const std::string& text) {
        for (;;) {
            const auto newline = pending_.find('\n');
            if (newline != std::string::npos) {
                const std::string line = pending_.substr(0, newline);
                pending_.erase(0, newline + 1);
                all_ += line + "\n";
                if (line.find(text) != std::string::npos) return true;
                continue;
            }
            pollfd descriptor{fd_, POLLIN, 0};
            const int ready = ::poll(&descriptor, 1, kQuietLogMilliseconds);
            if (ready <= 0) return false;
            char buffer[4096];
            const auto count = ::read(fd_, buffer, sizeof buffer);
            if (count <= 0) return false;
            pending_.append(buffer, static_cast<std::size_t>(count));
        }
    }

    // Takes in the whole lines written so far, without waiting for more.
    void drain() {
        for (;;) {
            pollfd descriptor{fd_, POLLIN, 0};
            if (::poll(&descriptor, 1, 0) <= 0) break;
            char buffer[4096];
            const auto count = ::read(fd_, buffer, sizeof buffer);
            if (count <= 0) break;
            pending_.append(buffer, static_cast<std::size_t>(count));
        }
        for (auto newline = pending_.find('\n'); newline != std::string::npos; newline = pending_.find('\n')) {
            all_ += pending_.substr(0, newline + 1);
            pending_.erase(0, newline + 1);
        }
    }

    const std::string& seen() const { return all_; }

private:
    int fd_;
    std::string pending_;
    std::string all_;
};

// Grabs the whole screen of `display` into a PNG; false when it could not.
bool captureScreen(const std::string& display, const std::filesystem::path& file);

// A private Xvfb (1280x800) on a display it picks itself (-displayfd), ended
// at the close; `display` is its name, empty when it did not start.
struct VirtualScreen {
    Child server;
    std::string display;

    // `size`: width x height x depth, as Xvfb reads it.
    explicit VirtualScreen(const std::string& size = "1280x800x24") {
        int displayPipe[2];
        if (::pipe(displayPipe) != 0) return;
        server = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp", "-wr"}, {},
                       false, displayPipe[1]);
        ::close(displayPipe[1]);
        LogReader numbers(displayPipe[0]);
        if (numbers.waitForLine("")) {
            std::string number = numbers.seen();
            number.erase(number.find_last_not_of("\n") + 1);
            display = ":" + number;
        }
        ::close(displayPipe[0]);
    }
    ~VirtualScreen() {
        if (server.pid > 0) {
            ::kill(server.pid, SIGTERM);
            waitFor(server.pid);
        }
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;
};

// A test of the real application on its own virtual screen: the screen is
// started before each test and ended after it, with the application if it
// still runs; screenshots go to `artifacts` below the working folder.
class ApplicationOnVirtualScreenTest : public ::testing::Test {
protected:
    explicit ApplicationOnVirtualScreenTest(const std::string& artifactsFolder,
                                            std::string screenSize = "1280x800x24")
        : artifacts(std::filesystem::current_path() / artifactsFolder), screenSize_(std::move(screenSize)) {}

    std::unique_ptr<VirtualScreen> screen;
    Child application;
    std::string display;
    std::filesystem::path artifacts;

    void SetUp() override {
        ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the test machine";
        std::filesystem::create_directories(artifacts);
        screen = std::make_unique<VirtualScreen>(screenSize_);
        display = screen->display;
        ASSERT_FALSE(display.empty()) << "the virtual X server did not start";
    }

    void TearDown() override {
        if (application.pid > 0) {
            ::kill(application.pid, SIGKILL);
            waitFor(application.pid);
        }
        screen.reset();
    }

private:
    std::string screenSize_;
};

} // namespace tessory::testing::application
