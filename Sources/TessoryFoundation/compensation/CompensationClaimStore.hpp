#pragma once
// The claim journal of one storage root as one durable record.
//
// LocalFilePersistenceStore::saveCompensationClaimJournal validates the
// journal's snapshot against its binding, seals it in an envelope (provenance
// source "compensation-claim-journal-r<revision>"), checks the writer lease and
// writes with compare-and-swap; repeating a save with the same envelope
// revision and content answers duplicate and writes nothing.
// loadCompensationClaimJournal answers the journal or a redacted diagnostic
// saying why the record cannot be used and whether a backup exists; it never
// repairs. recoverCompensationClaimJournalFromBackup restores the backup only
// under an explicit confirmation at most 300 seconds old and only when the
// backup passes the validator.
//
// Diagnostics, projections, bindings and confirmations print no identifier.

#include "TessoryFoundation/compensation/CompensationClaimJournal.hpp"
#include "TessoryFoundation/compensation/CompensationClaimStoreBinding.hpp"
#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

namespace tessory::foundation {

enum class CompensationClaimStoreErrorCase {
    wrongRoot,
    invalidLineage,
    conflictingEvidence,
    corruptSnapshot,
    confirmationRequired,
    executableRecoveryRejected,
};

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::CompensationClaimStoreErrorCase> {
    static constexpr std::array<std::pair<foundation::CompensationClaimStoreErrorCase, std::string_view>, 6> entries{{
        {foundation::CompensationClaimStoreErrorCase::wrongRoot, "wrongRoot"},
        {foundation::CompensationClaimStoreErrorCase::invalidLineage, "invalidLineage"},
        {foundation::CompensationClaimStoreErrorCase::conflictingEvidence, "conflictingEvidence"},
        {foundation::CompensationClaimStoreErrorCase::corruptSnapshot, "corruptSnapshot"},
        {foundation::CompensationClaimStoreErrorCase::confirmationRequired, "confirmationRequired"},
        {foundation::CompensationClaimStoreErrorCase::executableRecoveryRejected, "executableRecoveryRejected"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

class CompensationClaimStoreError : public platform::CaseError<CompensationClaimStoreErrorCase> {
public:
    using Case = CompensationClaimStoreErrorCase;
    using CaseError::CaseError;
};

struct CompensationClaimStoreSaveResult {
    enum class Kind { applied, duplicate };
    Kind kind;
    std::uint64_t revision;
    friend bool operator==(const CompensationClaimStoreSaveResult&, const CompensationClaimStoreSaveResult&) = default;
};

enum class CompensationClaimStoreDiagnosticCode { recoveryRequired, migrationRequired, futureUnsupported, unavailable };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::CompensationClaimStoreDiagnosticCode> {
    static constexpr std::array<std::pair<foundation::CompensationClaimStoreDiagnosticCode, std::string_view>, 4>
        entries{{
            {foundation::CompensationClaimStoreDiagnosticCode::recoveryRequired, "recovery_required"},
            {foundation::CompensationClaimStoreDiagnosticCode::migrationRequired, "migration_required"},
            {foundation::CompensationClaimStoreDiagnosticCode::futureUnsupported, "future_unsupported"},
            {foundation::CompensationClaimStoreDiagnosticCode::unavailable, "unavailable"},
        }};
};

} // namespace tessory::platform

namespace tessory::foundation {

// Why a journal record cannot be used. A diagnostic never starts a repair.
struct CompensationClaimStoreDiagnostic {
    CompensationClaimStoreDiagnosticCode code;
    bool backupAvailable = false;
    bool willExecute = false;

    std::string description() const {
        return "CompensationClaimStoreDiagnostic(code: " + std::string(platform::toRaw(code)) + ", details: redacted)";
    }
    friend std::ostream& operator<<(std::ostream& stream, const CompensationClaimStoreDiagnostic& diagnostic) {
        return stream << diagnostic.description();
    }
    friend bool operator==(const CompensationClaimStoreDiagnostic&, const CompensationClaimStoreDiagnostic&) = default;
};

struct CompensationClaimStoreLoadOutcome {
    struct Loaded {
        CompensationClaimJournal journal;
        std::uint64_t revision;
        friend bool operator==(const Loaded&, const Loaded&) = default;
    };
    // recoveryRequired, migrationRequired, futureUnsupported or unavailable:
    // the diagnostic's code says which.
    struct NotLoaded {
        CompensationClaimStoreDiagnostic diagnostic;
        friend bool operator==(const NotLoaded&, const NotLoaded&) = default;
    };

    std::variant<Loaded, NotLoaded> value;

    const Loaded* loaded() const noexcept { return std::get_if<Loaded>(&value); }
    const CompensationClaimStoreDiagnostic* diagnostic() const noexcept {
        const auto* notLoaded = std::get_if<NotLoaded>(&value);
        return notLoaded ? &notLoaded->diagnostic : nullptr;
    }
    friend bool operator==(const CompensationClaimStoreLoadOutcome&,
                           const CompensationClaimStoreLoadOutcome&) = default;
};

// A redacted summary of a load outcome; counts are capped at 999.
struct CompensationClaimStoreProjection {
    static constexpr std::int64_t kCountCap = 999;

    std::optional<CompensationClaimStoreDiagnosticCode> status;
    std::int64_t claimCount = 0;
    std::int64_t activeCount = 0;
    std::int64_t awaitingReconciliationCount = 0;
    std::int64_t completedCount = 0;
    bool backupAvailable = false;
    bool willExecute = false;

    explicit CompensationClaimStoreProjection(const CompensationClaimStoreLoadOutcome& outcome);
    CompensationClaimStoreProjection() = default;

    friend bool operator==(const CompensationClaimStoreProjection&, const CompensationClaimStoreProjection&) = default;
};

// The user's confirmation to restore the journal from its backup.
struct CompensationClaimRecoveryConfirmation {
    static constexpr double kMaximumValiditySeconds = 300;

    CompensationClaimStoreBinding binding;
    IdempotencyKey confirmationKey;
    FoundationDate confirmedAt;
    FoundationDate validUntil;

    // Throws CompensationClaimStoreError::confirmationRequired unless explicit,
    // confirmedAt < validUntil and the window is at most 300 seconds; the key's
    // FoundationValidationError passes unchanged.
    CompensationClaimRecoveryConfirmation(CompensationClaimStoreBinding binding, FoundationDate confirmedAt,
                                          FoundationDate validUntil, bool explicitlyConfirmed);

    std::string description() const { return "CompensationClaimRecoveryConfirmation(root: opaque, record: opaque)"; }
    friend std::ostream& operator<<(std::ostream& stream, const CompensationClaimRecoveryConfirmation& confirmation) {
        return stream << confirmation.description();
    }
    friend bool operator==(const CompensationClaimRecoveryConfirmation&,
                           const CompensationClaimRecoveryConfirmation&) = default;
};

struct CompensationClaimStoreValidator {
    // Checks a snapshot against a binding (only its root is used): the root,
    // the snapshot's own invariants (corruptSnapshot) and the lineage rules of
    // every claim (invalidLineage). Throws CompensationClaimStoreError.
    static void validate(const CompensationClaimSnapshot& snapshot, const CompensationClaimStoreBinding& binding);
};

template <>
struct JsonCoding<CompensationClaimStoreDiagnostic> {
    static nlohmann::json encode(const CompensationClaimStoreDiagnostic& diagnostic);
    // Reads "willExecute" first: true is refused with executableRecoveryRejected.
    static CompensationClaimStoreDiagnostic decode(JsonValueReader reader);
};

template <>
struct JsonCoding<CompensationClaimStoreProjection> {
    static nlohmann::json encode(const CompensationClaimStoreProjection& projection);
    static CompensationClaimStoreProjection decode(JsonValueReader reader);
};

} // namespace tessory::foundation
