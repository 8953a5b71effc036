#pragma once
// A private folder for one test, removed with everything in it at the end.
//
// Where it lives is the test's choice (Backing):
// - temporary: below TMPDIR (or /tmp), the machine's ordinary temporary disk.
// - memoryForKilledProcesses: on a RAM-backed file system (/dev/shm, else
//   $XDG_RUNTIME_DIR when that is one), else as `temporary`. Only for tests of
//   recovery from a KILLED process: the kernel keeps everything a killed process
//   wrote, flushed or not, so such a test proves the same on memory, where fsync
//   costs nothing. Never for a test of recovery from a power loss, which needs
//   the real disk's flush semantics.
// - privateChain: below privateFolderChain(), for code that refuses paths with
//   an ancestor other users may write (as /tmp is).

#include <filesystem>
#include <string>

namespace tessory::testing {

enum class Backing { temporary, memoryForKilledProcesses, privateChain };

class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const std::string& prefix = "tessory-test", Backing backing = Backing::temporary);
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A folder made once per test process (mode 0700) whose every ancestor from "/"
// is a real folder owned by root or by this user and writable by no one else.
// It is made below the first that qualifies of: $XDG_RUNTIME_DIR, /run (as
// root), the working folder, the test sources. Throws when none does: a test
// that needs it fails with the reason rather than skipping. The test main
// removes it at the end.
const std::filesystem::path& privateFolderChain();

// Like privateFolderChain(), but other accounts may pass through every folder
// of the chain (mode 0755 for the one made here), for tests that run checks as
// other users. Made below /run as root, wherever the checkout lies; otherwise
// below the working folder when its chain qualifies.
// Throws when none does. The test main removes it at the end.
const std::filesystem::path& traversableFolderChain();

// Removes both chains' folders (only in the process that made them).
void removePrivateFolderChain();

// True when every folder from "/" down to `path` is owned by root or by this
// user and writable by neither group nor others.
bool closedToOtherUsers(const std::filesystem::path& path);

// Writes bytes to a file with plain POSIX calls (for fixtures, not production).
void writeFixtureFile(const std::filesystem::path& path, const std::string& contents);
std::string readFixtureFile(const std::filesystem::path& path);

} // namespace tessory::testing
