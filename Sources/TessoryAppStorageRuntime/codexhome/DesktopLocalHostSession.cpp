/*
 * Brings the locks, the fence and the arm of one operation into agreement, and proves that
 * agreement again before each step that relies on it. The private begin takes the locks, records
 * their identities, then either creates fence and arm or adopts them from disk. validate compares
 * the disk with the state held in memory, so a change to the arm must be persisted before the next
 * validation. willMutate and finish move the arm forward, and finish removes the records in an
 * order that a later start can still interpret after an interruption.
 */
#include "TessoryAppStorageRuntime/codexhome/DesktopLocalHostSession.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;

[[noreturn]] void fail(Code code) { throw DesktopSwitchError(code); }

enum class Presence { present, absent };

// Any kind of entry under the fence name counts as present, a symbolic link included. A lookup
// that fails for a reason other than ENOENT throws, so it cannot pass for absence.
Presence markerPresence(const DesktopSecureDirectory& legacy) {
    struct stat status {};
    if (::fstatat(legacy.fd(), DesktopLocalHostSession::kFenceName, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        return Presence::present;
    }
    if (errno == ENOENT) return Presence::absent;
    fail(Code::unsafePath);
}

// The four-iterator form of std::equal also compares lengths, so a prefix does not match.
bool sameBytes(platform::ByteView left, platform::ByteView right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end());
}

} // namespace

DesktopLocalHostSession::DesktopLocalHostSession(std::filesystem::path home, Check checkLifetime, Check qualifyWriters)
    : home_(std::move(home)), legacyURL_(home_ / kLegacyDirectoryName), localURL_(home_ / kLocalDirectoryName),
      checkLifetime_(std::move(checkLifetime)), qualifyWriters_(std::move(qualifyWriters)) {}

DesktopLocalHostSession::~DesktopLocalHostSession() { release(); }

std::shared_ptr<DesktopLocalHostSession> DesktopLocalHostSession::start(const std::filesystem::path& home,
                                                                        std::optional<platform::Uuid> operationID,
                                                                        bool recovering, Check checkLifetime,
                                                                        Check qualifyWriters) {
    // The constructor is private, which rules out std::make_shared. Shared ownership is still
    // required, because borrowedLock calls shared_from_this.
    std::shared_ptr<DesktopLocalHostSession> session(
        new DesktopLocalHostSession(home, std::move(checkLifetime), std::move(qualifyWriters)));
    try {
        session->begin(operationID, recovering);
    } catch (...) {
        session->release();
        throw;
    }
    return session;
}

void DesktopLocalHostSession::runChecks() const {
    if (checkLifetime_) checkLifetime_();
    if (qualifyWriters_) qualifyWriters_();
}

