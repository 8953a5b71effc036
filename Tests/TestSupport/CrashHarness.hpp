#pragma once
// Crash tests: run a scenario in a forked child, end the child at a fault point
// (SIGKILL, or _exit without flushing anything), or throw an injected failure
// there, and let the parent check what the scenario left on disk.
//
//   auto points = enumerateFaultPoints(scenario);            // k = 1..N
//   for (std::size_t k = 1; k <= points.size(); ++k) {
//       prepare();
//       auto outcome = runCrashScenario(scenario, CrashPoint::at(k));
//       ASSERT_TRUE(outcome.crashedAtPoint());
//       recoverAndCheck();                                  // in the parent
//   }
// crashAtEveryFaultPoint() is that loop.
//
// Every faultPoint() call in the child counts, in the order reached; a point
// reached twice has two ordinals. The child reports each point and the crash
// through a pipe before it dies, so "finished without reaching the point" and
// "crashed there" are told apart, and the points passed are known.
//
// Rules for the scenario (it runs in a child made by fork()):
// - Fork copies only the calling thread. Call the harness from the test's main
//   thread, before the test starts threads of its own. A lock that another
//   thread held at the fork stays locked for ever in the child; glibc's malloc
//   is safe, other locks (your mutexes, iostreams) are not. The scenario may
//   start threads of its own.
// - gtest assertions inside the scenario are lost with the child: throw
//   instead; the outcome carries the message. Checks belong in the parent.
// - The child ends with _exit (no atexit handlers, no static destructors, no
//   stdio flush), so it leaves nothing of the parent's state behind.
// - Fork tests start with TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED() (below).

#include "TessoryPlatform/base/FaultInjection.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// ThreadSanitizer cannot follow a fork made while other threads run (the child
// dies once it starts a thread), and it keeps a thread of its own once any
// thread was started. A fork test begins with this line. Under TSan, in a
// process that has started threads (an earlier test of its suite did), the
// test runs instead alone in a new run of the test program, which has none,
// and its outcome there is the test's; it skips only when that run has
// threads too.
#define TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED()                                                                        \
    if (!::tessory::testing::forkTestsUnsupported()) {                                                                 \
    } else if (const auto tessoryFreshRun = ::tessory::testing::runCurrentTestInFreshProcess(); !tessoryFreshRun.ran)  \
        GTEST_SKIP() << "ThreadSanitizer does not support fork in a process with threads, "                            \
                        "and this one has started threads";                                                            \
    else if (tessoryFreshRun.skipped)                                                                                  \
        GTEST_SKIP() << tessoryFreshRun.reason;                                                                        \
    else                                                                                                               \
        return

namespace tessory::testing {

enum class CrashMode {
    killProcess, // the child sends itself SIGKILL
    exitWithoutFlushing, // _exit(kCrashExitCode): buffers in memory are lost
    throwInjectedFault, // platform::InjectedFault is thrown; the scenario may handle it
};

inline constexpr int kCrashExitCode = 86;

// For gtest's names and messages.
std::ostream& operator<<(std::ostream& stream, CrashMode mode);

// True under ThreadSanitizer while this process runs more than one thread.
bool forkTestsUnsupported();

// The current test run alone in a new run of this test program (a fresh
// process, its output joining this one's). A failure there is reported here
// as one of the test; a skip there comes back with its reason. In that new run
// itself nothing runs again: ran is false.
struct FreshProcessRun {
    bool ran = false;
    bool skipped = false;
    std::string reason;
};
FreshProcessRun runCurrentTestInFreshProcess();
// True in such a new run.
bool inFreshTestProcess();

// Where the child crashes: the occurrence-th time a named point is reached, or
// the n-th fault point reached of any name (1-based).
struct CrashPoint {
    std::string name;
    std::size_t occurrence = 1;
    std::size_t ordinal = 0;

    static CrashPoint named(std::string name, std::size_t occurrence = 1) { return {std::move(name), occurrence, 0}; }
    static CrashPoint at(std::size_t ordinal) { return {{}, 0, ordinal}; }
};

struct CrashOptions {
    CrashMode mode = CrashMode::killProcess;
    // A safety net for a hanging scenario, not a timing assumption: the child
    // is killed and the outcome says timedOut.
    std::chrono::seconds limit{120};
};

struct CrashOutcome {
    // Every fault point the child reached, in order, up to and including the
    // crash point (after it too, when an injected failure was handled).
    std::vector<std::string> pointsReached;
    bool pointReached = false; // the crash point was reached (and acted upon)
    std::string crashPoint; // its name
    std::size_t crashOrdinal = 0; // its ordinal among all points
    bool scenarioFinished = false; // the scenario returned normally
    bool scenarioThrew = false; // an exception left the scenario
    bool threwInjectedFault = false;
    std::string exceptionMessage;
    std::optional<int> exitCode;
    std::optional<int> signal;
    bool timedOut = false;

    // The child died at the crash point the way the mode says.
    bool crashedAtPoint(CrashMode mode = CrashMode::killProcess) const;
};

// Runs the scenario in a forked child with a handler that crashes at `point`
// (std::nullopt: never) and returns what happened.
CrashOutcome runCrashScenario(const std::function<void()>& scenario, std::optional<CrashPoint> point,
                              CrashOptions options = {});

// Runs the scenario once in a child without crashing and lists its fault points
// in the order reached. Fails the test (ADD_FAILURE) when the scenario does not
// finish.
std::vector<std::string> enumerateFaultPoints(const std::function<void()>& scenario);

struct CrashSweep {
    // Called before every run (the enumeration included): make the state fresh.
    std::function<void()> prepare;
    std::function<void()> scenario;
    // Called in the parent after each crash; outcome.crashOrdinal (1-based) and
    // outcome.crashPoint say where it happened.
    std::function<void(const CrashOutcome&)> verify;
    CrashOptions options{};
};

// Enumerates the scenario's points, then crashes once at each of them and calls
// verify after each crash. Fails the test when a run does not crash at its
// point. Returns the number of points.
std::size_t crashAtEveryFaultPoint(const CrashSweep& sweep);

// In-process helpers, for failure tests that need no crash (and run under TSan).

// Records every fault point reached while installed. Thread-safe.
class FaultPointRecorder final : public platform::FaultHandler {
public:
    void reached(std::string_view name) override;
    std::vector<std::string> points() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> points_;
};

// Throws platform::InjectedFault at the given point, once. Thread-safe.
class FailAtFaultPoint final : public platform::FaultHandler {
public:
    explicit FailAtFaultPoint(CrashPoint point) : point_(std::move(point)) {}
    void reached(std::string_view name) override;
    bool fired() const;

private:
    mutable std::mutex mutex_;
    CrashPoint point_;
    std::size_t ordinal_ = 0;
    std::size_t occurrences_ = 0;
    bool fired_ = false;
};

} // namespace tessory::testing
