#pragma once
// The verified ChatGPT status of one account seat: its plan and when it was
// observed, bound to the seat and to the seat's state root, kept as the record
// "chatgpt-account-seat-status-v1" in the seat's own storage. The record
// states by fixed flags that it is a verified, read-only observation that
// stores no identity, enables no mutation or quota rotation and executes
// nothing; the strict decoder refuses unknown keys and any other flag value.
//
// load() never throws: a missing record is unavailable, anything unusable is
// recoveryRequired (or futureUnsupported). Freshness is the reader's business
// (isFresh). The writer replaces the record only under a writeRecords
// authorization for the seat's root and the seat root's writer lease, against
// the revision it read. Values; the store's work runs on the seat session's
// thread-safe record store.

#include "TessoryAppStorageRuntime/seats/AccountSeatStorageRuntime.hpp"
#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tessory::storage {

enum class ChatGPTAccountSeatPlan { free, plus, pro, team, business, enterprise, edu, unknown };

// Maps a plan as an official account read reports it; unknown for anything
// absent, over 32 bytes, holding other than ASCII letters, digits, "-", "_",
// or not one of the known names (case-insensitive; "education" is edu).
ChatGPTAccountSeatPlan chatGPTAccountSeatPlan(const std::optional<std::string>& officialValue);
std::string_view safeDisplayLabel(ChatGPTAccountSeatPlan plan);

enum class ChatGPTAccountSeatStatusSource { officialDestinationAccountRead };

enum class ChatGPTAccountSeatStatusErrorCase {
    corrupt,
    futureUnsupported,
    bindingMismatch,
    unavailable,
    recoveryRequired,
    revisionConflict
};

} // namespace tessory::storage

namespace tessory::platform {

template <>
struct RawValueTable<storage::ChatGPTAccountSeatStatusErrorCase> {
    static constexpr std::array<std::pair<storage::ChatGPTAccountSeatStatusErrorCase, std::string_view>, 6> entries{{
        {storage::ChatGPTAccountSeatStatusErrorCase::corrupt, "corrupt"},
        {storage::ChatGPTAccountSeatStatusErrorCase::futureUnsupported, "futureUnsupported"},
        {storage::ChatGPTAccountSeatStatusErrorCase::bindingMismatch, "bindingMismatch"},
        {storage::ChatGPTAccountSeatStatusErrorCase::unavailable, "unavailable"},
        {storage::ChatGPTAccountSeatStatusErrorCase::recoveryRequired, "recoveryRequired"},
        {storage::ChatGPTAccountSeatStatusErrorCase::revisionConflict, "revisionConflict"},
    }};
};

} // namespace tessory::platform

namespace tessory::storage {

class ChatGPTAccountSeatStatusError : public platform::CaseError<ChatGPTAccountSeatStatusErrorCase> {
public:
    using Case = ChatGPTAccountSeatStatusErrorCase;
    using CaseError::CaseError;
};

class ChatGPTAccountSeatStatusSnapshot {
public:
    static constexpr std::int64_t currentSchemaVersion = 1;
    static constexpr double maximumFreshnessInterval = 300;

    // Throws corrupt when observedAt is not finite.
    ChatGPTAccountSeatStatusSnapshot(foundation::DomainID<foundation::ExecutionSeatDomain> seatID,
                                     foundation::DomainID<foundation::StorageRootReferenceDomain> rootReferenceID,
                                     ChatGPTAccountSeatPlan plan, foundation::FoundationDate observedAt);

    // 0 <= at - observedAt <= 300 seconds.
    bool isFresh(foundation::FoundationDate at) const;

    std::int64_t schemaVersion() const noexcept { return currentSchemaVersion; }
    const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID() const noexcept { return seatID_; }
    const foundation::DomainID<foundation::StorageRootReferenceDomain>& rootReferenceID() const noexcept {
        return rootReferenceID_;
    }
    ChatGPTAccountSeatStatusSource source() const noexcept {
        return ChatGPTAccountSeatStatusSource::officialDestinationAccountRead;
    }
    ChatGPTAccountSeatPlan plan() const noexcept { return plan_; }
    foundation::FoundationDate observedAt() const noexcept { return observedAt_; }
    std::string accountType() const { return "chatgpt"; }
    bool verified() const noexcept { return true; }
    bool identityStored() const noexcept { return false; }
    bool mutationEnabled() const noexcept { return false; }
    bool automaticQuotaRotationEnabled() const noexcept { return false; }
    bool willExecute() const noexcept { return false; }

