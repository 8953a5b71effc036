#include "TessoryAppStorageRuntime/codexhome/DesktopConfigurationSnapshot.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopDescriptorRead.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationAccess.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationError.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/files/FileAcl.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {

namespace {

using DesktopConfigurationSnapshotCode = DesktopSwitchError::Case;
using platform::FileIdentity;

constexpr const char* kConfigurationName = "config.toml";
constexpr const char* kOrdinaryAdmission = "ordinary-admission";
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

[[noreturn]] void failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode code) { throw DesktopSwitchError(code); }

[[noreturn]] void unsupportedLocation() {
    throw DesktopExternalConfigurationError(DesktopExternalConfigurationError::Case::unsupportedLocation);
}

std::optional<FileIdentity> statusOf(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return std::nullopt;
    return FileIdentity::from(status);
}

// fstatat without following links; nothing on failure, with errno set.
std::optional<FileIdentity> statusOfEntry(int directory, const char* name) {
    struct stat status {};
    if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return FileIdentity::from(status);
}

FileIdentity requireStatus(int descriptor) {
    auto status = statusOf(descriptor);
    if (!status) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::unsafePath);
    return *status;
}

// Eleven decimal fields joined by ":".
std::string objectIdentity(const FileIdentity& status) {
    std::string text;
    for (const auto& field : {std::to_string(status.device), std::to_string(status.inode), std::to_string(status.mode),
                              std::to_string(status.uid), std::to_string(status.gid), std::to_string(status.links),
                              std::to_string(status.size), std::to_string(status.modifiedSeconds),
                              std::to_string(status.modifiedNanoseconds), std::to_string(status.changedSeconds),
                              std::to_string(status.changedNanoseconds)}) {
        if (!text.empty()) text += ':';
        text += field;
    }
    return text;
}

std::string directoryIdentity(int descriptor, bool checkACL) {
    const FileIdentity status = requireStatus(descriptor);
    if (!platform::meetsRequirement(status, DesktopConfigurationSnapshot::codexHomeFolderRequirement())) {
        failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::unsafePath);
    }
    const std::uint32_t mode = checkACL ? status.mode : (status.mode & S_IFMT);
    return std::to_string(status.device) + ":" + std::to_string(status.inode) + ":" + std::to_string(mode) + ":" +
        std::to_string(status.uid) + ":" + std::to_string(status.gid) + ":" +
        (checkACL ? DesktopConfigurationSnapshot::aclIdentity(descriptor, true, platform::currentUserId(), status)
                  : std::string(kOrdinaryAdmission));
}

void requireHomeVolume(int descriptor, std::uint64_t homeDevice) {
    if (requireStatus(descriptor).device != homeDevice) unsupportedLocation();
}

std::string readLink(int parent) {
    char buffer[4096];
    const ssize_t length = ::readlinkat(parent, kConfigurationName, buffer, sizeof buffer);
    if (length < 1 || length >= static_cast<ssize_t>(sizeof buffer)) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::unsafePath);
    const std::string text(buffer, static_cast<std::size_t>(length));
    if (text.find('\0') != std::string::npos || !platform::isValidUtf8(text)) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::unsafePath);
    return text;
}

std::vector<std::string> pathParts(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t position = 0;
    while (position <= text.size()) {
        const std::size_t slash = text.find('/', position);
        const std::size_t end = slash == std::string_view::npos ? text.size() : slash;
        if (end > position) parts.emplace_back(text.substr(position, end - position));
        position = end + 1;
    }
    return parts;
}

platform::UniqueFd openAt(int directory, const std::string& name, int flags) {
    platform::UniqueFd descriptor(::openat(directory, name.c_str(), flags | O_CLOEXEC));
    if (!descriptor) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::unsafePath);
    return descriptor;
}

// Looked at before it is opened (a FIFO or a device never is), then opened
// without following a link and without becoming a controlling terminal.
platform::UniqueFd openRegularAt(int directory, const std::string& name) {
    std::optional<platform::OpenedFile> opened;
    try {
        opened = platform::openRegularFileAt(directory, name);
    } catch (const platform::FileCheckError& error) {
        failDesktopConfigurationSnapshot(error.errorCase() == platform::FileCheckError::Case::changed ? DesktopConfigurationSnapshotCode::conflict : DesktopConfigurationSnapshotCode::unsafePath);
    } catch (const std::exception&) {
        failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::unsafePath);
    }
    if (!opened) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::unsafePath);
    return std::move(opened->descriptor);
}

