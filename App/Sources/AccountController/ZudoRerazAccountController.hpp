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
#include "AccountController/core/ControllerFieldGroups.hpp"
#include "AccountController/core/ControllerLifecycle.hpp"
#include "AccountController/gate/OperationGate.hpp"
#include "AccountController/jsonimport/AccountJSONImporting.hpp"
#include "AccountController/state/ZudoRerazSurfaceState.hpp"
#include "AccountController/updategate/UpdateInstallationGating.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace tessory::storage {
class DiagnosticScope;
}

namespace tessory::app {

// What the private steps below are handed; each defined with its group.
struct CurrentAccessSettlementScope;
struct DisplaySnapshot;
struct ReplacementCompletionFields;
struct ReplacementCompletionServices;
struct ReplacementHandoff;
struct ReviewBusyFacts;
struct ReviewRecheckFacts;
class UpdateAccountRecoveryReview;
enum class UpdateAccountRecoveryCheckpoint;

// The update installation and the JSON import are handed out as the narrow
// ports their one caller holds.
class ZudoRerazAccountController : public std::enable_shared_from_this<ZudoRerazAccountController>,
                                   private UpdateInstallationGating,
                                   private AccountJSONImporting {
public:
    // Throws std::invalid_argument when `transport` or `preferences` is missing
    // or the environment has no runtime or clock.
    static std::shared_ptr<ZudoRerazAccountController> make(ZudoRerazAccountControllerParameters parameters,
                                                            ZudoRerazAccountControllerEnvironment environment);
    // Not copyable: it owns its field groups and collaborators.
    ~ZudoRerazAccountController();

    // ---- publication and enablement ----
    // Receives each published state while the account feature is enabled.
    void setOnChange(std::function<void(ZudoRerazSurfaceState)> onChange);
    // The working copy, as the last operation left it.
    const ZudoRerazSurfaceState& state() const noexcept;
    bool enabledPreference() const;
    bool requestEnabledChange(bool enabled);
    void setEnabled(bool enabled);

    // ---- the account queue's store ----
    // The user's way out of a queue store that holds an unfinished clean-up
    // recorded for another copy of it (after a restore from a backup): empties
    // the store. False, changing nothing, unless the store last refused for
    // that reason and no account work runs; otherwise the notice says how the
    // reset ended.
    bool resetAccountQueueStore();

    // ---- the update-installation gate and the recovery review ----
    UpdateInstallationGating& updateInstallationGate() noexcept { return *this; }

    // ---- adding and importing ----
    // The add button (no discovery) and the accepted prompt of a discovered
    // desktop login: starts a browser sign-in; a refusal is silent.
    void beginAdd(const std::optional<SharedDesktopDiscovery>& discovery);
    void cancelAdd();
    // The discovered-login prompt's actions, with the identifier it shows.
    void allowDiscoveredLocalLogin(const std::optional<platform::Uuid>& promptID);
    void rejectDiscoveredLocalLogin(const std::optional<platform::Uuid>& promptID);
    // The pasted JSON import: its preview, confirmation and recovery.
    AccountJSONImporting& jsonImport() noexcept { return *this; }
    // Whether the panel's JSON import form is open, as the panel last said.
    // While it is, the account work the form would race waits: refreshes,
    // rebinds, the desktop application's opening, the import recovery and
    // the update installation's lease. Only stored: the panel clears the
    // feedback when it opens and asks for a refresh when it closes.
    bool importFormPresented() const noexcept;
    void setImportFormPresented(bool presented) noexcept;

    // ---- authorization update and rebind ----
    // Opens the authorization-update form of a saved seat; true when the
    // intent was created. `continuing` changes nothing.
    bool beginAuthorizationUpdate(const SeatID& seatID, bool continuing);
    // Why pasted JSON cannot be submitted as the open update's login now.
    std::optional<std::string> authorizationUpdateBlockReason() const;
    // False, changing nothing, without an open update or while account work
    // runs; true once the submission was consumed (a task started or its
    // failure shown).
    bool submitAuthorizationUpdateJSON(const std::string& json);
    // True when a rebind of the seat runs or was started.
    bool rebindAccount(const SeatID& seatID);
    // Settles an interrupted rebind of the seat from what is stored; the
    // outcome is a notice.
    void reconcileRebindResult(const SeatID& seatID);

    // ---- switching, refreshing, removing ----
    // A click on an account card: refused with a notice, ignored, queued
    // behind the running switch, remembered until the running refresh ends,
    // or started as the desktop task.
    void switchDesktopAccount(const SeatID& seatID);
    // Opens the desktop application without changing its login. Does nothing
    // while other account work runs.
    void openDesktopApplication();
    // The accounts overview's request for the permission the desktop display
    // observation needs; then starts the observation.
    void requestGUIDisplayPermission();
    // Starts a refresh of every account (no seat) or of one, unless account
    // work or a form holds it back; defined with the refresh and quota work.
    // `cancellation` is the calling task's stop token, when a task calls it.
    void refresh(const std::optional<SeatID>& seatID, bool explicitCardRequest, std::stop_token cancellation = {});
    // A card's request for a fresh status of one account: true when it is
    // queued or already under way; the reason of a refusal is the notice.
    bool refreshAccountStatus(const SeatID& seatID);
    // The workspace's account grid came on screen or left it: the next pool
    // read is timed by it. `dropsWakeRead` clears a wake read still pending.
    void reportWorkspaceAccountGrid(bool visible, bool dropsWakeRead);
    // Why the account of `seatID` (or any account, without a seat) cannot be
    // removed now, as the user's text; nothing when it can.
    std::optional<std::string> removalBlockReason(const std::optional<SeatID>& seatID);
    // Removes the account of `seatID` with everything kept for it; true when
    // the removal was completed and verified. Leaves its outcome in the notice
    // unless it was blocked.
    bool remove(const SeatID& seatID);
    // Drops a switch the user clicked that has not begun (the clicked card
    // and the queued click); the running switch, if any, stays the target.
    // The panel calls it when a quit is confirmed or begins.
    void retirePendingManualSwitch();

    // Reaches the private members below for the tests; defined in the tests'
    // support, never in the application.
    struct TestSeam;

private:
    ZudoRerazAccountController(ControllerDependencies dependencies);
    // The ports' operations (their headers say what each does).
    std::optional<std::string> updateInstallationBlockReason() const override;
    bool acquireUpdateInstallationLease() override;
    void releaseUpdateInstallationLease() override;
    platform::Task<UpdateAccountRecoveryReview> reviewUpdateAccountRecovery() override;
    std::optional<std::string> importBlockReason() const override;
    bool prepareAccountJSON(std::string_view text) override;
    void confirmAccountImport() override;
    void clearImportPreview() override;
    void clearImportFeedback() override;
    void recoverAccountImports(bool includeCancelled, bool automatic) override;
    void construct();
    // The coroutine bodies, each holding the controller weakly across its
    // suspensions (ZudoRerazAccountControllerTasks.hpp).
    struct Tasks;

    // Recomputes the derived fields and hands the whole state to onChange.
    void publish(bool maintainingState);
    // Copies the queue store's refusal for another copy into the state.
    void updateAccountQueueResetOffer();
    // ---- identities stored in records ----
    std::string updateNamespace() const;
    std::string replacementOwner() const;

    // ---- restoration at start ----
    bool restoreSavedAccountsIfNeeded();

    // The visible workspace's next read.
    void scheduleVisibleWorkspaceRead();

    // Reads the stored preferences the controller keeps (the seats handed to
    // the desktop application, their bindings, the shown seat, the stored
    // confirmation) into the fields.
    void readStoredPreferences();

    // ==== publication ====
    // Steps publication runs around its recomputation, and a judgement it takes.
    void scheduleCachedFailureMaintenance();
    void updateGUIDisplayCatalog();
    void schedulePendingCardRefresh();
    void scheduleCachedCLIImportIfNeeded();
    bool updateSettlementIsProven(const ZudoRerazPendingImport& record, const std::set<platform::Uuid>& visited,
                                  const std::optional<std::map<platform::Uuid, ZudoRerazPendingImport>>& records) const;

    // ==== display cache ====
    void restoreDisplayCache(bool persist);
    void persistDisplayCache();
    // Whether cached facts may be written or shown now.
    bool validCachedFacts(const boundary::CodexAccountFacts& facts) const;
    std::optional<DisplaySnapshot> matchingDisplaySnapshot(const ZudoRerazAccount& account) const;
    void setDisplaySeat(const std::optional<SeatID>& seatID);
    bool displayCatalogMatches(const std::map<SeatID, ZudoRerazAccount>& accounts,
                               const std::map<SeatID, std::uint64_t>& epochs,
                               const std::optional<SeatID>& matchedSeatID) const;

    // ==== restoration ====
    void reconcileAuthorizationUpdates(const std::vector<ZudoRerazAccount>& accounts);
    bool loadPendingImports();
    void finishPendingAccountDeletions();
    void finishLegacyRemovedReceipts(std::stop_token cancellation = {});

    std::map<std::string, std::string> recoveryReferences430(const std::vector<ZudoRerazAccount>& accounts,
                                                             const std::optional<platform::Uuid>& excluding);
    // The same over protected records already read.
    std::map<std::string, std::string> recoveryReferences430(const std::vector<ZudoRerazPendingImport>& records,
                                                             const std::vector<ZudoRerazAccount>& accounts,
                                                             const std::optional<platform::Uuid>& excluding);
    void validateRebindSource(const ZudoRerazPendingImport& record,
                              const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission);
    void finishRebindQueue(ZudoRerazPendingImport& record,
                           const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission, bool readOnly);
    void validateLocalOwnedRefresh(const ZudoRerazPendingImport& record, bool allowRevokedReadback,
                                   bool pointerMayBeWritten,
                                   const std::optional<std::vector<ZudoRerazAccount>>& recoveredSnapshot);
    void validateLocalOwnedGraphInventory(const std::vector<ZudoRerazPendingImport>& records);

    // The check of the installed ledger, with no rows given.
    void validateProtectedRelationships();
    bool isUnresolvedRebind(const ZudoRerazPendingImport& record) const;
    void finishAccountDeletion(const struct ZudoRerazDeletionIntent& intent);

    // ==== enablement ====
    // One tick of the read timer.
    void runScheduledPoolRead();
    // When the read timer should fire next for the regular date `periodic`.
    platform::WallTime workspacePoolReadDeadline(platform::WallTime periodic, platform::WallTime now) const;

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
    // Re-derives the desktop login discovery shared with the command line.
    void updateSharedDesktopDiscovery();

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

    // ==== cancelling and the update gate ====
    // Withdraws the desktop confirmation and removes its stored copy; the
    // caller publishes.
    void clearDesktopConfirmation();
    // Drops the explicit desktop hold once the switcher holds no recovery.
    void clearExplicitDesktopRecoveryAfterSettlement();
    bool desktopUpdateRecoveryHeld() const;
    bool updateAccountRecoveryHeld() const;
    // What the gate's decisions read, with both recovery holds asked.
    struct UpdateGateFacts updateGateFacts() const;

    void persistImport(const ZudoRerazPendingImport& record, const std::function<void()>& onPublicationAttempt = {});

    // ==== lifecycle ====
    // Registers the four lifecycle observers, each holding the controller weakly.
    void registerLifecycleObservers();
    // Activation and wake: the desktop display observations are stale; reads
    // start again.
    void handleActivation(ControllerLifecycleEvent event);
    // Re-reads whether the desktop application runs and which instance the
    // shared local display belongs to, and updates what depends on it.
    void observeDesktopHostPresence(bool fromHostLifecycle);
    // Forgets what the desktop application's window showed: the observer
    // qualifies again, the display revision is renewed, the match is cleared
    // with `reason` without notifying.
    void invalidateGUIDisplayForHostTransition(ChatGPTDisplayUnavailable reason);

    // ==== handoff completion and settlement ====
    void completeReplacementHandoff(const storage::DesktopReplacementOperation& operation, bool terminalReview,
                                    const std::optional<storage::DesktopReplacementSnapshot>& expectedLaunchedSnapshot);
    bool settleOrdinaryDesktopOutcomeIfNeeded(bool refreshPresence);
    bool isDesktopDelegated(const ZudoRerazAccount& account) const;
    // False, changing nothing, once `cancellation` was requested.
    bool settleCurrentAccessAcknowledgement(std::stop_token cancellation = {});
    storage::DesktopRetainedLogin settleWritingCurrentAccess(const storage::DesktopCurrentAccessSnapshot& snapshot,
                                    UpdateAccountRecoveryCheckpoint& checkpoint, std::stop_token stop = {});
    ReplacementCompletionServices replacementCompletionServices();
    ReplacementCompletionFields replacementCompletionFields();
    // The review's steps after its diagnostics scope is open and the review
    // flag is set; `checkpoint` names the step reached when it stops.
    platform::Task<UpdateAccountRecoveryReview>
    runUpdateAccountRecoveryReview(UpdateAccountRecoveryCheckpoint& checkpoint);
    UpdateAccountRecoveryReview settleExistingCompletion(UpdateAccountRecoveryCheckpoint& checkpoint,
                                                         std::stop_token cancellation);
    ReviewBusyFacts reviewBusyFacts() const;
    ReviewRecheckFacts reviewRecheckFacts() const;
    // Sets or clears the review flags and hands the state to onChange.
    void markUpdateAccountRecoveryReview(bool reviewing);

    // Built with the desktop switch: the proof and receipt of a replacement,
    // the ordinary completion, and the checks of keeping the original login.
    ReplacementHandoff replacementHandoffProof(const storage::DesktopReplacementOperation& operation);
    std::optional<ZudoRerazPendingImport> qualifiedReceipt(const storage::DesktopReplacementOperation& operation,
                                                           const ReplacementHandoff& handoff);
    void completeDesktopHandoff(storage::DesktopAccountSwitcher::RecoveryOutcome outcome,
                                const std::optional<storage::DesktopOrdinaryFinalizationSnapshot>& snapshot);
    bool settlementRecordRefersTo(const ZudoRerazPendingImport& record, const CurrentAccessSettlementScope& scope);
    void authorizeOriginalRetention(CurrentAccessSettlementScope& scope,
                                    const storage::DesktopAccountUpdateSource& source,
                                    const storage::DesktopLoginGrant& original,
                                    const storage::DesktopLoginGrant& target, bool repeated);
    void finalizeOriginalRetentionReceipt(CurrentAccessSettlementScope& scope);
    void verifyOriginalRetentionReceipt(CurrentAccessSettlementScope& scope);
    // Built with the recovery records: the protected record set and the
    // protection of an owned family's record before it is unlinked.
    std::vector<ZudoRerazPendingImport> protectedPendingRecords();

    // ==== authorization updates ====
    // `explicitOAuth` changes nothing. Does not publish.
    void saveAuthorizedAccount(const ZudoRerazAccount& account, bool explicitOAuth,
                               const std::optional<SharedDesktopDiscovery>& discovery);
    // Accepts the shared display match of a seat saved from a discovery.
    void acceptSharedDisplayMatch(const SeatID& seatID);

    std::string recordsGeneration(const std::vector<ZudoRerazPendingImport>& records,
                                  const std::optional<platform::Uuid>& excluding);
    bool sharedDesktopDiscoveryIsCurrent(const SharedDesktopDiscovery& discovery) const;
    void revokeLocalOwnedFamilies(const std::vector<ZudoRerazAccount>& accounts,
                                  const std::vector<storage::DesktopLoginGrant>& hostGrants);

    // ==== import recovery ====
    bool canRecoverImport(const ZudoRerazPendingImport& record, bool includeCancelled) const;

    // ==== recovery records ====
    // Publishes `record` and proves by a read-back that the store holds it.
    void persistAndReadBack(const ZudoRerazPendingImport& record, struct RefreshDiagnosticMutation* diagnosticMutation);
    // The saved accounts of the keychain store, proven identical to memory (or
    // to `recoveredSnapshot`), the store possibly holding `writtenGroup` already.
    std::vector<ZudoRerazAccount>
    validatedOwnedCatalog(const std::optional<ZudoRerazAccount>& writtenGroup,
                          const std::optional<std::vector<ZudoRerazAccount>>& recoveredSnapshot);
    // The checks, access proof, commit and preservation of a recovery record.
    // `cancellation` is the calling task's stop token (a synchronous member
    // cannot ask the task itself).
    void validateRecovery430(const ZudoRerazPendingImport& record,
                             const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission,
                             bool pointerMayBeWritten, std::stop_token cancellation = {});
    void recordAccess430(ZudoRerazPendingImport& record, struct RefreshDiagnosticMutation* diagnosticMutation,
                         const std::optional<platform::SwiftDate>& verifiedAt);
    void validateAccessTime430(const ZudoRerazPendingImport& record, bool handoff);
    void commitRecovery430(ZudoRerazPendingImport& record,
                           const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission,
                           struct RefreshDiagnosticMutation* diagnosticMutation, std::stop_token cancellation = {});
    void preserveFailure430(ZudoRerazPendingImport& record, struct RefreshDiagnosticMutation* diagnosticMutation,
                            std::stop_token cancellation = {});
    // What one call of the checks and the commit is given.
    struct RecoveryCommitServices recoveryCommitServices(std::stop_token cancellation);
    struct RecoveryCommitFields recoveryCommitFields();

    // ==== owned refresh and rebind recovery ====
    // Owned refresh grants: the rotation record, the shared-path guard, the
    // eligibility of a fresh grant, the retirement guard and the
    // classification of one account.
    ZudoRerazPendingImport makeLocalOwnedRefreshRecovery(const ZudoRerazAccount& account,
                                                         const ZudoRerazLocalOwnedRefreshSource& source);
    void assertNoLocalOwnedLegacyUse(const std::vector<ZudoRerazAccount>& accounts);
    bool freshOwnedOAuthIsEligible(const ZudoRerazAccount& fresh, const ZudoRerazAccount& previous);
    bool hasActiveRetirementReference(const ZudoRerazAccount& account) const;
    std::optional<ZudoRerazLocalOwnedRefreshSource>
    localOwnedRefreshSource(const ZudoRerazAccount& account, const std::optional<platform::Uuid>& excluding,
                            bool allowRevokedReadback, const std::optional<ZudoRerazAccount>& allowingWrittenGroup,
                            const std::optional<std::vector<ZudoRerazAccount>>& recoveredSnapshot);
    std::optional<ZudoRerazLocalOwnedRefreshSource>
    classifiedLocalOwnedSource(const ZudoRerazAccount& account, const std::vector<ZudoRerazPendingImport>& records,
                               const std::vector<ZudoRerazAccount>& catalog,
                               const std::vector<struct ZudoRerazDeletionIntent>& deletions,
                               const std::optional<platform::Uuid>& excluding, bool allowRevokedReadback) const;

    // Local rebind recovery.
    ZudoRerazPendingImport makeLocalRebindRecovery(const ZudoRerazAccount& expected, const ZudoRerazAccount& proposed,
                                                   const ZudoRerazLocalRebindSource& source);
    void validateLocalRebindSource(const ZudoRerazLocalRebindSource& source, const ZudoRerazAccount& expected,
                                   const std::optional<ZudoRerazPendingImport>& recovery);
    std::map<std::string, std::string> rebindRecoveryReferences(const ZudoRerazPendingImport& record);

    // The command line's login taken over: freshness of the contexts and
    // validation of their records.
    bool cachedCLIImportLifecycleIsCurrent(const CachedCLIImportContext& context) const;
    bool externalCurrentSyncMemoryIsCurrent(const ExternalCurrentSyncContext& context) const;
    void validateCachedCLIImport(const ZudoRerazPendingImport& record, bool pointerMayBeWritten);
    void validateExternalCurrentSync(const ZudoRerazPendingImport& record, bool pointerMayBeWritten);

    // What the collaborators of this section are handed.
    struct OwnedClassificationContext ownedClassificationContext() const;
    struct OwnedRefreshServices ownedRefreshServices();
    struct RebindRecoveryServices rebindRecoveryServices();
    struct CLILoginFreshnessFacts cliLoginFreshnessFacts() const;

    // ==== authorization update and rebind ====
    std::string authorizationFailureNotice(const ZudoRerazPendingImport& record, const std::exception_ptr& error);
    void publishCachedFailureAvailability();
    void checkCurrentAccessOwnership(const ZudoRerazAccount& account);
    std::exception_ptr heldImportError(const ZudoRerazAccount& account) const;
    // Neither publishes; the caller stores the returned facts.
    boundary::CodexAccountFacts recordUsage(const struct ZudoRerazUsage& usage, const ZudoRerazAccount& account,
                                            bool identityVerified, bool persistCache,
                                            const std::optional<std::string>& displayName);
    void recordProfile(const std::string& name, const ZudoRerazAccount& account);
    bool holdsImportSession(const ZudoRerazAccount& account) const;
    bool hasReplacementOwnershipFence(const ZudoRerazAccount& account) const;
    bool hasUnknownRefreshAttempt(const ZudoRerazAccount& account) const;
    void checkImportOwnership(const ZudoRerazAccount& account);
    void preserveCurrentAccessLeases(const ZudoRerazAccount& account);
    // `records` absent: the pending imports in memory; `durableRows` absent:
    // read from the import store when a correlation needs them.
    void validateProtectedRelationships(const std::optional<std::map<platform::Uuid, ZudoRerazPendingImport>>& records,
                                        const std::optional<std::vector<ZudoRerazPendingImport>>& durableRows);
    bool correlationIsDurable(const ZudoRerazPendingImport& record,
                              const std::optional<std::vector<ZudoRerazPendingImport>>& durableRows);
    // Throws ZudoRerazError(cancelled) once anything the rebind began from changed.
    void validateOriginal(const struct RebindContext& context, const std::stop_token& task);

    // ==== adding and importing ====
    // Writes one preview row's result; the caller publishes.
    void setImportResult(std::int64_t id, const std::string& result, bool ready);
    // The protection-record cycle of one import row, against `admission`.
    struct ImportRowServices importRowServices(const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission);
    struct ImportRecordContext importRecordContext(const ChatGPTAuthorizationUpdateAdmission& admission) const;

    // ==== desktop switch ====
    // The refresh run `refresh` ended; `resultUnknown` when an account of it
    // ended with an unknown outcome. Replays or drops the click made during it.
    void finishPendingSwitchClick(const platform::Uuid& refresh, bool resultUnknown);
    // The switch task ended: replays the queued click in a task of its own,
    // or drops it with a notice when the task's effect is not known.
    void finishQueuedDesktopClick(bool safeToContinue);
    void resumeQueuedDesktopClick(const DesktopClick& click);
    // The saved accounts count as unread; restoring them waits at least 5 s.
    void invalidateAccountCatalogReadiness();
    void restoreStoppedSourceAccounts();
    void restoreStoppedSourceAccount(const ZudoRerazPendingImport& record);
    std::unique_ptr<struct StoppedSourceRestorationServices> makeStoppedSourceRestorationServices();
    // The stored values of the desktop-switch keys a switch must not see move.
    std::map<std::string, platform::UserDefaultsValue> manualBindingPreferences() const;
    struct ManualSwitchAccounts prepareManualSwitchAccounts(const ZudoRerazAccount& account,
                                                            const storage::DesktopCurrentAccessAdmission& admission,
                                                            std::stop_token cancellation);
    // Refuses an unusable refresh date with a notice, or enters the switching
    // phase and starts the switch task as the desktop task.
    void switchCurrentAccessAccount(const ZudoRerazAccount& account, bool legacyReexport);
    // Steps of the switch task between its suspensions.
    // Answers the protected records its references were drawn from, so that
    // the snapshot taken next starts from the very ledger the record names.
    std::vector<ZudoRerazPendingImport> prepareSwitchRecord(struct CurrentAccessSwitch& context);
    struct SwitchVerificationSnapshot switchVerificationSnapshot(const std::vector<ZudoRerazPendingImport>& records);
    void recordVerifiedAccess(struct CurrentAccessSwitch& context, const struct SwitchVerificationSnapshot& before,
                              const ZudoRerazAccount& verified);
    struct CurrentAccessHandoffCallbacks
    currentAccessHandoffCallbacks(const std::shared_ptr<struct CurrentAccessSwitch>& context, std::stop_token task);
    void recordDesktopDelegation(struct CurrentAccessSwitch& context,
                                 const storage::DesktopCurrentAccessSnapshot& snapshot);
    void succeedCurrentAccessSwitch(struct CurrentAccessSwitch& context);
    void failCurrentAccessSwitch(struct CurrentAccessSwitch& context, const std::exception_ptr& error,
                                 bool taskCancelled);
    void endCurrentAccessSwitch(struct CurrentAccessSwitch& context);

    // ==== switch settlement ====
    // Gathers what the three callbacks of keeping the original login read and
    // runs one of them.
    void withOriginalRetention(CurrentAccessSettlementScope& scope,
                               const std::function<void(const struct OriginalRetentionServices&,
                                                        struct OriginalRetentionFields&,
                                                        const struct OriginalRetentionScope&)>& step);

    // The services the refresh cycle and the desktop switch call.
    // Recovers a saved account's missing refresh time from the identical login
    // the desktop application holds; absent when it cannot be filled exactly.
    platform::Task<std::optional<ZudoRerazAccount>>
    recoverExactHostRefreshField(ZudoRerazAccount account, storage::DesktopCurrentAccessAdmission admission,
                                 ChatGPTAuthorizationUpdateAdmission capture, platform::WallTime clickStartedAt,
                                 UptimeSeconds clickStartedUptime);
    // Gives the account a fresh queue binding before its first rotation.
    ZudoRerazAccount prepareOwnedRefreshBinding(const ZudoRerazAccount& account,
                                                struct RefreshDiagnosticMutation* diagnosticMutation,
                                                const std::function<bool()>& memoryIsCurrent,
                                                const std::function<bool()>& subjectIsCurrent);
    platform::Task<struct ZudoRerazQuotaObservation> performQuotaObservation(ZudoRerazAccount account);
    bool externalHostHistory(const ZudoRerazPendingImport& start, const ZudoRerazAccount& target,
                             const std::vector<ZudoRerazPendingImport>& records) const;
    void qualifyExternalSyncDependencies(const ZudoRerazAccount& current, const ZudoRerazAccount& proposed,
                                         const std::optional<platform::Uuid>& excluding);
    void acknowledgeSyncedHost430(const ZudoRerazPendingImport& record, const ZudoRerazAccount& account,
                                  const storage::DesktopCurrentAccessAdmission& admission,
                                  const storage::DesktopCurrentAccessSnapshot& snapshot, platform::WallTime verifiedAt,
                                  platform::WallTime validUntil);
    bool leasedGroupsContainingRefresh430(const std::string& refreshToken) const;

    // ==== refresh and quotas ====
    // The views of the controller the refresh pass and the grant rotation
    // are handed (defined with them).
    class RefreshPassHostView;
    class GrantRotationHostView;

    // The card facts after a failed read; forgets the remembered display the
    // failure makes untrustworthy.
    boundary::CodexAccountFacts unavailableQuotaFacts(const ZudoRerazAccount& account, const std::exception_ptr& error,
                                                      bool persistCache);
    // The one-shot exchange of the account's refresh token for a new grant.
    platform::Task<struct GrantRotationResult> rotateAndSave(ZudoRerazAccount account,
                                                             std::shared_ptr<struct RefreshDiagnosticMutation> mutation);
    // Saves a pending name change of the account; whether its refresh subject is still current.
    bool retryPendingProfileSave(const ZudoRerazAccount& account, RefreshDiagnosticMutation* mutation,
                                 const std::function<bool()>& subjectIsCurrent,
                                 const std::function<bool()>& memoryIsCurrent);
    // Drops the refresh-entry preparation: scope skipped, nothing started.
    void abandonRefreshPreparation(storage::DiagnosticScope& scope);

    // ==== desktop grant sync ====
    class DesktopGrantSyncHostView;
    // The refresh pass's step for a delegated account: the account it goes on
    // with, and the verification read's reading when there was one.
    platform::Task<struct SynchronizedAccount> syncDesktopGrant(ZudoRerazAccount account);

    // ==== maintenance and login observation ====
    // Built once, at construction.
    std::unique_ptr<class AccountRemoval> makeAccountRemoval();
    class CachedFailureMaintenance cachedFailureMaintenance(std::stop_token cancellation);
    // Whether an automatic import of the login of `account` may start now.
    bool cachedFailureAllowsAutomaticRetry(const ZudoRerazAccount& account, const std::string& namespace_);

    // The automatic import of the command line's login.
    bool committedCachedCLIHistory(const ZudoRerazPendingImport& record, const std::string& namespace_) const;
    // The scheduling task's checks; throws what the failure notice reports.
    void startScheduledCachedCLIImport();
    void beginCachedCLIImport(const ZudoRerazAccount& account, const CachedCLIImportContext& context);
    ZudoRerazPendingImport preparedCachedCLIImport(ZudoRerazAccount account, const CachedCLIImportContext& context,
                                                   const platform::Uuid& operationID);
    void failCachedCLIImport(const platform::Uuid& operationID, const std::optional<ZudoRerazPendingImport>& local,
                             const std::exception_ptr& failure, storage::DiagnosticScope& scope);

    // The command line's account: the running shared display host, the saved
    // accounts as the desktop display's subjects, one read and its result.
    std::optional<ChatGPTDisplayInstance> currentSharedDisplayHost() const;
    // The discovery subject of the command line's verified account shown by
    // the running desktop application; nothing without a host, a verified
    // user or a workspace.
    std::optional<SharedDesktopDiscovery::Subject>
    sharedDesktopSubject(const boundary::CodexCLIAccountMetadata& metadata) const;
    std::vector<ChatGPTDisplaySubject> currentGUIDisplaySubjects() const;
    void applyCLIMetadataRead(const struct CLIMetadataReadCapture& capture,
                              std::optional<boundary::CodexCLIAccountMetadata> metadata,
                              const std::exception_ptr& failure, bool cancelled);

    // The desktop display: whether a poll is still current, the shown match,
    // and the e-mail profile of one seat.
    bool guiDisplayPollIsCurrent(const platform::Uuid& generation, const platform::Uuid& revision,
                                 const std::vector<ChatGPTDisplaySubject>& subjects) const;
    void applyGUIDisplayMatch(const ChatGPTDisplayMatch& match, platform::WallTime observedAt, bool scopedIdentity);
    void recordDisplayEmail(const ChatGPTDisplaySubject& subject, const ZudoRerazAccount& account,
                            const std::optional<std::string>& email, const std::exception_ptr& failure);

    // ==== external login sync ====
    // Takes over the command line's current login as a new grant of the saved
    // delegated `account` after its quota read was rejected. Nothing when there
    // is nothing to take over; the new saved account with its verified reading
    // when the take-over committed; throws when it was refused or failed (its
    // record then stays revoked, or for the account recovery to settle).
    platform::Task<std::optional<struct SynchronizedAccount>>
    syncExternalCurrentAccount(ZudoRerazAccount account,
                               std::shared_ptr<struct RefreshDiagnosticMutation> diagnosticMutation);
    // The checks before anything is written (see externalsync/).
    std::optional<struct ExternalSyncTakeOver> prepareExternalCurrentSync(const ZudoRerazAccount& account);
    // Records the failure of a registered take-over and unregisters it.
    void failExternalCurrentSync(ZudoRerazPendingImport& record, const std::exception_ptr& failure,
                                 struct RefreshDiagnosticMutation* diagnosticMutation, std::stop_token cancellation);

    // ==== called by several groups ====
    // The recovery records' guarded write and owned-unlink protection, the
    // rebind check, the command line's observation, the membership facts and
    // the subjects offered to the command line's match.
    void persistRecovery430(ZudoRerazPendingImport& record, struct RefreshDiagnosticMutation* diagnosticMutation);
    void protectLocalOwnedUnlink(const platform::Uuid& recordID);
    bool hasUnresolvedRebind() const;
    void observeOfficialCLIAccount();
    std::optional<MembershipObservation> matchingMembershipObservation(const ZudoRerazAccount& account) const;
    std::vector<boundary::CodexCLIAccountDisplaySubject> acceptedCLIDisplaySubjects() const;

    ControllerDependencies dependencies_;
    // The field groups, owned once; the facade's sources reach them through
    // `fields_`, so each includes only the groups it touches.
    std::unique_ptr<struct ControllerFields> ownedFields_;
    ControllerFieldGroups fields_;
    // The collaborators owned once, each built with its groups and services.
    std::unique_ptr<class AccountRemoval> removal_;
    std::unique_ptr<struct StoppedSourceRestorationServices> stoppedSourceRestoration_;
    // The one gate over the operations that conflict; it reads fields_.
    OperationGate gate_;
    // The observers removed on teardown (dropping a token removes its observer).
    std::vector<ControllerLifecycleNotifications::Token> lifecycleObservers_;
};

} // namespace tessory::app
