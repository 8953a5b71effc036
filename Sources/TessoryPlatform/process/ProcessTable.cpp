#include "TessoryPlatform/process/ProcessTable.hpp"

#include "TessoryPlatform/process/ProcessError.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/files/FileDigest.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tessory::platform {

namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

std::string procPath(const std::filesystem::path& root, pid_t pid, const char* entry) {
    return root.native() + "/" + std::to_string(pid) + "/" + entry;
}
std::string procPath(pid_t pid, const char* entry) { return procPath(processTableRoot(), pid, entry); }

// Reads a small /proc file whole; the errno on failure.
Expected<std::string, int> readProcFile(const std::string& path, std::size_t limit = 1024 * 1024) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // A process that exits just then gives ESRCH: it is gone.
    if (!file) return unexpected(errno == ESRCH ? ENOENT : errno);
    std::string contents;
    char buffer[4096];
    while (true) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            // A process that exits while its files are read gives ESRCH.
            return unexpected(errno == ESRCH ? ENOENT : errno);
        }
        if (count == 0) return contents;
        contents.append(buffer, static_cast<std::size_t>(count));
        if (contents.size() > limit) return unexpected(EFBIG);
    }
}

template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t position = 0;
    while (position < text.size()) {
        while (position < text.size() && (text[position] == ' ' || text[position] == '\t' || text[position] == '\n')) {
            ++position;
        }
        const std::size_t begin = position;
        while (position < text.size() && text[position] != ' ' && text[position] != '\t' && text[position] != '\n') {
            ++position;
        }
        if (position > begin) fields.push_back(text.substr(begin, position - begin));
    }
    return fields;
}

} // namespace

const std::filesystem::path& processTableRoot() {
    static const std::filesystem::path root("/proc");
    return root;
}

Expected<ProcessExecutable, int> readProcessExecutable(pid_t pid) {
    return readProcessExecutable(pid, processTableRoot());
}

Expected<ProcessExecutable, int> readProcessExecutable(pid_t pid, const std::filesystem::path& root) {
    if (pid <= 0) return unexpected(EINVAL);
    const std::string link = procPath(root, pid, "exe");
    std::string target(256, '\0');
    while (true) {
        const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
        if (length < 0) return unexpected(errno == ESRCH ? ENOENT : errno);
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        if (target.size() >= 64 * 1024) return unexpected(ENAMETOOLONG);
        target.resize(target.size() * 2);
    }
    ProcessExecutable executable;
    // The suffix alone is ambiguous (a file may be named so); the link count of
    // the file the process runs is not.
    struct stat status {};
    if (target.ends_with(kDeletedSuffix) && ::stat(link.c_str(), &status) == 0 && status.st_nlink == 0) {
        executable.deleted = true;
    }
    executable.linkBytes = target;
    if (executable.deleted) target.resize(target.size() - kDeletedSuffix.size());
    executable.path = std::move(target);
    return executable;
}

Expected<ProcessStatus, int> readProcessStatus(pid_t pid) { return readProcessStatus(pid, processTableRoot()); }

