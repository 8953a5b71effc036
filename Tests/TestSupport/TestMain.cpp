// The main of every test executable: before any test runs, the home folder and
// the XDG folders point into a private temporary folder, and CODEX_HOME is
// cleared, so no test can reach the real ones.

#include "TessoryPlatform/crypto/CryptoLibrary.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::filesystem::path makeSandbox() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessory-home-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return buffer.data();
}

} // namespace

int main(int argc, char** argv) {
    tessory::platform::prepareCryptoLibrary();
    const auto sandbox = makeSandbox();
    ::setenv("HOME", sandbox.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (sandbox / ".local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (sandbox / ".config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (sandbox / ".cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (sandbox / ".local/state").c_str(), 1);
    ::unsetenv("CODEX_HOME");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(sandbox, ignored);
    tessory::testing::removePrivateFolderChain();
    return result;
}