void runCallback(const std::function<void()>& afterRead) {
    if (afterRead) afterRead();
}

DesktopConfigurationSnapshot absentReading(const DesktopSecureDirectory& root, const std::function<void()>& afterRead) {
    runCallback(afterRead);
    DesktopConfigurationSnapshot snapshot;
    snapshot.provenance = {directoryIdentity(root.fd(), false), "absent"};
    return snapshot;
}

DesktopConfigurationSnapshot directReading(const DesktopSecureDirectory& root, const FileIdentity& named,
                                           std::uint64_t homeDevice, const std::function<void()>& afterRead) {
    // Only a regular file is opened: a device or FIFO in its place is never touched.
    if (!named.isRegularFile()) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::unsafePath);
    const platform::UniqueFd file = openRegularAt(root.fd(), kConfigurationName);
    requireHomeVolume(file.get(), homeDevice);
    if (objectIdentity(requireStatus(file.get())) != objectIdentity(named)) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::conflict);
    auto reading = DesktopConfigurationSnapshot::readFile(file.get(), root.fd(), kConfigurationName, false, afterRead);
    DesktopConfigurationSnapshot snapshot;
    snapshot.bytes = std::move(reading.bytes);
    snapshot.provenance = {directoryIdentity(root.fd(), false), "direct", std::move(reading.identity)};
    return snapshot;
}

DesktopConfigurationSnapshot linkReading(const DesktopSecureDirectory& root, const DesktopSecureDirectory& home,
                                         const FileIdentity& named, std::uint64_t homeDevice,
                                         const std::filesystem::path& loginRoot, const std::filesystem::path& userHome,
                                         const std::function<void()>& afterRead) {
    const auto homeParts = pathParts(userHome.native());
    const auto loginParts = pathParts(loginRoot.native());
    const bool homeAbsolute = !userHome.native().empty() && userHome.native().front() == '/';
    bool climbs = false;
    for (const auto& part : homeParts) climbs = climbs || part == "..";
    if (!homeAbsolute || homeParts.empty() || climbs || !desktopPathBeginsWith(loginParts, homeParts)) {
        failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::unsafePath);
    }

    // O_PATH|O_NOFOLLOW opens the link itself (macOS O_SYMLINK).
    const platform::UniqueFd link = openAt(root.fd(), kConfigurationName, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    const FileIdentity linkStatus = requireStatus(link.get());
    const std::string linkIdentity = objectIdentity(linkStatus);
    const FileIdentity linkAgain = requireStatus(link.get());
    if (!linkAgain.isSymbolicLink() || linkAgain.size < 1 ||
        linkAgain.size > static_cast<std::int64_t>(DesktopConfigurationSnapshot::kMaximumLinkBytes)) {
        failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::unsafePath);
    }
    if (objectIdentity(named) != linkIdentity) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::unsafePath);
    const std::string linkText = readLink(root.fd());
    if (static_cast<std::int64_t>(linkText.size()) != linkAgain.size) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::conflict);
    if (DesktopExternalConfigurationAccess::isExternal(linkText, loginParts, homeParts)) unsupportedLocation();
    if (!platform::meetsRequirement(
            linkStatus, {.kind = platform::FileKind::symbolicLink, .forbiddenPermissions = 0, .singleLink = true})) {
        failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::unsafePath);
    }
    const std::string linkACL = DesktopConfigurationSnapshot::aclIdentity(link.get(), false, platform::currentUserId());

    const auto targetParts = pathParts(linkText);
    std::vector<std::string> walkParts;
    if (linkText.front() == '/') {
        if (!desktopPathBeginsWith(targetParts, homeParts)) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::unsafePath);
        walkParts.assign(targetParts.begin() + static_cast<std::ptrdiff_t>(homeParts.size()), targetParts.end());
    } else {
        walkParts.assign(loginParts.begin() + static_cast<std::ptrdiff_t>(homeParts.size()), loginParts.end());
        walkParts.insert(walkParts.end(), targetParts.begin(), targetParts.end());
    }
    if (walkParts.empty() || walkParts.back() == "." || walkParts.back() == ".." || walkParts.back().empty()) {
        failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::unsafePath);
    }

    DesktopConfigurationSnapshot snapshot;
    const std::string homeIdentity = directoryIdentity(home.fd(), true);
    snapshot.provenance = {"link", homeIdentity, linkIdentity, linkACL, linkText};
    std::vector<std::pair<int, std::string>> recorded{{home.fd(), homeIdentity}};
    std::vector<platform::UniqueFd> opened; // keeps every directory of the walk open until the end

    int current = home.fd();
    for (std::size_t index = homeParts.size(); index < loginParts.size(); ++index) {
        opened.push_back(openAt(current, loginParts[index], kDirectoryFlags));
        const int directory = opened.back().get();
        if (requireStatus(directory).device != homeDevice) unsupportedLocation();
        const std::string identity = directoryIdentity(directory, true);
        recorded.emplace_back(directory, identity);
        snapshot.provenance.push_back(identity);
        current = directory;
    }
    const auto walkedRoot = statusOf(current);
    const auto rootStatus = statusOf(root.fd());
    if (!walkedRoot || !rootStatus || !walkedRoot->sameObject(*rootStatus)) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::conflict);

    std::vector<int> stack{home.fd()};
    for (std::size_t index = 0; index + 1 < walkParts.size(); ++index) {
        const std::string& part = walkParts[index];
        if (part == ".") continue;
        if (part == "..") {
            if (stack.size() < 2) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::unsafePath);
            stack.pop_back();
            continue;
        }
        opened.push_back(openAt(stack.back(), part, kDirectoryFlags));
        const int directory = opened.back().get();
        requireHomeVolume(directory, homeDevice);
        const std::string identity = directoryIdentity(directory, true);
        recorded.emplace_back(directory, identity);
        snapshot.provenance.push_back(identity);
        stack.push_back(directory);
    }

    const platform::UniqueFd target = openRegularAt(stack.back(), walkParts.back());
    requireHomeVolume(target.get(), homeDevice);
    auto reading =
        DesktopConfigurationSnapshot::readFile(target.get(), stack.back(), walkParts.back(), true, afterRead);

    for (const auto& [directory, identity] : recorded) {
        if (directoryIdentity(directory, true) != identity) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::conflict);
    }
    home.verifyLocation(userHome);

    if (objectIdentity(requireStatus(link.get())) != linkIdentity) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::conflict);
    if (DesktopConfigurationSnapshot::aclIdentity(link.get(), false, platform::currentUserId()) != linkACL) {
        failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::conflict);
    }
    if (readLink(root.fd()) != linkText) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::conflict);
    const auto namedAgain = statusOfEntry(root.fd(), kConfigurationName);
    if (!namedAgain || objectIdentity(*namedAgain) != linkIdentity) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::conflict);

    snapshot.provenance.push_back(std::move(reading.identity));
    snapshot.bytes = std::move(reading.bytes);
    return snapshot;
}

} // namespace

