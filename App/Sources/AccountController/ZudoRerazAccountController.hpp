#pragma once
// The account controller: the one owner of the saved Codex accounts, the
// import ledger, the running account operations and the published
// ZudoRerazSurfaceState the panel shows.
//
// A thin facade (see README.md): its public members are what the panel model
// and the views call; its fields are values grouped by concern
// (core/ControllerFields.hpp); each behaviour group is a collaborator in its
// own folder that works on the groups the facade hands it. The facade is the
// only place that sequences steps touching several groups.
//
// Built with make(): construction reads the stored preferences and whether the
// desktop application runs, but neither publishes nor starts work. Restoration
// and enablement are separate steps the panel model drives.
//
// Main thread only. Asynchronous flows are platform tasks that hold the
// controller weakly across every suspension and re-check their generation
// after it; blocking store work runs on the worker pool.

#include "AccountController/core/ControllerDependencies.hpp"
#include "AccountController/core/ControllerFields.hpp"
#include "AccountController/core/ControllerLifecycle.hpp"
#include "AccountController/state/ZudoRerazSurfaceState.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessory::app {

class ZudoRerazAccountController : public std::enable_shared_from_this<ZudoRerazAccountController> {
public:
    // Throws std::invalid_argument when `transport` or `preferences` is missing
    // or the environment has no runtime or clock.
    static std::shared_ptr<ZudoRerazAccountController> make(ZudoRerazAccountControllerParameters parameters,
                                                            ZudoRerazAccountControllerEnvironment environment);
    ~ZudoRerazAccountController();

    ZudoRerazAccountController(const ZudoRerazAccountController&) = delete;
    ZudoRerazAccountController& operator=(const ZudoRerazAccountController&) = delete;

    // ---- publication ----
    // Receives each published state while the account feature is enabled.
    void setOnChange(std::function<void(ZudoRerazSurfaceState)> onChange);
    // The working copy, as the last operation left it.
    const ZudoRerazSurfaceState& state() const noexcept { return fields_.publication.state; }
    // Recomputes the derived fields and hands the whole state to onChange.
    void publish(bool maintainingState);

    // ---- identities stored in records ----
    std::string updateNamespace() const;
    std::string replacementOwner() const;

    // ---- restoration at start ----
    bool restoreSavedAccountsIfNeeded();

    // ---- enablement and scheduled reads ----
    bool enabledPreference() const;
    bool requestEnabledChange(bool enabled);
    void setEnabled(bool enabled);
    void scheduleVisibleWorkspaceRead();

    // ---- cancelling ----
    void cancelAdd();

    // ---- the update-installation gate ----
    std::optional<std::string> updateInstallationBlockReason() const;
    bool acquireUpdateInstallationLease();
    void releaseUpdateInstallationLease();
    void retirePendingManualSwitch();

private:
    ZudoRerazAccountController(ControllerDependencies dependencies);
    void construct();

    // Reads the stored preferences the controller keeps (the seats handed to
    // the desktop application, their bindings, the shown seat, the stored
    // confirmation) into the fields.
    void readStoredPreferences();

    // ==== publication ====
    // ==== end publication ====

    // ==== display cache ====
    void restoreDisplayCache(bool persist);
    void persistDisplayCache();
    std::optional<DisplaySnapshot> matchingDisplaySnapshot(const ZudoRerazAccount& account) const;
    void setDisplaySeat(const std::optional<SeatID>& seatID);
    bool displayCatalogMatches(const std::map<SeatID, ZudoRerazAccount>& accounts,
                               const std::map<SeatID, std::uint64_t>& epochs,
                               const std::optional<SeatID>& matchedSeatID) const;
    // ==== end display cache ====

    // ==== restoration ====
    void reconcileAuthorizationUpdates(const std::vector<ZudoRerazAccount>& accounts);
    bool loadPendingImports();
    void finishPendingAccountDeletions();
    void finishLegacyRemovedReceipts();

    // Members of the recovery records that restoration and import recovery
    // call; they are defined with those records.
    void persistRecovery430(ZudoRerazPendingImport& record, struct RefreshDiagnosticMutation* diagnosticMutation);
    std::map<std::string, std::string> recoveryReferences430(const std::vector<ZudoRerazAccount>& accounts,
                                                             const std::optional<platform::Uuid>& excluding);
    void validateRebindSource(const ZudoRerazPendingImport& record,
                              const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission);
    void finishRebindQueue(ZudoRerazPendingImport& record,
                           const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission, bool readOnly);
    void validateLocalOwnedRefresh(const ZudoRerazPendingImport& record, bool allowRevokedReadback,
                                   bool pointerMayBeWritten,
                                   const std::optional<std::vector<ZudoRerazAccount>>& recoveredSnapshot);
    void validateLocalOwnedGraphInventory(const std::vector<ZudoRerazPendingImport>& records);
    void protectLocalOwnedUnlink(const platform::Uuid& recordID);

    // Members of adding, importing, rebinding and account maintenance that
    // restoration calls; they are defined with those operations.
    // The check of the installed ledger, with no rows given.
    void validateProtectedRelationships();
    bool hasUnresolvedRebind() const;
    bool isUnresolvedRebind(const ZudoRerazPendingImport& record) const;
    void finishAccountDeletion(const struct ZudoRerazDeletionIntent& intent);
    std::optional<MembershipObservation> matchingMembershipObservation(const ZudoRerazAccount& account) const;
    // ==== end restoration ====

