#include "TessoryFoundation/store/FileLockStoreCoordinator.hpp"

#include "TessoryFoundation/consent/StorageRootPathChecks.hpp"
#include "TessoryFoundation/store/StoreCoordinationError.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::foundation {

namespace {

using FileLockStoreCoordinatorError = StoreCoordinationError;
using Case = StoreCoordinationError::Case;

[[noreturn]] void fail(Case errorCase) { throw FileLockStoreCoordinatorError(errorCase); }
[[noreturn]] void failIo(int errorNumber) { throw FileLockStoreCoordinatorError::ioFailure(errorNumber); }

std::string newNonce() { return platform::Uuid::random().lowercaseString(); }

// A fault injected at `point` stands for the system call failing with EIO;
// the call is then not made. Returns the call's result, with errno set on -1.
template <class Call>
int systemCall(std::string_view point, Call&& call) {
    try {
        platform::faultPoint(point);
    } catch (const platform::InjectedFault&) {
        errno = EIO;
        return -1;
    }
    return call();
}

bool notBefore(FoundationDate at, FoundationDate expiresAt) {
    // At or after the expiry, and for unordered (NaN) times, the lease is over.
    return !(at < expiresAt);
}

} // namespace

FileLockStoreCoordinator::FileLockStoreCoordinator(const std::filesystem::path& rootURL,
                                                   DomainID<StorageRootReferenceDomain> rootReferenceID)
    : rootURL_([&] {
          if (!rootURL.is_absolute()) fail(Case::invalidRoot);
          return rootpath::standardized(rootURL);
      }()),
      coordinationURL_(rootURL_ / ".coordination"), lockURL_(coordinationURL_ / "writer.lock"),
      rootReferenceID_(std::move(rootReferenceID)) {}

// Closing the lock file's descriptor drops the lock.
FileLockStoreCoordinator::~FileLockStoreCoordinator() = default;

StoreLeaseOutcome FileLockStoreCoordinator::acquire(const StoreLeaseRequest& request) {
    std::lock_guard lock(mutex_);
    if (request.rootReferenceID() != rootReferenceID_) fail(Case::wrongRoot);

    if (request.mode() == StoreAccessMode::readOnlyHealth) {
        StoreReadPermit permit(DomainID<StoreReadPermitDomain>(request.leaseID().rawValue()), request.ownerID(),
                               request.rootReferenceID(), request.requestedAt(),
                               request.requestedAt() + request.duration());
        return {StoreLeaseOutcome::ParallelRead{std::move(permit)}};
    }

    if (activeLease_ || descriptor_) fail(Case::writerConflict);
    // A lease identifier this instance released or found expired could never be
    // renewed, validated or released again, and would hold the lock for good.
    if (releasedLeaseIDs_.contains(request.leaseID())) fail(Case::released);
    if (expiredLeaseIDs_.contains(request.leaseID())) fail(Case::expired);

    const auto directory = prepareLockDirectory();
    platform::LockFileOptions options;
    options.kind = platform::FileLockKind::exclusive;
    options.createIfMissing = true;
    options.creationMode = 0600;
    // A wider mode is narrowed by the write below rather than refused.
    options.forbiddenPermissions = 0;
    auto attempt = [&] {
        try {
            return platform::LockFile::tryAcquireAt(directory.get(), lockURL_.filename().string(), options);
        } catch (const platform::FileCheckError& error) {
            if (error.errorCase() == platform::FileCheckError::Case::symbolicLink) fail(Case::symbolicLinkRejected);
            fail(Case::invalidLockFile);
        } catch (const platform::FileSystemError& error) {
            failIo(error.errorNumber());
        }
    }();
    if (!attempt) fail(Case::writerConflict);

    StoreWriterLease lease(request.leaseID(), request.ownerID(), request.rootReferenceID(), request.requestedAt(),
                           request.requestedAt() + request.duration(), 1, StoreLeaseState::acquired);
    auto nonce = newNonce();
    descriptor_ = attempt->takeDescriptor();
    try {
        persist(lease);
    } catch (...) {
        descriptor_.reset();
        throw;
    }

    StoreWriteAuthorization authorization(lease.leaseID(), lease.ownerID(), lease.rootReferenceID(),
                                          lease.generation(), lease.expiresAt(), nonce);
    activeLease_ = lease;
    activeNonce_ = std::move(nonce);
    return {StoreLeaseOutcome::Writer{std::move(lease), std::move(authorization)}};
}

std::pair<StoreWriterLease, StoreWriteAuthorization>
FileLockStoreCoordinator::renew(const DomainID<StoreLeaseDomain>& leaseID, const DomainID<StoreOwnerDomain>& ownerID,
                                const DomainID<StorageRootReferenceDomain>& rootReferenceID, FoundationDate at,
                                FoundationSeconds duration) {
    std::lock_guard lock(mutex_);
    checkStoreLeaseDuration(duration);
    const auto& active = requireActive(leaseID, ownerID, rootReferenceID);
    if (notBefore(at, active.expiresAt())) expireActive();

    StoreWriterLease renewed(active.leaseID(), active.ownerID(), active.rootReferenceID(), active.acquiredAt(),
                             at + duration, active.generation() + 1, StoreLeaseState::renewed);
    persist(renewed);

    auto nonce = newNonce();
    StoreWriteAuthorization authorization(renewed.leaseID(), renewed.ownerID(), renewed.rootReferenceID(),
                                          renewed.generation(), renewed.expiresAt(), nonce);
    activeLease_ = renewed;
    activeNonce_ = std::move(nonce);
    return {std::move(renewed), std::move(authorization)};
}