void DesktopLocalHostSession::begin(std::optional<platform::Uuid> operationID, bool recovering) {
    runChecks();
    root_ = std::make_unique<DesktopSecureDirectory>(home_, false);
    // The host lease comes first: the two journal directories are opened and locked only once it
    // is held.
    hostLock_.emplace(lockHost(*root_));
    legacy_ = std::make_unique<DesktopSecureDirectory>(legacyURL_, true);
    // The result is dropped on purpose; the call is made for the checks that capture performs,
    // before the lock in that directory is taken.
    LocalHostFileIdentity::capture(legacy_->fd(), true, true);
    legacyLock_.emplace(legacy_->lock());
    local_ = std::make_unique<DesktopSecureDirectory>(localURL_, true);
    LocalHostFileIdentity::capture(local_->fd(), true, true);
    localLock_.emplace(local_->lock());

    // Under the host lease and the ordinary directory's lock no other create
    // of the fence runs: a temporary of one is what a killed start left.
    sweepExclusiveCreateLeftovers(kFenceName, *legacy_, legacyURL_);

    // Recorded once all three locks are held. Later validations compare both the held descriptors
    // and the names on disk with these values.
    hostLockIdentity_ = LocalHostFileIdentity::capture(hostLock_->descriptor(), false, false);
    legacyLockIdentity_ = LocalHostFileIdentity::capture(legacyLock_->descriptor(), false, false);
    localLockIdentity_ = LocalHostFileIdentity::capture(localLock_->descriptor(), false, false);

    rejectForeignTree(home_ / kHandoffDirectoryName, 0);
    const auto armBytes = local_->read(kArmName, true, false);
    const Presence marker = markerPresence(*legacy_);

    if (!armBytes) {
        // Without an arm only a fresh start is possible: an identifier is given, no recovery is
        // asked for and no fence lies there. A fence alone, as left by a process killed between
        // creating the fence and writing the arm, ends here.
        if (marker == Presence::present || recovering || !operationID) fail(Code::recoveryRequired);
        // Runs after the sweep above, since a leftover temporary of the fence would otherwise
        // count as a name that is not allowed.
        onlyAllowed(*legacy_, {"lock"}, legacyURL_);
        onlyAllowed(*local_, {"lock"}, localURL_);

        LocalHostFence fence;
        fence.operationID = *operationID;
        fence.nonce = platform::Uuid::random();
        fence.root = LocalHostFileIdentity::capture(root_->fd(), true, false);
        fence.legacy = LocalHostFileIdentity::capture(legacy_->fd(), true, true);
        fence.local = LocalHostFileIdentity::capture(local_->fd(), true, true);
        const platform::Bytes fenceBytes = encodeLocalHostRecord(fence);
        // The fence must exist before the arm is written, because the arm stores the identity of
        // the fence file.
        const LocalHostFileIdentity fenceIdentity = createExclusive(fenceBytes, kFenceName, *legacy_);
        legacy_->verifyLocation(legacyURL_);
        if (!sameBytes(readExact(kFenceName, *legacy_, fenceIdentity), fenceBytes)) fail(Code::conflict);

        LocalHostArm arm;
        arm.fence = std::move(fence);
        arm.fenceIdentity = fenceIdentity;
        arm_ = std::move(arm);
        persistArm();
    } else {
        LocalHostArm arm = decodeLocalHostArm(*armBytes);
        const LocalHostFence& fence = arm.fence;
        if (arm.mode != LocalHostArm::kMode || arm.schema != 1 || fence.mode != LocalHostFence::kMode ||
            fence.schema != 1 || fence.owner != LocalHostFence::kOwner ||
            fence.recordNamespace != LocalHostFence::kNamespace) {
            fail(Code::recoveryRequired);
        }
        // The records are bound to the very directories they were made in. If one was replaced or
        // copied, its identity differs and the arm is not adopted.
        if (LocalHostFileIdentity::capture(root_->fd(), true, false) != fence.root ||
            LocalHostFileIdentity::capture(legacy_->fd(), true, true) != fence.legacy ||
            LocalHostFileIdentity::capture(local_->fd(), true, true) != fence.local) {
            fail(Code::recoveryRequired);
        }
        arm_ = arm;

        if (marker == Presence::absent) {
            // An earlier finish removed the fence but not the arm.
            if (!arm.terminal) fail(Code::recoveryRequired);
            missingMarkerTerminal_ = true;
            onlyAllowed(*legacy_, {"lock"}, legacyURL_);
        } else {
            // An arm that is not terminal belongs to an unfinished operation and is adopted only
            // when recovering. A terminal one passes either way, so that the caller can complete
            // its cleanup.
            if (!recovering && !arm.terminal) fail(Code::recoveryRequired);
            // Without an identifier the caller accepts whichever operation the fence names; with
            // one, it must match.
            if (operationID && *operationID != fence.operationID) fail(Code::recoveryRequired);
            if (!sameBytes(readExact(kFenceName, *legacy_, arm.fenceIdentity), encodeLocalHostRecord(fence))) {
                fail(Code::recoveryRequired);
            }
            onlyAllowed(*legacy_, {"lock", kFenceName}, legacyURL_);
        }
    }

    // validate refuses a session whose fence is missing, so that state has a check of its own.
    if (missingMarkerTerminal_) {
        validateTerminalCleanupOnly();
    } else {
        validate();
    }
}

// Looks the lock files up by name, whereas validate also inspects the held descriptors. Both are
// needed: a lock file swapped for another leaves the held descriptor valid while the name leads
// elsewhere.
void DesktopLocalHostSession::requireLockIdentities() const {
    if (identity(kHostLeaseName, *root_) != *hostLockIdentity_ || identity("lock", *legacy_) != *legacyLockIdentity_ ||
        identity("lock", *local_) != *localLockIdentity_) {
        fail(Code::conflict);
    }
}