Expected<ProcessStatus, int> readProcessStatus(pid_t pid, const std::filesystem::path& root) {
    if (pid <= 0) return unexpected(EINVAL);
    const auto stat = readProcFile(procPath(root, pid, "stat"));
    if (!stat) return unexpected(stat.error());
    const auto status = readProcFile(procPath(root, pid, "status"));
    if (!status) return unexpected(status.error());

    ProcessStatus result;
    result.pid = pid;
    // "pid (comm) state ppid ...": the command name may hold spaces and
    // parentheses, so the fields start after the last ')'.
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos) return unexpected(EPROTO);
    const auto fields = splitFields(std::string_view(*stat).substr(close + 1));
    // fields[0] is the state (field 3); the start time is field 22.
    unsigned long long startTicks = 0;
    if (fields.size() < 20 || fields[0].size() != 1 || !parseNumber(fields[1], result.parentPid) ||
        !parseNumber(fields[19], startTicks)) {
        return unexpected(EPROTO);
    }
    result.state = fields[0][0];
    result.startTicks = startTicks;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0) return unexpected(EPROTO);
    const auto ticks = static_cast<unsigned long long>(ticksPerSecond);
    result.startedSinceBoot = std::chrono::seconds(startTicks / ticks) +
        std::chrono::nanoseconds(startTicks % ticks * 1'000'000'000ULL / ticks);

    // "Uid:\treal\teffective\tsaved\tfilesystem"
    bool sawUid = false;
    std::string_view remaining(*status);
    while (!remaining.empty()) {
        const std::size_t end = remaining.find('\n');
        const std::string_view line = remaining.substr(0, end);
        remaining = end == std::string_view::npos ? std::string_view() : remaining.substr(end + 1);
        if (!line.starts_with("Uid:")) continue;
        const auto ids = splitFields(line.substr(4));
        if (ids.size() < 2 || !parseNumber(ids[0], result.realUserId) || !parseNumber(ids[1], result.effectiveUserId)) {
            return unexpected(EPROTO);
        }
        sawUid = true;
        break;
    }
    if (!sawUid) return unexpected(EPROTO);
    return result;
}

std::vector<pid_t> listProcessIds(std::size_t maximum) { return listProcessIds(processTableRoot(), maximum); }

std::vector<pid_t> listProcessIds(const std::filesystem::path& root, std::size_t maximum) {
    DIR* directory = ::opendir(root.c_str());
    if (directory == nullptr) throw ProcessError(ProcessError::Case::ioFailed, "list processes", errno);
    std::vector<pid_t> pids;
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        pid_t pid = 0;
        if (parseNumber(std::string_view(entry->d_name), pid) && pid > 0) {
            if (pids.size() == maximum) {
                ::closedir(directory);
                throw ProcessError(ProcessError::Case::ioFailed, "list processes", EFBIG);
            }
            pids.push_back(pid);
        }
    }
    const int readError = errno;
    ::closedir(directory);
    if (readError != 0) throw ProcessError(ProcessError::Case::ioFailed, "list processes", readError);
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::vector<RunningExecutable> listProcessExecutables() {
    std::vector<RunningExecutable> running;
    for (const pid_t pid : listProcessIds()) {
        if (auto executable = readProcessExecutable(pid)) running.push_back({pid, std::move(*executable)});
    }
    return running;
}

std::vector<pid_t> processesWithExecutable(const std::filesystem::path& executable) {
    std::error_code error;
    auto wanted = std::filesystem::canonical(executable, error);
    if (error) wanted = executable.lexically_normal();
    std::vector<pid_t> matches;
    for (const auto& process : listProcessExecutables()) {
        if (!process.executable.deleted && process.executable.path == wanted) matches.push_back(process.pid);
    }
    return matches;
}

Expected<std::chrono::seconds, int> readBootTime() { return readBootTime(processTableRoot()); }

Expected<std::chrono::seconds, int> readBootTime(const std::filesystem::path& root) {
    const auto stat = readProcFile(root.native() + "/stat", 4 * 1024 * 1024);
    if (!stat) return unexpected(stat.error());
    std::string_view remaining(*stat);
    while (!remaining.empty()) {
        const std::size_t end = remaining.find('\n');
        const std::string_view line = remaining.substr(0, end);
        remaining = end == std::string_view::npos ? std::string_view() : remaining.substr(end + 1);
        if (!line.starts_with("btime ")) continue;
        long long seconds = 0;
        if (!parseNumber(line.substr(6), seconds)) return unexpected(EPROTO);
        return std::chrono::seconds(seconds);
    }
    return unexpected(EPROTO);
}

WallTime processStartTime(const ProcessStatus& status, std::chrono::seconds bootTime) {
    return WallTime(std::chrono::duration_cast<std::chrono::nanoseconds>(bootTime) + status.startedSinceBoot);
}

