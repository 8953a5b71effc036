#pragma once
// A private Xvfb on a display it picks itself, and xclip as the other client
// of the clipboard. Ended with the object: every xclip still serving a copy
// loses its display and exits with it.

#include "TestSupport/TiedChild.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tessory::platform::testing {

inline int waitForChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

// Starts argv with DISPLAY set; stdin from `input` when given; stdout into
// `output` when given. Returns the exit status.
inline int runWithDisplay(const std::string& display, const std::vector<std::string>& arguments,
                          const std::string* input = nullptr, std::string* output = nullptr) {
    std::vector<std::string> environment{"DISPLAY=" + display};
    if (const char* path = std::getenv("PATH")) environment.push_back(std::string("PATH=") + path);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int inputPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input != nullptr) {
        if (::pipe2(inputPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_adddup2(&actions, inputPipe[0], STDIN_FILENO);
    }
    if (output != nullptr) {
        if (::pipe2(outputPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    }
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + arguments[0]);
    std::thread writer;
    if (input != nullptr) {
        ::close(inputPipe[0]);
        writer = std::thread([fd = inputPipe[1], input] {
            std::size_t done = 0;
            while (done < input->size()) {
                const auto count = ::write(fd, input->data() + done, input->size() - done);
                if (count <= 0) break;
                done += static_cast<std::size_t>(count);
            }
            ::close(fd);
        });
    }
    if (output != nullptr) {
        ::close(outputPipe[1]);
        char buffer[65536];
        for (;;) {
            const auto count = ::read(outputPipe[0], buffer, sizeof buffer);
            if (count > 0) {
                output->append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                break;
            }
        }
        ::close(outputPipe[0]);
    }
    if (writer.joinable()) writer.join();
    return waitForChild(pid);
}

class VirtualDisplay {
public:
    VirtualDisplay() {
        int numbers[2];
        if (::pipe(numbers) != 0) return;
        const std::vector<std::string> arguments{"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24",
                                                 "-nolisten", "tcp"};
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        server_ = tessory::testing::spawnTied(arguments, environ, {{numbers[1], 3}, {quiet, STDERR_FILENO}});
        if (quiet >= 0) ::close(quiet);
        ::close(numbers[1]);
        std::string number;
        pollfd descriptor{numbers[0], POLLIN, 0};
        char buffer[16];
        while (number.find('\n') == std::string::npos && ::poll(&descriptor, 1, 20'000) > 0) {
            const auto count = ::read(numbers[0], buffer, sizeof buffer);
            if (count <= 0) break;
            number.append(buffer, static_cast<std::size_t>(count));
        }
        ::close(numbers[0]);
        if (number.find('\n') != std::string::npos) display_ = ":" + number.substr(0, number.find('\n'));
    }
    ~VirtualDisplay() {
        if (server_ <= 0) return;
        ::kill(server_, SIGTERM);
        // Xvfb can miss a SIGTERM that lands just before it sleeps, and then
        // sleeps until its next timer, minutes away: a bounded wait, then a kill.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        for (;;) {
            const pid_t ended = ::waitpid(server_, &status, WNOHANG);
            if (ended == server_ || (ended < 0 && errno != EINTR)) return;
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(server_, SIGKILL);
        waitForChild(server_);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& display() const { return display_; }

    // Another client copies `bytes` as `type` (xclip forks and serves it
    // until the selection moves on).
    void copy(const std::string& bytes, const std::string& type = "UTF8_STRING") const {
        ASSERT_EQ(runWithDisplay(display_, {"xclip", "-selection", "clipboard", "-t", type, "-i"}, &bytes), 0);
    }
    // Another client pastes `type`.
    std::string paste(const std::string& type = "UTF8_STRING") const {
        std::string output;
        runWithDisplay(display_, {"xclip", "-selection", "clipboard", "-t", type, "-o"}, nullptr, &output);
        return output;
    }

private:
    pid_t server_ = -1;
    std::string display_;
};

// Waits (for a real X server; a bounded wait, no sleep of fixed length) until `done` holds.
inline bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace tessory::platform::testing
