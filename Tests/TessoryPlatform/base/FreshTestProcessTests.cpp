// A test run alone in a new run of its test program: what a fork test does
// under ThreadSanitizer once its suite's process has started threads. Each
// test here behaves one way in the new run and checks, in the first, that its
// outcome came back.

#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tessory::testing {
namespace {

// Where the new run writes its process id.
constexpr const char* kProbeVariable = "TESSORY_FRESH_PROCESS_PROBE";

class ProbeVariable {
public:
    explicit ProbeVariable(const std::string& value) { ::setenv(kProbeVariable, value.c_str(), 1); }
    ~ProbeVariable() { ::unsetenv(kProbeVariable); }
    ProbeVariable(const ProbeVariable&) = delete;
    ProbeVariable& operator=(const ProbeVariable&) = delete;
};

void runHereAlone() { (void)runCurrentTestInFreshProcess(); }

TEST(FreshTestProcessTests, ThePassOfTheTestAloneInANewProcessIsItsPass) {
    if (inFreshTestProcess()) {
        writeFixtureFile(std::getenv(kProbeVariable), std::to_string(::getpid()));
        return;
    }
    TemporaryDirectory folder;
    const ProbeVariable probe((folder / "pid").string());
    const auto run = runCurrentTestInFreshProcess();
    EXPECT_TRUE(run.ran);
    EXPECT_FALSE(run.skipped);
    ASSERT_TRUE(std::filesystem::exists(folder / "pid"));
    EXPECT_NE(readFixtureFile(folder / "pid"), std::to_string(::getpid()));
    EXPECT_FALSE(inFreshTestProcess());
}

TEST(FreshTestProcessTests, ASkipThereComesBackWithItsReason) {
    if (inFreshTestProcess()) GTEST_SKIP() << "nothing to check in this run\nsaid on two lines";
    const auto run = runCurrentTestInFreshProcess();
    EXPECT_TRUE(run.ran);
    EXPECT_TRUE(run.skipped);
    EXPECT_EQ(run.reason, "nothing to check in this run\nsaid on two lines");
}

TEST(FreshTestProcessTests, AFailureThereIsAFailureHere) {
    if (inFreshTestProcess()) {
        ADD_FAILURE() << "failing in the new run, as this test asks";
        return;
    }
    EXPECT_NONFATAL_FAILURE(
        runHereAlone(),
        "FreshTestProcessTests.AFailureThereIsAFailureHere failed in a process of its own (exit code 1)");
}

// The test main refuses an exit() before the run's last test: in a process
// running a whole suite, the suite's later tests would not run.
TEST(FreshTestProcessTests, AnExitBeforeTheLastTestFailsTheRun) {
    if (inFreshTestProcess()) std::exit(0);
    EXPECT_NONFATAL_FAILURE(runHereAlone(), "failed in a process of its own (exit code 3)");
}

} // namespace
} // namespace tessory::testing
