#pragma once
// The working state of one current-access handoff and its guards, private to
// the switcher's sources. One object lives for one call of
// handoffCurrentAccess, on the main executor; the guards are its members so
// that every step and every closure handed to the host sees the same state.
//
// Failure records: recorded() overwrites lastCurrentAccessFailure with
// (currentPhase, check) and throws conflict; under() passes a called step's
// error on and records (currentPhase, check) only for a first conflict.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tessory::storage {

class DesktopAccountSwitcher::Handoff {
public:
    using Phase = DesktopCurrentAccessFailure::Phase;
    using Check = DesktopCurrentAccessFailure::Check;
    using MaybeBytes = std::optional<platform::Bytes>;
    // Where the host stands, and so which instance lists the guards accept.
    enum class HostPhase { beforeQuit, quitting, stopped, launching, launched };

    Handoff(DesktopAccountSwitcher& switcher, DesktopReplacementOperation operation, DesktopCurrentAccessTarget target,
            DesktopCurrentAccessProof proof, DesktopCurrentAccessAdmission admission,
            std::optional<DesktopTransferAuthorization> authorizeTransfer, HandoffAuthorization authorize,
            PreserveStoppedSource preserveStoppedSource)
        : switcher(switcher), operation(std::move(operation)), target(std::move(target)), proof(proof),
          admission(std::move(admission)), authorizeTransfer(std::move(authorizeTransfer)),
          authorize(std::move(authorize)), preserveStoppedSource(std::move(preserveStoppedSource)),
          lastObservedDate(proof.intentStartedAt), lastObservedUptime(proof.intentStartedUptime) {}

    DesktopAccountSwitcher& switcher;
    DesktopReplacementOperation operation;
    DesktopCurrentAccessTarget target;
    DesktopCurrentAccessProof proof;
    DesktopCurrentAccessAdmission admission;
    std::optional<DesktopTransferAuthorization> authorizeTransfer;
    HandoffAuthorization authorize;
    PreserveStoppedSource preserveStoppedSource;
    DesktopCurrentAccessHost* host = nullptr;
    std::stop_token stop;

    Phase currentPhase = Phase::admission;
    HostPhase hostPhase = HostPhase::stopped;
    MaybeBytes expectedAuthBytes;
    MaybeBytes expectedJournalBytes;
    MaybeBytes stoppedSourceBytes;
    std::map<std::string, std::string> dependencies;
    std::map<std::string, std::string> writtenArtifacts;
    platform::WallTime lastObservedDate;
    double lastObservedUptime;
    bool quitCheckpointReached = false;
    // The instance the relaunch started; none after a launch that starts none.
    std::optional<DesktopAccessHostInstance> launchedInstance;
    bool launchReturned = false;
    platform::Bytes targetAuthBytes;
    std::string targetDigest;
    std::vector<DesktopLoginGrant> dependencyGrants;
    std::unique_ptr<DesktopSecureDirectory> homeDirectory;
    std::unique_ptr<DesktopSecureDirectory> journalDirectory;
    std::optional<DesktopJournalLockToken> lock;
    std::optional<DesktopConfigurationSnapshot> configuration;
    std::uint64_t rootDevice = 0;
    std::uint64_t rootInode = 0;
    CurrentAccessJournal journal;
    // The host was running at admission and a quit was asked for: until a
    // relaunch was attempted, a failure must start it again.
    bool hostStoppedByHandoff = false;
    bool relaunchAttempted = false;

    // ---- guards ----
    void checkLocalState();
    void checkTime();
    platform::Task<void> yieldAndCheckTime();
    platform::Task<void> yieldToEventQueue();
    void quitCheckpoint();
    void authWriteGuard();
    platform::Task<void> save();
    void authorizeAccess(const std::optional<DesktopCurrentAccessSnapshot>& snapshot,
                         DesktopCurrentAccessCheckpoint checkpoint);

    // ---- reads used as checks ----
    MaybeBytes readAuth();
    std::vector<DesktopAccessHostInstance> readInstances();
    MaybeBytes readJournalFile(std::string_view name) const { return journalDirectory->read(name, true, false); }

    [[noreturn]] void recorded(Check check);
    template <typename Body>
    auto under(Check check, Body&& body) -> decltype(body()) {
        return switcher.diagnoseAccess(currentPhase, check, std::forward<Body>(body));
    }
    void checkCancellation() const {
        if (stop.stop_requested()) throw platform::CancellationError();
    }
    bool instancesAccepted(const std::vector<DesktopAccessHostInstance>& instances) const;
    std::filesystem::path journalPath() const { return switcher.journalURL(); }

    // ---- capture under the lock, transfer authorisation, the quit ----
    platform::Task<void> prepareAndQuit();
    // ---- the steps after the stop (stopped source, artefacts, journal) ----
    platform::Task<void> recordStoppedSource();
    // ---- writing, relaunch and completion ----
    platform::Task<DesktopCurrentAccessSnapshot> writeAndRelaunch();
    platform::Task<void> launchUnknownExit();
    // Starts the host again after a failure that left it stopped; errors are
    // dropped (the failure being reported is the one that counts).
    platform::Task<void> relaunchAfterFailure();
};

} // namespace tessory::storage
