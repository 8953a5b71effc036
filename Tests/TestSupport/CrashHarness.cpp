/*
 * Runs a scenario in a forked child that ends, or throws, at a chosen fault point, and tells the
 * parent what happened. The child writes one text line per event into a pipe; the parent reads
 * until the pipe closes or time runs out, reaps the child and turns the lines into a CrashOutcome.
 * A sweep first lists the points in an undisturbed run and then crashes at each in turn. The code
 * can also rerun the current test alone in a new process, and it has two fault handlers for use
 * within one process.
 */
#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

#if defined(__SANITIZE_THREAD__)
// GCC announces the thread sanitizer with a macro and Clang through __has_feature. The Clang test
// is nested because a compiler without __has_feature could not parse it in the same condition.
#define TESSORY_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESSORY_THREAD_SANITIZER 1
#endif
#endif

namespace tessory::testing {

namespace {

using platform::FaultHandler;
using platform::InjectedFault;

// Lets the parent tell a scenario that threw from one that finished, which exits with 0.
constexpr int kScenarioThrewExitCode = 3;

// A nonzero ordinal selects by position and ignores the name. With ordinal 0 the name and its
// occurrence decide: occurrence 2 of "save" fires the second time "save" is reached, whatever came
// between.
bool matches(const CrashPoint& point, std::string_view name, std::size_t ordinal, std::size_t occurrences) {
    if (point.ordinal != 0) return ordinal == point.ordinal;
    return name == point.name && occurrences == point.occurrence;
}

// The parent splits the report at line ends, so a line break inside an exception text would look
// like another message.
std::string oneLine(std::string text) {
    for (auto& character : text) {
        if (character == '\n' || character == '\r') character = ' ';
    }
    return text;
}

// Only write(2): unbuffered, so a message is in the pipe before the child dies.
void sendLine(int descriptor, const std::string& line) {
    const std::string message = oneLine(line) + "\n";
    std::size_t written = 0;
    while (written < message.size()) {
        // A pipe may take only part of the message, so the loop goes on from what was written.
        const ssize_t result = ::write(descriptor, message.data() + written, message.size() - written);
        if (result < 0) {
            if (errno == EINTR) continue;
            ::_exit(125); // the parent is gone; nothing is left to report to
        }
        written += static_cast<std::size_t>(result);
    }
}

// Lives in the child and reports each point before it acts on it, so the point of the crash is
// also in the list of points reached.
class ChildFaultHandler final : public FaultHandler {
public:
    ChildFaultHandler(int descriptor, std::optional<CrashPoint> point, CrashMode mode)
        : descriptor_(descriptor), point_(std::move(point)), mode_(mode) {}