    // ==== enablement ====
    // One tick of the read timer.
    void runScheduledPoolRead();
    // Starts a refresh of every account (no seat) or of one; defined with the
    // refresh and quota work.
    void refresh(const std::optional<SeatID>& seatID, bool explicitCardRequest);
    // When the read timer should fire next for the regular date `periodic`.
    platform::WallTime workspacePoolReadDeadline(platform::WallTime periodic, platform::WallTime now) const;
    // Defined with the account add and rebind work: a rebind whose save is not yet proven.
    bool hasUnresolvedRebind() const;
    // ==== end enablement ====

    // ==== login observation ====
    void setCurrentObservationEnabled(bool enabled);
    void updateCLIDisplayMatch(bool notify);
    void invalidateOfficialCLIObservation(bool preservingRecoveryDiagnostic);
    void clearCLIObservation();
    void startGUIDisplayObservationIfNeeded();
    void stopGUIDisplayObservation();
    void clearGUIDisplayMatch(ChatGPTDisplayUnavailable reason, bool notify);
    // Hands the state to onChange as it is, without a publication pass.
    void deliverState();
    struct CLIObservationScope cliObservationScope();
    // Defined with the login-maintenance work: one look at the command line's
    // login, and the desktop display loop (holding the controller weakly, it
    // ends once `generation` is no longer the controller's).
    void observeOfficialCLIAccount();
    static platform::Task<> observeGUIDisplay(std::weak_ptr<ZudoRerazAccountController> controller,
                                              platform::Uuid generation);
    // Defined with the desktop switch work: the prompt of a desktop login
    // shared with the command line.
    void updateSharedDesktopDiscovery();
    // ==== end login observation ====

    // ==== binding reads ====
    bool bindingReadSubjectIsCurrent(const BindingReadSubject& subject, const SeatID& seatID) const;
    void clearBindingReadObservation(const SeatID& seatID);
    void invalidateBindingRead(const BindingReadSubject& subject, const SeatID& seatID,
                               const platform::Uuid& generation);
    // Reports of a read; `task` is the stop token of the reporting task (a
    // report of a cancelled task changes nothing).
    void observeBindingRead(const ZudoRerazAccount& account, bool identityVerified, const std::string& namespace_,
                            std::uint64_t epoch, const std::stop_token& task);
    void observeConnectionReadFailure(const std::exception_ptr& error, const ZudoRerazAccount& account,
                                      const std::string& namespace_, std::uint64_t epoch, bool requiredRead,
                                      const std::stop_token& task);
    // ==== end binding reads ====

    // ==== cancelling and the update gate ====
    void clearDesktopConfirmation();
    void clearExplicitDesktopRecoveryAfterSettlement();
    bool desktopUpdateRecoveryHeld() const;
    bool updateAccountRecoveryHeld() const;
    // ==== end cancelling and the update gate ====

    // ==== lifecycle ====
    // Registers the four lifecycle observers, each holding the controller weakly.
    void registerLifecycleObservers();
    void observeDesktopHostPresence(bool fromHostLifecycle);
    // ==== end lifecycle ====

    // ==== handoff completion and settlement ====
    void completeReplacementHandoff(const storage::DesktopReplacementOperation& operation, bool terminalReview,
                                    const std::optional<storage::DesktopReplacementSnapshot>& expectedLaunchedSnapshot);
    bool settleOrdinaryDesktopOutcomeIfNeeded(bool refreshPresence);
    bool isDesktopDelegated(const ZudoRerazAccount& account) const;
    bool settleCurrentAccessAcknowledgement();
    // ==== end handoff completion and settlement ====

    // ==== authorization updates ====
    bool beginAuthorizationUpdate(const SeatID& seatID, bool continuing);
    void saveAuthorizedAccount(const ZudoRerazAccount& account, bool explicitOAuth,
                               const std::optional<SharedDesktopDiscovery>& discovery);
    // ==== end authorization updates ====

    // ==== import recovery ====
public:
    // The accounts header's recovery of interrupted imports: stores the
    // recoveries held only in memory, then starts one task over the records
    // that can be taken up safely. Does nothing while any account work runs.
    void recoverAccountImports(bool includeCancelled, bool automatic);

private:
    bool canRecoverImport(const ZudoRerazPendingImport& record, bool includeCancelled) const;
    // The import-recovery task's body, defined with importing: it takes up each
    // import again, finishes `scope`, and returns the phase to idle while
    // `generation` is still the current operation.
    static platform::Task<void> importRecoveryTask(std::weak_ptr<ZudoRerazAccountController> controller,
                                                   std::shared_ptr<storage::DiagnosticScope> scope,
                                                   platform::Uuid generation, std::vector<platform::Uuid> importIDs);
    // ==== end import recovery ====

    ControllerDependencies dependencies_;
    ControllerFields fields_;
    // The observers removed on teardown (dropping a token removes its observer).
    std::vector<ControllerLifecycleNotifications::Token> lifecycleObservers_;
};

} // namespace tessory::app
