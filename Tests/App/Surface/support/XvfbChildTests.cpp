// The screen tests' harness reports what its child found in the test's own
// report, and how the child ended, so a failure is never a bare "see above".

#include "App/Surface/support/XvfbChild.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>

namespace tessory::testing {
namespace {

namespace fs = std::filesystem;

fs::path& harnessFolder() {
    static fs::path folder;
    return folder;
}

int twoChecksFail(const fs::path&) {
    expect(true, "a check that holds");
    expect(false, "the first check");
    expect(false, "the second check");
    return xvfbChildFailures();
}

int killedBeforeItReturns(const fs::path&) {
    expect(false, "the check before the end");
    ::raise(SIGKILL);
    return 0;
}

// Waits without a bound of its own, in a step it names inside another.
int waitsForEver(const fs::path&) {
    const ChildStep outer("the outer step");
    const ChildStep inner("a signal that never comes");
    ::pause();
    return 0;
}

// Its named step is over; what it waits on afterwards is the outer one's.
int waitsForEverAfterAStep(const fs::path&) {
    ChildStep outer;
    outer.waitFor("the teardown");
    { const ChildStep inner("a step that is over"); }
    ::pause();
    return 0;
}

// Runs a job on Qt's shared pool, as the raster painter does with a large
// fill, and waits for it.
bool xvfbChildPoolRunsAJob() {
    QSemaphore done;
    QThreadPool::globalInstance()->start([&done] { done.release(); });
    return done.tryAcquire(1, 10'000);
}

int runsAPooledJob(const fs::path&) {
    const ChildStep step("the pooled job");
    expect(xvfbChildPoolRunsAJob(), "the pooled job ran");
    return xvfbChildFailures();
}

int allHold(const fs::path&) {
    expect(true, "a check that holds");
    return xvfbChildFailures();
}

TEST(XvfbChildTests, TheChildsFailuresAndHowItEndedAreInTheTestsReport) {
    ASSERT_TRUE(onPath("Xvfb")) << "Xvfb is part of the build's packages";
    const TemporaryDirectory folder("tessory-xvfb-child");
    harnessFolder() = folder.path();
    EXPECT_NONFATAL_FAILURE(underXvfb(twoChecksFail, harnessFolder()),
                            "exited with 1:\nfailed: the first check\nfailed: the second check\n");
    // Only this run's failures: what the run before recorded is not repeated.
    EXPECT_NONFATAL_FAILURE(underXvfb(killedBeforeItReturns, harnessFolder()),
                            "ended by signal 9 (Killed); a sanitizer's report, if any, is in the output above:\n"
                            "failed: the check before the end\n");
    EXPECT_TRUE(underXvfb(allHold, harnessFolder()));
}

// A child that hangs is ended at its allowance, and the report names what it
// was waiting for, not only that it overran.
TEST(XvfbChildTests, AChildThatHangsIsEndedAndTheReportNamesWhatItWaitedFor) {
    ASSERT_TRUE(onPath("Xvfb")) << "Xvfb is part of the build's packages";
    const TemporaryDirectory folder("tessory-xvfb-child-hang");
    harnessFolder() = folder.path();
    EXPECT_NONFATAL_FAILURE(underXvfb(waitsForEver, harnessFolder(), 3),
                            "did not end within 3 s and was ended; it was waiting for a signal that never comes");
    EXPECT_NONFATAL_FAILURE(underXvfb(waitsForEverAfterAStep, harnessFolder(), 3),
                            "did not end within 3 s and was ended; it was waiting for the teardown");
}

// The pool's threads the test process started before (an earlier test's
// painting) are not in the forked child, whose pool would hand its job to
// one of them and wait for ever.
TEST(XvfbChildTests, TheChildRunsPooledJobsAfterItsParentsPoolRanOne) {
    ASSERT_TRUE(onPath("Xvfb")) << "Xvfb is part of the build's packages";
    const TemporaryDirectory folder("tessory-xvfb-child-pool");
    ASSERT_TRUE(xvfbChildPoolRunsAJob());
    EXPECT_TRUE(underXvfb(runsAPooledJob, folder.path(), 30));
}

} // namespace
} // namespace tessory::testing
