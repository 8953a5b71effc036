#include "CodexAccounts/readers/CodexDesktopWorkerProbe.hpp"

#include "TessoryPlatform/files/UniqueFd.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

namespace {

constexpr std::size_t kLinkBufferBytes = 4096;
constexpr std::size_t kSmallFileBytes = 4096;

// The whole of a small file below `directory`, or nothing.
std::optional<std::string> readSmallFile(int directory, const char* name) {
    platform::UniqueFd fd(::openat(directory, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return std::nullopt;
    std::string text(kSmallFileBytes, '\0');
    std::size_t used = 0;
    for (;;) {
        const auto count = ::read(fd.get(), text.data() + used, text.size() - used);
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        used += static_cast<std::size_t>(count);
        if (used == text.size()) text.resize(text.size() * 2);
    }
    text.resize(used);
    return text;
}

// The link's bytes; nothing when it cannot be read or does not fit the buffer.
std::optional<std::string_view> readLink(int directory, const char* name, std::array<char, kLinkBufferBytes>& buffer) {
    const auto count = ::readlinkat(directory, name, buffer.data(), buffer.size());
    if (count < 1 || static_cast<std::size_t>(count) >= buffer.size()) return std::nullopt;
    return std::string_view(buffer.data(), static_cast<std::size_t>(count));
}

template <class Integer>
std::optional<Integer> parseInteger(std::string_view text) {
    Integer value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The fields of /proc/<pid>/stat after the command name: [0] is the state,
// [1] the parent, [19] the start time in clock ticks since boot.
std::vector<std::string_view> statFields(std::string_view stat) {
    std::vector<std::string_view> fields;
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos) return fields;
    std::string_view rest = stat.substr(close + 1);
    while (!rest.empty()) {
        const auto start = rest.find_first_not_of(" \n");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const auto end = rest.find_first_of(" \n");
        fields.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end);
    }
    return fields;
}

// The value after "<key>" on its own line of a /proc text file.
std::optional<std::string_view> lineValue(std::string_view text, std::string_view key) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = std::min(text.find('\n', at), text.size());
        const auto line = text.substr(at, end - at);
        if (line.starts_with(key)) return line.substr(key.size());
        at = end + 1;
    }
    return std::nullopt;
}

bool ownedByCurrentUser(std::string_view status) {
    const auto uids = lineValue(status, "Uid:");
    if (!uids) return false;
    const auto current = ::getuid();
    // Real and effective user, the first two of four.
    std::string_view rest = *uids;
    for (int index = 0; index < 2; ++index) {
        const auto start = rest.find_first_not_of(" \t");
        if (start == std::string_view::npos) return false;
        rest.remove_prefix(start);
        const auto end = rest.find_first_of(" \t");
        const auto uid = parseInteger<uid_t>(rest.substr(0, end));
        if (!uid || *uid != current) return false;
        if (end == std::string_view::npos) return index == 1;
        rest.remove_prefix(end);
    }
    return true;
}

bool isStateDatabaseName(std::string_view name) {
    constexpr std::string_view prefix = "state_";
    constexpr std::string_view suffix = ".sqlite";
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size()) {
        return false;
    }
    const auto digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

enum class OpenFile { other, sessionLog, stateDatabase, foreignStateDatabase };

OpenFile classify(std::string_view path, std::string_view root) {
    if (path.ends_with(".jsonl") && path.size() > root.size() && path.starts_with(root) &&
        path.substr(root.size()).starts_with("/sessions/")) {
        return OpenFile::sessionLog;
    }
    if (!path.ends_with(".sqlite")) return OpenFile::other;
    auto trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    const auto slash = trimmed.rfind('/');
    const auto name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    if (!isStateDatabaseName(name)) return OpenFile::other;
    const auto folder = slash == std::string_view::npos ? std::string_view() : trimmed.substr(0, slash);
    return folder == root ? OpenFile::stateDatabase : OpenFile::foreignStateDatabase;
}

std::vector<int> descriptorNumbers(int processDirectory, bool& complete) {
    std::vector<int> numbers;
    complete = false;
    const int fd = ::openat(processDirectory, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return numbers;
    DIR* directory = ::fdopendir(fd);
    if (!directory) {
        ::close(fd);
        return numbers;
    }
    while (const auto* entry = ::readdir(directory)) {
        const auto number = parseInteger<int>(entry->d_name);
        if (!number) continue;
        if (numbers.size() >= CodexDesktopWorkerProbe::kMaximumDescriptors) {
            ::closedir(directory);
            return {};
        }
        numbers.push_back(*number);
    }
    ::closedir(directory);
    std::ranges::sort(numbers);
    complete = !numbers.empty();
    return numbers;
}

} // namespace

