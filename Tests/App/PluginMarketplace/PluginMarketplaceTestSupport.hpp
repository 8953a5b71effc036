#pragma once
// Fixtures of the plugin marketplace and command-line tests: fake programs in
// a temporary prefix, a clock whose uptime moves on each reading (so a
// time-out is reached without waiting for it), and the /proc checks that a
// process group really ended.

#include "TessoryPlatform/runtime/Clock.hpp"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace tessory::testing {

// Each uptime() reading is `step` later than the one before; wall and
// continuous time follow it.
class SteppingClock final : public platform::Clock {
public:
    explicit SteppingClock(std::chrono::nanoseconds step) : step_(step) {}
    platform::WallTime wallNow() const override {
        return platform::WallTime(std::chrono::duration_cast<std::chrono::milliseconds>(uptime()));
    }
    std::chrono::nanoseconds uptime() const override { return ticks_.fetch_add(1) * step_; }
    std::chrono::nanoseconds continuous() const override { return uptime(); }

private:
    std::chrono::nanoseconds step_;
    mutable std::atomic<long long> ticks_{0};
};

// Writes an executable shell script (mode 0755), making its folders.
void writeScript(const std::filesystem::path& path, const std::string& body);
// A symbolic link, making the link's folders.
void writeLink(const std::filesystem::path& link, const std::filesystem::path& target);

// The pid a fake program wrote to a file (one decimal line).
pid_t readPidFile(const std::filesystem::path& file);
// True once the process has gone or is a zombie, looked at for up to five
// seconds (a SIGKILL that was sent is delivered asynchronously).
bool processEnded(pid_t pid);

} // namespace tessory::testing
