// The views reach the engine compiled: loading every view of the resources
// compiles none of them at run time, which the engine would show by writing
// its compiled form to the disk cache.

#include "Surface/panel/SurfaceShellShapeItem.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tessory::app {
namespace {

// Exit codes: 0 when every view that loads came from its compiled unit, 2 when
// hardly any view loaded, 3 when the root view did not, 4 when a view was
// compiled at run time.
int loadEveryView(const std::filesystem::path& cache) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    int argc = 1;
    char name[] = "precompiled-views";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    QQmlEngine engine;
    int views = 0;
    for (QDirIterator entry(QStringLiteral(":/tessory/Views"), {QStringLiteral("*.qml")}, QDir::Files,
                            QDirIterator::Subdirectories);
         entry.hasNext();) {
        const QString path = entry.next();
        // The shell tests' stand-in page, in this program's resources only.
        if (path.endsWith(QStringLiteral("/pages/FriendsPage.qml"))) continue;
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc") + path), QQmlComponent::PreferSynchronous);
        if (component.isError()) {
            // Said, but left to the views' own tests: a view that does not
            // load (an import this machine lacks) is compiled by no one.
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(component.errorString()));
            if (path.endsWith(QStringLiteral("/PreviewRootView.qml"))) return 3;
            continue;
        }
        ++views;
    }
    if (views < 2) return 2;
    const QDir written(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/qmlcache"));
    const auto compiled = written.entryList({QStringLiteral("*.qmlc")}, QDir::Files);
    for (const auto& file : compiled) std::fprintf(stderr, "compiled at run time: %s\n", qPrintable(file));
    return compiled.isEmpty() ? 0 : 4;
}

TEST(PrecompiledViewsTests, EveryViewLoadsWithoutBeingCompiledAtRunTime) {
    const testing::TemporaryDirectory cache("tessory-view-cache");
    EXPECT_EXIT(std::exit(loadEveryView(cache.path())), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tessory::app
