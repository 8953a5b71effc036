#pragma once
// What a view test's child sets up before it drives anything, and the test
// that runs it: the Qt application, a home of its own, the view files it
// writes, xdotool run to its end.

#include "App/Surface/support/XvfbChild.hpp"
#include "UserAccountViews/font/PanelFont.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <QGuiApplication>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tessory::testing {

// The child's Qt application, named as its process, in the application's
// typeface: Qt keeps the argument count and list it is made with, so they
// live beside it.
class ChildGuiApplication {
public:
    explicit ChildGuiApplication(std::string name) : name_(std::move(name)) { app::usePanelFont(); }
    ChildGuiApplication(const ChildGuiApplication&) = delete;
    ChildGuiApplication& operator=(const ChildGuiApplication&) = delete;

private:
    std::string name_;
    int argc_ = 1;
    char* argv_[2] = {name_.data(), nullptr};
    QGuiApplication application_{argc_, argv_};
};

// Points HOME and the XDG cache, config and data folders at folders of their
// own inside `folder`, made here.
inline void usePrivateHome(const std::filesystem::path& folder) {
    for (const char* name : {"home", "cache", "config", "data"}) std::filesystem::create_directories(folder / name);
    ::setenv("HOME", (folder / "home").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
}

// Runs xdotool with `steps`; true when it ended well within 10 s.
inline bool runXdotool(const QStringList& steps) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), steps);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// Writes `text` to `file` (a view the test lays out), replacing it; a file
// that cannot be written is a failure.
inline void writeViewFile(const std::filesystem::path& file, std::string_view text) {
    std::FILE* out = std::fopen(file.c_str(), "w");
    bool written = out != nullptr;
    if (out != nullptr) {
        written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        written = std::fclose(out) == 0 && written;
    }
    expect(written, "the view " + file.filename().string() + " is written");
}

// Runs `drive` under a private Xvfb in a new temporary folder named
// `folderName`, once each of `programs` is found on the PATH.
inline ::testing::AssertionResult passesUnderXvfb(int (*drive)(const std::filesystem::path&),
                                                  const std::string& folderName,
                                                  std::initializer_list<const char*> programs = {"Xvfb"}) {
    std::string names;
    bool found = true;
    for (const char* program : programs) {
        names += names.empty() ? program : std::string(" and ") + program;
        found = onPath(program) && found;
    }
    if (!found) {
        return ::testing::AssertionFailure()
            << names << (programs.size() == 1 ? " is" : " are") << " part of the build's packages";
    }
    const TemporaryDirectory folder(folderName);
    if (!underXvfb(drive, folder.path())) return ::testing::AssertionFailure() << "see the failures above";
    return ::testing::AssertionSuccess();
}

} // namespace tessory::testing
