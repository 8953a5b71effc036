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
    // The saved accounts the command line's display match may name.
    std::vector<boundary::CodexCLIAccountDisplaySubject> acceptedCLIDisplaySubjects() const;
    // Steps publication runs before and after its recomputation, and a
    // judgement it takes; defined by the groups of cached-failure maintenance,
    // the desktop display catalog, card refreshes, the cached command-line
    // import and rebind recovery.
    void scheduleCachedFailureMaintenance();
    void updateGUIDisplayCatalog();
    void schedulePendingCardRefresh();
    void scheduleCachedCLIImportIfNeeded();
    bool updateSettlementIsProven(const ZudoRerazPendingImport& record, const std::set<platform::Uuid>& visited,
                                  const std::optional<std::map<platform::Uuid, ZudoRerazPendingImport>>& records) const;
    // ==== end publication ====

    // ==== display cache ====
    void restoreDisplayCache(bool persist);
    void persistDisplayCache();
    // Whether cached facts may be written or shown now.
    bool validCachedFacts(const boundary::CodexAccountFacts& facts) const;
    std::optional<MembershipObservation> matchingMembershipObservation(const ZudoRerazAccount& account) const;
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
    // ==== end restoration ====

    // ==== enablement ====
    void runScheduledPoolRead();
    void refresh(const std::optional<SeatID>& seatID, bool explicitCardRequest);
    // ==== end enablement ====

    // ==== login observation ====
    void setCurrentObservationEnabled(bool enabled);
    void updateCLIDisplayMatch(bool notify);
    void invalidateOfficialCLIObservation(bool preservingRecoveryDiagnostic);
    void clearCLIObservation();
    void startGUIDisplayObservationIfNeeded();
    void stopGUIDisplayObservation();
    void clearGUIDisplayMatch(ChatGPTDisplayUnavailable reason, bool notify);
    // ==== end login observation ====

    // ==== binding reads ====
    bool bindingReadSubjectIsCurrent(const BindingReadSubject& subject, const SeatID& seatID) const;
    void clearBindingReadObservation(const SeatID& seatID);
    void invalidateBindingRead(const BindingReadSubject& subject, const SeatID& seatID,
                               const platform::Uuid& generation);
    void observeBindingRead(const ZudoRerazAccount& account, bool identityVerified, const std::string& namespace_,
                            std::uint64_t epoch);
    void observeConnectionReadFailure(const std::exception_ptr& error, const ZudoRerazAccount& account,
                                      const std::string& namespace_, std::uint64_t epoch, bool requiredRead);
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
    void recoverAccountImports(bool includeCancelled, bool automatic);
    bool canRecoverImport(const ZudoRerazPendingImport& record, bool includeCancelled) const;
    // ==== end import recovery ====

    ControllerDependencies dependencies_;
    ControllerFields fields_;
    // The observers removed on teardown (dropping a token removes its observer).
    std::vector<ControllerLifecycleNotifications::Token> lifecycleObservers_;
};

} // namespace tessory::app
