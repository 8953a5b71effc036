/*
 * Compares a checkout on disk with pinned digests, and checks that a folder is a plain one owned
 * by this user. The payload check walks the plugin folder, hashes a listing built from the files'
 * contents, hashes the manifest, then walks the folder again. The first walk's node identities are
 * handed to the file reads, which ties the bytes hashed to the nodes seen. A plain difference is
 * returned as false, while a failed read or walk is thrown.
 */
#include "PluginMarketplace/marketplace/CalvessaCheckoutVerification.hpp"

#include "CodexAccounts/host/DesktopBundleQualification.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/files/FileNodeWalk.hpp"
#include "TessoryPlatform/files/PathResolution.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::app::CalvessaMarketplace {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail() { throw MarketplaceCommandError(); }

// Catches a link in a parent folder too, which O_NOFOLLOW misses because it covers only the last
// component.
void requireOwnPath(const fs::path& path) {
    if (platform::resolvedPath(path) != path) fail();
}

bool isRegularMode(std::int64_t mode) { return S_ISREG(static_cast<mode_t>(mode)); }

// Digits come out lowest first, so each is put in front: 420 gives 4, 4, 6 and ends as "644". Zero
// needs its own answer, as the loop would leave the text empty.
std::string octal(std::int64_t bits) {
    if (bits == 0) return "0";
    std::string digits;
    for (auto value = static_cast<std::uint64_t>(bits); value != 0; value >>= 3) {
        digits.insert(digits.begin(), static_cast<char>('0' + (value & 7)));
    }
    return digits;
}

} // namespace

DirectoryIdentity directoryIdentity(const fs::path& folder) {
    struct stat status {};
    // lstat describes a link itself and not its target, so a link in place of the folder fails the
    // directory requirement below.
    if (::lstat(folder.c_str(), &status) != 0) {
        if (errno == ENOENT) throw MarketplaceFolderMissing();
        fail();
    }
    requireOwnPath(folder);
    // Nobody else may write it; the owner's private group is the owner's own.
    const platform::FileRequirement ownFolder{.kind = platform::FileKind::directory,
                                              .groupWrite = platform::GroupWriteRule::ownersPrivateGroupHarmless};
    if (!platform::meetsRequirement(platform::FileIdentity::from(status), ownFolder)) fail();
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

platform::Bytes readPinned(const fs::path& file, std::size_t size,
                           const std::optional<DesktopBundleQualification::Node>& expected) {
    requireOwnPath(file);
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO; the kind is
    // checked only afterwards, on the descriptor.
    const platform::UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor) fail();
    struct stat before {};
    if (::fstat(descriptor.get(), &before) != 0) fail();
    const auto exactSize = static_cast<std::int64_t>(size);
    // Owner and permissions are left open here. For plugin files the permission bits count through
    // the tree digest instead.
    const platform::FileRequirement pinnedFile{.kind = platform::FileKind::regularFile,
                                               .owner = platform::OwnerRule::anyone,
                                               .forbiddenPermissions = 0,
                                               .singleLink = true,
                                               .minimumSize = exactSize,
                                               .maximumSize = exactSize};
    if (!platform::meetsRequirement(platform::FileIdentity::from(before), pinnedFile)) fail();
    // Refuses a file that was replaced between the folder walk and this open.
    if (expected && expected->identity != platform::fileNodeIdentity(before)) fail();
    // The spare byte reveals a file that has grown. For size 10 the buffer holds 11: a full read
    // of 11 fails the check below, as does an early end at 9.
    platform::Bytes bytes(size + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count = ::read(descriptor.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            if (errno == EINTR) continue;
            fail();
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    if (filled != size) fail();
    bytes.resize(size);
    struct stat after {};
    // Looks at the same descriptor again, so a change to the node during the read discards the
    // bytes.
    if (::fstat(descriptor.get(), &after) != 0 || platform::fileNodeIdentity(after) != platform::fileNodeIdentity(before)) {
        fail();
    }
    // Repeated because the descriptor says nothing about the path, which may have gained a link
    // since the first check.
    requireOwnPath(file);
    return bytes;
}

std::string treeListing(const fs::path& pluginFolder, const DesktopBundleQualification::Generation& generation,
                        std::stop_token stop) {
    std::string listing;
    // The generation's keys are ordered by bytes, which is scalar order for UTF-8.
    for (const auto& [relative, node] : generation) {
        // The identity is read by position here: slot 2 is the mode, 5 the link count and 6 the
        // size. The order in fileNodeIdentity must stay in step.
        if (!isRegularMode(node.identity[2])) continue;
        if (stop.stop_requested()) throw platform::CancellationError();
        const auto links = node.identity[5];
        const auto size = node.identity[6];
        // The sign is tested before the cast, which would turn a negative size into a huge one.
        if (links != 1 || size < 0 || static_cast<std::uint64_t>(size) > kPluginFileLimit) fail();
        // Tab and line feed separate the listing's fields and lines, so a path holding one could
        // make two different trees give the same text.
        if (relative.find_first_of("\n\t") != std::string::npos) fail();
        const auto bytes = readPinned(pluginFolder / relative, static_cast<std::size_t>(size), node);
        // The mask drops the file type, so mode 0100755 is listed as "755". Any change to this
        // line format changes the digest and breaks the match with the pins.
        listing += octal(node.identity[2] & 0777);
        listing += '\t';
        listing += relative;
        listing += '\t';
        listing += platform::sha256Hex(bytes);
        listing += '\n';
    }
    return listing;
}

bool payloadMatches(const fs::path& root, const ReleasePins& pins, std::stop_token stop) {
    const fs::path pluginFolder = root / kPluginFolder;
    const fs::path manifest = root / kMarketplaceManifest;
    DesktopBundleQualification::Generation first;
    try {
        first = DesktopBundleQualification::generation(pluginFolder, stop);
    } catch (const platform::CancellationError&) {
        throw;
    } catch (const std::exception&) {
        fail();
    }
    std::size_t regularFiles = 0;
    for (const auto& [relative, node] : first) {
        // Links and a wrong file count are settled from the walk alone, before any file is read.
        // Folders are not counted but stay in the generation, so the last comparison covers them.
        if (node.link) return false;
        if (isRegularMode(node.identity[2])) ++regularFiles;
    }
    if (regularFiles != pins.fileCount) return false;
    if (platform::sha256Hex(treeListing(pluginFolder, first, stop)) != pins.treeDigest) return false;
    if (platform::sha256Hex(readPinned(manifest, pins.manifestLength, std::nullopt)) != pins.manifestDigest) {
        return false;
    }
    try {
        // The second walk must come after the reads: it finds entries added, removed or replaced
        // since the first one, including files that were already hashed.
        return DesktopBundleQualification::generation(pluginFolder, stop) == first;
    } catch (const platform::CancellationError&) {
        throw;
    } catch (const std::exception&) {
        fail();
    }
}

} // namespace tessory::app::CalvessaMarketplace
