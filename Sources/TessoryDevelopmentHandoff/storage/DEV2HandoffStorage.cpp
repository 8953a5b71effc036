#include "TessoryDevelopmentHandoff/storage/DEV2HandoffStorage.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopConfigurationSnapshot.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopLocalHostSession.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"
#include "TessoryPlatform/files/CodexHome.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace tessory::dev2 {
namespace {

using storage::DesktopConfigurationSnapshot;
using storage::DesktopSecureDirectory;
using storage::DesktopSwitchError;
using Code = DesktopSwitchError::Case;

[[noreturn]] void failHandoffStorage(Code code) { throw DesktopSwitchError(code); }

void aclCheck(int descriptor, bool isDirectory = false) {
    (void)DesktopConfigurationSnapshot::aclIdentity(descriptor, isDirectory, platform::currentUserId());
}

struct stat statusOf(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) failHandoffStorage(Code::unsafePath);
    return status;
}

// Opens a file of a folder for reading, never following a link or blocking;
// nothing when it does not exist.
std::optional<platform::UniqueFd> openForReading(int directory, const char* name) {
    platform::UniqueFd file(::openat(directory, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (!file) {
        if (errno == ENOENT) return std::nullopt;
        failHandoffStorage(Code::unsafePath);
    }
    return file;
}

// The file was not replaced while it was read.
void requireSameFile(int directory, const char* name, const struct stat& opened) {
    struct stat now {};
    if (::fstatat(directory, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != opened.st_dev ||
        now.st_ino != opened.st_ino) {
        failHandoffStorage(Code::conflict);
    }
}

// Listings of one foreign-record check share one budget of entries.
class ListingBudget {
public:
    std::vector<std::string> names(const DesktopSecureDirectory& directory) {
        std::vector<std::string> listed;
        try {
            listed = platform::listDirectoryNames(directory.fd(), remaining_);
        } catch (const platform::FileCheckError& error) {
            if (error.errorCase() == platform::FileCheckError::Case::tooManyEntries) failHandoffStorage(Code::busy);
            failHandoffStorage(Code::storage);
        } catch (const std::exception&) {
            failHandoffStorage(Code::storage);
        }
        remaining_ -= listed.size();
        return listed;
    }

private:
    std::size_t remaining_ = DEV2HandoffStorage::kMaximumListedEntries;
};

// The folder holds nothing but an owner-only lock file "lock".
void requireOnlyLock(const DesktopSecureDirectory& directory, ListingBudget& budget) {
    for (const auto& name : budget.names(directory)) {
        struct stat status {};
        if (name != "lock" || ::fstatat(directory.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode) || status.st_uid != platform::currentUserId() || status.st_nlink != 1 ||
            (status.st_mode & 0077) != 0) {
            failHandoffStorage(Code::recoveryRequired);
        }
    }
}

} // namespace

std::pair<std::filesystem::path, std::filesystem::path> currentCodexHome() {
    try {
        const auto location = platform::resolveCodexHome(platform::CodexHomeEnvironment::current());
        return {location.codexHome, location.userHome};
    } catch (const platform::CodexHomeError&) {
        failHandoffStorage(Code::unsafePath);
    }
}

DEV2HandoffStorage::DEV2HandoffStorage(std::filesystem::path home, std::filesystem::path userHome,
                                       const platform::Clock& clock)
    : home_(std::move(home)), userHome_(std::move(userHome)), clock_(clock) {}

std::unique_ptr<DesktopSecureDirectory> DEV2HandoffStorage::privateDirectory(const std::filesystem::path& url) const {
    auto directory = std::make_unique<DesktopSecureDirectory>(url, false);
    if ((statusOf(directory->fd()).st_mode & 07777) != 0700) failHandoffStorage(Code::unsafePath);
    aclCheck(directory->fd());
    return directory;
}

std::filesystem::path DEV2HandoffStorage::prepareDirectory(const DEV2HostScope& scope,
                                                           const DEV2HostSource& source) const {
    std::vector<std::string> components = {kTreeName, scope.identifier};
    for (auto& part : source.leafParts()) components.push_back(std::move(part));
    auto level = home_;
    for (const auto& component : components) {
        level /= component;
        { DesktopSecureDirectory created(level, true); }
        (void)privateDirectory(level);
    }
    return level;
}

std::filesystem::path DEV2HandoffStorage::leafURL(const DEV2HostScope& scope, const DEV2HostSource& source) const {
    auto url = home_ / kTreeName / scope.identifier;
    for (const auto& part : source.leafParts()) url /= part;
    return url;
}

std::filesystem::path DEV2HandoffStorage::leafURL(const DEV2HostScope& scope,
                                                  const DEV2HostRemovalBinding& binding) const {
    auto url = home_ / kTreeName / scope.identifier;
    for (const auto& part : binding.leafParts()) url /= part;
    return url;
}

std::filesystem::path DEV2HandoffStorage::ownedRemovalLeafURL(const DEV2HostScope& scope) const {
    return home_ / kTreeName / scope.identifier / "owned";
}

bool DEV2HandoffStorage::metadataPresence(const std::filesystem::path& leaf) const {
    auto level = home_;
    for (const auto& component : leaf.lexically_relative(home_)) {
        level /= component;
        struct stat status {};
        if (::lstat(level.c_str(), &status) != 0) {
            if (errno == ENOENT) return false;
            failHandoffStorage(Code::unsafePath);
        }
        (void)privateDirectory(level);
    }
    return true;
}

std::unique_ptr<DesktopSecureDirectory> DEV2HandoffStorage::removalRootIfPresent() const {
    // The Codex home wherever every reader finds it ($CODEX_HOME or
    // ".codex" in the user's home), opened from its parent so that a missing
    // home is told apart from an unsafe one.
    const auto parentPath = home_.parent_path();
    const auto name = home_.filename();
    if (name.empty() || parentPath.empty()) failHandoffStorage(Code::unsafePath);
    DesktopSecureDirectory parent(parentPath, false);
    aclCheck(parent.fd(), true);
    struct stat status {};
    if (::fstatat(parent.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) failHandoffStorage(Code::unsafePath);
        parent.verifyLocation(parentPath);
        return nullptr;
    }
    auto root = std::make_unique<DesktopSecureDirectory>(home_, false);
    aclCheck(root->fd());
    parent.verifyLocation(parentPath);
    return root;
}

platform::LockFile DEV2HandoffStorage::lockHost(const DesktopSecureDirectory& root) const {
    return storage::DesktopLocalHostSession::lockHost(root);
}

platform::LockFile DEV2HandoffStorage::lockDirectory(const DesktopSecureDirectory& leaf) const {
    auto lock = leaf.lock();
    if ((statusOf(lock.descriptor()).st_mode & 07777) != 0600) failHandoffStorage(Code::unsafePath);
    aclCheck(lock.descriptor());
    return lock;
}

std::optional<platform::Bytes> DEV2HandoffStorage::readPending(const DesktopSecureDirectory& leaf) const {
    const auto file = openForReading(leaf.fd(), kPendingName);
    if (!file) return std::nullopt;
    aclCheck(file->get());
    const auto status = statusOf(file->get());
    if ((status.st_mode & 07777) != 0600 || status.st_size < 1 ||
        status.st_size > static_cast<off_t>(DEV2HostPending::kMaximumDocumentBytes)) {
        failHandoffStorage(Code::unsafePath);
    }
    auto bytes = leaf.read(kPendingName, true, false);
    if (!bytes) failHandoffStorage(Code::conflict);
    requireSameFile(leaf.fd(), kPendingName, status);
    return bytes;
}

std::optional<platform::KeychainSecretBytes> DEV2HandoffStorage::readHostAuth(const DesktopSecureDirectory& root) const {
    const auto file = openForReading(root.fd(), "auth.json");
    if (!file) return std::nullopt;
    aclCheck(file->get());
    const auto status = statusOf(file->get());
    auto bytes = root.read("auth.json", true, false);
    if (!bytes) return std::nullopt;
    platform::KeychainSecretBytes secret(*bytes);
    platform::cleanse(*bytes);
    requireSameFile(root.fd(), "auth.json", status);
    return secret;
}

platform::Bytes DEV2HandoffStorage::metadata(const DEV2HostPending& pending) const {
    pending.validate(pending.scope, pending.source);
    auto bytes = pending.encode();
    if (bytes.size() > DEV2HostPending::kMaximumDocumentBytes) failHandoffStorage(Code::storage);
    return bytes;
}

namespace {

DEV2HostPending decodedPendingOrConflict(platform::ByteView bytes) {
    if (bytes.size() > DEV2HostPending::kMaximumDocumentBytes) failHandoffStorage(Code::conflict);
    try {
        return DEV2HostPending::decode(bytes);
    } catch (const std::exception&) {
        failHandoffStorage(Code::conflict);
    }
}

} // namespace

DEV2HostPending DEV2HandoffStorage::decodeMetadata(platform::ByteView bytes, const DEV2HostScope& scope,
                                                   const DEV2HostSource& source) const {
    auto decoded = decodedPendingOrConflict(bytes);
    const auto again = metadata(decoded);
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) failHandoffStorage(Code::conflict);
    decoded.validate(scope, source);
    return decoded;
}

DEV2HostPending DEV2HandoffStorage::decodeRemovalMetadata(platform::ByteView bytes, const DEV2HostScope& scope,
                                                          const DEV2HostRemovalBinding& binding) const {
    auto decoded = decodedPendingOrConflict(bytes);
    if (!(decoded.scope == scope)) failHandoffStorage(Code::conflict);
    if (!binding.matches(decoded.source)) failHandoffStorage(Code::conflict);
    const auto again = metadata(decoded);
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) failHandoffStorage(Code::conflict);
    decoded.validate(scope, decoded.source);
    return decoded;
}

