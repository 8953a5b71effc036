/*
 * Keeps the active session, the login in progress, the cancelled logins and the queued revocations
 * in one blob, with a separate marker that can declare the blob's session signed out. Most
 * operations start with preamble(), which reads both and applies the marker to the blob in memory,
 * then change the blob and write it. Operations that replace or end the session raise the marker
 * before the blob write and lower it afterwards, so an interruption in between reads as signed
 * out. The two documents are not written as one, so the order of writes matters throughout.
 */
#include "TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp"

#include "TessoryUserAccountStorage/storage/SessionBlobStores.hpp"
#include "TessoryUserAccountStorage/records/ProtectedVaultError.hpp"

#include "TessoryPlatform/keychain/KeychainWithoutInteraction.hpp"

#include <algorithm>

namespace tessory::useraccounts {
namespace {

using records::Blob;
using records::Marker;
using records::RevocationRecord;

[[noreturn]] void fail(ProtectedVaultErrorCase errorCase) { throw ProtectedVaultError(errorCase); }
[[noreturn]] void refuseSession() { throw AccountError(AccountErrorCase::invalidSession); }

std::string credentialText(const OpaqueCredential& credential) {
    return credential.withValue([](std::string_view value) { return std::string(value); });
}

// The active session joins the revocation queue (by its instance
// identifier) unless its credential is queued already.
void queueActive(Blob& blob) {
    if (!blob.active) return;
    const auto& active = *blob.active;
    const bool queued = std::any_of(blob.revocations.begin(), blob.revocations.end(),
                                    [&](const RevocationRecord& entry) { return entry.session.value == active.value; });
    // The entry takes the session's instance identifier as its id; fenceProfileSession()
    // recognises entries made here by these two being equal.
    if (!queued) blob.revocations.push_back({.id = active.instanceID, .session = active});
}

// Signs the blob out in memory. A login without a verification operation is cancelled, while one
// that has it stays as revokeOnly, which saveSession() and saveLogin() then respect. Running it
// again on the result changes nothing, so a raised marker may be applied on each read.
void quarantine(Blob& blob) {
    queueActive(blob);
    blob.active.reset();
    if (blob.login) {
        if (!blob.login->verificationOperationID) {
            blob.cancelled.insert(blob.login->startOperationID);
            blob.login.reset();
        } else {
            blob.login->revokeOnly = true;
        }
    }
}

// The identifier goes into both documents, so either one is enough to refuse that login if the
// write of the other fails.
void cancelCurrentLogin(Blob& blob, Marker& marker) {
    if (!blob.login) return;
    marker.cancelled.insert(blob.login->startOperationID);
    blob.cancelled.insert(blob.login->startOperationID);
    blob.login.reset();
}

// Cancellations flow from the marker into the blob. This drops a login whose cancellation reached
// the marker while the blob write after it did not happen, as can occur in clearLogin().
void mergeCancelled(const Marker& marker, Blob& blob) {
    blob.cancelled.insert(marker.cancelled.begin(), marker.cancelled.end());
    if (blob.login && blob.cancelled.contains(blob.login->startOperationID)) blob.login.reset();
}

std::optional<std::int64_t> milliseconds(SwiftDate date) { return SessionActivity::milliseconds(date); }

} // namespace

// --- construction -------------------------------------------------------------

AtomicProtectedSessionVault::AtomicProtectedSessionVault(Unchecked, AccountEnvironment environment,
                                                         std::shared_ptr<AtomicProtectedBlobStorage> blobs,
                                                         std::shared_ptr<DurableQuarantineStorage> fences)
    : environment_(std::move(environment)), blobs_(std::move(blobs)), fences_(std::move(fences)) {}

// This constructor accepts the development environment only; the factories below go through the
// Unchecked one, since their environment comes from the scope or is the development one already.
AtomicProtectedSessionVault::AtomicProtectedSessionVault(const AccountEnvironment& environment,
                                                         std::shared_ptr<AtomicProtectedBlobStorage> blobs,
                                                         std::shared_ptr<DurableQuarantineStorage> fences)
    : AtomicProtectedSessionVault(Unchecked{}, environment, std::move(blobs), std::move(fences)) {
    const auto development = developmentEnvironment();
    if (environment.name != development.name || environment.audience != development.audience) {
        fail(ProtectedVaultErrorCase::invalidEnvironment);
    }
}

std::shared_ptr<AtomicProtectedSessionVault>
AtomicProtectedSessionVault::production(const StableUserAccountStorageScope& scope,
                                        std::shared_ptr<platform::Keychain> keychain) {
    // Wrapped before the store gets it, so a keychain that would need to ask the user fails
    // instead of prompting.
    auto quiet = std::make_shared<platform::KeychainWithoutInteraction>(std::move(keychain));
    return std::shared_ptr<AtomicProtectedSessionVault>(new AtomicProtectedSessionVault(
        Unchecked{}, scope.environment(), DEV2KeychainBlobStorage::production(scope, std::move(quiet)),
        DEV2FileQuarantineStorage::production(scope)));
}

std::shared_ptr<AtomicProtectedSessionVault>
AtomicProtectedSessionVault::dev2(const std::filesystem::path& quarantineDirectory,
                                  const std::filesystem::path& applicationSupportRoot,
                                  std::shared_ptr<platform::Keychain> keychain) {
    auto quiet = std::make_shared<platform::KeychainWithoutInteraction>(std::move(keychain));
    auto blobs = std::make_shared<DEV2KeychainBlobStorage>(std::move(quiet), DEV2KeychainBlobStorage::service,
                                                           DEV2KeychainBlobStorage::account);
    auto fences = std::make_shared<DEV2FileQuarantineStorage>(quarantineDirectory, applicationSupportRoot);
    return std::shared_ptr<AtomicProtectedSessionVault>(
        new AtomicProtectedSessionVault(Unchecked{}, developmentEnvironment(), std::move(blobs), std::move(fences)));
}

std::shared_ptr<AtomicProtectedSessionVault>
AtomicProtectedSessionVault::dev2(const DEV2StagingScope& stagingScope,
                                  const std::filesystem::path& applicationSupportRoot,
                                  std::shared_ptr<platform::Keychain> keychain) {
    auto quiet = std::make_shared<platform::KeychainWithoutInteraction>(std::move(keychain));
    std::shared_ptr<AtomicProtectedSessionVault> vault(new AtomicProtectedSessionVault(
        Unchecked{}, stagingScope.environment(),
        std::make_shared<DEV2KeychainBlobStorage>(std::move(quiet), stagingScope),
        std::make_shared<DEV2FileQuarantineStorage>(stagingScope, applicationSupportRoot)));
    vault->stagingScope_ = stagingScope;
    return vault;
}

std::shared_ptr<AtomicProtectedSessionVault>
AtomicProtectedSessionVault::dev2(const DEV2LocalFixtureScope& fixtureScope,
                                  const std::filesystem::path& applicationSupportRoot,
                                  std::shared_ptr<platform::Keychain> keychain) {
    auto quiet = std::make_shared<platform::KeychainWithoutInteraction>(std::move(keychain));
    std::shared_ptr<AtomicProtectedSessionVault> vault(new AtomicProtectedSessionVault(
        Unchecked{}, developmentEnvironment(),
        std::make_shared<DEV2KeychainBlobStorage>(std::move(quiet), fixtureScope),
        std::make_shared<DEV2FileQuarantineStorage>(fixtureScope, applicationSupportRoot)));
    vault->fixtureScope_ = fixtureScope;
    return vault;
}

// --- documents ----------------------------------------------------------------

Marker AtomicProtectedSessionVault::readMarker() {
    const auto bytes = fences_->load();
    if (!bytes) return Marker{};
    return records::decodeMarker(*bytes);
}

// The contents are built only to have them checked against this vault's environment. A blob that
// fails is refused here, before a caller can change it and write it back.
Blob AtomicProtectedSessionVault::readBlob() {
    const auto bytes = blobs_->load();
    if (!bytes) return Blob{};
    auto blob = records::decodeBlob(*bytes);
    (void)blob.contents(environment_);
    return blob;
}

// Changes are made in memory only; the caller must write the blob for them to last. Cancelled
// logins are dropped first, so quarantine() sees only a login that is still open.
std::pair<Marker, Blob> AtomicProtectedSessionVault::preamble() {
    auto marker = readMarker();
    auto blob = readBlob();
    mergeCancelled(marker, blob);
    if (marker.quarantined) quarantine(blob);
    return {std::move(marker), std::move(blob)};
}

// Replaces the whole marker, so the caller must pass the full set of cancelled identifiers;
// whatever is left out is gone from it.
void AtomicProtectedSessionVault::writeMarker(bool quarantined, const std::set<Uuid>& cancelled) {
    fences_->replace(records::encode(Marker{.version = 1, .quarantined = quarantined, .cancelled = cancelled}));
}

void AtomicProtectedSessionVault::writeBlob(const Blob& blob) {
    auto written = blob;
    written.version = 1;
    blobs_->replace(records::encode(written));
}

void AtomicProtectedSessionVault::requireEnvironment(const AccountEnvironment& environment) const {
    if (environment.name != environment_.name || environment.audience != environment_.audience) {
        fail(ProtectedVaultErrorCase::invalidEnvironment);
    }
}

// --- operations ---------------------------------------------------------------

ProtectedVaultContents AtomicProtectedSessionVault::read() {
    auto [marker, blob] = preamble();
    // The marker is left raised here. Whether or not the write succeeds, the caller gets the
    // signed-out contents, and later reads do the same until another operation lowers the marker.
    if (marker.quarantined) {
        try {
            writeBlob(blob);
        } catch (const std::exception&) {
            // Best effort: the raised marker makes the next read do the same.
        }
    }
    return blob.contents(environment_);
}

void AtomicProtectedSessionVault::saveSession(const ProtectedSession& session) {
    requireEnvironment(session.environment);
    auto [marker, blob] = preamble();
    if (blob.login && blob.login->revokeOnly) fail(ProtectedVaultErrorCase::cancelledLogin);
    // Copied now because the login is reset before the identifier is needed for the two cancelled
    // sets.
    std::optional<Uuid> finished;
    if (blob.login) finished = blob.login->startOperationID;
    // From here until the marker is lowered the new session does not count. If the process stops
    // after the blob write, the next preamble() finds the marker raised and moves the new session
    // to the revocation queue.
    writeMarker(true, marker.cancelled);

    // A session replaced by another credential is still live at the service:
    // it is revoked like a signed-out one.
    if (blob.active && blob.active->value != credentialText(session.credential)) queueActive(blob);
    blob.active = records::SessionRecord::from(session);
    // A finished login is recorded like a cancelled one, so a late saveLogin() with the same start
    // operation is refused instead of reopening it.
    if (finished) blob.cancelled.insert(*finished);
    blob.login.reset();
    writeBlob(blob);

    if (finished) marker.cancelled.insert(*finished);
    try {
        writeMarker(false, marker.cancelled);
        return;
    } catch (const std::exception&) {}
    // After a failed write it is not certain which marker is on disk, so it is raised once more.
    // If that works, the stored session is fenced and the caller is told the save failed.
    bool raisedAgain = false;
    try {
        writeMarker(true, marker.cancelled);
        raisedAgain = true;
    } catch (const std::exception&) {}
    if (raisedAgain) fail(ProtectedVaultErrorCase::storageUnavailable);
    // With the marker out of reach, the blob itself is signed out instead, which needs no marker
    // to take effect.
    quarantine(blob);
    bool quarantinedBlob = false;
    try {
        writeBlob(blob);
        quarantinedBlob = true;
    } catch (const std::exception&) {}
    // storageUnavailable means that the marker or the blob now holds the session back;
    // durableFenceUnavailable means neither could be written.
    fail(quarantinedBlob ? ProtectedVaultErrorCase::storageUnavailable
                         : ProtectedVaultErrorCase::durableFenceUnavailable);
}

ProtectedSession AtomicProtectedSessionVault::updateSessionActivity(const ProtectedSession& expectedSession,
                                                                    const SessionActivity& activity) {
    requireEnvironment(expectedSession.environment);
    // A raised marker ends the call at once; preamble() is not used, as it would change the blob
    // in memory, which a mere activity update must not save.
    if (readMarker().quarantined) refuseSession();
    auto blob = readBlob();
    if (!blob.active) refuseSession();
    auto& active = *blob.active;
    if (active.name != expectedSession.environment.name || active.audience != expectedSession.environment.audience ||
        active.value != credentialText(expectedSession.credential)) {
        refuseSession();
    }
    // Deadlines are compared in whole milliseconds, and a date that has no such value refuses the
    // session.
    const auto storedAbsolute = milliseconds(active.absolute);
    const auto expectedAbsolute = milliseconds(expectedSession.absoluteExpiresAt);
    if (!storedAbsolute || !expectedAbsolute || *storedAbsolute != *expectedAbsolute) refuseSession();
    const auto storedIdle = milliseconds(active.idle);
    if (!storedIdle || *storedAbsolute < *storedIdle) refuseSession();
    if (!activity.isConsistent(active.absolute)) refuseSession();
    const auto newIdle = milliseconds(activity.idleExpiresAt);
    if (!newIdle) refuseSession();
    // The idle deadline only moves forward. With 10:00 stored, a late report of 09:55 writes
    // nothing and returns the session with 10:00, while 10:05 is stored. An equal value also
    // writes nothing.
    if (*storedIdle < *newIdle) {
        active.idle = activity.idleExpiresAt;
        writeBlob(blob);
    }
    return active.decode(environment_);
}

void AtomicProtectedSessionVault::saveLogin(const ProtectedLoginContext& login) {
    requireEnvironment(login.environment);
    auto [marker, blob] = preamble();
    if (marker.cancelled.contains(login.startOperationID) || blob.cancelled.contains(login.startOperationID)) {
        fail(ProtectedVaultErrorCase::cancelledLogin);
    }
    if (blob.login) {
        const auto& stored = *blob.login;
        // A login that has reached verification cannot be pushed aside by a different one. One
        // that has only started can, and is cancelled further down.
        if (stored.verificationOperationID && stored.startOperationID != login.startOperationID) {
            fail(ProtectedVaultErrorCase::cancelledLogin);
        }
        // Once revokeOnly, a login accepts only itself again: same start and verification
        // operations and still revokeOnly. Saving it as an ordinary login would undo the sign-out.
        if (stored.revokeOnly &&
            (!login.revokeOnly || stored.verificationOperationID != login.verificationOperationID ||
             stored.startOperationID != login.startOperationID)) {
            fail(ProtectedVaultErrorCase::cancelledLogin);
        }
        if (stored.startOperationID != login.startOperationID) cancelCurrentLogin(blob, marker);
    }
    blob.login = records::LoginRecord::from(login);
    // The blob goes first. With a raised marker, preamble() has just taken the old session out of
    // the blob in memory; lowering the marker before that is stored would bring the old session
    // back if the blob write failed.
    writeBlob(blob);
    writeMarker(false, marker.cancelled);
}

void AtomicProtectedSessionVault::clearLogin() {
    auto [marker, blob] = preamble();
    cancelCurrentLogin(blob, marker);
    // The marker goes first here: if the blob write then fails, mergeCancelled() still drops the
    // login on the next read. The quarantined flag is kept as it was.
    writeMarker(marker.quarantined, marker.cancelled);
    writeBlob(blob);
}

void AtomicProtectedSessionVault::fenceLogout(const std::optional<PendingRevocation>& revocation) {
    Marker marker;
    try {
        marker = readMarker();
    } catch (const std::exception&) {
        bool raised = false;
        try {
            // The old marker cannot be read, so its cancelled identifiers cannot be carried over.
            // The logout fails either way; the error tells whether the fence is up.
            writeMarker(true, {});
            raised = true;
        } catch (const std::exception&) {}
        fail(raised ? ProtectedVaultErrorCase::storageUnavailable : ProtectedVaultErrorCase::durableFenceUnavailable);
    }
    Blob blob;
    try {
        blob = readBlob();
    } catch (const std::exception&) {
        bool raised = false;
        try {
            // The blob cannot be changed, but a raised marker makes a later preamble() sign it out
            // as soon as it can be read.
            writeMarker(true, marker.cancelled);
            raised = true;
        } catch (const std::exception&) {}
        fail(raised ? ProtectedVaultErrorCase::storageUnavailable : ProtectedVaultErrorCase::durableFenceUnavailable);
    }
    mergeCancelled(marker, blob);
    // Done before the marker is written, so the cancelled start is already in it. A login with a
    // verification operation is left for quarantine() to mark revokeOnly.
    if (!blob.login || !blob.login->verificationOperationID) cancelCurrentLogin(blob, marker);
    bool raised = false;
    // A failure is only remembered, since writing the signed-out blob can still complete the
    // logout. It decides which error is thrown if that write fails too.
    try {
        writeMarker(true, marker.cancelled);
        raised = true;
    } catch (const std::exception&) {}
    if (revocation) {
        requireEnvironment(revocation->session.environment);
        // Appended before quarantine(), whose check by credential then finds the entry and does
        // not queue the same session twice.
        blob.append(*revocation);
    }
    quarantine(blob);
    try {
        writeBlob(blob);
    } catch (const std::exception&) {
        fail(raised ? ProtectedVaultErrorCase::storageUnavailable : ProtectedVaultErrorCase::durableFenceUnavailable);
    }
    // Lowered only after the signed-out blob is stored. If this write throws, the logout is
    // already in the blob and the caller still gets the error.
    if (raised) writeMarker(false, marker.cancelled);
}

void AtomicProtectedSessionVault::enqueueRevocation(const PendingRevocation& revocation) {
    requireEnvironment(revocation.session.environment);
    // The marker is not written here; if it is raised, the blob saved below is the signed-out one
    // and the marker stays up.
    auto [marker, blob] = preamble();
    blob.append(revocation);
    writeBlob(blob);
}

void AtomicProtectedSessionVault::removeRevocation(Uuid id) {
    auto [marker, blob] = preamble();
    // An unknown identifier removes nothing and is no error; the blob is written all the same.
    std::erase_if(blob.revocations, [&](const RevocationRecord& entry) { return entry.id == id; });
    writeBlob(blob);
}

Uuid AtomicProtectedSessionVault::profileSessionInstanceID(const ProtectedSession& expectedSession) {
    requireEnvironment(expectedSession.environment);
    if (readMarker().quarantined) refuseSession();
    const auto blob = readBlob();
    if (!blob.active) refuseSession();
    // The absolute deadline must match exactly here, not just to the millisecond as in
    // updateSessionActivity().
    const auto& active = *blob.active;
    if (active.name != expectedSession.environment.name || active.audience != expectedSession.environment.audience ||
        active.absolute.secondsSinceReferenceDate != expectedSession.absoluteExpiresAt.secondsSinceReferenceDate ||
        active.value != credentialText(expectedSession.credential)) {
        refuseSession();
    }
    return active.instanceID;
}

// Ends one session by its instance identifier and queues no revocation for it. The documents are
// read directly because preamble() would, under a raised marker, move the active session to the
// queue and hide the match. True means it was the active session; false can also follow the
// removal of a queued entry.
bool AtomicProtectedSessionVault::fenceProfileSession(Uuid expectedInstanceID) {
    const auto marker = readMarker();
    auto blob = readBlob();
    const bool activeMatches = blob.active && blob.active->instanceID == expectedInstanceID;
    const auto fromThatSession = [&](const RevocationRecord& entry) {
        return entry.id == expectedInstanceID && entry.session.instanceID == expectedInstanceID;
    };
    const bool queued = std::any_of(blob.revocations.begin(), blob.revocations.end(), fromThatSession);
    if (!activeMatches && !queued) return false;
    // Two separate facts: a marker that was already up counts as a fence, but only one raised by
    // this call may be lowered at the end.
    bool fenceInPlace = marker.quarantined;
    bool raisedHere = false;
    if (activeMatches) {
        if (!marker.quarantined) {
            try {
                writeMarker(true, marker.cancelled);
                fenceInPlace = raisedHere = true;
            } catch (const std::exception&) {}
        }
        blob.active.reset();
    }
    std::erase_if(blob.revocations, fromThatSession);
    try {
        writeBlob(blob);
    } catch (const std::exception&) {
        // The stronger error is for an active session that is neither fenced nor removed. A
        // session that was only queued needs no fence.
        fail(activeMatches && !fenceInPlace ? ProtectedVaultErrorCase::durableFenceUnavailable
                                            : ProtectedVaultErrorCase::storageUnavailable);
    }
    if (raisedHere) writeMarker(false, marker.cancelled);
    return activeMatches;
}

bool AtomicProtectedSessionVault::resetUnreadableStorage() {
    Marker marker;
    bool markerReset = false;
    try {
        marker = readMarker();
    } catch (const ProtectedVaultError& error) {
        // Only a document that was read and found invalid may be replaced. Other errors, such as
        // unreachable storage, pass on, so content that may be intact is not wiped.
        if (error.errorCase() != ProtectedVaultErrorCase::invalidBlob) throw;
        // What the old marker said is unknown, so the new one is raised: a session in a readable
        // blob is then signed out by the next preamble().
        marker.quarantined = true;
        writeMarker(true, marker.cancelled);
        markerReset = true;
    }
    bool blobUnreadable = false;
    try {
        (void)readBlob();
    } catch (const ProtectedVaultError& error) {
        if (error.errorCase() != ProtectedVaultErrorCase::invalidBlob &&
            error.errorCase() != ProtectedVaultErrorCase::invalidEnvironment) {
            throw;
        }
        blobUnreadable = true;
    } catch (const AccountError& error) {
        if (error.errorCase() != AccountErrorCase::invalidSession) throw;
        // A blob whose bytes decode but whose session or environment is refused counts as
        // unreadable too, since readBlob() would reject it each time.
        blobUnreadable = true;
    }
    if (blobUnreadable) {
        Blob empty;
        // The cancelled identifiers known from the marker are kept, so those logins stay refused
        // after the reset.
        empty.cancelled = marker.cancelled;
        writeBlob(empty);
        // The blob now holds no session, so the fence can go. If the blob was readable, a raised
        // marker stays up and does its work on the next read.
        if (marker.quarantined) writeMarker(false, marker.cancelled);
    }
    return markerReset || blobUnreadable;
}

} // namespace tessory::useraccounts
