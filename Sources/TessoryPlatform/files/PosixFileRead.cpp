/*
 * Reads file bytes and ties them to one unchanged object by comparing identities taken at several
 * moments. Opening by name takes the name's identity, opens it and requires the descriptor to
 * match in full. The bounded read then checks the descriptor against the caller's rules, reads
 * with pread into either buffer type through shared templates, and takes the identities again.
 * readDescriptorWithin stands apart: it reads from the descriptor's own position, proves nothing
 * about identity, and wipes what it drops.
 */
#include "TessoryPlatform/files/PosixFileRead.hpp"

#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/base/SecretMemory.hpp"

#include <cerrno>
#include <vector>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::platform {

namespace {

using Reason = FileCheckError::Case;

// O_NONBLOCK keeps the open from waiting if a FIFO took the name after it was looked at, O_NOCTTY
// keeps a terminal from becoming the controlling one, and O_NOFOLLOW turns a late link into ELOOP.
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// pread leaves the descriptor's position alone, so a read through here neither depends on earlier
// reads nor disturbs later ones. A result of 0 means the end of the file.
ssize_t readAt(int descriptor, std::uint8_t* buffer, std::size_t length, std::int64_t offset) {
    for (;;) {
        const ssize_t result = ::pread(descriptor, buffer, length, static_cast<off_t>(offset));
        if (result >= 0) return result;
        if (errno != EINTR) throw FileSystemError("read file", errno);
    }
}

// The requirement's sizes are signed. A cap of SIZE_MAX, meaning no cap, would turn into -1 in a
// plain cast and refuse every file; here it becomes INT64_MAX.
std::int64_t clampedSize(std::size_t size) {
    return size > static_cast<std::size_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(size);
}

} // namespace

// A bare name such as "a.txt" has an empty parent path and is looked up in ".". A path ending in
// "/" has an empty file name, which the entry-name check refuses by throwing. The folder's
// descriptor is needed only until the file is open.
std::optional<OpenedFile> openRegularFile(const std::filesystem::path& path) {
    const auto folder = path.parent_path();
    const UniqueFd directory(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory) {
        const int error = errno;
        if (error == ENOENT) return std::nullopt;
        throw FileSystemError("open folder", error);
    }
    return openRegularFileAt(directory.get(), path.filename().string());
}

std::optional<OpenedFile> openRegularFileAt(int directory, std::string_view name) {
    const auto named = identityOfEntry(directory, name);
    if (!named) return std::nullopt;
    if (named->isSymbolicLink()) throw FileCheckError(Reason::symbolicLink);
    if (!named->isRegularFile()) throw FileCheckError(Reason::notRegularFile);

    const std::string entry(name);
    UniqueFd descriptor(::openat(directory, entry.c_str(), kReadFlags));
    if (!descriptor) {
        const int error = errno;
        if (error == ELOOP) throw FileCheckError(Reason::symbolicLink);
        // The name existed a moment ago, so its absence now is a change and not the empty result
        // that a missing name gets.
        if (error == ENOENT) throw FileCheckError(Reason::changed);
        throw FileSystemError("open file", error);
    }
    const FileIdentity opened = identityOfDescriptor(descriptor.get());
    // All fields are compared, not just device and inode, so a write between the look and the open
    // is refused too.
    if (opened != *named) throw FileCheckError(Reason::changed);
    return OpenedFile{std::move(descriptor), opened};
}

namespace {

// Room for `size` bytes, their contents to be overwritten by the read.
void growForRead(Bytes& into, std::size_t size) { into.resize(size); }
// Growing drops the old contents, which is fine only because the read starts again at offset 0.
void growForRead(ReadBuffer& into, std::size_t size) { into.resizeForOverwrite(size); }
void cutAfterRead(Bytes& into, std::size_t size) { into.resize(size); }
void cutAfterRead(ReadBuffer& into, std::size_t size) { into.shrink(size); }

// For size 10 the buffer holds 11. A read of 10 ends the loop and proves the end; a read of 11
// makes filled exceed size, so the file grew. After a read of only 4, the next asks for 7 bytes at
// offset 4. When this throws, `into` is left at size + 1 bytes with partial contents.
template <class Buffer>
void readWholeRegularFileInto(int descriptor, std::size_t size, Buffer& into) {
    // The byte past the end is asked for with the rest, into room the buffer
    // keeps: a regular file answers a read short only at its end, so an
    // unchanged file costs one read and no reallocation.
    growForRead(into, size + 1);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t count =
            readAt(descriptor, into.data() + filled, into.size() - filled, static_cast<std::int64_t>(filled));
        if (count == 0) throw FileCheckError(Reason::truncated);
        filled += static_cast<std::size_t>(count);
    }
    // With size 0 the loop never runs, so growth needs its own one-byte read at offset 0.
    if (filled > size || (size == 0 && readAt(descriptor, into.data(), 1, 0) != 0)) {
        throw FileCheckError(Reason::changed);
    }
    cutAfterRead(into, size);
}

