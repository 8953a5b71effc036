#include "Surface/application/ApplicationActivation.hpp"

#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace tessory::app {
namespace {

// The offscreen platform activates a window when it is shown and derives the
// application's state from the focused window. It runs in a child, so that the
// test process never holds an application object (other tests make their own).
int activateInApplication() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "activation";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    int activations = 0;
    const ApplicationActivation activation(application, [&activations] { ++activations; });
    int failures = 0;
    const auto expect = [&failures](bool holds, const char* what) {
        if (!holds) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    const auto settle = [] {
        for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
    };

    expect(activations == 0, "no activation before a window is shown");
    QWindow first;
    first.show();
    settle();
    expect(activations == 1, "the first shown window activates the application");
    QWindow second;
    second.show();
    second.requestActivate();
    settle();
    // Focus moved between the application's own windows: it stayed active.
    expect(activations == 1, "moving focus inside the application is no new activation");
    // Later changes as a window system without focus-derived state reports them.
    const Qt::ApplicationState changes[] = {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationActive,
                                            Qt::ApplicationSuspended, Qt::ApplicationActive};
    for (const auto state : changes) Q_EMIT application.applicationStateChanged(state);
    expect(activations == 3, "each change to active, and only those, counts");
    return failures == 0 ? 0 : 1;
}

TEST(ApplicationActivationTests, OnlyAChangeToTheActiveStateCounts) {
    EXPECT_EXIT(std::exit(activateInApplication()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tessory::app
