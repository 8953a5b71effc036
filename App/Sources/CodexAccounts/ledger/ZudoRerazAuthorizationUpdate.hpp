#pragma once
// The journal of one authorization update of a saved account (new tokens for
// the same seat, a new queue binding), as earlier versions of the application
// wrote it into generation-3 pending imports. The controller reads such
// records, accepts them only when `validates` holds, reads their stages and
// follows the chain of updates that continue one another; it never writes one.
//
// JSON: keys are the field names; "continuationOf", "priorReceiptDigest",
// "settledBy" and an edge's "operation" are optional (left out when absent,
// read as absent when missing or null); every other key is required, the lists
// included. An unknown stage, a missing key, a wrong type or an identifier
// that is not a UUID throws platform::JsonReadError. No content check on decode.
// No equality of its own. A plain immutable value; any thread.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/ledger/LedgerJson.hpp"

#include "TessoryAppStorageRuntime/switcher/records/DesktopReplacementRecords.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::app {

struct ZudoRerazPendingImport;

struct ZudoRerazAuthorizationUpdate {
    // Defined in the source file, so a file that copies the record does
    // not compile its members' copies again.
    ZudoRerazAuthorizationUpdate();
    ZudoRerazAuthorizationUpdate(const ZudoRerazAuthorizationUpdate&);
    ZudoRerazAuthorizationUpdate(ZudoRerazAuthorizationUpdate&&) noexcept;
    ZudoRerazAuthorizationUpdate& operator=(const ZudoRerazAuthorizationUpdate&);
    ZudoRerazAuthorizationUpdate& operator=(ZudoRerazAuthorizationUpdate&&) noexcept;
    ~ZudoRerazAuthorizationUpdate();

    static constexpr std::string_view kMode = "authorizationUpdate";
    static constexpr std::size_t kMaximumQualifications = 16;
    static constexpr std::size_t kMaximumBindings = 16;

    enum class Stage { prepared, commitIntent, committed, commitUnknown, aborted };

    // One qualified grant derived from `next`.
    struct QualificationEdge {
        platform::Uuid receiptID;
        std::optional<storage::DesktopReplacementOperation> operation;
        std::string owner;
        std::string channel;
        ZudoRerazAccount candidate;
        ZudoRerazAccount received;
        std::string grantDigest;

        nlohmann::json toJson() const;
        static QualificationEdge fromJson(const platform::JsonValueReader& reader);
    };

    std::string mode;
    std::string owner;
    std::string channel;
    std::string namespace_;
    storage::DesktopReplacementOperation operation;
    storage::DesktopAccountUpdateSource source;
    ZudoRerazAccount old;
    ZudoRerazAccount expectedCurrent;
    ZudoRerazAccount next;
    std::string otherRecordsGeneration;
    std::optional<platform::Uuid> continuationOf;
    std::optional<std::string> priorReceiptDigest;
    Stage stage = Stage::prepared;
    bool pointerWritten = false;
    std::vector<QualificationEdge> qualifications;
    std::vector<platform::Uuid> removalRequestedBindings;
    std::vector<platform::Uuid> removedCurrentBindings;
    std::optional<platform::Uuid> settledBy;

    // Whether the update is a consistent journal for the pending import that
    // carries it, qualification chain included. Never throws: a failed
    // canonical encoding counts as false.
    bool validates(const ZudoRerazPendingImport& pending) const;

    nlohmann::json toJson() const;
    static ZudoRerazAuthorizationUpdate fromJson(const platform::JsonValueReader& reader);
};

} // namespace tessory::app

namespace tessory::platform {

template <>
struct RawValueTable<app::ZudoRerazAuthorizationUpdate::Stage> {
    using Stage = app::ZudoRerazAuthorizationUpdate::Stage;
    static constexpr std::array<std::pair<Stage, std::string_view>, 5> entries{{
        {Stage::prepared, "prepared"},
        {Stage::commitIntent, "commitIntent"},
        {Stage::committed, "committed"},
        {Stage::commitUnknown, "commitUnknown"},
        {Stage::aborted, "aborted"},
    }};
};

} // namespace tessory::platform
