#include "Updates/engine/UpdateInstallation.hpp"

#include "Updates/engine/UpdateEngineError.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/files/PosixRename.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <memory>

namespace tessory::updates {

namespace {

namespace fs = std::filesystem;
using Code = UpdateEngineError::Case;
using platform::UniqueFd;

UniqueFd openDirectory(int parent, const char* name) {
    return UniqueFd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

void flushOrThrow(int descriptor, Code code) {
    if (::fsync(descriptor) != 0) throw UpdateEngineError(code);
}

// Removes a folder's contents and the folder itself, never following a link.
void removeTreeAt(int parent, const std::string& name) {
    UniqueFd folder = openDirectory(parent, name.c_str());
    if (!folder) {
        ::unlinkat(parent, name.c_str(), 0);
        return;
    }
    const int listing = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
    if (listing < 0) return;
    DIR* directory = ::fdopendir(listing);
    if (directory == nullptr) {
        ::close(listing);
        return;
    }
    std::vector<std::string> entries;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string child = entry->d_name;
        if (child != "." && child != "..") entries.push_back(child);
    }
    ::closedir(directory);
    for (const auto& child : entries) {
        struct stat status {};
        if (::fstatat(folder.get(), child.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(status.st_mode)) {
            removeTreeAt(folder.get(), child);
        } else {
            ::unlinkat(folder.get(), child.c_str(), 0);
        }
    }
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// The entry's name split into components that stay inside the folder.
std::optional<std::vector<std::string>> safeComponents(std::string_view path) {
    if (path.empty() || path.front() == '/') return std::nullopt;
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") components.emplace_back(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (components.empty()) return std::nullopt;
    return components;
}

// libarchive, loaded when the first update is unpacked rather than when the
// process starts: it and the compression and XML libraries it depends on cost
// about a megabyte of mapped pages that a session installing nothing never
// needs. Opened at most once, never closed; a missing library or entry point
// fails the installation, every time, without trying again.
struct ArchiveLibrary {
    decltype(&::archive_read_new) read_new = nullptr;
    decltype(&::archive_read_free) read_free = nullptr;
    decltype(&::archive_read_support_filter_gzip) read_support_filter_gzip = nullptr;
    decltype(&::archive_read_support_format_tar) read_support_format_tar = nullptr;
    decltype(&::archive_read_open_memory) read_open_memory = nullptr;
    decltype(&::archive_read_next_header) read_next_header = nullptr;
    decltype(&::archive_read_data) read_data = nullptr;
    decltype(&::archive_entry_pathname) entry_pathname = nullptr;
    decltype(&::archive_entry_hardlink) entry_hardlink = nullptr;
    decltype(&::archive_entry_filetype) entry_filetype = nullptr;
    decltype(&::archive_entry_perm) entry_perm = nullptr;
};

template <typename Function>
bool resolveArchiveEntry(void* library, const char* name, Function& entry) {
    entry = reinterpret_cast<Function>(::dlsym(library, name));
    return entry != nullptr;
}

std::optional<ArchiveLibrary> openArchiveLibrary() {
    // Local: its symbols stay out of the global namespace.
    void* library = ::dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    ArchiveLibrary archive;
#define TESSORY_RESOLVE_ARCHIVE(name) resolveArchiveEntry(library, "archive_" #name, archive.name)
    const bool resolved = TESSORY_RESOLVE_ARCHIVE(read_new) && TESSORY_RESOLVE_ARCHIVE(read_free) &&
                          TESSORY_RESOLVE_ARCHIVE(read_support_filter_gzip) &&
                          TESSORY_RESOLVE_ARCHIVE(read_support_format_tar) &&
                          TESSORY_RESOLVE_ARCHIVE(read_open_memory) && TESSORY_RESOLVE_ARCHIVE(read_next_header) &&
                          TESSORY_RESOLVE_ARCHIVE(read_data) && TESSORY_RESOLVE_ARCHIVE(entry_pathname) &&
                          TESSORY_RESOLVE_ARCHIVE(entry_hardlink) && TESSORY_RESOLVE_ARCHIVE(entry_filetype) &&
                          TESSORY_RESOLVE_ARCHIVE(entry_perm);
#undef TESSORY_RESOLVE_ARCHIVE
    if (!resolved) {
        ::dlclose(library);
        return std::nullopt;
    }
    return archive;
}

const ArchiveLibrary& archiveLibrary() {
    static const std::optional<ArchiveLibrary> library = openArchiveLibrary();
    if (!library) throw UpdateEngineError(Code::installFailed);
    return *library;
}

struct ArchiveReader {
    const ArchiveLibrary& library = archiveLibrary();
    archive* handle = library.read_new();
    ~ArchiveReader() { library.read_free(handle); }
};

class Extraction {
public:
    explicit Extraction(int root) : root_(root) {}

    // The folder below the staged root named by `components`, made on the way.
    int folder(const std::vector<std::string>& components, std::size_t count) {
        std::string key;
        int parent = root_;
        for (std::size_t index = 0; index < count; ++index) {
            key += "/" + components[index];
            auto found = folders_.find(key);
            if (found == folders_.end()) {
                if (::mkdirat(parent, components[index].c_str(), 0755) != 0 && errno != EEXIST) {
                    throw UpdateEngineError(Code::archiveMalformed);
                }
                UniqueFd opened = openDirectory(parent, components[index].c_str());
                if (!opened) throw UpdateEngineError(Code::archiveMalformed);
                found = folders_.emplace(key, std::move(opened)).first;
            }
            parent = found->second.get();
        }
        return parent;
    }

    void flushFolders() {
        // Deepest first does not matter for durability: each is flushed before the exchange.
        for (const auto& [name, descriptor] : folders_) flushOrThrow(descriptor.get(), Code::archiveMalformed);
        flushOrThrow(root_, Code::archiveMalformed);
    }

private:
    int root_;
    std::map<std::string, UniqueFd> folders_;
};

void extractInto(int stagedRoot, platform::ByteView bytes) {
    ArchiveReader reader;
    const auto& library = reader.library;
    if (reader.handle == nullptr) throw std::bad_alloc();
    library.read_support_filter_gzip(reader.handle);
    library.read_support_format_tar(reader.handle);
    if (library.read_open_memory(reader.handle, bytes.data(), bytes.size()) != ARCHIVE_OK) {
        throw UpdateEngineError(Code::archiveMalformed);
    }
    Extraction extraction(stagedRoot);
    std::uint64_t total = 0;
    std::size_t entries = 0;
    archive_entry* entry = nullptr;
    while (true) {
        const int status = library.read_next_header(reader.handle, &entry);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK) throw UpdateEngineError(Code::archiveMalformed);
        if (++entries > UpdateInstallation::kMaximumEntries) throw UpdateEngineError(Code::archiveMalformed);
        const char* name = library.entry_pathname(entry);
        const auto components = safeComponents(name == nullptr ? "" : name);
        if (!components || library.entry_hardlink(entry) != nullptr) throw UpdateEngineError(Code::archiveMalformed);
        const auto type = library.entry_filetype(entry);
        if (type == AE_IFDIR) {
            extraction.folder(*components, components->size());
            continue;
        }
        if (type != AE_IFREG) throw UpdateEngineError(Code::archiveMalformed);
        const int parent = extraction.folder(*components, components->size() - 1);
        const mode_t mode = (library.entry_perm(entry) & 0111) != 0 ? 0755 : 0644;
        UniqueFd file(::openat(parent, components->back().c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!file) throw UpdateEngineError(Code::archiveMalformed);
        char buffer[64 * 1024];
        while (true) {
            const la_ssize_t read = library.read_data(reader.handle, buffer, sizeof buffer);
            if (read < 0) throw UpdateEngineError(Code::archiveMalformed);
            if (read == 0) break;
            total += static_cast<std::uint64_t>(read);
            if (total > UpdateInstallation::kMaximumExtractedBytes) throw UpdateEngineError(Code::archiveMalformed);
            for (la_ssize_t written = 0; written < read;) {
                const ssize_t step = ::write(file.get(), buffer + written, static_cast<std::size_t>(read - written));
                if (step < 0 && errno == EINTR) continue;
                if (step <= 0) throw UpdateEngineError(Code::archiveMalformed);
                written += step;
            }
        }
        if (::fchmod(file.get(), mode) != 0) throw UpdateEngineError(Code::archiveMalformed);
        flushOrThrow(file.get(), Code::archiveMalformed);
    }
    platform::faultPoint("updates.stage.extracted");
    extraction.flushFolders();
}

std::optional<std::string> readSmallFile(int folder, const char* name) {
    UniqueFd file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file) return std::nullopt;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > 256) return std::nullopt;
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    if (::read(file.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) return std::nullopt;
    const auto end = text.find_last_not_of(" \t\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

bool holdsExecutable(int stagedRoot) {
    struct stat status {};
    return ::fstatat(stagedRoot, std::string(UpdateInstallation::kExecutablePath).c_str(), &status,
                     AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode) && (status.st_mode & S_IXUSR) != 0;
}

} // namespace

UpdateInstallation::UpdateInstallation(fs::path root) : root_(std::move(root)) {}

std::optional<UpdateInstallation> UpdateInstallation::containing(const fs::path& executable) {
    const fs::path bin = executable.parent_path();
    const fs::path current = bin.parent_path();
    if (executable.filename() != "tessory" || bin.filename() != "bin" || current.filename() != kCurrentName) {
        return std::nullopt;
    }
    UpdateInstallation installation(current.parent_path());
    if (!installation.installedBuild()) return std::nullopt;
    return installation;
}

fs::path UpdateInstallation::defaultRoot(const fs::path& home) { return home / ".local/lib/tessory"; }

std::optional<std::string> UpdateInstallation::installedBuild() const {
    UniqueFd current(::open(currentFolder().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!current) return std::nullopt;
    auto build = readSmallFile(current.get(), std::string(kBuildFileName).c_str());
    if (!build || build->empty()) return std::nullopt;
    return build;
}

std::size_t UpdateInstallation::sweepLeftovers() const {
    UniqueFd root(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root) return 0;
    std::vector<std::string> leftovers;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root_, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(kStagedPrefix)) leftovers.push_back(name);
    }
    for (const auto& name : leftovers) removeTreeAt(root.get(), name);
    if (!leftovers.empty()) ::fsync(root.get());
    return leftovers.size();
}

fs::path UpdateInstallation::stage(platform::ByteView archive, std::string_view expectedBuild) const {
    UniqueFd root(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root) throw UpdateEngineError(Code::installFailed);
    // A fresh name made here (not by mkdtemp) so that every step goes
    // through the calls a recorder of file operations can see.
    std::string name;
    for (int attempt = 0;; ++attempt) {
        name = std::string(kStagedPrefix) + platform::hexLower(platform::secureRandomBytes(6));
        if (::mkdirat(root.get(), name.c_str(), 0700) == 0) break;
        if (errno != EEXIST || attempt == 16) throw UpdateEngineError(Code::installFailed);
    }
    const fs::path staged = root_ / name;
    UniqueFd folder = openDirectory(root.get(), name.c_str());
    try {
        if (!folder) throw UpdateEngineError(Code::installFailed);
        if (::fchmod(folder.get(), 0755) != 0) throw UpdateEngineError(Code::installFailed);
        extractInto(folder.get(), archive);
        if (!holdsExecutable(folder.get())) throw UpdateEngineError(Code::archiveMalformed);
        const auto build = readSmallFile(folder.get(), std::string(kBuildFileName).c_str());
        if (!build || build->empty()) throw UpdateEngineError(Code::archiveMalformed);
        if (*build != expectedBuild) throw UpdateEngineError(Code::archiveBuildMismatch);
        platform::faultPoint("updates.stage.flushed");
    } catch (...) {
        removeTreeAt(root.get(), name);
        throw;
    }
    return staged;
}

void UpdateInstallation::switchTo(const fs::path& staged) const {
    UniqueFd root(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root || staged.parent_path() != root_) throw UpdateEngineError(Code::installFailed);
    const std::string stagedName = staged.filename().string();
    platform::faultPoint("updates.switch.beforeExchange");
    try {
        platform::renameExchange(root.get(), stagedName, root.get(), kCurrentName);
    } catch (const std::exception&) {
        throw UpdateEngineError(Code::installFailed);
    }
    platform::faultPoint("updates.switch.exchanged");
    // The new build is in place; from here on only the old one is cleaned.
    ::fsync(root.get());
    platform::faultPoint("updates.switch.flushed");
    removeTreeAt(root.get(), stagedName);
    ::fsync(root.get());
}

void UpdateInstallation::relaunch(const std::vector<std::string>& arguments) const {
    const std::string program = executable().string();
    std::vector<char*> argv;
    std::vector<std::string> owned = arguments;
    if (owned.empty()) owned.push_back(program);
    for (auto& argument : owned) argv.push_back(argument.data());
    argv.push_back(nullptr);
    platform::faultPoint("updates.relaunch");
    ::execv(program.c_str(), argv.data());
    throw UpdateEngineError(Code::relaunchFailed);
}

} // namespace tessory::updates