namespace {

bool parseHex(std::string_view text, std::uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "start-end perms offset major:minor inode    path"; the path is everything
// after the inode's padding, spaces included.
std::optional<ProcessMapping> parseMappingLine(std::string_view line) {
    ProcessMapping mapping;
    std::size_t position = 0;
    auto nextField = [&]() -> std::string_view {
        while (position < line.size() && line[position] == ' ') ++position;
        const std::size_t begin = position;
        while (position < line.size() && line[position] != ' ') ++position;
        return line.substr(begin, position - begin);
    };
    const auto range = nextField();
    const auto permissions = nextField();
    const auto offset = nextField();
    const auto device = nextField();
    const auto inode = nextField();
    const std::size_t dash = range.find('-');
    const std::size_t colon = device.find(':');
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    if (dash == std::string_view::npos || colon == std::string_view::npos || permissions.size() != 4 ||
        !parseHex(range.substr(0, dash), mapping.start) || !parseHex(range.substr(dash + 1), mapping.end) ||
        !parseHex(offset, mapping.offset) || !parseHex(device.substr(0, colon), major) ||
        !parseHex(device.substr(colon + 1), minor) || !parseNumber(inode, mapping.inode) ||
        mapping.end < mapping.start) {
        return std::nullopt;
    }
    mapping.readable = permissions[0] == 'r';
    mapping.writable = permissions[1] == 'w';
    mapping.executable = permissions[2] == 'x';
    mapping.shared = permissions[3] == 's';
    mapping.device = makedev(static_cast<unsigned>(major), static_cast<unsigned>(minor));
    while (position < line.size() && line[position] == ' ') ++position;
    mapping.path = std::string(line.substr(position));
    if (mapping.inode != 0 && mapping.path.ends_with(kDeletedSuffix)) {
        mapping.path.resize(mapping.path.size() - kDeletedSuffix.size());
        mapping.deletedMark = true;
    }
    return mapping;
}

} // namespace

Expected<std::vector<ProcessMapping>, int> readProcessMappings(pid_t pid, std::size_t maximum) {
    if (pid <= 0) return unexpected(EINVAL);
    // A line is at most a few dozen bytes and a path of PATH_MAX.
    const auto maps = readProcFile(procPath(pid, "maps"), (maximum + 1) * 4200);
    if (!maps) return unexpected(maps.error());
    std::vector<ProcessMapping> mappings;
    std::string_view remaining(*maps);
    while (!remaining.empty()) {
        const std::size_t end = remaining.find('\n');
        const std::string_view line = remaining.substr(0, end);
        remaining = end == std::string_view::npos ? std::string_view() : remaining.substr(end + 1);
        if (line.empty()) continue;
        if (mappings.size() == maximum) return unexpected(EFBIG);
        auto mapping = parseMappingLine(line);
        if (!mapping) return unexpected(EPROTO);
        mappings.push_back(std::move(*mapping));
    }
    return mappings;
}

Expected<std::vector<ProcessDescriptorLink>, int> readProcessDescriptorLinks(pid_t pid, std::size_t maximum) {
    return readProcessDescriptorLinks(pid, maximum, processTableRoot(), UnreadableDescriptorTarget::fail);
}

Expected<std::vector<ProcessDescriptorLink>, int> readProcessDescriptorLinks(pid_t pid, std::size_t maximum,
                                                                             const std::filesystem::path& root,
                                                                             UnreadableDescriptorTarget unreadable) {
    if (pid <= 0) return unexpected(EINVAL);
    const std::string folder = procPath(root, pid, "fd");
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd) return unexpected(errno == ESRCH ? ENOENT : errno);
    DIR* directory = ::fdopendir(folderFd.get());
    if (directory == nullptr) return unexpected(errno);
    const int directoryFd = folderFd.release();
    std::vector<ProcessDescriptorLink> links;
    int failure = 0;
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        int descriptor = 0;
        if (!parseNumber(std::string_view(entry->d_name), descriptor)) {
            errno = 0;
            continue;
        }
        if (links.size() == maximum) {
            failure = EFBIG;
            break;
        }
        char target[4096];
        const ssize_t length = ::readlinkat(directoryFd, entry->d_name, target, sizeof target);
        const bool tooLong =
            (length < 0 && errno == ENAMETOOLONG) || (length >= 0 && static_cast<std::size_t>(length) >= sizeof target);
        if (tooLong && unreadable == UnreadableDescriptorTarget::skip) {
            errno = 0;
            continue;
        }
        if (length < 0) {
            if (errno == ENOENT) { // closed meanwhile
                errno = 0;
                continue;
            }
            failure = errno == ESRCH ? ENOENT : errno;
            break;
        }
        if (tooLong) {
            failure = ENAMETOOLONG;
            break;
        }
        links.push_back({descriptor, std::string(target, static_cast<std::size_t>(length))});
        errno = 0;
    }
    if (failure == 0 && errno != 0) failure = errno == ESRCH ? ENOENT : errno;
    ::closedir(directory);
    if (failure != 0) return unexpected(failure);
    std::sort(links.begin(), links.end(), [](const auto& a, const auto& b) { return a.descriptor < b.descriptor; });
    return links;
}