    void reached(std::string_view name) override {
        ++ordinal_;
        // Counted before the match, so the first time a name is reached is occurrence 1.
        if (point_ && point_->ordinal == 0 && name == point_->name) ++occurrences_;
        sendLine(descriptor_, "point " + std::string(name));
        if (fired_ || !point_ || !matches(*point_, name, ordinal_, occurrences_)) return;
        // Set before acting: a scenario that catches the injected fault and carries on must not be
        // hit a second time.
        fired_ = true;
        // Sent before the process ends, since nothing after the kill or exit would run.
        sendLine(descriptor_, "crash " + std::to_string(ordinal_) + " " + std::string(name));
        switch (mode_) {
        case CrashMode::killProcess:
            ::kill(::getpid(), SIGKILL);
            // Keeps control from running on into the next case while the kill takes effect.
            for (;;) ::pause();
        // _exit skips exit handlers and leaves stdio buffers unwritten, so data the scenario has
        // not flushed is lost, as in a crash.
        case CrashMode::exitWithoutFlushing: ::_exit(kCrashExitCode);
        case CrashMode::throwInjectedFault: throw InjectedFault(name);
        }
    }

private:
    int descriptor_;
    std::optional<CrashPoint> point_;
    CrashMode mode_;
    std::size_t ordinal_ = 0;
    std::size_t occurrences_ = 0;
    bool fired_ = false;
};

// Never returns: each path ends in _exit, so the child cannot carry on with the parent's remaining
// tests. That also keeps the handler on this stack alive for as long as it is installed.
[[noreturn]] void runChild(int descriptor, const std::function<void()>& scenario, std::optional<CrashPoint> point,
                           CrashMode mode) {
    ChildFaultHandler handler(descriptor, std::move(point), mode);
    platform::installFaultHandler(&handler);
    try {
        scenario();
    } catch (const InjectedFault& fault) {
        sendLine(descriptor, std::string("threw injected ") + fault.what());
        ::_exit(kScenarioThrewExitCode);
    } catch (const std::exception& error) {
        sendLine(descriptor, std::string("threw other ") + error.what());
        ::_exit(kScenarioThrewExitCode);
    } catch (...) {
        sendLine(descriptor, "threw other (not a std::exception)");
        ::_exit(kScenarioThrewExitCode);
    }
    // Reached only if the scenario returned normally, so a report without this line means a crash,
    // an exception or a timeout.
    sendLine(descriptor, "finished");
    ::_exit(0);
}

void parseReport(const std::string& report, CrashOutcome& outcome) {
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("point ")) {
            outcome.pointsReached.push_back(line.substr(6));
        } else if (line.starts_with("crash ")) {
            // The name is all that follows the second space, so it may contain spaces itself:
            // "crash 12 write file" gives ordinal 12 and "write file".
            const std::size_t space = line.find(' ', 6);
            outcome.pointReached = true;
            outcome.crashOrdinal = std::stoul(line.substr(6, space - 6));
            outcome.crashPoint = line.substr(space + 1);
        } else if (line == "finished") {
            outcome.scenarioFinished = true;
        } else if (line.starts_with("threw injected ")) {
            outcome.scenarioThrew = true;
            outcome.threwInjectedFault = true;
            // 15 is the length of "threw injected ", and 12 below that of "threw other ".
            outcome.exceptionMessage = line.substr(15);
        } else if (line.starts_with("threw other ")) {
            outcome.scenarioThrew = true;
            outcome.exceptionMessage = line.substr(12);
        }
    }
}

} // namespace

std::ostream& operator<<(std::ostream& stream, CrashMode mode) {
    switch (mode) {
    case CrashMode::killProcess: return stream << "killProcess";
    case CrashMode::exitWithoutFlushing: return stream << "exitWithoutFlushing";
    case CrashMode::throwInjectedFault: return stream << "throwInjectedFault";
    }
    return stream << "unknown";
}

// Only the thread sanitizer build can say yes. It does so when the process has more than one
// thread, since fork copies just the calling one, or when the threads cannot be counted.
bool forkTestsUnsupported() {
#if defined(TESSORY_THREAD_SANITIZER)
    std::error_code error;
    std::size_t threads = 0;
    // The directory has one entry per thread of this process. Errors go into the error code, not
    // into an exception, and end the loop.
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++threads;
    }
    return error || threads > 1;
#else
    return false;
#endif
}

namespace {

// Marks the new run of the program, so that it does not start one again.
constexpr const char* kFreshProcessVariable = "TESSORY_FRESH_TEST_PROCESS";

// A file that cannot be opened reads as empty text, which the caller then reports as a missing
// report.
std::string readWholeFile(const std::filesystem::path& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

// The skip message of the one test in a GoogleTest XML report: the text of
// its <skipped> element after the location line.
std::optional<std::string> skipReasonIn(const std::string& report) {
    const auto skipped = report.find("<skipped");
    if (skipped == std::string::npos) return std::nullopt;
    const auto begin = report.find("<![CDATA[", skipped);
    const auto end = begin == std::string::npos ? std::string::npos : report.find("]]>", begin);
    if (end == std::string::npos) return "(no reason given)";
    // 9 is the length of the opening CDATA mark.
    std::string text = report.substr(begin + 9, end - begin - 9);
    const auto firstLine = text.find('\n');
    // The first line holds the source location; a text with no second line has no reason to give.
    text = firstLine == std::string::npos ? std::string() : text.substr(firstLine + 1);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "(no reason given)" : text;
}

} // namespace

// Only the presence of the variable counts, not its value.
bool inFreshTestProcess() { return std::getenv(kFreshProcessVariable) != nullptr; }

// Starts this program again with a filter for the current test, waits for it without a time limit
// and turns its result into a failure, a skip or a plain run. In the new process it returns at
// once, which stops the chain after one step.
FreshProcessRun runCurrentTestInFreshProcess() {
    if (inFreshTestProcess()) return {};
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) throw std::logic_error("runCurrentTestInFreshProcess outside a test");
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();

    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X in place, so the string must be writable, and it holds the real
    // folder name afterwards.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessory-fresh-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path folder = pattern;
    const auto report = folder / "report.xml";

    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + name;
    std::string output = "--gtest_output=xml:" + report.string();
    // The array only points into these strings, which must stay alive and unchanged until the
    // process has been started.
    std::vector<char*> arguments{const_cast<char*>(program.c_str()), filter.data(), output.data(), nullptr};
    std::string marker = std::string(kFreshProcessVariable) + "=1";
    std::vector<char*> environment;
    // The new process gets all of this one's variables plus the marker; the null pointer ends the
    // list.
    for (char** variable = environ; *variable != nullptr; ++variable) environment.push_back(*variable);
    environment.push_back(marker.data());
    environment.push_back(nullptr);

