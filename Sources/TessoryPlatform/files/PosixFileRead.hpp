#pragma once
// Bounded reads of one regular file that prove the bytes belong to one
// unchanged file.
//
// readRegularFileAt looks at the name without following links and refuses a
// link, FIFO, device, socket or directory before opening anything (so no
// device is ever opened); it then opens with O_RDONLY|O_NOFOLLOW|O_NONBLOCK|
// O_CLOEXEC|O_NOCTTY and requires the descriptor to be that same object. The
// read itself checks owner, mode, link count and the size cap on the
// descriptor, reads exactly the size it saw, reads one byte further to notice
// growth, and compares the descriptor's identity (and the name's, when given)
// afterwards with the one before: any difference in device, inode, owner,
// mode, links, size, modification or status-change time is
// FileCheckError(changed); an early end is FileCheckError(truncated); a size
// beyond the cap is FileCheckError(sizeOutOfRange) before any byte is read.
// System call failures throw FileSystemError. Messages never hold the name.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tessory::platform {

struct BoundedReadOptions {
    std::size_t maximumBytes = 1024 * 1024;
    std::size_t minimumBytes = 0; // 1 refuses an empty file
    OwnerRule owner = OwnerRule::currentUser;
    std::uint32_t forbiddenPermissions = kNoForeignAccessPermissions;
    GroupWriteRule groupWrite = GroupWriteRule::refused;
    bool requireSingleLink = true;
    // Runs after the bytes were read and before the identity is taken again
    // (a caller's own re-check, or a test that changes the file meanwhile).
    std::function<void()> afterRead;
};

struct FileContents {
    Bytes bytes;
    FileIdentity identity; // as it was after the read, equal to the one before
};

// Bytes read from a file into room that is not filled before the read: a
// file of megabytes is read straight into it, without a pass that zeroes the
// room first. Move-only; reads as a ByteView.
class ReadBuffer {
public:
    const std::uint8_t* data() const noexcept { return data_.get(); }
    std::uint8_t* data() noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const std::uint8_t* begin() const noexcept { return data_.get(); }
    const std::uint8_t* end() const noexcept { return data_.get() + size_; }
    ByteView view() const noexcept { return {data_.get(), size_}; }
    operator ByteView() const noexcept { return view(); }

    // `size` bytes whose contents are unspecified until written; what the
    // buffer held is not kept when it must grow.
    void resizeForOverwrite(std::size_t size) {
        if (size > capacity_) {
            data_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
            capacity_ = size;
        }
        size_ = size;
    }
    // Requires: size <= size().
    void shrink(std::size_t size) noexcept { size_ = size; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

struct FileReadBuffer {
    ReadBuffer bytes;
    FileIdentity identity; // as it was after the read, equal to the one before
};

struct OpenedFile {
    UniqueFd descriptor;
    FileIdentity identity;
};

// Opens a regular file by name as described above, checking only that it is a
// regular file and not a link; nothing when the name does not exist.
std::optional<OpenedFile> openRegularFileAt(int directory, std::string_view name);

// openRegularFileAt for a whole path: its folder is opened (following links
// along it) and the file's own name is taken as above; nothing when the
// folder or the file does not exist.
std::optional<OpenedFile> openRegularFile(const std::filesystem::path& path);

// Reads the whole file from offset 0 through an open descriptor. When `name`
// is given, the name in `directory` must still lead to the same unchanged file
// after the read.
FileContents readRegularFile(int descriptor, const BoundedReadOptions& options, int directory = -1,
                             std::string_view name = {});

// The same read into a ReadBuffer: for large files whose bytes are only
// looked at, never kept as Bytes.
FileReadBuffer readRegularFileIntoBuffer(int descriptor, const BoundedReadOptions& options, int directory = -1,
                                         std::string_view name = {});

// openRegularFileAt followed by readRegularFile with the name; nothing when
// the name does not exist.
std::optional<FileContents> readRegularFileAt(int directory, std::string_view name, const BoundedReadOptions& options);

// Reads an open regular file from offset 0 into `into` (resized to `size`;
// its capacity is kept, so one buffer can serve many files) and proves that
// the file ends there. `size` is the size a status of the descriptor just
// gave. One pread of size + 1 bytes does both in the common case; a read cut
// short continues where it stopped. FileCheckError(changed) when the file
// holds more than `size` bytes, FileCheckError(truncated) when it ends
// before; FileSystemError when a read fails (a signal's interruption is
// repeated).
void readWholeRegularFile(int descriptor, std::size_t size, Bytes& into);
void readWholeRegularFile(int descriptor, std::size_t size, ReadBuffer& into);

// Reads an open descriptor from where it stands to its end, in steps of
// `chunk` bytes, repeating a read interrupted by a signal. Nothing when more
// than `limit` bytes arrive (the read stops at the first chunk that passes
// the limit). Throws FileSystemError when a read fails. For readers that map
// the two outcomes to their own errors. The buffer is reserved for the size a
// status of the descriptor gives: `knownSize` is that of the regular file the
// caller just took a status of, else the descriptor's own is taken (a file
// that grew meanwhile still reads whole, into a buffer grown as it goes). A
// regular file's read that comes back short is its end.
std::optional<Bytes> readDescriptorWithin(int descriptor, std::size_t limit, std::size_t chunk,
                                          std::optional<std::int64_t> knownSize = std::nullopt);

} // namespace tessory::platform
