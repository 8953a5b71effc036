#pragma once
// The values through which the record store loads and restores the account
// seat registry: which record of which root, the explicit confirmation a
// restoration needs, and the load outcome with its diagnostic.

#include "TessoryFoundation/seats/AccountSeatRegistrySnapshot.hpp"
#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/FoundationDate.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace tessory::foundation {

struct AccountSeatRegistryStoreBinding {
    DomainID<StorageRootReferenceDomain> rootReferenceID;
    DomainID<RecordDomain> recordID;

    // "AccountSeatRegistryStoreBinding(root: opaque, record: opaque)".
    std::string description() const { return "AccountSeatRegistryStoreBinding(root: opaque, record: opaque)"; }

    friend bool operator==(const AccountSeatRegistryStoreBinding&, const AccountSeatRegistryStoreBinding&) = default;
};

struct AccountSeatRegistryRecoveryConfirmation {
    static constexpr double kMaximumWindowSeconds = 300;

    // Throws AccountSeatRegistryError::recoveryConfirmationRequired unless
    // explicitly confirmed, confirmedAt < validUntil, and the window is at most
    // 300 seconds.
    AccountSeatRegistryRecoveryConfirmation(AccountSeatRegistryStoreBinding binding, FoundationDate confirmedAt,
                                            FoundationDate validUntil, bool explicitlyConfirmed);

    AccountSeatRegistryStoreBinding binding;
    FoundationDate confirmedAt;
    FoundationDate validUntil;

    std::string description() const { return "AccountSeatRegistryRecoveryConfirmation(root: opaque, record: opaque)"; }

    friend bool operator==(const AccountSeatRegistryRecoveryConfirmation&,
                           const AccountSeatRegistryRecoveryConfirmation&) = default;
};

enum class AccountSeatRegistryStoreDiagnosticCode {
    recoveryRequired,
    migrationRequired,
    futureUnsupported,
    unavailable
};

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::AccountSeatRegistryStoreDiagnosticCode> {
    static constexpr std::array<std::pair<foundation::AccountSeatRegistryStoreDiagnosticCode, std::string_view>, 4>
        entries{{
            {foundation::AccountSeatRegistryStoreDiagnosticCode::recoveryRequired, "recovery_required"},
            {foundation::AccountSeatRegistryStoreDiagnosticCode::migrationRequired, "migration_required"},
            {foundation::AccountSeatRegistryStoreDiagnosticCode::futureUnsupported, "future_unsupported"},
            {foundation::AccountSeatRegistryStoreDiagnosticCode::unavailable, "unavailable"},
        }};
};

} // namespace tessory::platform

namespace tessory::foundation {

struct AccountSeatRegistryStoreDiagnostic {
    AccountSeatRegistryStoreDiagnosticCode code;
    bool backupAvailable;
    bool willExecute;

    // Keys "code", "backupAvailable", "willExecute".
    nlohmann::json toJson() const;

    friend bool operator==(const AccountSeatRegistryStoreDiagnostic&,
                           const AccountSeatRegistryStoreDiagnostic&) = default;
};

struct AccountSeatRegistryLoadOutcome {
    struct Loaded {
        AccountSeatRegistry registry;
        std::uint64_t revision;
        friend bool operator==(const Loaded&, const Loaded&) = default;
    };
    // recoveryRequired, migrationRequired, futureUnsupported or unavailable,
    // named by the diagnostic's code.
    struct NotLoaded {
        AccountSeatRegistryStoreDiagnostic diagnostic;
        friend bool operator==(const NotLoaded&, const NotLoaded&) = default;
    };

    std::variant<Loaded, NotLoaded> value;

    const Loaded* loaded() const noexcept { return std::get_if<Loaded>(&value); }
    const AccountSeatRegistryStoreDiagnostic* diagnostic() const noexcept {
        const auto* notLoaded = std::get_if<NotLoaded>(&value);
        return notLoaded ? &notLoaded->diagnostic : nullptr;
    }

    friend bool operator==(const AccountSeatRegistryLoadOutcome&, const AccountSeatRegistryLoadOutcome&) = default;
};

// The answer of a registry save: a new version written, or the identical
// snapshot already stored at that revision.
struct AccountSeatRegistryStoreSaveResult {
    enum class Kind { applied, duplicate };
    Kind kind;
    std::uint64_t revision;

    static AccountSeatRegistryStoreSaveResult applied(std::uint64_t revision) { return {Kind::applied, revision}; }
    static AccountSeatRegistryStoreSaveResult duplicate(std::uint64_t revision) { return {Kind::duplicate, revision}; }

    friend bool operator==(const AccountSeatRegistryStoreSaveResult&,
                           const AccountSeatRegistryStoreSaveResult&) = default;
};

// What a surface may show of a load outcome: counts and flags, never an identifier.
struct AccountSeatRegistryProjection {
    std::optional<AccountSeatRegistryStoreDiagnosticCode> status;
    std::int64_t registeredSeatCount = 0;
    std::int64_t retiredSeatCount = 0;
    std::int64_t boundTaskCount = 0;
    bool hasPreferredSeat = false;
    bool backupAvailable = false;
    bool willExecute = false;

    explicit AccountSeatRegistryProjection(const AccountSeatRegistryLoadOutcome& outcome);

    // Keys "status" (left out when absent), "registeredSeatCount",
    // "retiredSeatCount", "boundTaskCount", "hasPreferredSeat",
    // "backupAvailable", "willExecute".
    nlohmann::json toJson() const;

    friend bool operator==(const AccountSeatRegistryProjection&, const AccountSeatRegistryProjection&) = default;
};

// For places that have no registry store: every load is unavailable.
struct UnavailableAccountSeatRegistryProvider {
    AccountSeatRegistryLoadOutcome load() const {
        return {AccountSeatRegistryLoadOutcome::NotLoaded{
            {AccountSeatRegistryStoreDiagnosticCode::unavailable, false, false}}};
    }
};

} // namespace tessory::foundation