    friend bool operator==(const ChatGPTAccountSeatStatusSnapshot&, const ChatGPTAccountSeatStatusSnapshot&) = default;

private:
    foundation::DomainID<foundation::ExecutionSeatDomain> seatID_;
    foundation::DomainID<foundation::StorageRootReferenceDomain> rootReferenceID_;
    ChatGPTAccountSeatPlan plan_;
    foundation::FoundationDate observedAt_;
};

struct ChatGPTAccountSeatStatusLoadOutcome {
    struct Loaded {
        ChatGPTAccountSeatStatusSnapshot snapshot;
        std::uint64_t revision;
        friend bool operator==(const Loaded&, const Loaded&) = default;
    };
    enum class NotLoaded { unavailable, recoveryRequired, futureUnsupported };

    std::variant<Loaded, NotLoaded> value;

    const Loaded* loaded() const noexcept { return std::get_if<Loaded>(&value); }
    std::optional<NotLoaded> notLoaded() const noexcept {
        if (const auto* reason = std::get_if<NotLoaded>(&value)) return *reason;
        return std::nullopt;
    }
    friend bool operator==(const ChatGPTAccountSeatStatusLoadOutcome&,
                           const ChatGPTAccountSeatStatusLoadOutcome&) = default;
};

class ChatGPTAccountSeatStatusStore {
public:
    static const foundation::DomainID<foundation::RecordDomain>& recordID();

    explicit ChatGPTAccountSeatStatusStore(AccountSeatStorageSession session) : session_(std::move(session)) {}

    ChatGPTAccountSeatStatusLoadOutcome load() const;

    // Writes the seat's status as the next revision and returns it. Throws the
    // authorization's errors first, then ChatGPTAccountSeatStatusError
    // (corrupt, bindingMismatch, recoveryRequired, futureUnsupported,
    // revisionConflict) or the store's and lease's errors unchanged.
    std::uint64_t
    recordVerifiedDestinationAccountRead(ChatGPTAccountSeatPlan plan, foundation::FoundationDate observedAt,
                                         const AppManagedStorageOperationAuthorization& operationAuthorization,
                                         const foundation::StoreWriteAuthorization& writeAuthorization) const;

    const AccountSeatStorageSession& session() const noexcept { return session_; }

private:
    AccountSeatStorageSession session_;
};

} // namespace tessory::storage

namespace tessory::platform {

template <>
struct RawValueTable<storage::ChatGPTAccountSeatPlan> {
    static constexpr std::array<std::pair<storage::ChatGPTAccountSeatPlan, std::string_view>, 8> entries{{
        {storage::ChatGPTAccountSeatPlan::free, "free"},
        {storage::ChatGPTAccountSeatPlan::plus, "plus"},
        {storage::ChatGPTAccountSeatPlan::pro, "pro"},
        {storage::ChatGPTAccountSeatPlan::team, "team"},
        {storage::ChatGPTAccountSeatPlan::business, "business"},
        {storage::ChatGPTAccountSeatPlan::enterprise, "enterprise"},
        {storage::ChatGPTAccountSeatPlan::edu, "edu"},
        {storage::ChatGPTAccountSeatPlan::unknown, "unknown"},
    }};
};

template <>
struct RawValueTable<storage::ChatGPTAccountSeatStatusSource> {
    static constexpr std::array<std::pair<storage::ChatGPTAccountSeatStatusSource, std::string_view>, 1> entries{{
        {storage::ChatGPTAccountSeatStatusSource::officialDestinationAccountRead, "official_destination_account_read"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

template <>
struct JsonCoding<storage::ChatGPTAccountSeatStatusSnapshot> {
    static nlohmann::json encode(const storage::ChatGPTAccountSeatStatusSnapshot& snapshot);
    // An unknown key fails with a data-corrupted error described "Unknown
    // ChatGPT Account Seat status field rejected"; a wrong fixed field with
    // ChatGPTAccountSeatStatusError (corrupt, futureUnsupported).
    static storage::ChatGPTAccountSeatStatusSnapshot decode(JsonValueReader reader);
};

} // namespace tessory::foundation
