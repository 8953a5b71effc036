/*
 * Keeps the session blob in a keychain item and the quarantine marker in a small private file.
 * Both stores are bound at construction to a fixed development namespace, a staging or fixture
 * scope, or a production scope, and with a production scope each load and replace checks its lease
 * first. The file store then runs prepare, which vets and creates the folder chain, before it
 * opens anything. Its replace writes a temporary file, flushes it, renames it over the marker and
 * flushes the folder, in that order. In both stores a missing value loads as nothing, while other
 * failures throw.
 */
#include "TessoryUserAccountStorage/storage/SessionBlobStores.hpp"

#include "TessoryUserAccountStorage/scope/TrustedFolderChain.hpp"
#include "TessoryUserAccountStorage/storage/SessionStorageLog.hpp"
#include "TessoryUserAccountStorage/records/ProtectedVaultError.hpp"
#include "TessoryUserAccountStorage/records/SessionVaultRecords.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::useraccounts {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void unavailable() { throw ProtectedVaultError(ProtectedVaultErrorCase::storageUnavailable); }

// Any permission bit for group or others fails the test: 0600 and 0700 pass, but 0640 leaves 040
// under the mask and is refused.
bool privateToUser(const struct stat& status) {
    return status.st_uid == platform::currentUserId() && (status.st_mode & 077) == 0;
}

} // namespace

// --- keychain ---------------------------------------------------------------

DEV2KeychainBlobStorage::DEV2KeychainBlobStorage(std::shared_ptr<platform::Keychain> keychain, std::string serviceName,
                                                 std::string accountName,
                                                 std::optional<StableUserAccountStorageScope> scope)
    : keychain_(std::move(keychain)), keychainAccount_(std::move(accountName)),
      keychainService_(std::move(serviceName)), productionScope_(std::move(scope)) {}

DEV2KeychainBlobStorage::DEV2KeychainBlobStorage(std::shared_ptr<platform::Keychain> keychain,
                                                 std::string_view serviceName, std::string_view accountName)
    : DEV2KeychainBlobStorage(std::move(keychain), std::string(serviceName), std::string(accountName), std::nullopt) {
    // Only the class's own fixed pair of names is accepted here; scoped accounts come in through
    // the other constructors.
    if (serviceName != service || accountName != account) {
        throw ProtectedVaultError(ProtectedVaultErrorCase::invalidNamespace);
    }
}

DEV2KeychainBlobStorage::DEV2KeychainBlobStorage(std::shared_ptr<platform::Keychain> keychain,
                                                 const DEV2StagingScope& stagingScope)
    : DEV2KeychainBlobStorage(std::move(keychain), std::string(service), stagingScope.keychainAccount(), std::nullopt) {
    // Assigned in the body because a delegating constructor can't initialise members of its own.
    stagingScope_ = stagingScope;
}

DEV2KeychainBlobStorage::DEV2KeychainBlobStorage(std::shared_ptr<platform::Keychain> keychain,
                                                 const DEV2LocalFixtureScope& fixtureScope)
    : DEV2KeychainBlobStorage(std::move(keychain), std::string(service), fixtureScope.keychainAccount(), std::nullopt) {
    fixtureScope_ = fixtureScope;
}

// Hands the scope itself on as well as its names: that fills productionScope_, which turns on the
// lease checks and marks the log entries as production.
std::shared_ptr<DEV2KeychainBlobStorage>
DEV2KeychainBlobStorage::production(const StableUserAccountStorageScope& scope,
                                    std::shared_ptr<platform::Keychain> keychain) {
    return std::shared_ptr<DEV2KeychainBlobStorage>(
        new DEV2KeychainBlobStorage(std::move(keychain), scope.keychainService(), scope.sessionAccount(), scope));
}

platform::KeychainQuery DEV2KeychainBlobStorage::query() const {
    return {.service = keychainService_, .account = keychainAccount_, .generic = std::nullopt};
}

std::optional<platform::Bytes> DEV2KeychainBlobStorage::load() {
    if (productionScope_) productionScope_->lease().check();
    auto result = keychain_->copyMatching(query(), platform::KeychainMatchLimit::one, true);
    // Only a missing item counts as nothing stored. Any other failure throws, so a keychain that
    // can't be read is not mistaken for an empty one.
    if (result.status == platform::KeychainStatus::itemNotFound) return std::nullopt;
    if (result.status == platform::KeychainStatus::success && result.items.size() == 1 && result.items[0].data) {
        const auto bytes = result.items[0].data->bytes();
        return platform::Bytes(bytes.begin(), bytes.end());
    }
    // A success that gets this far had no data or not exactly one item; it is logged as status 0
    // and still refused.
    const auto status = result.status == platform::KeychainStatus::success ? 0 : platform::statusCode(result.status);
    logSessionStorageStatus(productionScope_.has_value(), SessionStorageLogCall::load, status);
    unavailable();
}

