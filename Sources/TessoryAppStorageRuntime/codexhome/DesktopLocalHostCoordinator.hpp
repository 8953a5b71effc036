#pragma once
// The entry point of the development channel's local switching over one Codex
// home: it tells whether pending state exists, starts a local host session
// for an operation and installs it in the switcher of the `dev2Local`
// namespace, clears what an interrupted earlier operation left behind
// (reporting recoveryRequired even when it cleaned up, so the next begin finds
// a clean home), forwards validation, and finishes and releases the session.
// At most one session is active per coordinator; across processes the host
// lease keeps it to one per Codex home.
//
// The coordinator holds its active session strongly and the switcher holds it
// weakly. It takes no lock of its own: one owner uses it, together with its
// switcher, from one thread at a time. Errors are DesktopSwitchError cases and
// the session's errors, unchanged.

#include "TessoryAppStorageRuntime/codexhome/DesktopLocalHostSession.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopRecoveryPresenceDiagnostic.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace tessory::storage {

// What the coordinator needs of the switcher of the `dev2Local` namespace over
// the same Codex home; the switcher implements it.
class DesktopLocalHostSwitcher {
public:
    virtual ~DesktopLocalHostSwitcher() = default;

    // Whether the switcher's own state or journal files show pending recovery.
    virtual bool hasRecovery() = 0;
    // Accepts the session (DesktopLocalHostSession::validateInstallation) and
    // keeps it weakly; conflict for another namespace, home or a second session.
    virtual void installLocalSession(const std::shared_ptr<DesktopLocalHostSession>& session) = 0;
    virtual std::shared_ptr<DesktopLocalHostSession> localHostSession() const = 0;
    virtual void clearLocalHostSession() = 0;
};

class DesktopLocalHostCoordinator {
public:
    // Requires: engine outlives the coordinator.
    DesktopLocalHostCoordinator(std::filesystem::path home, DesktopLocalHostSwitcher& engine,
                                DesktopLocalHostSession::Check checkLifetime,
                                DesktopLocalHostSession::Check qualifyWriters);

    bool isActive() const noexcept { return active_ != nullptr; }
    const DesktopRecoveryPresenceDiagnostic& recoveryPresenceDiagnostic() const noexcept {
        return recoveryPresenceDiagnostic_;
    }

    // Whether foreign or local pending state may exist; never fails (an
    // inspection that cannot complete counts as pending).
    bool hasPending();

    // busy with an active session; recoveryRequired for leftovers of an
    // earlier operation, whether they were cleaned up or not.
    void begin(std::optional<platform::Uuid> operationID, bool recovering);
    void validate();
    void willMutate();
    // Finishes and releases the active session (released even when finishing
    // fails, leaving on disk what it had not removed); nothing without one.
    void finish(bool succeeded);

private:
    void endSession(const std::shared_ptr<DesktopLocalHostSession>& session) noexcept;

    std::filesystem::path home_;
    DesktopLocalHostSwitcher& engine_;
    DesktopLocalHostSession::Check checkLifetime_;
    DesktopLocalHostSession::Check qualifyWriters_;
    std::shared_ptr<DesktopLocalHostSession> active_;
    DesktopRecoveryPresenceDiagnostic recoveryPresenceDiagnostic_;
};

} // namespace tessory::storage