// Contents is any type with `bytes` and `identity` members. The descriptor stays the caller's and
// is not closed here.
template <class Contents>
Contents readRegularFileAs(int descriptor, const BoundedReadOptions& options, int directory, std::string_view name) {
    // The size rules are applied before any room is allocated, so before.size is neither negative
    // nor above the cap when it sizes the buffer.
    const FileIdentity before = requireDescriptor(descriptor,
                                                  FileRequirement{.kind = FileKind::regularFile,
                                                                  .owner = options.owner,
                                                                  .forbiddenPermissions = options.forbiddenPermissions,
                                                                  .groupWrite = options.groupWrite,
                                                                  .singleLink = options.requireSingleLink,
                                                                  .minimumSize = clampedSize(options.minimumBytes),
                                                                  .maximumSize = clampedSize(options.maximumBytes)});

    Contents contents;
    readWholeRegularFileInto(descriptor, static_cast<std::size_t>(before.size), contents.bytes);

    // The hook must run ahead of the second identity: a change it makes to the file is then caught
    // below.
    if (options.afterRead) options.afterRead();

    contents.identity = identityOfDescriptor(descriptor);
    if (contents.identity != before) throw FileCheckError(Reason::changed);
    // Without a name, `directory` is not used, which is why -1 can be its default. With one, a
    // file that was renamed away or replaced is refused even though the descriptor still reads the
    // old object unchanged.
    if (!name.empty()) {
        const auto named = identityOfEntry(directory, name);
        if (!named || *named != contents.identity) throw FileCheckError(Reason::changed);
    }
    return contents;
}

} // namespace

FileContents readRegularFile(int descriptor, const BoundedReadOptions& options, int directory, std::string_view name) {
    return readRegularFileAs<FileContents>(descriptor, options, directory, name);
}

FileReadBuffer readRegularFileIntoBuffer(int descriptor, const BoundedReadOptions& options, int directory,
                                         std::string_view name) {
    return readRegularFileAs<FileReadBuffer>(descriptor, options, directory, name);
}

void readWholeRegularFile(int descriptor, std::size_t size, Bytes& into) {
    readWholeRegularFileInto(descriptor, size, into);
}

void readWholeRegularFile(int descriptor, std::size_t size, ReadBuffer& into) {
    readWholeRegularFileInto(descriptor, size, into);
}

// The descriptor closes when `opened` goes out of scope, after the name has been checked again.
std::optional<FileContents> readRegularFileAt(int directory, std::string_view name, const BoundedReadOptions& options) {
    auto opened = openRegularFileAt(directory, name);
    if (!opened) return std::nullopt;
    return readRegularFile(opened->descriptor.get(), options, directory, name);
}

// `chunk` must be at least 1, since a read of zero bytes returns 0 and would pass for the end.
// Passing `knownSize` also declares the descriptor a regular file: for a pipe, a short read would
// then be taken as the end.
std::optional<Bytes> readDescriptorWithin(int descriptor, std::size_t limit, std::size_t chunk,
                                          std::optional<std::int64_t> knownSize) {
    // The files read here may hold secrets: the buffer is sized from fstat so
    // it does not grow, and every block that held bytes is wiped when dropped.
    Bytes collected;
    // If fstat fails or the object is no regular file, knownSize stays empty and the loop reads
    // until a read returns 0.
    if (!knownSize) {
        struct stat status {};
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) knownSize = status.st_size;
    }
    // A regular file answers a read short only at its end: no read for the
    // end is needed after one.
    const bool regularFile = knownSize.has_value();
    // Capped by the limit, so a huge file reserves no more than the caller accepts.
    if (knownSize && *knownSize > 0) collected.reserve(std::min(limit, static_cast<std::size_t>(*knownSize)));
    std::vector<std::uint8_t> buffer(chunk);
    SecretWipe wipe;
    // `wipe` is declared after `buffer` and so is destroyed first, while the buffer's memory still
    // exists.
    wipe.add(buffer);
    const auto give = [&](bool complete) -> std::optional<Bytes> {
        if (complete) return std::move(collected);
        cleanse(collected);
        return std::nullopt;
    };
    while (true) {
        const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            cleanse(collected);
            throw FileSystemError("read file", errno);
        }
        if (count == 0) return give(true);
        const auto needed = collected.size() + static_cast<std::size_t>(count);
        // Exactly `limit` bytes are accepted: with a limit of 100 and 96 collected, 4 more pass
        // and 8 more give nothing.
        if (needed > limit) return give(false);
        if (needed > collected.capacity()) {
            // Grown by hand, so the old block is wiped before it is freed.
            Bytes grown;
            // With capacity 100, 130 needed and a limit of 1000, this reserves 200. The limit
            // cannot cut it below `needed`, which was checked above.
            grown.reserve(std::min(limit, std::max(needed, 2 * collected.capacity())));
            grown.assign(collected.begin(), collected.end());
            cleanse(collected);
            collected.swap(grown);
        }
        // The capacity already suffices, so the insert does not reallocate and leave an unwiped
        // block behind.
        collected.insert(collected.end(), buffer.begin(), buffer.begin() + count);
        // With a chunk of 4096, a 5000-byte file ends at its second read of 904 bytes; one of 8192
        // bytes needs a third read that returns 0.
        if (regularFile && static_cast<std::size_t>(count) < buffer.size()) return give(true);
    }
}

} // namespace tessory::platform
