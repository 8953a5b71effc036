#pragma once
// Which pinned applications are running, for the dock's running dots.
//
// A running application here is a process's executable as /proc/<pid>/exe
// reports it (the kernel's resolved path and the device and inode of the file
// it runs), never its short command name. A pinned application runs when some
// process's executable has the path its entry's Exec resolves to or, failing
// that, is the same file (device and inode: a link or a second name of the
// program). An entry whose reference does not resolve, or that no longer names
// a runnable program, counts as not running; nothing is reported.
//
// A program started through an interpreter or a launcher (a script, env,
// flatpak) shows as that interpreter, so such an entry is never seen running.
//
// The source is an interface so tests give a process table of their own (a
// folder laid out as /proc). Reading it is a snapshot: processes come and go.
// Thread-safe: no shared state.

#include "NativeModules/pinned/WorkspaceDesktopApplication.hpp"
#include "NativeModules/pinned/WorkspacePinnedApp.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessory::app {

struct WorkspaceExecutableFile {
    std::filesystem::path path;
    // Device and inode of the file, when it could be looked at.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> identity;
    friend bool operator==(const WorkspaceExecutableFile&, const WorkspaceExecutableFile&) = default;
};

class WorkspaceRunningApplicationSource {
public:
    virtual ~WorkspaceRunningApplicationSource() = default;
    // The executables of the processes this user can see.
    virtual std::vector<WorkspaceExecutableFile> runningExecutables() const = 0;
};

// The process table below `root` ("/proc" in the application).
class WorkspaceProcessTableApplications final : public WorkspaceRunningApplicationSource {
public:
    explicit WorkspaceProcessTableApplications(std::filesystem::path root = "/proc",
                                               std::size_t maximumProcesses = 65'536)
        : root_(std::move(root)), maximumProcesses_(maximumProcesses) {}
    std::vector<WorkspaceExecutableFile> runningExecutables() const override;

private:
    std::filesystem::path root_;
    std::size_t maximumProcesses_;
};

// The program a pinned application starts, resolved from its reference as a
// launch would; nothing when it does not resolve or validate.
std::optional<WorkspaceExecutableFile> workspacePinnedExecutable(const WorkspacePinnedApp& app,
                                                                 const WorkspaceDesktopEnvironment& environment);

// The ids (upper-case UUID text) of the pinned applications that run.
// `executables` holds the resolved program of each pinned application, by
// index, or nothing.
std::set<std::string> runningPinnedAppIDs(const std::vector<WorkspacePinnedApp>& pinned,
                                          const std::vector<std::optional<WorkspaceExecutableFile>>& executables,
                                          const std::vector<WorkspaceExecutableFile>& running);

} // namespace tessory::app
