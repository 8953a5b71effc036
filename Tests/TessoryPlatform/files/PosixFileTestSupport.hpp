#pragma once
// Fixtures for the POSIX file helper tests: descriptors of a temporary folder,
// a foreign owner (the tests run as root in CI, so "another user" is a chown
// to nobody), and a fault handler that runs one action at a named point.

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::platform::testing {

inline constexpr uid_t kForeignUid = 65534;

inline UniqueFd openFolder(const std::filesystem::path& path) {
    UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(folder) << "fixture folder must open";
    return folder;
}

inline void chownToForeignUser(const std::filesystem::path& path) {
    ASSERT_EQ(::lchown(path.c_str(), kForeignUid, kForeignUid), 0);
}

inline mode_t permissionsOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// Runs `action` once when the named fault point is reached; installed for the
// fixture's lifetime.
class FaultAction : public FaultHandler {
public:
    FaultAction(std::string point, std::function<void()> action)
        : point_(std::move(point)), action_(std::move(action)) {
        previous_ = installFaultHandler(this);
    }
    ~FaultAction() override { installFaultHandler(previous_); }
    FaultAction(const FaultAction&) = delete;
    FaultAction& operator=(const FaultAction&) = delete;

    void reached(std::string_view name) override {
        if (name == point_ && action_) std::exchange(action_, nullptr)();
    }

private:
    std::string point_;
    std::function<void()> action_;
    FaultHandler* previous_ = nullptr;
};

} // namespace tessory::platform::testing
