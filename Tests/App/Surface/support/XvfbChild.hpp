#pragma once
// A Qt view test that runs in a forked child on a private Xvfb: the child
// makes its own QGuiApplication, drives the views and returns how many of its
// checks failed; gtest assertions would be lost with the child, so it reports
// through `expect`, which prints each failure.

#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <string>

namespace tessory::testing {

// The child's failures so far.
int& xvfbChildFailures();
void expect(bool holds, const std::string& what);
// The item of that object name below `root`, depth first.
QQuickItem* findItem(QQuickItem* root, const QString& name);
// Starts Xvfb, runs `drive` in a child with DISPLAY, the xcb platform, the
// software renderer, English and a runtime folder inside `folder`; true when
// the child returned 0. The server is ended and reaped either way.
bool underXvfb(int (*drive)(const std::filesystem::path&), const std::filesystem::path& folder);
// Whether `program` is found on the PATH.
bool onPath(const char* program);
// Shows `source` frameless at (0, y), `width` by `height` on a black ground,
// with `panelModel` as its context's panel model; QML errors are failures.
void showPage(QQuickView& view, QObject* panelModel, const QUrl& source, int width, int height, int y = 0);
// Pumps Qt's events, and `pump` when given, until `condition` holds; after
// 10 s it counts as a failure naming `what`.
bool waitUntil(const std::function<bool()>& condition, const std::string& what,
               const std::function<void()>& pump = {});

} // namespace tessory::testing