void DesktopConfigurationSnapshot::checkFileMetadata(const FileIdentity& status, bool privateTarget) {
    const platform::FileRequirement requirement{.forbiddenPermissions =
                                                    privateTarget ? platform::kNoForeignAccessPermissions : 0u,
                                                .singleLink = true,
                                                .maximumSize = static_cast<std::int64_t>(kMaximumConfigurationBytes)};
    if (!platform::meetsRequirement(status, requirement)) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::unsafePath);
}

platform::FileRequirement DesktopConfigurationSnapshot::codexHomeFolderRequirement() {
    // The command line makes its folders 0775 under umask 002; the owner's
    // private group writing them is the owner alone.
    return {.kind = platform::FileKind::directory,
            .forbiddenPermissions = platform::kNoForeignWritePermissions,
            .groupWrite = platform::GroupWriteRule::ownersPrivateGroupHarmless};
}

DesktopConfigurationSnapshot::FileReading
DesktopConfigurationSnapshot::readFile(int descriptor, int parent, const std::string& name, bool privateTarget,
                                       const std::function<void()>& afterRead) {
    const FileIdentity before = requireStatus(descriptor);
    checkFileMetadata(before, privateTarget);
    const auto aclPart = [&] {
        return privateTarget ? aclIdentity(descriptor, false, platform::currentUserId(), before)
                             : std::string(kOrdinaryAdmission);
    };
    const std::string aclBefore = aclPart();

    std::optional<platform::Bytes> bytes;
    try {
        bytes = readDescriptorWithin(descriptor, kMaximumConfigurationBytes, 8192, before.size);
    } catch (const platform::FileSystemError&) {
        failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::storage);
    }
    if (!bytes) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::unsafePath);
    runCallback(afterRead);

    const std::string aclAfter = aclPart();
    const auto after = statusOf(descriptor);
    const auto named = statusOfEntry(parent, name.c_str());
    if (!after || !named) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::conflict);
    const std::string identity = objectIdentity(before);
    if (objectIdentity(*after) != identity || objectIdentity(*named) != identity ||
        static_cast<std::int64_t>(bytes->size()) != before.size || aclAfter != aclBefore) {
        failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::conflict);
    }
    return FileReading{std::move(*bytes), identity + ":" + aclBefore};
}

