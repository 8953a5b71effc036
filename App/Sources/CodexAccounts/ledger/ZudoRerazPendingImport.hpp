#pragma once
// The durable record of one piece of account work the controller must be able
// to finish or undo after a crash: bringing an account in, replacing a held
// source, updating an account's authorization, or recovering from an
// interrupted operation. It is saved before any request of the work is sent,
// rewritten as the work advances, and loaded back at start.
//
// Four format generations (`version` 1 to 4) fix which optional parts a record
// carries; `supportedVersion` tells a reader whether a decoded record is a
// well-formed record of its generation. Other versions decode but are not
// supported.
//
// JSON: keys are the field names, except that the candidate is written under
// "protectedCandidate" when `version` is 4 and under "candidate" otherwise;
// optional fields are left out when absent and read as absent when missing or
// null; unknown keys are ignored. A missing required key, a wrong type, an
// unknown phase or a failing embedded record throws platform::JsonReadError; a
// record holding the candidate key of the other generation (even as null)
// throws ZudoRerazError(secureStorage). No other check on decode.
// No equality: records are compared by `id`, their content by canonical bytes.
// A plain value; its computed properties are pure; any thread.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportRejection.hpp"
#include "CodexAccounts/ledger/LedgerJson.hpp"
#include "CodexAccounts/ledger/ZudoRerazAuthorizationUpdate.hpp"
#include "CodexAccounts/ledger/ZudoRerazRecovery430.hpp"

#include "TessoryAppStorageRuntime/switcher/records/DesktopReplacementRecords.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::app {

// Receipt of a held-source replacement of the desktop login made for a pending import.
struct ZudoRerazReplacementReceipt {
    static constexpr std::string_view kMode = "heldSourceReplacement";

    std::string mode;
    std::string owner;
    storage::DesktopReplacementOperation operation;
    std::optional<std::string> qualifiedGrantDigest;

    // The mode is kMode, the owner is `owner`, and the operation is the pending
    // import's: its id, its candidate's present queue binding as target, and the
    // candidate's account and user. The grant digest is not examined.
    bool validates(const ZudoRerazPendingImport& pending, std::string_view owner) const;

    nlohmann::json toJson() const;
    static ZudoRerazReplacementReceipt fromJson(const platform::JsonValueReader& reader);

    friend bool operator==(const ZudoRerazReplacementReceipt&, const ZudoRerazReplacementReceipt&) = default;
};

struct ZudoRerazPendingImport {
    // Defined in the source file, so a file that copies the record does
    // not compile its members' copies again.
    ZudoRerazPendingImport();
    ZudoRerazPendingImport(const ZudoRerazPendingImport&);
    ZudoRerazPendingImport(ZudoRerazPendingImport&&) noexcept;
    ZudoRerazPendingImport& operator=(const ZudoRerazPendingImport&);
    ZudoRerazPendingImport& operator=(ZudoRerazPendingImport&&) noexcept;
    ~ZudoRerazPendingImport();

    enum class Phase { prepared, requestUnknown, received, verified, committed };

    std::int64_t version = 1;
    platform::Uuid id;
    ZudoRerazAccount candidate;
    std::optional<ZudoRerazAccount> received;
    bool freshIdentity = false;
    bool malformed = false;
    bool identityRejected = false;
    bool duplicateSession = false;
    std::optional<ZudoRerazImportRejection> rejection;
    Phase phase = Phase::prepared;
    bool cancelled = false;
    std::optional<bool> poolRemovalRequested;
    std::optional<platform::Uuid> removedPoolBindingID;
    std::optional<ZudoRerazReplacementReceipt> replacement;
    std::optional<bool> continuationClaimed;
    std::optional<ZudoRerazAuthorizationUpdate> authorizationUpdate;
    std::optional<ZudoRerazRecovery430> recovery430;
    std::optional<bool> correlationPending;
    std::optional<std::vector<platform::Uuid>> correlationUpdateIDs;

    // Whether the record is a well-formed record of its generation (asks the
    // embedded update or recovery to validate against this record).
    bool supportedVersion() const;

    // The saved accounts the record holds while it exists, in a fixed order; an
    // account may appear twice.
    std::vector<ZudoRerazAccount> leasedGroups() const;

    nlohmann::json toJson() const;
    static ZudoRerazPendingImport fromJson(const platform::JsonValueReader& reader);
    // Strictly reads one record of at most `maximumBytes`. Throws as fromJson.
    static ZudoRerazPendingImport decode(std::string_view text, std::size_t maximumBytes);

    // Appends the canonical bytes of toJson(), the accounts and the recovery
    // written straight from their fields: records are compared and digested
    // by these bytes many times per pass. Keep in step with toJson(). Throws
    // platform::CanonicalJsonError as the canonical writer does.
    void appendCanonicalJson(std::string& out) const;
    // The canonical bytes and their digest. Throw platform::CanonicalJsonError.
    std::string canonicalBytes() const;
    std::string digest() const;
};

// Both records encode and their canonical bytes are equal.
bool sameRecord(const ZudoRerazPendingImport& left, const ZudoRerazPendingImport& right) noexcept;

} // namespace tessory::app

namespace tessory::platform {

template <>
struct RawValueTable<app::ZudoRerazPendingImport::Phase> {
    using Phase = app::ZudoRerazPendingImport::Phase;
    static constexpr std::array<std::pair<Phase, std::string_view>, 5> entries{{
        {Phase::prepared, "prepared"},
        {Phase::requestUnknown, "requestUnknown"},
        {Phase::received, "received"},
        {Phase::verified, "verified"},
        {Phase::committed, "committed"},
    }};
};

} // namespace tessory::platform
