#pragma once
// A private folder for one test, removed with everything in it at the end.

#include <filesystem>
#include <string>

namespace tessory::testing {

class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const std::string& prefix = "tessory-test");
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Writes bytes to a file with plain POSIX calls (for fixtures, not production).
void writeFixtureFile(const std::filesystem::path& path, const std::string& contents);
std::string readFixtureFile(const std::filesystem::path& path);

} // namespace tessory::testing
