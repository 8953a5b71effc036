#pragma once
// Whether what a test process starts goes with it when that process is killed
// from outside (a run's timeout, a person stopping it), where no destructor
// runs: `start` runs in a stand-in for the test process, which is then killed
// with SIGKILL; the stand-in's parent adopts whatever it left behind and
// waits for all of it to end.

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace tessory::testing {

namespace orphans {

// Kills the children of `parent` that /proc lists and gives their names.
inline std::string killChildrenOf(pid_t parent) {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parentOfEntry = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parentOfEntry) != 2) continue;
        if (parentOfEntry != parent) continue;
        const auto open = line.find('(');
        names += line.substr(open + 1, close - open - 1) + " ";
        ::kill(std::stoi(name), SIGKILL);
    }
    return names;
}

} // namespace orphans

// `start` says whether it started what it was to start.
inline ::testing::AssertionResult leavesNothingBehindWhenKilled(const std::function<bool()>& start,
                                                                std::chrono::seconds budget = std::chrono::seconds(30)) {
    std::fflush(nullptr);
    // The killed stand-in never removes its temporary folders: they are made
    // in this one, removed once the check ends.
    const TemporaryDirectory scratch("tessory-killed-stand-in");
    int report[2];
    if (::pipe(report) != 0) return ::testing::AssertionFailure() << "no pipe for the report";
    const pid_t adopter = ::fork();
    if (adopter < 0) return ::testing::AssertionFailure() << "cannot fork";
    if (adopter == 0) {
        ::close(report[0]);
        const auto say = [&](const std::string& text) {
            [[maybe_unused]] const auto written = ::write(report[1], text.data(), text.size());
            ::_exit(text.empty() ? 0 : 1);
        };
        // Orphans of the stand-in come to this process rather than to init.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        int ready[2];
        if (::pipe(ready) != 0) say("no pipe for the start");
        const pid_t standIn = ::fork();
        if (standIn < 0) say("cannot fork the stand-in");
        if (standIn == 0) {
            ::close(ready[0]);
            ::setenv("TMPDIR", scratch.path().c_str(), 1);
            const char mark = start() ? 'r' : 'f';
            [[maybe_unused]] const auto written = ::write(ready[1], &mark, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        pollfd started{ready[0], POLLIN, 0};
        char mark = 0;
        if (::poll(&started, 1, 120'000) <= 0 || ::read(ready[0], &mark, 1) != 1) {
            ::kill(standIn, SIGKILL);
            say("the stand-in did not finish its start");
        }
        if (mark != 'r') {
            ::kill(standIn, SIGKILL);
            say("the stand-in could not start what it was to start");
        }
        ::kill(standIn, SIGKILL);
        int status = 0;
        while (::waitpid(standIn, &status, 0) < 0 && errno == EINTR) {}
        const auto deadline = std::chrono::steady_clock::now() + budget;
        for (;;) {
            const pid_t ended = ::waitpid(-1, &status, WNOHANG);
            if (ended < 0 && errno == ECHILD) say("");
            if (ended > 0) continue;
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Killed in rounds: what a survivor started comes here once it dies.
        std::string left = orphans::killChildrenOf(::getpid());
        const auto cleared = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < cleared) {
            const pid_t ended = ::waitpid(-1, &status, WNOHANG);
            if (ended < 0 && errno == ECHILD) break;
            if (ended == 0) {
                orphans::killChildrenOf(::getpid());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        say("still running after the test process was killed: " + left);
    }
    ::close(report[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    int status = 0;
    while (::waitpid(adopter, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (text.empty() ? std::string("the check ended abnormally") : text);
}

} // namespace tessory::testing
