#pragma once
// Starting the processes a panel benchmark measures (Xvfb, the application,
// a least program) with the benchmark's environment and a few variables of
// their own, and reading what they say.

#include <csignal>
#include <cstddef>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tessory::bench {

// Starts `arguments` (looked up on PATH) with this process's environment,
// each variable of `extra` ("NAME=value") replacing its namesake; its output
// and errors go to `outputFd`, descriptor 3 to `fd3` and its input from
// `inputFd` where these are not -1. The child's pid, or -1.
inline pid_t spawnBenchChild(const std::vector<std::string>& arguments, const std::vector<std::string>& extra,
                             int outputFd, int fd3, int inputFd = -1) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const auto name = variable.substr(0, variable.find('=') + 1);
        bool replaced = false;
        for (const auto& candidate : extra) replaced = replaced || candidate.rfind(name, 0) == 0;
        if (!replaced) environment.push_back(variable);
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    }
    if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    if (inputFd >= 0) posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Reads a child's output into `seen` until `text` arrives after its first
// `from` characters; false when the output ends or stays silent for
// `timeoutMs`.
inline bool readBenchChildUntil(int fd, const std::string& text, std::string& seen, std::size_t from = 0,
                                int timeoutMs = 20'000) {
    for (;;) {
        if (seen.find(text, from) != std::string::npos) return true;
        pollfd descriptor{fd, POLLIN, 0};
        if (::poll(&descriptor, 1, timeoutMs) <= 0) return false;
        char buffer[4096];
        const auto count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(count));
    }
}

// A private Xvfb of the given screen ("1280x800x24"), ended with the object;
// `name` is its display (":N"), empty when it did not start.
struct BenchDisplay {
    pid_t server = -1;
    std::string name;

    explicit BenchDisplay(const std::string& screen) {
        int numbers[2];
        if (::pipe(numbers) != 0) return;
        server = spawnBenchChild({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"}, {}, -1,
                                 numbers[1]);
        ::close(numbers[1]);
        std::string number;
        if (server > 0 && readBenchChildUntil(numbers[0], "\n", number)) {
            const auto newline = number.find('\n');
            if (newline > 0) name.append(":").append(number, 0, newline);
        }
        ::close(numbers[0]);
    }
    ~BenchDisplay() {
        if (server <= 0) return;
        ::kill(server, SIGTERM);
        int status = 0;
        ::waitpid(server, &status, 0);
    }
    BenchDisplay(const BenchDisplay&) = delete;
    BenchDisplay& operator=(const BenchDisplay&) = delete;
};

} // namespace tessory::bench
