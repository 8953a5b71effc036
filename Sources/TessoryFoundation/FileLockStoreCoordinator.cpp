/*
 * Grants one writer at a time for a storage root by holding an exclusive flock on
 * .coordination/writer.lock and writing the lease into that file as JSON. acquire takes the lock
 * and issues an authorization with a generation and a nonce. renew raises the generation and
 * replaces the nonce, so earlier authorizations stop passing validate. The lock is dropped by
 * release, or by a renew or validate of the active lease at or past its expiry. Descriptor, lease
 * and nonce are guarded by mutex_, which the public operations lock before they call the private
 * helpers.
 */
#include "TessoryFoundation/FileLockStoreCoordinator.hpp"

#include "TessoryFoundation/StorageRootPathChecks.hpp"
#include "TessoryFoundation/StoreCoordinationError.hpp"

#include "TessoryPlatform/CanonicalJson.hpp"
#include "TessoryPlatform/UniqueFd.hpp"
#include "TessoryPlatform/Uuid.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::foundation {

namespace {

using Error = StoreCoordinationError;
using Case = StoreCoordinationError::Case;

[[noreturn]] void fail(Case errorCase) { throw Error(errorCase); }
[[noreturn]] void failIo(int errorNumber) { throw Error::ioFailure(errorNumber); }

std::string newNonce() { return platform::Uuid::random().lowercaseString(); }

bool notBefore(FoundationDate at, FoundationDate expiresAt) {
    // At or after the expiry, and for unordered (NaN) times, the lease is over.
    return !(at < expiresAt);
}

} // namespace

FileLockStoreCoordinator::FileLockStoreCoordinator(const std::filesystem::path& rootURL,
                                                   DomainID<StorageRootReferenceDomain> rootReferenceID)
    : rootURL_([&] {
          // A relative root would depend on the process's working directory, so one root could
          // lead to different lock files.
          if (!rootURL.is_absolute()) fail(Case::invalidRoot);
          return rootpath::standardized(rootURL);
      }()),
      coordinationURL_(rootURL_ / ".coordination"), lockURL_(coordinationURL_ / "writer.lock"),
      rootReferenceID_(std::move(rootReferenceID)) {}

FileLockStoreCoordinator::~FileLockStoreCoordinator() {
    if (descriptor_ >= 0) {
        ::flock(descriptor_, LOCK_UN);
        ::close(descriptor_);
    }
}

StoreLeaseOutcome FileLockStoreCoordinator::acquire(const StoreLeaseRequest& request) {
    std::lock_guard lock(mutex_);
    if (request.rootReferenceID() != rootReferenceID_) fail(Case::wrongRoot);

    // Readers take no lock and touch no file, so they succeed while a writer is active. The permit
    // is not recorded here; requested at 100 for 30 seconds, it runs to 130.
    if (request.mode() == StoreAccessMode::readOnlyHealth) {
        StoreReadPermit permit{DomainID<StoreReadPermitDomain>(request.leaseID().rawValue()), request.ownerID(),
                               request.rootReferenceID(), request.requestedAt(),
                               request.requestedAt() + request.duration()};
        return {StoreLeaseOutcome::ParallelRead{std::move(permit)}};
    }

    // The active lease's expiry is not consulted: a lapsed lease still blocks acquire until a
    // renew, validate or release closes it.
    if (activeLease_ || descriptor_ >= 0) fail(Case::writerConflict);
    // A lease identifier this instance released or found expired could never be
    // renewed, validated or released again, and would hold the lock for good.
    if (releasedLeaseIDs_.contains(request.leaseID())) fail(Case::released);
    if (expiredLeaseIDs_.contains(request.leaseID())) fail(Case::expired);

    const platform::UniqueFd directory(prepareLockDirectory());
    // Opened relative to the checked directory's descriptor, so a later change of the path has no
    // effect. O_TRUNC is left out on purpose: until flock succeeds, the contents belong to whoever
    // holds the lock.
    platform::UniqueFd file(::openat(directory.get(), lockURL_.filename().c_str(),
                                     O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!file) {
        if (errno == ELOOP) fail(Case::symbolicLinkRejected);
        failIo(errno);
    }
    struct stat status {};
    // Asked of the open descriptor, so the answer is about the very file to be locked. A second
    // hard link is refused because persist would overwrite the contents under the other name too.
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) {
        fail(Case::invalidLockFile);
    }
    // LOCK_NB makes a held lock fail at once instead of waiting. The lock belongs to this open
    // file, so descriptor_ must stay open for the life of the lease.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) fail(Case::writerConflict);
        failIo(errno);
    }

    StoreWriterLease lease{request.leaseID(),    request.ownerID(), request.rootReferenceID(),
                           request.requestedAt(), request.requestedAt() + request.duration(),
                           1,                      StoreLeaseState::acquired};
    auto nonce = newNonce();
    // persist writes through descriptor_, so ownership moves there first. From here file no longer
    // closes it, and the catch block has to.
    descriptor_ = file.release();
    try {
        persist(lease);
    } catch (...) {
        ::flock(descriptor_, LOCK_UN);
        ::close(descriptor_);
        // Left set, it would make the next acquire report writerConflict with no lease active.
        descriptor_ = -1;
        throw;
    }

    StoreWriteAuthorization authorization(lease.leaseID, lease.ownerID, lease.rootReferenceID, lease.generation,
                                          lease.expiresAt, nonce);
    // Set only after persist succeeds, so a failed acquire leaves no active lease.
    activeLease_ = lease;
    activeNonce_ = std::move(nonce);
    return {StoreLeaseOutcome::Writer{std::move(lease), std::move(authorization)}};
}