Expected<std::vector<pid_t>, int> readChildProcessIds(pid_t pid, std::size_t maximum,
                                                      const std::filesystem::path& root) {
    if (pid <= 0) return unexpected(EINVAL);
    // Each thread lists the children it started; the process's are all of them.
    const std::string folder = procPath(root, pid, "task");
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return unexpected(errno == ESRCH ? ENOENT : errno);
    std::vector<pid_t> threads;
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        pid_t thread = 0;
        if (parseNumber(std::string_view(entry->d_name), thread) && thread > 0) threads.push_back(thread);
        errno = 0;
    }
    const int listError = errno;
    ::closedir(directory);
    if (listError != 0) return unexpected(listError == ESRCH ? ENOENT : listError);
    if (threads.empty()) return unexpected(ENOENT);
    std::sort(threads.begin(), threads.end());

    std::vector<pid_t> children;
    for (const pid_t thread : threads) {
        const auto list = readProcFile(folder + "/" + std::to_string(thread) + "/children", 1024 * 1024);
        if (!list) {
            if (list.error() == ENOENT) continue; // the thread ended meanwhile
            return unexpected(list.error());
        }
        for (const auto field : splitFields(*list)) {
            pid_t child = 0;
            if (!parseNumber(field, child) || child <= 0) return unexpected(EPROTO);
            if (children.size() == maximum) return unexpected(EFBIG);
            children.push_back(child);
        }
    }
    return children;
}

std::optional<std::string> readProcessCodeDigest(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    const UniqueFd code(::open(procPath(pid, "exe").c_str(), O_RDONLY | O_CLOEXEC));
    if (!code) return std::nullopt;
    return sha256HexOfDescriptor(code.get());
}

namespace {

// A NUL-separated list as the kernel lays it out, the last NUL optional.
std::vector<std::string> nulSeparated(std::string_view text, bool keepEmpty) {
    std::vector<std::string> entries;
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find('\0', at);
        if (end == std::string_view::npos) end = text.size();
        if (keepEmpty || end > at) entries.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return entries;
}

} // namespace

Expected<std::vector<std::string>, int> readProcessEnvironment(pid_t pid, std::size_t maximum) {
    if (pid <= 0) return unexpected(ENOENT);
    const auto environment = readProcFile(procPath(pid, "environ"), maximum);
    if (!environment) return unexpected(environment.error());
    return nulSeparated(*environment, false);
}

Expected<std::vector<std::string>, int> readProcessArguments(pid_t pid, std::size_t maximum) {
    if (pid <= 0) return unexpected(ENOENT);
    const auto arguments = readProcFile(procPath(pid, "cmdline"), maximum);
    if (!arguments) return unexpected(arguments.error());
    return nulSeparated(*arguments, true);
}

std::optional<std::string> environmentValue(const std::vector<std::string>& entries, std::string_view name) {
    for (const auto& entry : entries) {
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    }
    return std::nullopt;
}

bool isProcessAlive(pid_t pid) {
    if (pid <= 0) return false;
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    const auto status = readProcessStatus(pid);
    return status && !status->isZombie();
}

} // namespace tessory::platform
