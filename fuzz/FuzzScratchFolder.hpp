#pragma once
// A scratch folder for a fuzz target that needs files: made once per process
// below TMPDIR (or /tmp), on memory where /dev/shm is there (the target only
// reads back what it wrote, so nothing depends on the disk), and removed with
// everything in it when the process exits normally. libFuzzer exits through
// exit() when its time or run count is up, which runs this destructor; a crash
// leaves the folder for the report.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace tessory::fuzzing {

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix) {
        const char* base = std::getenv("TMPDIR");
        std::string root = base && *base ? base : (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        std::string pattern = root + "/" + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace tessory::fuzzing
