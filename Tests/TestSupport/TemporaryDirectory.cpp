/*
 * Makes, checks and removes the folders tests work in, and reads and writes small fixture files. A
 * TemporaryDirectory picks a base by its Backing, creates a uniquely named folder below it and
 * deletes the tree in its destructor. The two chain functions search for a base whose ancestors
 * meet stricter permission rules, then keep the folder made there for later calls in the same
 * process. Both record the creating process in chainOwner(), which removePrivateFolderChain()
 * consults so that a forked child does not delete its parent's folders.
 */
#include "TestSupport/TemporaryDirectory.hpp"

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <linux/magic.h>

namespace tessory::testing {
namespace {

// mkdtemp replaces the six X characters in place, so it needs a writable string, and creates the
// folder with mode 0700. "/tmp" and "tessory-test" give a path such as "/tmp/tessory-test-a1B2c3".
// Failure returns nullopt, which lets each caller choose between another base and an exception.
std::optional<std::filesystem::path> makeFolderBelow(const std::filesystem::path& base, const std::string& prefix) {
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    return std::filesystem::path(pattern);
}

std::filesystem::path temporaryBase() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; as a path it would place the folder relative to the working
    // folder.
    return base && *base ? base : "/tmp";
}

// A path that cannot be queried counts as not on memory, so a missing candidate is simply passed
// over.
bool onMemory(const std::filesystem::path& path) {
    struct statfs status {};
    return ::statfs(path.c_str(), &status) == 0 && status.f_type == TMPFS_MAGIC;
}

std::optional<std::filesystem::path> memoryBase() {
    std::vector<std::filesystem::path> candidates{"/dev/shm"};
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) candidates.emplace_back(runtime);
    for (const auto& candidate : candidates) {
        // Creating an entry in a folder takes both write and search permission, so both are asked
        // for.
        if (onMemory(candidate) && ::access(candidate.c_str(), W_OK | X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Empty means not made yet. Returning a reference lets the maker fill the slot and
// removePrivateFolderChain() clear it.
std::optional<std::filesystem::path>& chainFolder() {
    static std::optional<std::filesystem::path> folder;
    return folder;
}

std::optional<std::filesystem::path>& traversableChainFolder() {
    static std::optional<std::filesystem::path> folder;
    return folder;
}

// One owner serves both chains. It stays 0 until a chain is made, and getpid never returns 0, so
// removal does nothing before then.
pid_t& chainOwner() {
    static pid_t owner = 0;
    return owner;
}

} // namespace

bool closedToOtherUsers(const std::filesystem::path& path) {
    if (!path.is_absolute()) return false;
    std::filesystem::path walked("/");
    // For "/run/user/1000" the chain becomes "/", "/run", "/run/user" and "/run/user/1000". The
    // ancestors count because whoever can write one of them could rename or replace what lies
    // below.
    std::vector<std::filesystem::path> chain{walked};
    for (const auto& component : path.relative_path()) {
        walked /= component;
        chain.push_back(walked);
    }
    for (const auto& folder : chain) {
        struct stat status {};
        // lstat does not follow links, so a symbolic link anywhere in the chain fails the
        // directory test. 022 covers the write bits of group and others: 0755 passes, 0775 fails
        // on 020, and /tmp's usual 1777 fails although its sticky bit is set.
        if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || (status.st_mode & 022) != 0 ||
            (status.st_uid != 0 && status.st_uid != ::geteuid())) {
            return false;
        }
    }
    return true;
}

const std::filesystem::path& privateFolderChain() {
    auto& folder = chainFolder();
    if (folder) return *folder;
    std::vector<std::filesystem::path> candidates;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) candidates.emplace_back(runtime);
    if (::geteuid() == 0) candidates.emplace_back("/run");
    std::error_code error;
    // If the working folder cannot be determined it is left out, and the other candidates still
    // get their turn.
    if (auto working = std::filesystem::current_path(error); !error) candidates.push_back(working);
    for (const auto& candidate : candidates) {
        if (!closedToOtherUsers(candidate)) continue;
        // A candidate can pass the check and still refuse the new folder, for example when root
        // owns it and this user is not root. The loop then moves on to the next one.
        if (auto made = makeFolderBelow(candidate, "tessory-private")) {
            folder = *made;
            chainOwner() = ::getpid();
            return *folder;
        }
    }
    throw std::runtime_error("no folder chain closed to other users: set XDG_RUNTIME_DIR to this user's runtime "
                             "folder, run as root (for /run), or run from a checkout no other user can write");
}

// Every folder from "/" down to `path` lets others pass (search permission).
bool traversableByOthers(const std::filesystem::path& path) {
    std::filesystem::path walked("/");
    std::vector<std::filesystem::path> chain{walked};
    for (const auto& component : path.relative_path()) {
        walked /= component;
        chain.push_back(walked);
    }
    for (const auto& folder : chain) {
        struct stat status {};
        // stat would follow links, but the caller has already run closedToOtherUsers, which
        // rejects them. Search permission is the others' execute bit: 0755 and 0711 pass, 0750
        // does not.
        if (::stat(folder.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) return false;
    }
    return true;
}

const std::filesystem::path& traversableFolderChain() {
    auto& folder = traversableChainFolder();
    if (folder) return *folder;
    // XDG_RUNTIME_DIR is not tried here: such a folder is meant to have mode 0700, which
    // traversableByOthers rejects.
    std::vector<std::filesystem::path> candidates;
    if (::geteuid() == 0) candidates.emplace_back("/run");
    std::error_code error;
    if (auto working = std::filesystem::current_path(error); !error) candidates.push_back(working);
    for (const auto& candidate : candidates) {
        if (!closedToOtherUsers(candidate) || !traversableByOthers(candidate)) continue;
        if (auto made = makeFolderBelow(candidate, "tessory-traversable")) {
            // mkdtemp's 0700 would shut other accounts out, and chmod, unlike a mode given at
            // creation, is not narrowed by the umask. If it fails, the new folder is removed and
            // the search continues.
            if (::chmod(made->c_str(), 0755) != 0) {
                ::rmdir(made->c_str());
                continue;
            }
            folder = *made;
            chainOwner() = ::getpid();
            return *folder;
        }
    }
    throw std::runtime_error("no folder chain closed to other users that they may pass through: run as root "
                             "(for /run), or from a checkout no other user can write");
}

void removePrivateFolderChain() {
    // A child from fork inherits the stored paths and the owner's id but has a different process
    // id, so it returns here.
    if (chainOwner() != ::getpid()) return;
    for (auto* folder : {&chainFolder(), &traversableChainFolder()}) {
        if (!*folder) continue;
        std::error_code ignored;
        std::filesystem::remove_all(**folder, ignored);
        // Clearing the slot makes a later call create a new folder instead of returning a deleted
        // path.
        folder->reset();
    }
}

TemporaryDirectory::TemporaryDirectory(const std::string& prefix, Backing backing) {
    std::optional<std::filesystem::path> made;
    switch (backing) {
    case Backing::temporary: break;
    case Backing::memoryForKilledProcesses:
        // Memory is only a preference: with no suitable base, or if creation fails there, `made`
        // stays empty and the ordinary temporary folder is used below.
        if (const auto base = memoryBase()) made = makeFolderBelow(*base, prefix);
        break;
    case Backing::privateChain:
        // No fallback here, since code that needs a closed chain would refuse a folder below /tmp.
        // privateFolderChain() may itself throw.
        made = makeFolderBelow(privateFolderChain(), prefix);
        if (!made) throw std::runtime_error("mkdtemp failed in the private folder chain");
        break;
    }
    if (!made) made = makeFolderBelow(temporaryBase(), prefix);
    if (!made) throw std::runtime_error("mkdtemp failed");
    path_ = *made;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // Tests may leave read-only folders; make them writable so removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory follows links, so without the second test a link to a folder outside would
        // have its target's permissions changed. The rights are added before the iterator
        // advances, which is when it enters the folder, so a locked folder can be walked too.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

void writeFixtureFile(const std::filesystem::path& path, const std::string& contents) {
    // An existing file is replaced. The parent folder must already exist, because opening a stream
    // creates only the file.
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << contents;
    if (!stream) throw std::runtime_error("fixture write failed");
}

std::string readFixtureFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw std::runtime_error("fixture read failed");
    std::ostringstream contents;
    // For an empty file this sets the fail bit on `contents`, not on `stream`; str() still returns
    // an empty string, so an empty fixture is no error.
    contents << stream.rdbuf();
    return contents.str();
}

} // namespace tessory::testing