void DesktopLocalHostSession::requireDirectoryIdentities() const {
    root_->verifyLocation(home_);
    legacy_->verifyLocation(legacyURL_);
    local_->verifyLocation(localURL_);
    const LocalHostFence& fence = arm_->fence;
    if (LocalHostFileIdentity::capture(root_->fd(), true, false) != fence.root ||
        LocalHostFileIdentity::capture(legacy_->fd(), true, true) != fence.legacy ||
        LocalHostFileIdentity::capture(local_->fd(), true, true) != fence.local) {
        fail(Code::conflict);
    }
}

void DesktopLocalHostSession::validate() {
    if (!active_ || missingMarkerTerminal_ || !arm_) fail(Code::recoveryRequired);
    runChecks();
    const auto heldUnchanged = [](const platform::LockFile& lock, const LocalHostFileIdentity& recorded) {
        // A held lock file that was removed (no link left), re-moded or linked
        // is no longer the file recorded.
        try {
            return LocalHostFileIdentity::capture(lock.descriptor(), false, false) == recorded;
        } catch (const DesktopSwitchError&) {
            return false;
        }
    };
    if (!heldUnchanged(*hostLock_, *hostLockIdentity_) || !heldUnchanged(*legacyLock_, *legacyLockIdentity_) ||
        !heldUnchanged(*localLock_, *localLockIdentity_)) {
        fail(Code::conflict);
    }
    requireLockIdentities();
    requireDirectoryIdentities();
    // The identity shows that it is the same file, the bytes that its content still matches the
    // fence in memory.
    if (identity(kFenceName, *legacy_) != arm_->fenceIdentity ||
        !sameBytes(readExact(kFenceName, *legacy_, arm_->fenceIdentity), encodeLocalHostRecord(arm_->fence))) {
        fail(Code::conflict);
    }
    const auto armOnDisk = local_->read(kArmName, true, false);
    // Compared with a fresh encoding of arm_, so changing arm_ without calling persistArm makes
    // the next validation fail with conflict.
    if (!armOnDisk || !sameBytes(*armOnDisk, encodeLocalHostRecord(*arm_))) fail(Code::conflict);
    onlyAllowed(*legacy_, {"lock", kFenceName}, legacyURL_);
    rejectForeignTree(home_ / kHandoffDirectoryName, 0);
}

void DesktopLocalHostSession::validateTerminalCleanupOnly() {
    if (!active_ || !missingMarkerTerminal_ || !arm_ || !arm_->terminal) fail(Code::recoveryRequired);
    runChecks();
    requireDirectoryIdentities();
    requireLockIdentities();
    const auto armOnDisk = local_->read(kArmName, true, false);
    if (!armOnDisk || !sameBytes(*armOnDisk, encodeLocalHostRecord(*arm_))) fail(Code::conflict);
    // The fence name is not in the allowed set here: if a fence has reappeared, cleanup must not
    // go on.
    onlyAllowed(*legacy_, {"lock"}, legacyURL_);
    rejectForeignTree(home_ / kHandoffDirectoryName, 0);
}

void DesktopLocalHostSession::persistArm() {
    if (!arm_) fail(Code::recoveryRequired);
    const platform::Bytes bytes = encodeLocalHostRecord(*arm_);
    local_->write(bytes, kArmName);
    const auto readBack = local_->read(kArmName, true, false);
    if (!readBack || !sameBytes(*readBack, bytes)) fail(Code::conflict);
}

void DesktopLocalHostSession::willMutate() {
    // Validates before the flag is written and again afterwards. Later calls validate once and
    // return early, so the arm is written only the first time. From then on a failed operation can
    // no longer be finished, because finish refuses it while effectsPossible is set.
    validate();
    if (!arm_ || arm_->terminal) fail(Code::recoveryRequired);
    if (arm_->effectsPossible) return;
    arm_->effectsPossible = true;
    persistArm();
    validate();
}

DesktopJournalLockToken DesktopLocalHostSession::borrowedLock(const DesktopSecureDirectory& directory) {
    validate();
    // The caller's directory is matched by the identity of its open descriptor, not by its path.
    // The token then receives shared ownership of this session.
    if (LocalHostFileIdentity::capture(directory.fd(), true, true) != arm_->fence.local) fail(Code::conflict);
    return DesktopJournalLockToken(shared_from_this());
}