std::pair<StoreWriterLease, StoreWriteAuthorization> FileLockStoreCoordinator::renew(
    const DomainID<StoreLeaseDomain>& leaseID, const DomainID<StoreOwnerDomain>& ownerID,
    const DomainID<StorageRootReferenceDomain>& rootReferenceID, FoundationDate at, FoundationSeconds duration) {
    std::lock_guard lock(mutex_);
    checkStoreLeaseDuration(duration);
    const auto& active = requireActive(leaseID, ownerID, rootReferenceID);
    // expireActive throws, so a lapsed lease is never extended.
    if (notBefore(at, active.expiresAt)) expireActive();

    // Changes go to a copy; if persist throws, the active lease in memory keeps its old expiry and
    // generation.
    StoreWriterLease renewed = active;
    // Counted from the renewal, not added to the time left: at 120 for 30 seconds gives 150, even
    // if the old expiry was 140.
    renewed.expiresAt = at + duration;
    renewed.generation = active.generation + 1;
    renewed.state = StoreLeaseState::renewed;
    persist(renewed);

    auto nonce = newNonce();
    StoreWriteAuthorization authorization(renewed.leaseID, renewed.ownerID, renewed.rootReferenceID,
                                          renewed.generation, renewed.expiresAt, nonce);
    activeLease_ = renewed;
    activeNonce_ = std::move(nonce);
    return {std::move(renewed), std::move(authorization)};
}

void FileLockStoreCoordinator::release(const DomainID<StoreLeaseDomain>& leaseID,
                                       const DomainID<StoreOwnerDomain>& ownerID,
                                       const DomainID<StorageRootReferenceDomain>& rootReferenceID) {
    std::lock_guard lock(mutex_);
    (void)requireActive(leaseID, ownerID, rootReferenceID);
    // No time is checked on this path, so a lease past its expiry can still be released if no call
    // has expired it yet.
    closeActive(true);
}

void FileLockStoreCoordinator::validate(const StoreWriteAuthorization& authorization, FoundationDate at) {
    std::lock_guard lock(mutex_);
    const auto& active =
        requireActive(authorization.leaseID(), authorization.ownerID(), authorization.rootReferenceID());
    if (notBefore(at, active.expiresAt)) expireActive();
    // After one renewal the active generation is 2, so the authorization from acquire, with
    // generation 1, fails here.
    if (authorization.generation() != active.generation) fail(Case::staleGeneration);
    // Generations restart at 1 with each acquire, so the random nonce is what ties an
    // authorization to this grant.
    if (!activeNonce_ || authorization.nonce_ != *activeNonce_) fail(Case::replayRejected);
}

// Ended leases are looked up before the active one, so they report released or expired instead of
// wrongLease. The caller must hold mutex_, and the returned reference is good only until
// activeLease_ is replaced or reset.
const StoreWriterLease& FileLockStoreCoordinator::requireActive(
    const DomainID<StoreLeaseDomain>& leaseID, const DomainID<StoreOwnerDomain>& ownerID,
    const DomainID<StorageRootReferenceDomain>& rootReferenceID) const {
    if (rootReferenceID != rootReferenceID_) fail(Case::wrongRoot);
    if (releasedLeaseIDs_.contains(leaseID)) fail(Case::released);
    if (expiredLeaseIDs_.contains(leaseID)) fail(Case::expired);
    if (!activeLease_ || activeLease_->leaseID != leaseID) fail(Case::wrongLease);
    if (activeLease_->ownerID != ownerID) fail(Case::wrongOwner);
    return *activeLease_;
}

