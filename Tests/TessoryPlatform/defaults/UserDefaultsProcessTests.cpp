// User defaults shared by two real processes: each process sees what the other
// stored last (even a value of the same length written within one clock
// tick), and two processes writing different keys at once lose none.

#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace tessory::platform {
namespace {

using tessory::testing::TemporaryDirectory;
using Value = UserDefaultsValue;

// Runs `work` in a child process and waits for it; true when it exited 0.
template <class Work>
bool inChildProcess(Work work) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        int code = 1;
        try {
            code = work() ? 0 : 1;
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class UserDefaultsProcessTests : public ::testing::Test {
protected:
    std::unique_ptr<UserDefaults> open() const {
        return std::make_unique<UserDefaults>(directory_.path() / "config", "tessory.mac.stable");
    }
    TemporaryDirectory directory_;
};

TEST_F(UserDefaultsProcessTests, AReaderSeesWhatAnotherProcessStoredLast) {
    auto reader = open();
    reader->set("dev2.workspace.moduleOrder.v1", Value::stringArray({"user", "music", "notes"}));
    ASSERT_EQ(reader->stringArray("dev2.workspace.moduleOrder.v1"), (std::vector<std::string>{"user", "music", "notes"}));
    // The same number of bytes, written at once: only the file's identity tells.
    for (const auto& next : std::vector<std::vector<std::string>>{{"user", "notes", "music"}, {"user", "music", "notes"}}) {
        ASSERT_TRUE(inChildProcess([&] {
            auto writer = open();
            writer->set("dev2.workspace.moduleOrder.v1", Value::stringArray(next));
            return writer->synchronize();
        }));
        EXPECT_EQ(reader->stringArray("dev2.workspace.moduleOrder.v1"), next);
    }
    ASSERT_TRUE(inChildProcess([&] {
        auto writer = open();
        writer->removeObject("dev2.workspace.moduleOrder.v1");
        return writer->synchronize();
    }));
    EXPECT_EQ(reader->object("dev2.workspace.moduleOrder.v1"), std::nullopt);
}

TEST_F(UserDefaultsProcessTests, TwoProcessesWritingDifferentKeysLoseNone) {
    constexpr int kKeysPerProcess = 60;
    open()->set("shared", Value::integer(0));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 0;
        try {
            auto writer = open();
            for (int index = 0; index < kKeysPerProcess; ++index)
                writer->set("child." + std::to_string(index), Value::integer(index));
            code = writer->synchronize() ? 0 : 1;
        } catch (...) {
            code = 1;
        }
        ::_exit(code);
    }
    auto writer = open();
    for (int index = 0; index < kKeysPerProcess; ++index)
        writer->set("parent." + std::to_string(index), Value::integer(index));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto values = open()->dictionaryRepresentation();
    EXPECT_EQ(values.size(), 2u * kKeysPerProcess + 1);
    for (int index = 0; index < kKeysPerProcess; ++index) {
        EXPECT_EQ(values.count("child." + std::to_string(index)), 1u) << index;
        EXPECT_EQ(values.count("parent." + std::to_string(index)), 1u) << index;
    }
    EXPECT_EQ(writer->integer("child.0"), 0);
}

} // namespace
} // namespace tessory::platform
