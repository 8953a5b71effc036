/*
 * Starts, guards and ends one session at a time on behalf of the engine. hasPending only inspects
 * the disk and records a diagnostic; begin obtains a locked session, settles leftovers and hands
 * the session to the engine; finish closes the records and lets the locks go. Both begin and
 * finish pass the engine's hasRecovery answer on, and it decides whether the records on disk may
 * be removed.
 */
#include "TessoryAppStorageRuntime/codexhome/DesktopLocalHostCoordinator.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace tessory::storage {

namespace {

using DesktopLocalHostCoordinatorCode = DesktopSwitchError::Case;
using Source = DesktopRecoveryPresenceDiagnostic::Source;

[[noreturn]] void failDesktopLocalHostCoordinator(DesktopLocalHostCoordinatorCode code) { throw DesktopSwitchError(code); }

enum class Lookup { absent, regularFile, other, failed };

// Because lstat does not follow links, a symbolic link is reported as other even when it leads to
// a regular file. Only ENOENT means absent.
Lookup lookUp(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? Lookup::absent : Lookup::failed;
    return S_ISREG(status.st_mode) ? Lookup::regularFile : Lookup::other;
}

} // namespace

DesktopLocalHostCoordinator::DesktopLocalHostCoordinator(std::filesystem::path home, DesktopLocalHostSwitcher& engine,
                                                         DesktopLocalHostSession::Check checkLifetime,
                                                         DesktopLocalHostSession::Check qualifyWriters)
    : home_(std::move(home)), engine_(engine), checkLifetime_(std::move(checkLifetime)),
      qualifyWriters_(std::move(qualifyWriters)) {}

bool DesktopLocalHostCoordinator::hasPending() {
    DesktopRecoveryPresenceDiagnostic observation;
    if (DesktopLocalHostSession::foreignPendingMayExist(home_, observation)) {
        recoveryPresenceDiagnostic_ = observation;
        return true;
    }
    // The listing above accepts nothing but "lock" in this directory, so a fence already lying
    // there has returned true by now. This lookup catches one that arrived since, and runs before
    // the arm is considered.
    const auto marker =
        lookUp(home_ / DesktopLocalHostSession::kLegacyDirectoryName / DesktopLocalHostSession::kFenceName);
    bool isArm = false;
    Lookup found = marker;
    if (marker == Lookup::absent) {
        found = lookUp(home_ / DesktopLocalHostSession::kLocalDirectoryName / DesktopLocalHostSession::kArmName);
        isArm = true;
    }
    switch (found) {
    case Lookup::absent:
        recoveryPresenceDiagnostic_ = observation; // (none, true)
        return false;
    case Lookup::failed:
    case Lookup::other:
        recoveryPresenceDiagnostic_ = DesktopRecoveryPresenceDiagnostic{Source::inspectionFailed, false};
        return true;
    case Lookup::regularFile:
        recoveryPresenceDiagnostic_ = isArm ? DesktopRecoveryPresenceDiagnostic{Source::localArm, true}
                                            : DesktopRecoveryPresenceDiagnostic{Source::legacyBlocker, false};
        return true;
    }
    return true;
}

void DesktopLocalHostCoordinator::begin(std::optional<platform::Uuid> operationID, bool recovering) {
    if (active_) failDesktopLocalHostCoordinator(DesktopLocalHostCoordinatorCode::busy);
    // Outside the try block because a failed start has already released its own locks.
    const auto session =
        DesktopLocalHostSession::start(home_, operationID, recovering, checkLifetime_, qualifyWriters_);
    try {
        if (session->missingMarkerTerminal()) {
            // While the engine has recovery, the arm stays on disk as evidence; otherwise only the
            // arm is left to remove, since the fence is already gone.
            if (engine_.hasRecovery()) failDesktopLocalHostCoordinator(DesktopLocalHostCoordinatorCode::recoveryRequired);
            session->validateTerminalCleanupOnly();
            session->local().remove(DesktopLocalHostSession::kArmName);
            failDesktopLocalHostCoordinator(DesktopLocalHostCoordinatorCode::recoveryRequired);
        }
        const auto& arm = session->arm();
        if ((arm && arm->terminal) || (recovering && !engine_.hasRecovery())) {
            // With effects possible but nothing for the engine to recover, the outcome is unknown,
            // so the records must stay.
            if (arm && !arm->terminal && arm->effectsPossible) failDesktopLocalHostCoordinator(DesktopLocalHostCoordinatorCode::recoveryRequired);
            session->finish(engine_.hasRecovery(), arm ? arm->terminal : false);
            failDesktopLocalHostCoordinator(DesktopLocalHostCoordinatorCode::recoveryRequired);
        }
        // active_ is set only after the engine has accepted the session, so a failed begin leaves
        // the coordinator inactive.
        engine_.installLocalSession(session);
    } catch (...) {
        session->release();
        throw;
    }
    active_ = session;
}

void DesktopLocalHostCoordinator::validate() {
    if (!active_) failDesktopLocalHostCoordinator(DesktopLocalHostCoordinatorCode::recoveryRequired);
    active_->validate();
}

void DesktopLocalHostCoordinator::willMutate() {
    if (!active_) failDesktopLocalHostCoordinator(DesktopLocalHostCoordinatorCode::recoveryRequired);
    active_->willMutate();
}

void DesktopLocalHostCoordinator::finish(bool succeeded) {
    if (!active_) return;
    // This copy is needed: endSession takes a reference and resets active_ before it calls
    // release, so passing active_ itself would leave it a null pointer.
    const auto session = active_;
    try {
        session->finish(engine_.hasRecovery(), succeeded);
    } catch (...) {
        endSession(session);
        throw;
    }
    endSession(session);
}

void DesktopLocalHostCoordinator::endSession(const std::shared_ptr<DesktopLocalHostSession>& session) noexcept {
    // Another session installed in the engine is left alone.
    if (engine_.localHostSession() == session) engine_.clearLocalHostSession();
    active_.reset();
    session->release();
}

} // namespace tessory::storage
