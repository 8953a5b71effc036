/*
 * Reads, replaces and removes one named file in a folder. Each operation opens the folder first
 * and then works relative to that descriptor, so renaming or swapping the folder's path midway
 * does not redirect it. A missing folder counts as "no entry" when reading or removing, but as an
 * error when writing.
 */
#include "TessoryPlatform/login/XdgAutostartFile.hpp"

#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tessory::platform {

namespace {

// Nothing when the folder does not exist; throws for anything else that fails.
std::optional<UniqueFd> openFolder(const std::filesystem::path& folder) {
    // O_NOFOLLOW covers the last path component: a link in place of the folder itself makes the
    // open fail, and that throws.
    UniqueFd descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (descriptor) return descriptor;
    if (errno == ENOENT) return std::nullopt;
    throw FileSystemError("open autostart folder", errno);
}

} // namespace

XdgAutostartFile::XdgAutostartFile(std::filesystem::path folder, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)) {}

std::filesystem::path XdgAutostartFile::defaultFolder(const std::filesystem::path& configurationRoot) {
    return configurationRoot / "autostart";
}

std::optional<std::string> XdgAutostartFile::read() const {
    const auto folder = openFolder(folder_);
    if (!folder) return std::nullopt;
    BoundedReadOptions options;
    options.maximumBytes = kMaximumSize;
    // Desktop entries are commonly readable by everyone; only a writer other
    // than the user could make this one start something else.
    options.forbiddenPermissions = 022;
    options.groupWrite = GroupWriteRule::ownersPrivateGroupHarmless;
    const auto contents = readRegularFileAt(folder->get(), name_, options);
    if (!contents) return std::nullopt;
    // Built from pointer and length, so zero bytes in the file do not cut the text short.
    return std::string(reinterpret_cast<const char*>(contents->bytes.data()), contents->bytes.size());
}

void XdgAutostartFile::write(const std::string& text) const {
    createPrivateDirectories(folder_);
    const auto folder = openFolder(folder_);
    // The folder was created just above, so this is reached if it vanished in between.
    if (!folder) throw FileSystemError("open autostart folder", ENOENT);
    const ByteView bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    writeFileAtomicallyAt(folder->get(), name_, bytes, FolderFlush::reportFailure, AtomicWriteOptions{.mode = 0644});
}

void XdgAutostartFile::remove() const {
    const auto folder = openFolder(folder_);
    if (!folder) return;
    if (::unlinkat(folder->get(), name_.c_str(), 0) != 0 && errno != ENOENT) {
        throw FileSystemError("remove autostart entry", errno);
    }
    // Also flushed when the entry was already gone, which makes an earlier removal durable if its
    // flush had failed.
    syncDescriptor(folder->get(), "flush autostart folder");
}

} // namespace tessory::platform