// Always throws. The ID is recorded first because closeActive empties activeLease_.
void FileLockStoreCoordinator::expireActive() {
    expiredLeaseIDs_.insert(activeLease_->leaseID);
    closeActive(false);
    fail(Case::expired);
}

// markReleased is false on expiry, where expireActive has already put the ID in the expired set.
void FileLockStoreCoordinator::closeActive(bool markReleased) {
    if (markReleased && activeLease_) releasedLeaseIDs_.insert(activeLease_->leaseID);
    if (descriptor_ >= 0) {
        if (::flock(descriptor_, LOCK_UN) != 0) failIo(errno);
        if (::close(descriptor_) != 0) {
            // Linux releases the descriptor even when close reports an error.
            descriptor_ = -1;
            failIo(errno);
        }
    }
    descriptor_ = -1;
    activeLease_.reset();
    activeNonce_.reset();
}

void FileLockStoreCoordinator::persist(const StoreWriterLease& lease) const {
    std::string bytes;
    try {
        const nlohmann::json metadata{
            {"schemaVersion", 1},
            {"leaseID", lease.leaseID.rawValue()},
            {"ownerID", lease.ownerID.rawValue()},
            {"rootReferenceID", lease.rootReferenceID.rawValue()},
            {"acquiredAt", millisecondsSince1970(lease.acquiredAt)},
            {"expiresAt", millisecondsSince1970(lease.expiresAt)},
            {"generation", lease.generation},
        };
        bytes = platform::canonicalJson(metadata);
    } catch (const std::exception&) {
        // Failures while building the JSON surface as an EIO ioFailure, so callers handle one
        // error type.
        failIo(EIO);
    }
    // Without emptying the file, a shorter record would leave the tail of a longer one behind it
    // and break the JSON.
    if (::ftruncate(descriptor_, 0) != 0 || ::lseek(descriptor_, 0, SEEK_SET) != 0) failIo(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(descriptor_, bytes.data() + written, bytes.size() - written);
        if (result < 0 && errno == EINTR) continue;
        // write may take only part of the bytes, so the loop goes on with the rest. A result of 0
        // counts as a failure, since retrying it could loop forever.
        if (result <= 0) failIo(result < 0 ? errno : EIO);
        written += static_cast<std::size_t>(result);
    }
    if (::fsync(descriptor_) != 0) failIo(errno);
    // The mode given to openat applies only when the file is created, so an existing file gets its
    // permissions here.
    if (::fchmod(descriptor_, 0600) != 0) failIo(errno);
}

// Returns an open descriptor that the caller owns; acquire wraps it in a UniqueFd at once.
int FileLockStoreCoordinator::prepareLockDirectory() const {
    struct stat status {};
    // The root must already exist; only the .coordination directory is created here.
    if (::stat(rootURL_.c_str(), &status) != 0) fail(Case::invalidRoot);

    const auto walk = rootpath::rejectSymbolicLinksInExistingPath(rootURL_);
    if (walk.outcome == rootpath::LinkCheck::ioFailure) failIo(walk.errorNumber);
    if (walk.outcome == rootpath::LinkCheck::symbolicLink) fail(Case::symbolicLinkRejected);
    // No alias is exempt at the root itself.
    if (rootpath::isSymbolicLink(rootURL_)) fail(Case::symbolicLinkRejected);

    // lstat also finds a dangling link, which then reaches the link check below instead of mkdir.
    if (::lstat(coordinationURL_.c_str(), &status) != 0) {
        if (::mkdir(coordinationURL_.c_str(), 0700) != 0) failIo(EIO);
    }
    if (rootpath::isSymbolicLink(coordinationURL_) || rootpath::isSymbolicLink(lockURL_)) {
        fail(Case::symbolicLinkRejected);
    }
    // Through a descriptor, so a link swapped in after the checks is not followed.
    platform::UniqueFd directory(::open(coordinationURL_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory) {
        if (errno == ELOOP) fail(Case::symbolicLinkRejected);
        failIo(errno);
    }
    if (::fchmod(directory.get(), 0700) != 0) failIo(errno);
    return directory.release();
}

} // namespace tessory::foundation
