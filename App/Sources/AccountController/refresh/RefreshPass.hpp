#pragma once
// The refresh pass: visits the saved accounts one at a time (ascending seat
// order for a periodic pass, the one seat for a targeted pass), reads each
// account's quota and, with a confirmed identity, its profile name; keeps a
// desktop-delegated login in step, takes over an externally refreshed login
// or rotates a rejected grant; and records each account's facts and texts.
//
// Guarantees:
// - After every suspension and before every write the step re-checks its
//   subject (feature on, task not cancelled, no blocking flag, same epoch,
//   namespace, generation, saved bytes, binding not erased, no deletion
//   intent); a result for a subject that moved on is dropped without a
//   record, a text or a publication.
// - Only a pass whose generation is still current clears the refresh state;
//   its end always ends a begun read qualification, settles a waiting switch
//   click, drains the next card request and finishes its scope once.
// Not guaranteed: that an account is read when the pass is cancelled first.
//
// Main thread only. The controller is reached through the host lock after
// every suspension and dropped before the next one.

#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/ScheduledReadFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"
#include "AccountController/core/RefreshDiagnosticMutation.hpp"
#include "AccountController/rotation/GrantRotation.hpp"
#include "CodexAccounts/transport/ZudoRerazUsage.hpp"
#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tessory::storage {
class DiagnosticScope;
}

namespace tessory::app {

// An account with the reading that proves it, when a synchronisation found one.
struct SynchronizedAccount {
    ZudoRerazAccount account;
    std::optional<ZudoRerazQuotaObservation> observation;
};

// The field groups the pass works on, as the controller holds them.
struct RefreshPassFields {
    PublicationFields& publication;
    SavedAccountFields& saved;
    ImportLedgerFields& ledger;
    OperationFields& operations;
    ScheduledReadFields& scheduledReads;
    const UpdateGateFields& updateGate;
    const DesktopFields& desktop;
};

// What the pass asks of the controller: the field groups it works on, and the
// operations of the other groups, each the controller's member of the same name.
class RefreshPassHost {
public:
    virtual ~RefreshPassHost() = default;

    virtual RefreshPassFields passFields() = 0;
    virtual std::string updateNamespace() const = 0;
    virtual platform::WallTime now() const = 0;
    // Every publication of the pass keeps the state as it is.
    virtual void publish() = 0;

    virtual bool isDesktopDelegated(const ZudoRerazAccount& account) = 0;
    virtual bool switcherHasRecovery() = 0;
    virtual bool holdsImportSession(const ZudoRerazAccount& account) = 0;
    virtual bool hasActiveRetirementReference(const ZudoRerazAccount& account) = 0;
    virtual void restoreStoppedSourceAccounts() = 0;
    virtual std::vector<ZudoRerazAccount> loadSavedAccounts() = 0;
    virtual std::vector<ZudoRerazDeletionIntent> deletionIntents() = 0;
    virtual void saveReplacing(const ZudoRerazAccount& account, const ZudoRerazAccount& expected,
                               const std::function<void()>& validate) = 0;
    virtual std::string credentialWitness(const ZudoRerazAccount& account) = 0;
    virtual void invalidateBindingRead(const BindingReadSubject& subject, const SeatID& seatID,
                                       const platform::Uuid& generation) = 0;

    virtual void observeConnectionReadFailure(const std::exception_ptr& error, const ZudoRerazAccount& account,
                                              const std::string& namespace_, std::uint64_t epoch,
                                              bool requiredRead) = 0;
    virtual boundary::CodexAccountFacts recordUsage(const ZudoRerazUsage& usage, const ZudoRerazAccount& account,
                                                    bool identityVerified) = 0;
    virtual void recordProfile(const std::string& name, const ZudoRerazAccount& account) = 0;
    virtual bool hasUnknownRefreshAttempt(const ZudoRerazAccount& account) = 0;
    virtual boundary::CodexAccountFacts unavailableQuotaFacts(const ZudoRerazAccount& account,
                                                              const std::exception_ptr& error) = 0;
    virtual boundary::CodexAccountFacts identityFacts(const ZudoRerazAccount& account) = 0;
    virtual std::string readMessage(const std::exception_ptr& error) = 0;
    virtual void clearDesktopConfirmation() = 0;
    virtual bool hasLocalOwnedRefreshSource(const ZudoRerazAccount& account) = 0;
    virtual ZudoRerazAccount prepareOwnedRefreshBinding(const ZudoRerazAccount& account,
                                                        RefreshDiagnosticMutation& mutation,
                                                        const std::function<bool()>& memoryIsCurrent,
                                                        const std::function<bool()>& subjectIsCurrent) = 0;

    virtual std::string beginReadQualification() = 0;
    virtual void endReadQualification(const std::string& token) = 0;
    virtual void finishPendingSwitchClick(const platform::Uuid& refresh, bool resultUnknown) = 0;
    virtual void schedulePendingCardRefresh() = 0;

    // The awaited work. Each task holds the controller weakly itself.
    virtual platform::Task<void> prepareAccessQualification() = 0;
    virtual platform::Task<ZudoRerazQuotaObservation> performQuotaObservation(ZudoRerazAccount account) = 0;
    virtual platform::Task<std::optional<std::string>> profileName(ZudoRerazAccount account) = 0;
    virtual platform::Task<SynchronizedAccount> syncDesktopGrant(ZudoRerazAccount account) = 0;
    virtual platform::Task<std::optional<SynchronizedAccount>>
    syncExternalCurrentAccount(ZudoRerazAccount account, std::shared_ptr<RefreshDiagnosticMutation> mutation) = 0;
    virtual platform::Task<GrantRotationResult> rotateAndSave(ZudoRerazAccount account,
                                                              std::shared_ptr<RefreshDiagnosticMutation> mutation) = 0;
};

using RefreshPassHostLock = std::function<std::shared_ptr<RefreshPassHost>()>;

// What the refresh entry hands the pass.
struct RefreshPassStart {
    std::shared_ptr<storage::DiagnosticScope> scope;
    platform::Uuid generation;
    std::optional<SeatID> seatID;
    // The targeted seat's epoch at the start (0 when it had none).
    std::optional<std::uint64_t> epoch;
    bool explicitCardRequest = false;
};

platform::Task<void> runRefreshPass(RefreshPassHostLock lock, RefreshPassStart start);

// The saved account's pending name change: saves it when one is pending.
// Returns whether the refresh subject is still current. Main thread only.
bool retryPendingProfileSave(RefreshPassHost& host, const ZudoRerazAccount& account,
                             RefreshDiagnosticMutation* mutation, const std::function<bool()>& subjectIsCurrent,
                             const std::function<bool()>& memoryIsCurrent);

} // namespace tessory::app