void DesktopLocalHostSession::validateBusinessOperation(const platform::Uuid& operationID) {
    validate();
    if (!arm_ || arm_->fence.operationID != operationID || arm_->terminal) fail(Code::recoveryRequired);
}

void DesktopLocalHostSession::finish(bool nativePending, bool succeeded) {
    validate();
    // With nothing pending in the engine, finish(false, true) goes on, and finish(false, false)
    // goes on only while effectsPossible is false.
    if (nativePending || (!succeeded && (!arm_ || arm_->effectsPossible))) fail(Code::recoveryRequired);
    // The order matters: terminal arm, then fence, then arm. Stopping after the first step leaves
    // a terminal arm with its fence; stopping after the second leaves a terminal arm alone, which
    // begin recognises as missingMarkerTerminal_. Removing the arm first could leave a lone fence,
    // which begin refuses.
    arm_->terminal = true;
    persistArm();
    validate();

    if (!arm_) fail(Code::conflict);
    if (identity(kFenceName, *legacy_) != arm_->fenceIdentity ||
        !sameBytes(readExact(kFenceName, *legacy_, arm_->fenceIdentity), encodeLocalHostRecord(arm_->fence))) {
        fail(Code::conflict);
    }
    legacy_->remove(kFenceName);
    if (markerPresence(*legacy_) != Presence::absent) fail(Code::conflict);
    local_->remove(kArmName);
}

void DesktopLocalHostSession::validateInstallation(DesktopAccountJournalNamespace journalNamespace,
                                                   const std::filesystem::path& switcherHome,
                                                   bool sessionAlreadyInstalled) {
    // The paths are compared as text after normalising "." and ".."; symbolic links are not
    // resolved.
    if (journalNamespace != DesktopAccountJournalNamespace::dev2Local || sessionAlreadyInstalled ||
        home_.lexically_normal() != switcherHome.lexically_normal() ||
        localURL_.lexically_normal() != (switcherHome / kLocalDirectoryName).lexically_normal()) {
        fail(Code::conflict);
    }
    validate();
}

// Runs in the reverse order of acquisition. Repeated calls do no harm, which matters because a
// failed start, the coordinator and the destructor may each call it. Afterwards validate fails,
// since active_ is false.
void DesktopLocalHostSession::release() noexcept {
    localLock_.reset();
    legacyLock_.reset();
    hostLock_.reset();
    active_ = false;
}

bool DesktopLocalHostSession::foreignPendingMayExist(const std::filesystem::path& home,
                                                     DesktopRecoveryPresenceDiagnostic& observation) {
    using Source = DesktopRecoveryPresenceDiagnostic::Source;
    const auto blocked = [&](Source source) {
        observation = DesktopRecoveryPresenceDiagnostic{source, false};
        return true;
    };
    // The bare throw rethrows the exception being handled, so this helper may be called only from
    // inside a catch block. Only recoveryRequired names the blocker; every other error is reported
    // as a failed inspection.
    const auto classify = [&](Source onRecovery) {
        try {
            throw;
        } catch (const DesktopSwitchError& error) {
            return blocked(error.errorCase() == Code::recoveryRequired ? onRecovery : Source::inspectionFailed);
        } catch (...) {
            return blocked(Source::inspectionFailed);
        }
    };

    const std::filesystem::path legacyURL = home / kLegacyDirectoryName;
    struct stat status {};
    // A missing directory holds nothing pending, so the check moves on to the handoff tree.
    if (::lstat(legacyURL.c_str(), &status) != 0) {
        if (errno != ENOENT) return blocked(Source::inspectionFailed);
    } else {
        try {
            const DesktopSecureDirectory legacy(legacyURL, false);
            onlyAllowed(legacy, {"lock"}, legacyURL);
        } catch (...) {
            return classify(Source::legacyBlocker);
        }
    }
    try {
        rejectForeignTree(home / kHandoffDirectoryName, 0);
    } catch (...) {
        return classify(Source::handoffBlocker);
    }
    observation = DesktopRecoveryPresenceDiagnostic{Source::none, true};
    return false;
}

} // namespace tessory::storage