    // Puts what this process has printed so far ahead of the output of the new one.
    std::fflush(nullptr);
    pid_t child = 0;
    // posix_spawn returns its error number directly, which is why the message below uses the
    // result and not errno.
    const int spawned = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments.data(), environment.data());
    int status = 0;
    if (spawned == 0) {
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    }
    // Must be read before the folder is removed.
    const std::string text = spawned == 0 ? readWholeFile(report) : std::string();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    FreshProcessRun run{.ran = true, .skipped = false, .reason = {}};
    // The order matters: the status means something only if the process started, and the report is
    // searched for a skip only once it is known to contain this test. An exit code of 0 alone is
    // not enough, as a filter that matches nothing also ends that way.
    if (spawned != 0) {
        ADD_FAILURE() << "could not start " << program << " for " << name << " alone: " << std::strerror(spawned);
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << name << " failed in a process of its own ("
                      << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                            : "signal " + std::to_string(WTERMSIG(status)))
                      << "); its output is above";
    } else if (text.find("name=\"" + std::string(test->name()) + "\"") == std::string::npos) {
        ADD_FAILURE() << name << " did not run in a process of its own (no report)";
    } else if (auto reason = skipReasonIn(text)) {
        run.skipped = true;
        run.reason = std::move(*reason);
    }
    return run;
}

// Reaching the point is not enough: the process must also have ended the way the mode says. For an
// injected exception the report is enough, since the scenario may catch it and finish.
bool CrashOutcome::crashedAtPoint(CrashMode mode) const {
    if (!pointReached || timedOut) return false;
    switch (mode) {
    case CrashMode::killProcess: return signal == SIGKILL;
    case CrashMode::exitWithoutFlushing: return exitCode == kCrashExitCode;
    case CrashMode::throwInjectedFault: return true;
    }
    return false;
}

// The scenario runs on the child's copy of memory, so changes it makes to variables do not reach
// the parent; files and other outside effects do.
CrashOutcome runCrashScenario(const std::function<void()>& scenario, std::optional<CrashPoint> point,
                              CrashOptions options) {
    int descriptors[2];
    // Close-on-exec keeps the pipe out of programs the scenario starts, where an open write end
    // would hold back the end of the report.
    if (::pipe2(descriptors, O_CLOEXEC) != 0) throw std::runtime_error("crash harness: pipe failed");
    // Whatever the parent's stdio holds would otherwise be written twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(descriptors[0]);
        ::close(descriptors[1]);
        throw std::runtime_error("crash harness: fork failed");
    }
    // Each side closes the end it does not use. If the parent kept its write end, it would not see
    // the end of the pipe when the child dies.
    if (child == 0) {
        ::close(descriptors[0]);
        runChild(descriptors[1], scenario, std::move(point), options.mode);
    }
    ::close(descriptors[1]);

    CrashOutcome outcome;
    std::string report;
    // A steady clock, so a change of system time neither shortens nor extends the limit.
    const auto deadline = std::chrono::steady_clock::now() + options.limit;
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            outcome.timedOut = true;
            ::kill(child, SIGKILL);
            break;
        }
        pollfd descriptor{descriptors[0], POLLIN, 0};
        // Waits at most a second at a time, which also keeps the value within int, and then checks
        // the deadline again.
        const int ready = ::poll(&descriptor, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            ::kill(child, SIGKILL);
            break;
        }
        // Covers both a wait that ran out and one interrupted by a signal.
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t count = ::read(descriptors[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        // Zero means that no process holds the write end any more, the normal end after a crash as
        // well as after a finish.
        if (count <= 0) break;
        report.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(descriptors[0]);

    int status = 0;
    // Also runs after a timeout, so a killed child is reaped and leaves no zombie.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("crash harness: waitpid failed");
    }
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    // Done even after a timeout, so the outcome shows how far the scenario got.
    parseReport(report, outcome);
    return outcome;
}

