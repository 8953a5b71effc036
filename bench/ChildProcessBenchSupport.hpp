#pragma once
// Starting the processes a panel benchmark measures (Xvfb, the application,
// a least program) with the benchmark's environment and a few variables of
// their own.

#include <spawn.h>
#include <string>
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

} // namespace tessory::bench