DesktopConfigurationSnapshot DesktopConfigurationSnapshot::read(const DesktopSecureDirectory& root,
                                                                const DesktopSecureDirectory& home,
                                                                const std::filesystem::path& loginRoot,
                                                                const std::filesystem::path& userHome,
                                                                const std::function<void()>& afterRead) {
    const std::uint64_t homeDevice = requireStatus(home.fd()).device;
    requireHomeVolume(root.fd(), homeDevice);

    const auto named = statusOfEntry(root.fd(), kConfigurationName);
    if (!named) {
        if (errno == ENOENT) return absentReading(root, afterRead);
        failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::unsafePath);
    }
    if (named->isSymbolicLink()) return linkReading(root, home, *named, homeDevice, loginRoot, userHome, afterRead);
    return directReading(root, *named, homeDevice, afterRead);
}

DesktopConfigurationSnapshot DesktopConfigurationSnapshot::capture(
    const DesktopSecureDirectory& root, const std::filesystem::path& loginRoot, const std::filesystem::path& userHome,
    const std::function<void()>& afterRead, DesktopExternalConfigurationProviding* /*externalConfigurationProvider*/,
    const std::optional<DesktopExternalConfigurationLease>& /*capturedExternalLease*/) {
    auto [first, second] = readTwice(root, loginRoot, userHome, afterRead);
    if (!(first == second)) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::conflict);
    return std::move(first);
}

std::pair<DesktopConfigurationSnapshot, DesktopConfigurationSnapshot>
DesktopConfigurationSnapshot::readTwice(const DesktopSecureDirectory& root, const std::filesystem::path& loginRoot,
                                        const std::filesystem::path& userHome, const std::function<void()>& afterRead) {
    root.verifyLocation(loginRoot);
    const DesktopSecureDirectory home(userHome, false);
    DesktopConfigurationSnapshot first = read(root, home, loginRoot, userHome, afterRead);
    root.verifyLocation(loginRoot);
    home.verifyLocation(userHome);
    DesktopConfigurationSnapshot second = read(root, home, loginRoot, userHome, {});
    return {std::move(first), std::move(second)};
}

void DesktopConfigurationSnapshot::validateReadings(const DesktopSecureDirectory& root,
                                                    const std::filesystem::path& loginRoot,
                                                    const std::filesystem::path& userHome) const {
    try {
        const auto [first, second] = readTwice(root, loginRoot, userHome, {});
        if (!(first == second) || !(first == *this)) failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::conflict);
    } catch (const DesktopExternalConfigurationError&) {
        failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::conflict);
    }
}

void DesktopConfigurationSnapshot::validate(
    const DesktopSecureDirectory& root, const std::filesystem::path& loginRoot, const std::filesystem::path& userHome,
    DesktopExternalConfigurationProviding* /*externalConfigurationProvider*/) const {
    validateReadings(root, loginRoot, userHome);
}

void DesktopConfigurationSnapshot::validateForOrdinaryUnlink(const DesktopSecureDirectory& root,
                                                             const std::filesystem::path& loginRoot,
                                                             const std::filesystem::path& userHome) const {
    validateReadings(root, loginRoot, userHome);
}

void DesktopConfigurationSnapshot::validateCapturedLeaseForOrdinaryUnlink() const {
    if (!capturedExternalLease || !capturedExternalLease->check) return;
    try {
        capturedExternalLease->check();
    } catch (const DesktopExternalConfigurationError&) {
        failDesktopConfigurationSnapshot(DesktopConfigurationSnapshotCode::conflict);
    }
}

std::string DesktopConfigurationSnapshot::generation() const {
    std::string joined;
    for (const auto& entry : provenance) {
        joined += entry;
        joined.push_back('\0');
    }
    joined += bytes ? platform::sha256Hex(platform::ByteView(*bytes)) : std::string("absent");
    return platform::sha256Hex(joined);
}

bool operator==(const DesktopConfigurationSnapshot& left, const DesktopConfigurationSnapshot& right) {
    return left.bytes == right.bytes && left.provenance == right.provenance &&
        left.externalLeaseIdentity == right.externalLeaseIdentity;
}

} // namespace tessory::storage