DEV2HostPending DEV2HandoffStorage::decodeOwnedRemovalMetadata(platform::ByteView bytes,
                                                               const DEV2HostScope& scope) const {
    const auto decoded = decodedPendingOrConflict(bytes);
    if (decoded.source.kind != DEV2HostSource::Kind::owned) failHandoffStorage(Code::conflict);
    return decodeRemovalMetadata(bytes, scope, DEV2HostRemovalBinding::owned(decoded.source.bindingID));
}

void DEV2HandoffStorage::requireNoForeignPending(const DesktopSecureDirectory& root,
                                                 const std::filesystem::path& ownLeaf) const {
    ListingBudget budget;
    const auto journal = home_ / kSwitchJournalName;
    struct stat status {};
    if (::lstat(journal.c_str(), &status) == 0) {
        requireOnlyLock(DesktopSecureDirectory(journal, false), budget);
    } else if (errno != ENOENT) {
        failHandoffStorage(Code::unsafePath);
    }

    const auto tree = home_ / kTreeName;
    const auto treeDirectory = privateDirectory(tree);
    const auto checkLeaf = [&](const std::filesystem::path& leaf) {
        const auto directory = privateDirectory(leaf);
        if (leaf != ownLeaf) requireOnlyLock(*directory, budget);
    };
    for (const auto& scopeName : budget.names(*treeDirectory)) {
        sharing::SharingWire::hash(scopeName);
        const auto scopeDirectory = privateDirectory(tree / scopeName);
        for (const auto& kindName : budget.names(*scopeDirectory)) {
            if (kindName == "owned") {
                checkLeaf(tree / scopeName / kindName);
            } else if (kindName == "shared") {
                const auto shared = privateDirectory(tree / scopeName / kindName);
                for (const auto& grantName : budget.names(*shared)) {
                    sharing::SharingWire::uuid(grantName);
                    checkLeaf(tree / scopeName / kindName / grantName);
                }
            } else {
                failHandoffStorage(Code::recoveryRequired);
            }
        }
    }

    // Our own leaf, whose lock the caller holds: what a crash left inside one
    // of our atomic writes is ours to remove, and would refuse every later
    // handoff otherwise.
    const auto own = privateDirectory(ownLeaf);
    storage::sweepPrivateWriteLeftovers(*own);
    for (const auto& name : budget.names(*own)) {
        if (name != kPendingName && name != "lock") failHandoffStorage(Code::recoveryRequired);
    }
    root.verifyLocation(home_);
}

void DEV2HandoffStorage::checkProof(const storage::DesktopCurrentAccessProof& proof) const {
    proof.check(clock_.wallNow(), clock_.uptime(), std::chrono::seconds(2));
}

} // namespace tessory::dev2