CodexDesktopWorkerProbe::CodexDesktopWorkerProbe(std::filesystem::path processRoot)
    : processRoot_(std::move(processRoot)) {}

std::optional<CodexDesktopWorker> CodexDesktopWorkerProbe::worker(pid_t pid, pid_t parent) const {
    if (parent < 0 || pid <= 0) return std::nullopt;
    const platform::UniqueFd process(
        ::open((processRoot_ / std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!process) return std::nullopt;
    const auto stat = readSmallFile(process.get(), "stat");
    const auto status = readSmallFile(process.get(), "status");
    if (!stat || !status) return std::nullopt;
    const auto fields = statFields(*stat);
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") return std::nullopt;
    const auto reportedParent = parseInteger<pid_t>(fields[1]);
    const auto ticks = parseInteger<std::uint64_t>(fields[19]);
    if (!reportedParent || *reportedParent != parent || !ticks || !ownedByCurrentUser(*status)) return std::nullopt;

    const platform::UniqueFd root(::open(processRoot_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto systemStat = root ? readSmallFile(root.get(), "stat") : std::nullopt;
    const auto bootText = systemStat ? lineValue(*systemStat, "btime ") : std::nullopt;
    const auto bootSeconds = bootText ? parseInteger<std::uint64_t>(*bootText) : std::nullopt;
    const auto ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!bootSeconds || ticksPerSecond <= 0) return std::nullopt;
    const auto hertz = static_cast<std::uint64_t>(ticksPerSecond);
    return CodexDesktopWorker{pid, *bootSeconds + *ticks / hertz, (*ticks % hertz) * 1'000'000 / hertz};
}

std::optional<CodexDesktopWorker> CodexDesktopWorkerProbe::defaultHomeWorker(pid_t hostPID,
                                                                            const std::filesystem::path& cli,
                                                                            const std::filesystem::path& root) const {
    if (hostPID <= 0) return std::nullopt;
    const auto host = processRoot_ / std::to_string(hostPID);

    // Children of every thread of the host.
    std::vector<pid_t> children;
    {
        std::error_code error;
        std::filesystem::directory_iterator tasks(host / "task", error);
        if (error) return std::nullopt;
        std::vector<std::string> threads;
        for (const auto& task : tasks) threads.push_back(task.path().filename().string());
        std::ranges::sort(threads);
        for (const auto& thread : threads) {
            const platform::UniqueFd taskDirectory(
                ::open((host / "task" / thread).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
            const auto list = taskDirectory ? readSmallFile(taskDirectory.get(), "children") : std::nullopt;
            if (!list) return std::nullopt;
            std::string_view rest = *list;
            while (!rest.empty()) {
                const auto start = rest.find_first_not_of(" \n");
                if (start == std::string_view::npos) break;
                rest.remove_prefix(start);
                const auto end = rest.find_first_of(" \n");
                const auto child = parseInteger<pid_t>(rest.substr(0, end));
                if (!child) return std::nullopt;
                children.push_back(*child);
                if (children.size() > kMaximumChildren) return std::nullopt;
                if (end == std::string_view::npos) break;
                rest.remove_prefix(end);
            }
        }
    }
    if (children.empty()) return std::nullopt;

    const std::string_view cliBytes = cli.native();
    const std::string_view rootBytes = root.native();
    std::array<char, kLinkBufferBytes> link{};
    std::optional<CodexDesktopWorker> candidate;
    for (const auto child : children) {
        const platform::UniqueFd process(
            ::open((processRoot_ / std::to_string(child)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        if (!process) continue;
        const auto executable = readLink(process.get(), "exe", link);
        if (!executable || *executable != cliBytes) continue;

        bool complete = false;
        const auto descriptors = descriptorNumbers(process.get(), complete);
        if (!complete) return std::nullopt;
        const platform::UniqueFd fdDirectory(::openat(process.get(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fdDirectory) return std::nullopt;
        bool sessionLog = false;
        bool stateDatabase = false;
        std::array<char, 16> name{};
        for (const auto descriptor : descriptors) {
            const auto [end, error] = std::to_chars(name.data(), name.data() + name.size() - 1, descriptor);
            *end = '\0';
            const auto path = readLink(fdDirectory.get(), name.data(), link);
            if (!path || !path->starts_with('/')) continue;
            switch (classify(*path, rootBytes)) {
            case OpenFile::sessionLog: sessionLog = true; break;
            case OpenFile::stateDatabase: stateDatabase = true; break;
            case OpenFile::foreignStateDatabase: return std::nullopt;
            case OpenFile::other: break;
            }
        }
        if (!sessionLog || !stateDatabase) continue;
        const auto found = worker(child, hostPID);
        if (!found) return std::nullopt;
        if (candidate && *candidate != *found) return std::nullopt;
        candidate = found;
    }
    return candidate;
}

} // namespace tessory::app
