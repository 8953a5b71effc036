/*
 * Lists the executables of live processes from the numeric folders of a /proc-like root and
 * matches them with the programs that pinned applications resolve to. The process snapshot and the
 * resolving of a pin are independent steps; the caller hands both results to the matcher, which
 * touches no file system itself. Both sides describe a file as a path plus an optional device and
 * inode pair, so they compare directly. Failure shows as a shorter list or an empty optional, not
 * as an error.
 */
#include "Dashboard/running/WorkspaceRunningApplications.hpp"

#include "NativeModules/pinned/WorkspaceApplicationReference.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <charconv>

namespace tessory::app {
namespace {

// stat follows symbolic links, so a link yields the numbers of the file it leads to, not its own.
// Both numbers are needed because an inode is unique only within one device.
std::optional<std::pair<std::uint64_t, std::uint64_t>> identityOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{static_cast<std::uint64_t>(status.st_dev),
                                                   static_cast<std::uint64_t>(status.st_ino)};
}

} // namespace

std::vector<WorkspaceExecutableFile> WorkspaceProcessTableApplications::runningExecutables() const {
    std::vector<WorkspaceExecutableFile> running;
    DIR* stream = ::opendir(root_.c_str());
    // A root that cannot be opened gives the same empty list as a root without process folders.
    if (stream == nullptr) return running;
    std::size_t seen = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name(entry->d_name);
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // The whole name has to parse as a positive pid: "123" passes, "12a" stops before its end,
        // "self" gives an error, and so does a number too large for pid_t.
        if (error != std::errc() || end != name.data() + name.size() || pid <= 0) continue;
        // The count covers numeric folders before their executable is read, so unreadable ones use
        // up the limit too. With a limit of 2, the third pid folder ends the scan and the files
        // found so far are still returned.
        if (++seen > maximumProcesses_) break;
        const auto executable = platform::readProcessExecutable(pid, root_);
        if (!executable) continue; // gone, a zombie, a kernel thread or another user's
        WorkspaceExecutableFile file;
        file.path = executable->path;
        // The link reaches the running file even after it was replaced.
        file.identity = identityOf(root_ / std::string(name) / "exe");
        running.push_back(std::move(file));
    }
    ::closedir(stream);
    return running;
}

std::optional<WorkspaceExecutableFile> workspacePinnedExecutable(const WorkspacePinnedApp& app,
                                                                 const WorkspaceDesktopEnvironment& environment) {
    try {
        const auto resolved = resolveWorkspaceApplicationReference(app.bookmark);
        const auto application = validatedDesktopApplication(resolved.path, environment);
        std::error_code error;
        // canonical follows every link and fails when the file does not exist. A pin that names a
        // link is thus compared by its target, the form in which the kernel reports a running
        // program.
        auto program = std::filesystem::canonical(application.executable, error);
        if (error) return std::nullopt;
        WorkspaceExecutableFile file;
        // The identity is read before the next line moves the path away.
        file.identity = identityOf(program);
        file.path = std::move(program);
        return file;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::set<std::string> runningPinnedAppIDs(const std::vector<WorkspacePinnedApp>& pinned,
                                          const std::vector<std::optional<WorkspaceExecutableFile>>& executables,
                                          const std::vector<WorkspaceExecutableFile>& running) {
    std::set<std::string> ids;
    // The two lists run in parallel by index, and the loop stops at the shorter one, so a pin
    // without a matching slot counts as not running.
    for (std::size_t index = 0; index < pinned.size() && index < executables.size(); ++index) {
        const auto& program = executables[index];
        if (!program) continue;
        bool runs = false;
        for (const auto& process : running) {
            if (process.path == program->path) {
                runs = true;
                break;
            }
        }
        // The check for an identity matters: two empty optionals compare equal, so without it a
        // program that could not be looked at would match every process that could not be either.
        if (!runs && program->identity) {
            for (const auto& process : running) {
                if (process.identity == program->identity) {
                    runs = true;
                    break;
                }
            }
        }
        if (runs) ids.insert(pinned[index].id.uuidString());
    }
    return ids;
}

} // namespace tessory::app
