#pragma once
// A Qt view test that runs in a forked child on a private Xvfb: the child
// makes its own QGuiApplication, drives the views and returns how many of its
// checks failed; gtest assertions would be lost with the child, so it reports
// through `expect`, which prints each failure.

#include <QQuickItem>
#include <QString>

#include <filesystem>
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

} // namespace tessory::testing