void FileLockStoreCoordinator::release(const DomainID<StoreLeaseDomain>& leaseID,
                                       const DomainID<StoreOwnerDomain>& ownerID,
                                       const DomainID<StorageRootReferenceDomain>& rootReferenceID) {
    std::lock_guard lock(mutex_);
    (void)requireActive(leaseID, ownerID, rootReferenceID);
    closeActive(true);
}

void FileLockStoreCoordinator::validate(const StoreWriteAuthorization& authorization, FoundationDate at) {
    std::lock_guard lock(mutex_);
    const auto& active =
        requireActive(authorization.leaseID(), authorization.ownerID(), authorization.rootReferenceID());
    if (notBefore(at, active.expiresAt())) expireActive();
    if (authorization.generation() != active.generation()) fail(Case::staleGeneration);
    if (!activeNonce_ || authorization.nonce_ != *activeNonce_) fail(Case::replayRejected);
}

const StoreWriterLease&
FileLockStoreCoordinator::requireActive(const DomainID<StoreLeaseDomain>& leaseID,
                                        const DomainID<StoreOwnerDomain>& ownerID,
                                        const DomainID<StorageRootReferenceDomain>& rootReferenceID) const {
    if (rootReferenceID != rootReferenceID_) fail(Case::wrongRoot);
    if (releasedLeaseIDs_.contains(leaseID)) fail(Case::released);
    if (expiredLeaseIDs_.contains(leaseID)) fail(Case::expired);
    if (!activeLease_ || activeLease_->leaseID() != leaseID) fail(Case::wrongLease);
    if (activeLease_->ownerID() != ownerID) fail(Case::wrongOwner);
    return *activeLease_;
}

void FileLockStoreCoordinator::expireActive() {
    expiredLeaseIDs_.insert(activeLease_->leaseID());
    closeActive(false); // its ioFailure is reported instead of expired
    fail(Case::expired);
}

void FileLockStoreCoordinator::closeActive(bool markReleased) {
    if (markReleased && activeLease_) releasedLeaseIDs_.insert(activeLease_->leaseID());
    if (descriptor_) {
        if (systemCall("storeCoordinator.unlock", [&] { return ::flock(descriptor_.get(), LOCK_UN); }) != 0) {
            failIo(errno);
        }
        bool attempted = false;
        const int descriptor = descriptor_.get();
        if (systemCall("storeCoordinator.close", [&] {
                attempted = true;
                return ::close(descriptor);
            }) != 0) {
            const int error = errno;
            // Linux frees the number even when close fails, so it must never
            // be closed again (it may already name another file); the lease
            // stays recorded all the same.
            if (attempted) (void)descriptor_.release();
            failIo(error);
        }
        (void)descriptor_.release();
    }
    activeLease_.reset();
    activeNonce_.reset();
}

void FileLockStoreCoordinator::persist(const StoreWriterLease& lease) const {
    std::string bytes;
    try {
        const nlohmann::json metadata{
            {"schemaVersion", 1},
            {"leaseID", lease.leaseID().rawValue()},
            {"ownerID", lease.ownerID().rawValue()},
            {"rootReferenceID", lease.rootReferenceID().rawValue()},
            {"acquiredAt", millisecondsSince1970(lease.acquiredAt())},
            {"expiresAt", millisecondsSince1970(lease.expiresAt())},
            {"generation", lease.generation()},
        };
        bytes = platform::canonicalJson(metadata);
    } catch (const std::exception&) {
        failIo(EIO);
    }
    if (::ftruncate(descriptor_.get(), 0) != 0 || ::lseek(descriptor_.get(), 0, SEEK_SET) != 0) failIo(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(descriptor_.get(), bytes.data() + written, bytes.size() - written);
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) failIo(result < 0 ? errno : EIO);
        written += static_cast<std::size_t>(result);
    }
    if (::fsync(descriptor_.get()) != 0) failIo(errno);
    if (::fchmod(descriptor_.get(), 0600) != 0) failIo(errno);
}

platform::UniqueFd FileLockStoreCoordinator::prepareLockDirectory() const {
    try {
        auto root = rootpath::openDirectory(rootURL_, false);
        if (!root) fail(Case::invalidRoot);
        std::optional<platform::UniqueFd> coordination;
        try {
            coordination = rootpath::openChildDirectory(root->get(), coordinationURL_.filename().string(), true);
        } catch (const platform::FileSystemError&) {
            failIo(EIO);
        }
        if (!coordination) failIo(EIO);
        if (rootpath::isSymbolicLinkAt(coordination->get(), lockURL_.filename().string())) {
            fail(Case::symbolicLinkRejected);
        }
        if (::fchmod(coordination->get(), 0700) != 0) failIo(errno);
        return std::move(*coordination);
    } catch (const platform::FileCheckError& error) {
        if (error.errorCase() == platform::FileCheckError::Case::symbolicLink) fail(Case::symbolicLinkRejected);
        if (error.errorCase() == platform::FileCheckError::Case::notDirectory) fail(Case::invalidRoot);
        failIo(EIO);
    } catch (const platform::FileSystemError& error) {
        failIo(error.errorNumber());
    }
}

} // namespace tessory::foundation
