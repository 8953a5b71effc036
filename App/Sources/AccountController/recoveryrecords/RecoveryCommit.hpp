#pragma once
// The checks and the final write of an operation that changes a saved login
// through a recovery record: validation before and after each effect, the
// access proof (a 120 s window), the keychain commit with its write-time
// check and read-back, and the preservation of a failed record.
//
// Guarantees:
// - Validation refuses with ZudoRerazError(cancelled) when the controller
//   stopped wanting the work (disabled, update installing, cancelled, revoked)
//   or the saved and in-memory accounts no longer are the expected (or, after
//   a write, the proposed) account; ZudoRerazJSONImportError(duplicate) when
//   an account that must be absent is saved; DesktopSwitchError(conflict)
//   when a host-admitted record's admission changed.
// - recordAccess430 and validateAccessTime430 refuse with
//   DesktopSwitchError(expiredGrant) and write nothing on refusal.
// - A commit writes the proposed account at most once. The controller's
//   accounts change only after the store was read back holding the proposed
//   account and the committed record was written; an unproven write leaves
//   the record at commitUnknown (never repeated) and throws.
// - The write-time check runs inside the account store's write, before and
//   after it, and refuses when anything it captured changed.
// - preserveFailure430 never throws; the caller's record keeps its changes.
// Errors of the stores, of the record writes and of the callbacks pass
// through unless stated.
//
// Main thread only; synchronous. The store runs the write-time check on the
// calling thread.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

class ZudoRerazAccountStoring;
struct RefreshDiagnosticMutation;

inline constexpr double kAccessProofWindowSeconds = 120;
inline constexpr double kHandoffMinimumAccessSeconds = 600;

using AuthorizationAdmission = std::optional<ChatGPTAuthorizationUpdateAdmission>;

struct RecoveryCommitServices {
    ZudoRerazAccountStoring& store;
    std::function<platform::SwiftDate()> now;
    // Whether the calling task was asked to stop.
    std::function<bool()> isCancelled;
    // Empty without a runtime scope; else whether the scope is current.
    std::function<bool()> runtimeScopeIsCurrent;
    std::string replacementOwner;
    std::string updateNamespace;
    std::function<std::map<std::string, std::string>(const std::vector<ZudoRerazAccount>&, const platform::Uuid&)>
        recoveryReferences;
    std::function<void(ZudoRerazPendingImport&, RefreshDiagnosticMutation*)> persistRecovery;
    // A fresh admission of the desktop bridge for the replacement owner.
    std::function<ChatGPTAuthorizationUpdateAdmission()> freshAdmission;
    // The source check of a local mode (external sync, cached import, owned
    // refresh, local rebinds).
    std::function<void(const ZudoRerazPendingImport&, const AuthorizationAdmission&, bool pointerMayBeWritten)>
        validateLocalSource;
    // Whether the in-memory context of a cached import or an external sync is
    // still the one the operation started with.
    std::function<bool(const ZudoRerazPendingImport&)> localContextIsCurrent;
    std::function<void(const std::vector<ZudoRerazAccount>&)> revokeLocalOwnedFamilies;
    std::function<void(ZudoRerazPendingImport&, const AuthorizationAdmission&)> finishRebindQueue;
};

struct RecoveryCommitFields {
    const PublicationFields& publication;
    const UpdateGateFields& updateGate;
    ImportLedgerFields& ledger;
    SavedAccountFields& saved;
};

class RecoveryCommit {
public:
    RecoveryCommit(const RecoveryCommitServices& services, RecoveryCommitFields fields)
        : services_(services), fields_(fields) {}

    void validateRecovery430(const ZudoRerazPendingImport& record, const AuthorizationAdmission& admission,
                             bool pointerMayBeWritten) const;
    void recordAccess430(ZudoRerazPendingImport& record, RefreshDiagnosticMutation* diagnosticMutation,
                         const std::optional<platform::SwiftDate>& verifiedAt) const;
    void validateAccessTime430(const ZudoRerazPendingImport& record, bool handoff) const;
    void commitRecovery430(ZudoRerazPendingImport& record, const AuthorizationAdmission& admission,
                           RefreshDiagnosticMutation* diagnosticMutation) const;
    void preserveFailure430(ZudoRerazPendingImport& record, RefreshDiagnosticMutation* diagnosticMutation) const;

private:
    struct CommitCapture;
    void checkAtWrite(const CommitCapture& capture) const;

    const RecoveryCommitServices& services_;
    RecoveryCommitFields fields_;
};

// A local owned refresh that ended before anything was sent or learnt.
bool isUndispatchedLocalRefresh(const ZudoRerazPendingImport& record) noexcept;

} // namespace tessory::app