void DEV2KeychainBlobStorage::replace(platform::ByteView bytes) {
    if (productionScope_) productionScope_->lease().check();
    platform::faultPoint("sessionBlob.replace");
    const platform::KeychainSecretBytes data(bytes);
    const auto accessible = platform::KeychainAccessibility::whenUnlockedThisDeviceOnly;
    // Update comes first so that an existing item is changed in place, with no delete that could
    // lose the old blob. The accessibility is sent along too, so an existing item ends up with the
    // same protection as a new one.
    const auto updated =
        keychain_->update(query(), {.data = data, .accessibility = accessible, .generic = std::nullopt});
    if (updated == platform::KeychainStatus::success) return;
    if (updated != platform::KeychainStatus::itemNotFound) {
        logSessionStorageStatus(productionScope_.has_value(), SessionStorageLogCall::update,
                                platform::statusCode(updated));
        unavailable();
    }
    const auto added = keychain_->add({.service = keychainService_,
                                       .account = keychainAccount_,
                                       .data = data,
                                       .accessibility = accessible,
                                       .generic = std::nullopt});
    // If another writer adds the item after the update found none, this add fails as a duplicate
    // and is reported as unavailable; it is not retried.
    if (added != platform::KeychainStatus::success) {
        logSessionStorageStatus(productionScope_.has_value(), SessionStorageLogCall::add, platform::statusCode(added));
        unavailable();
    }
}

// --- quarantine file ----------------------------------------------------------

DEV2FileQuarantineStorage::DEV2FileQuarantineStorage(fs::path directory, fs::path privateRoot,
                                                     fs::path applicationSupportRoot,
                                                     std::optional<StableUserAccountStorageScope> scope)
    : directory_(detail::folderPath(directory)), file_(directory_ / fileName),
      privateRoot_(detail::folderPath(privateRoot)),
      applicationSupportRoot_(detail::folderPath(applicationSupportRoot)), productionScope_(std::move(scope)) {}

DEV2FileQuarantineStorage::DEV2FileQuarantineStorage(const fs::path& directory, const fs::path& applicationSupportRoot)
    : DEV2FileQuarantineStorage(directory, applicationSupportRoot / "tessory.mac.dev2", applicationSupportRoot,
                                std::nullopt) {
    // The comparison is on path text alone and doesn't touch the disk; what the folders really are
    // is checked by prepare.
    const auto expected =
        detail::folderPath((applicationSupportRoot / "tessory.mac.dev2/UserSession/v1").lexically_normal());
    if (detail::folderPath(directory.lexically_normal()) != expected) {
        throw ProtectedVaultError(ProtectedVaultErrorCase::invalidNamespace);
    }
}

DEV2FileQuarantineStorage::DEV2FileQuarantineStorage(const DEV2StagingScope& stagingScope,
                                                     const fs::path& applicationSupportRoot)
    : DEV2FileQuarantineStorage(stagingScope.quarantineDirectory(applicationSupportRoot),
                                applicationSupportRoot / "tessory.mac.dev2", applicationSupportRoot, std::nullopt) {
    stagingScope_ = stagingScope;
}

DEV2FileQuarantineStorage::DEV2FileQuarantineStorage(const DEV2LocalFixtureScope& fixtureScope,
                                                     const fs::path& applicationSupportRoot)
    : DEV2FileQuarantineStorage(fixtureScope.quarantineDirectory(applicationSupportRoot),
                                applicationSupportRoot / "tessory.mac.dev2", applicationSupportRoot, std::nullopt) {
    fixtureScope_ = fixtureScope;
}

// The private root comes from the scope, not from the development folder name, so prepare demands
// private permissions from that folder downwards.
std::shared_ptr<DEV2FileQuarantineStorage>
DEV2FileQuarantineStorage::production(const StableUserAccountStorageScope& scope) {
    return std::shared_ptr<DEV2FileQuarantineStorage>(new DEV2FileQuarantineStorage(
        scope.privateRoot() / "Session/v1", scope.privateRoot(), scope.applicationSupportRoot(), scope));
}