// Without a crash point the handler only reports. An unfinished scenario is recorded as a failure,
// but the points it did reach are still returned.
std::vector<std::string> enumerateFaultPoints(const std::function<void()>& scenario) {
    const auto outcome = runCrashScenario(scenario, std::nullopt);
    if (!outcome.scenarioFinished || outcome.exitCode != 0) {
        ADD_FAILURE() << "the scenario did not finish while its fault points were listed"
                      << (outcome.scenarioThrew ? ": " + outcome.exceptionMessage : std::string());
    }
    return outcome.pointsReached;
}

// A scenario with three points runs four times: once to list them and once for each crash. prepare
// runs before each of these, so no run starts from what a crash left behind; verify runs in the
// parent after the child has ended.
std::size_t crashAtEveryFaultPoint(const CrashSweep& sweep) {
    if (sweep.prepare) sweep.prepare();
    const auto points = enumerateFaultPoints(sweep.scenario);
    EXPECT_FALSE(points.empty()) << "the scenario reached no fault point";
    // Ordinals start at 1, as the handler counts them, and 0 would mean selection by name; the
    // list is therefore read at ordinal - 1.
    for (std::size_t ordinal = 1; ordinal <= points.size(); ++ordinal) {
        SCOPED_TRACE("crash at fault point " + std::to_string(ordinal) + " \"" + points[ordinal - 1] + "\"");
        if (sweep.prepare) sweep.prepare();
        const auto outcome = runCrashScenario(sweep.scenario, CrashPoint::at(ordinal), sweep.options);
        EXPECT_TRUE(outcome.crashedAtPoint(sweep.options.mode))
            << "reached " << outcome.pointsReached.size() << " points"
            << (outcome.scenarioThrew ? ", threw: " + outcome.exceptionMessage : std::string());
        // The ordinal comes from the listing run, so it names the same point only if the scenario
        // takes the same path each time.
        EXPECT_EQ(outcome.crashPoint, points[ordinal - 1])
            << "the scenario does not reach its points deterministically";
        if (sweep.verify) sweep.verify(outcome);
    }
    return points.size();
}

// The lock lets several threads reach points at once, and points() returns a copy that later calls
// do not change.
void FaultPointRecorder::reached(std::string_view name) {
    const std::lock_guard lock(mutex_);
    points_.emplace_back(name);
}

std::vector<std::string> FaultPointRecorder::points() const {
    const std::lock_guard lock(mutex_);
    return points_;
}

// Throws in the calling process, at most once; later points pass untouched. The inner block ends
// the lock, so the exception is made and thrown with the mutex free.
void FailAtFaultPoint::reached(std::string_view name) {
    {
        const std::lock_guard lock(mutex_);
        ++ordinal_;
        if (point_.ordinal == 0 && name == point_.name) ++occurrences_;
        if (fired_ || !matches(point_, name, ordinal_, occurrences_)) return;
        fired_ = true;
    }
    throw InjectedFault(name);
}

// Tells a test whether the chosen point was reached at all, since a scenario may swallow the
// exception.
bool FailAtFaultPoint::fired() const {
    const std::lock_guard lock(mutex_);
    return fired_;
}

} // namespace tessory::testing
