#include "TessoryAppStorageRuntime/codexhome/SelectedCredentialJSONFile.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopDescriptorRead.hpp"
#include "TessoryPlatform/files/FileAcl.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixDirectoryWalk.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

namespace tessory::storage {

namespace {

using Case = SelectedCredentialJSONFileError::Case;

constexpr std::size_t kChunkBytes = 16'384;

[[noreturn]] void fail(Case code) { throw SelectedCredentialJSONFileError(code); }

std::string inspectACL(int descriptor, std::uint32_t owner) {
    try {
        return platform::checkedAclIdentity(descriptor, platform::foreignWriteAclPolicy(owner));
    } catch (const std::exception&) {
        fail(Case::unsafePath);
    }
}

// device:inode:owner:mode:kind:acl, the kind being "directory" or the file's
// links, size and times.
std::string inspect(int descriptor, bool directory) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) fail(Case::unsafePath);
    // A downloaded file and its folders are often group-writable under umask
    // 002; that is harmless when the group is the owner's private one.
    const platform::FileRequirement requirement{
        .kind = directory ? platform::FileKind::directory : platform::FileKind::regularFile,
        .owner = directory ? platform::OwnerRule::currentUserOrRoot : platform::OwnerRule::currentUser,
        .forbiddenPermissions = platform::kNoForeignWritePermissions,
        .groupWrite = platform::GroupWriteRule::ownersPrivateGroupHarmless,
        .singleLink = !directory};
    if (!platform::meetsRequirement(platform::FileIdentity::from(status), requirement)) fail(Case::unsafePath);
    const std::string acl = inspectACL(descriptor, static_cast<std::uint32_t>(status.st_uid));
    std::string kind = "directory";
    if (!directory) {
        kind = std::to_string(status.st_nlink) + ":" + std::to_string(status.st_size) + ":" +
            std::to_string(status.st_mtim.tv_sec) + ":" + std::to_string(status.st_mtim.tv_nsec) + ":" +
            std::to_string(status.st_ctim.tv_sec) + ":" + std::to_string(status.st_ctim.tv_nsec);
    }
    return std::to_string(static_cast<std::uint64_t>(status.st_dev)) + ":" +
        std::to_string(static_cast<std::uint64_t>(status.st_ino)) + ":" + std::to_string(status.st_uid) + ":" +
        std::to_string(status.st_mode) + ":" + kind + ":" + acl;
}

struct WalkRecord {
    int parent;
    std::string name;
    int descriptor;
    std::string identity;
};

void verifyRecord(const WalkRecord& record) {
    struct stat named {};
    struct stat opened {};
    if (::fstatat(record.parent, record.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstat(record.descriptor, &opened) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        fail(Case::changed);
    }
    if (inspect(record.descriptor, S_ISDIR(opened.st_mode)) != record.identity) fail(Case::changed);
}

} // namespace

SelectedCredentialJSONFileError::SelectedCredentialJSONFileError(Case code)
    : CaseError(code, "selected credential file: " + std::string(platform::toRaw(code))) {}

namespace SelectedCredentialJSONFile {

std::string read(const std::filesystem::path& file, std::int64_t maximumBytes) {
    return capture(file, maximumBytes, {});
}

std::string capture(const std::filesystem::path& file, std::int64_t maximumBytes,
                    const std::function<void()>& afterRead) {
    const std::string& text = file.native();
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos || maximumBytes < 1) {
        fail(Case::unsafePath);
    }
    std::vector<std::string> components;
    std::size_t position = 0;
    while (position <= text.size()) {
        const std::size_t slash = text.find('/', position);
        const std::size_t end = slash == std::string::npos ? text.size() : slash;
        if (end > position) components.push_back(text.substr(position, end - position));
        position = end + 1;
    }
    if (components.empty()) fail(Case::unsafePath);
    for (const auto& component : components) {
        if (component == "." || component == ".." || !platform::isEntryName(component)) fail(Case::unsafePath);
    }

    platform::UniqueFd root;
    try {
        root = platform::openRootDirectory();
    } catch (const platform::FileSystemError&) {
        fail(Case::unsafePath);
    }
    const std::string rootIdentity = inspect(root.get(), true);

    // The directories on the way, each opened through its parent's
    // descriptor without following a link; the chain keeps them open.
    std::vector<WalkRecord> records;
    std::optional<platform::DirectoryChain> chain;
    int directory = root.get();
    if (components.size() > 1) {
        std::string relative;
        for (std::size_t index = 0; index + 1 < components.size(); ++index) {
            if (!relative.empty()) relative += '/';
            relative += components[index];
        }
        platform::DirectoryWalkOptions options;
        options.ancestorOwner = platform::OwnerRule::anyone;
        options.leafOwner = platform::OwnerRule::anyone;
        options.leafForbiddenPermissions = 0;
        options.maximumComponents = components.size();
        try {
            chain = platform::openDirectoryChainAt(root.get(), relative, options);
        } catch (const std::exception&) {
            fail(Case::unsafePath);
        }
        if (!chain) fail(Case::unsafePath);
        for (const auto& binding : chain->bindings()) {
            records.push_back(
                WalkRecord{binding.parent, binding.name, binding.descriptor, inspect(binding.descriptor, true)});
        }
        directory = chain->descriptor();
    }

    const std::string& name = components.back();
    // The entry is looked at before anything is opened: a FIFO or a device never is.
    std::optional<platform::OpenedFile> entry;
    try {
        entry = platform::openRegularFileAt(directory, name);
    } catch (const std::exception&) {
        fail(Case::unsafePath);
    }
    if (!entry) fail(Case::unsafePath);
    const platform::UniqueFd opened = std::move(entry->descriptor);
    const std::string fileIdentity = inspect(opened.get(), false);

    struct stat status {};
    if (::fstat(opened.get(), &status) != 0 || status.st_size > maximumBytes) fail(Case::tooLarge);
    std::optional<platform::Bytes> bytes;
    try {
        bytes = readDescriptorWithin(opened.get(), static_cast<std::size_t>(maximumBytes), kChunkBytes);
    } catch (const platform::FileSystemError&) {
        fail(Case::changed);
    }
    if (!bytes) fail(Case::tooLarge);
    if (afterRead) afterRead();

    if (inspect(opened.get(), false) != fileIdentity) fail(Case::changed);
    records.push_back(WalkRecord{directory, name, opened.get(), fileIdentity});
    if (inspect(root.get(), true) != rootIdentity) fail(Case::changed);
    for (const auto& record : records) verifyRecord(record);

    std::string content = platform::toString(*bytes);
    if (!platform::isValidUtf8(content)) fail(Case::invalidUTF8);
    return content;
}

} // namespace SelectedCredentialJSONFile

} // namespace tessory::storage