// Walks the folder chain twice. The first walk inspects what already exists, before anything is
// created beneath it; the second runs after creation and accepts no gaps. Both load and replace
// call this every time, since the folders can change between calls.
void DEV2FileQuarantineStorage::prepare() const {
    const auto directory = directory_.lexically_normal();
    if (!detail::isStandardised(directory) || !detail::isAtOrBelow(directory, applicationSupportRoot_)) {
        throw ProtectedVaultError(ProtectedVaultErrorCase::invalidNamespace);
    }
    // What exists from the folder up to the root must be a real folder, and
    // from the private root down the user's alone.
    for (fs::path current = directory;; current = current.parent_path()) {
        // lstat doesn't follow links, so a symbolic link in place of a folder fails the directory
        // test.
        struct stat status {};
        if (::lstat(current.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) unavailable();
            // With root /S, private root /S/p and folder /S/p/U/v1, the folders v1, U and p must
            // be private, while /S need only be a directory.
            if (detail::isAtOrBelow(current, privateRoot_) && !privateToUser(status)) unavailable();
        } else if (errno != ENOENT) {
            unavailable();
        }
        // The file system root is its own parent, so the second test ends the loop even if the
        // support root is never met.
        if (current == applicationSupportRoot_ || current == current.parent_path()) break;
    }
    detail::createFolderChain(directory, applicationSupportRoot_);
    for (fs::path current = directory;; current = current.parent_path()) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || !privateToUser(status)) {
            unavailable();
        }
        if (current == privateRoot_) break;
        // A folder outside the private root would climb past it without ever matching, so this
        // ends the walk with invalidNamespace.
        if (!detail::isAtOrBelow(current, privateRoot_) || current == current.parent_path()) {
            throw ProtectedVaultError(ProtectedVaultErrorCase::invalidNamespace);
        }
    }
    struct stat marker {};
    if (::lstat(file_.c_str(), &marker) != 0) {
        // No marker yet is the normal first state. One that exists must be a regular file and
        // private to the user.
        if (errno == ENOENT) return;
        unavailable();
    }
    if (!S_ISREG(marker.st_mode) || !privateToUser(marker)) unavailable();
}

std::optional<platform::Bytes> DEV2FileQuarantineStorage::load() {
    if (productionScope_) productionScope_->lease().check();
    prepare();
    platform::faultPoint("quarantineMarker.open");
    // The path was checked above, but what is opened is checked again on its
    // descriptor: a FIFO or another file swapped in between neither blocks the
    // open nor is read.
    platform::UniqueFd file(::open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        // The marker may also vanish after prepare, which reads as nothing stored. A symbolic link
        // fails under O_NOFOLLOW with a different error, so it throws FileSystemError; callers can
        // meet that type as well as ProtectedVaultError.
        if (errno == ENOENT) return std::nullopt;
        throw platform::FileSystemError("open", errno);
    }
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || !privateToUser(opened)) unavailable();
    // One byte past the largest marker the vault reads is enough for it to
    // refuse the marker; a larger file is never held whole.
    constexpr std::size_t readLimit = records::kMaximumMarkerBytes + 1;
    platform::Bytes bytes;
    std::uint8_t buffer[16384];
    // A read may return less than asked, so the loop runs to end of file or to the limit. A marker
    // of exactly kMaximumMarkerBytes ends on a zero count, a longer one on the limit.
    while (bytes.size() < readLimit) {
        const auto count = ::read(file.get(), buffer, std::min(sizeof buffer, readLimit - bytes.size()));
        if (count < 0) {
            if (errno == EINTR) continue;
            throw platform::FileSystemError("read", errno);
        }
        if (count == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    // An empty file gives an engaged value of zero bytes, which is distinct from no marker.
    return bytes;
}

void DEV2FileQuarantineStorage::replace(platform::ByteView bytes) {
    if (productionScope_) productionScope_->lease().check();
    prepare();
    // The temporary file sits in the marker's own folder, so the rename stays on one file system
    // and swaps the marker in one step. The random name keeps leftovers of an interrupted write
    // out of the way.
    const auto temporary = directory_ / (".quarantine-" + platform::Uuid::random().uuidString());
    // O_EXCL refuses a name that already exists, and mode 0600 meets the privacy test that the
    // next prepare applies to the marker.
    platform::UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) unavailable();
    // Declared after the open succeeded, so it only removes a file made here. It runs on every
    // exit; after a successful rename the temporary name is gone and the unlink finds nothing.
    struct RemoveTemporary {
        const fs::path& path;
        ~RemoveTemporary() { ::unlink(path.c_str()); }
    } removeTemporary{temporary};
    platform::faultPoint("quarantineMarker.write");
    for (std::size_t written = 0; written < bytes.size();) {
        const auto count = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        // A zero count is treated as a failure too, since retrying without progress could loop
        // forever.
        if (count <= 0) unavailable();
        written += static_cast<std::size_t>(count);
    }
    platform::faultPoint("quarantineMarker.flushFile");
    // The content is flushed before the rename, so that after a crash the marker's name doesn't
    // refer to a file whose bytes were never written out.
    if (::fsync(file.get()) != 0) unavailable();
    platform::faultPoint("quarantineMarker.rename");
    if (::rename(temporary.c_str(), file_.c_str()) != 0) unavailable();
    platform::faultPoint("quarantineMarker.flushFolder");
    // The rename changes the folder, not the file, so the folder needs a flush of its own for the
    // new name to last.
    platform::UniqueFd folder(::open(directory_.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    if (!folder || ::fsync(folder.get()) != 0) unavailable();
}

} // namespace tessory::useraccounts
