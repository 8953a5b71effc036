#pragma once
// Real processes for the worker tests: children of the test process that run
// a given executable with given files open, killed and reaped at the end.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace tessory::testing::readers {

namespace fs = std::filesystem;

// Processes this test starts; each is killed and reaped at the end.
class SpawnedProcesses {
public:
    ~SpawnedProcesses() {
        for (const auto pid : std::vector(pids_)) stop(pid);
    }

    // Runs `executable 600` with each file open (read-write, created) on descriptors 3, 4, ...
    pid_t spawn(const fs::path& executable, const std::vector<fs::path>& openFiles) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int descriptor = 3;
        for (const auto& file : openFiles) {
            posix_spawn_file_actions_addopen(&actions, descriptor++, file.c_str(), O_RDWR | O_CREAT, 0600);
        }
        std::string program = executable.string();
        std::string seconds = "600";
        char* argv[] = {program.data(), seconds.data(), nullptr};
        pid_t pid = -1;
        const int result = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(result, 0);
        pids_.push_back(pid);
        return pid;
    }

    // Kills and reaps one of them now.
    void stop(pid_t pid) {
        if (std::erase(pids_, pid) == 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> pids_;
};

} // namespace tessory::testing::readers
