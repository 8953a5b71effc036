#pragma once
// Grant rotation: exchanges one saved account's refresh token for a new grant,
// once, and saves the new grant in place of the old one.
//
// Guarantees:
// - The request leaves at most once, and only after its intent is in the
//   import ledger and read back (the record armed with `dispatchArmed`).
// - The response is written to the same record (the checkpoint, on the main
//   thread) before anything else looks at it; a failing checkpoint fails the
//   refresh, so no new token is used unrecorded.
// - The new grant reaches the account store only after a quota read with the
//   new access token proved it, through the recovery records' commit.
// - Every failure after the intent was written keeps the record (never
//   deleted, never retried here) with its network outcome classified, so the
//   old refresh token is never sent again blindly.
// Not guaranteed: that the service honoured a request whose answer was lost;
// the kept record says so ("unknown") and the account recovery settles it.
//
// Main thread only; the controller is reached through the host lock after
// every suspension and dropped before the next one.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/RefreshDiagnosticMutation.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazDeletionIntent.hpp"
#include "CodexAccounts/transport/ZudoRerazUsage.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessory::app {

class ZudoRerazTransporting;
struct ZudoRerazImportRotation;

struct GrantRotationResult {
    // The rotated account as the checkpoint recorded it.
    ZudoRerazAccount account;
    ZudoRerazQuotaObservation observation;
};

// What the rotation asks of the controller. Each member is the controller's
// own operation of the same name; the recovery-record members write, read
// back and validate as the account recovery defines them.
class GrantRotationHost {
public:
    virtual ~GrantRotationHost() = default;

    virtual bool enabled() const = 0;
    virtual ImportLedgerFields& ledger() = 0;
    virtual const std::map<SeatID, ZudoRerazAccount>& accounts() const = 0;
    virtual const std::map<SeatID, std::uint64_t>& accountEpochs() const = 0;
    virtual std::vector<ZudoRerazDeletionIntent> deletionIntents() = 0;
    virtual std::vector<ZudoRerazAccount> loadSavedAccounts() = 0;
    virtual bool switcherHasRecovery() = 0;
    virtual bool hasActiveRetirementReference(const ZudoRerazAccount& account) = 0;
    virtual bool isDesktopDelegated(const ZudoRerazAccount& account) = 0;
    virtual std::optional<ZudoRerazLocalOwnedRefreshSource>
    localOwnedRefreshSource(const ZudoRerazAccount& account) = 0;
    virtual void assertNoLocalOwnedLegacyUse(const ZudoRerazAccount& account) = 0;
    virtual bool holdsImportSession(const ZudoRerazAccount& account) = 0;
    virtual std::exception_ptr heldImportError(const ZudoRerazAccount& account) = 0;
    virtual ChatGPTAuthorizationUpdateAdmission authorizationUpdateAdmission() = 0;
    virtual ZudoRerazPendingImport makeLocalOwnedRefreshRecovery(const ZudoRerazAccount& account,
                                                                 const ZudoRerazLocalOwnedRefreshSource& source) = 0;
    virtual std::map<std::string, std::string> recoveryReferences430(const std::vector<ZudoRerazAccount>& accounts) = 0;
    virtual void persistRecovery430(ZudoRerazPendingImport& record, RefreshDiagnosticMutation* mutation) = 0;
    virtual void validateRecovery430(const ZudoRerazPendingImport& record,
                                     const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission) = 0;
    virtual void recordAccess430(ZudoRerazPendingImport& record, RefreshDiagnosticMutation* mutation) = 0;
    virtual void commitRecovery430(ZudoRerazPendingImport& record,
                                   const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission,
                                   RefreshDiagnosticMutation* mutation) = 0;
    // Stores the record as it stands; never fails.
    virtual void preserveFailure430(ZudoRerazPendingImport& record, RefreshDiagnosticMutation* mutation) = 0;
    virtual std::string replacementOwner() const = 0;
    virtual std::string updateNamespace() const = 0;
    virtual platform::WallTime now() const = 0;
};

// The controller while it lives; nothing once it is gone. The result is held
// only until the next suspension.
using GrantRotationHostLock = std::function<std::shared_ptr<GrantRotationHost>()>;

struct GrantRotationEnvironment {
    GrantRotationHostLock lock;
    std::shared_ptr<ZudoRerazTransporting> transport;
    // Runs the job on the main thread and returns once it ran, with its
    // exception; called from the worker that runs the token request. A job
    // that can no longer run (the main thread went away) must throw.
    std::function<void(const std::function<void()>&)> onMainThread;
};

// The outcome texts a kept failure records in `networkOutcome`.
inline constexpr std::string_view kNetworkOutcomeResponseReceived = "responseReceived";
inline constexpr std::string_view kNetworkOutcomeUnknown = "unknown";
inline constexpr std::string_view kNetworkOutcomePermanentRejection = "permanentRejection";
inline constexpr std::string_view kNetworkOutcomeHttpRejectedUnknown = "httpRejectedUnknown";

// More pending records than this refuse a new `refresh` record.
inline constexpr std::size_t kMaximumPendingImportsForRotation = 127;

// The checkpoint the token request calls with the service's answer, before
// the transport judges it: records the answer in the held record (stage
// `responseReceived`) and stores it. Refuses with ZudoRerazError(cancelled),
// changing nothing, when the record is gone, erased, no rotation, or its
// account is being deleted; with secureStorage when the controller is gone.
// A failed store keeps the updated record in memory, marked nondurable, and
// fails with the store's error. Main thread only.
void recordResponse(const GrantRotationHostLock& lock, const platform::Uuid& recordID,
                    const std::shared_ptr<RefreshDiagnosticMutation>& mutation,
                    const ZudoRerazImportRotation& rotation);

// Fails with ZudoRerazError (cancelled, desktopRefreshPending, invalidResponse,
// secureStorage), the held-import error, a ZudoRerazImportRejection, or the
// error of the store, ledger, transport or validation step that failed.
platform::Task<GrantRotationResult> rotateGrant(GrantRotationEnvironment environment, ZudoRerazAccount account,
                                                std::shared_ptr<RefreshDiagnosticMutation> mutation);

// Whether the record is a rotation that armed a request with this refresh
// token and never committed: the token may be spent, and only the account
// recovery may settle it. Pure.
bool spendsRefreshToken(const ZudoRerazPendingImport& record, std::string_view refreshToken);

// How a failure after an armed dispatch without a recorded response is kept:
// the rejection, if the error is one, and the network outcome. Pure.
struct RotationFailureClassification {
    std::optional<ZudoRerazImportRejection> rejection;
    std::optional<std::string> networkOutcome;
};
RotationFailureClassification classifyRotationFailure(const ZudoRerazPendingImport& record,
                                                      const std::exception_ptr& error);

} // namespace tessory::app
