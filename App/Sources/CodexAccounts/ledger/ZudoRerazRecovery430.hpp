#pragma once
// The durable record of one piece of account work that replaces the
// credentials of a saved Codex account: a token rotation, a rebind to a new
// sign-in, a hand-off to the desktop application, a synchronisation with the
// desktop's or the command line's login, or the import of the command line's
// cached login. It names the account as expected before the work and as
// proposed after it, the operation, the one source that authorises the work,
// and the stage reached with the facts gathered on the way.
//
// It never stands alone: it is the `recovery430` of a generation-4 pending
// import, whose identifier is the record's operation identifier.
//
// JSON: keys are the field names. The 14 required keys ("mode", "owner",
// "channel", "namespace", "operation", "expected", "proposed",
// "expectedAbsent", "referencedRecords", "stage", "preparedAt",
// "returnedFields", "revokedBindings", "removedBindings") are always written;
// optional ones only when present, read as absent when missing or null. An
// unknown mode or stage text, a missing required key or a wrong type throws
// platform::JsonReadError; nothing else is checked on decode (see validates).
// No equality: records are compared by canonical bytes.
//
// Every predicate and check is a pure function of the record (and, where
// named, its pending import): no clock, store or keychain; none changes
// anything. A plain value; any thread.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/ledger/LedgerJson.hpp"
#include "CodexAccounts/ledger/ZudoRerazQueueRebind430.hpp"
#include "CodexAccounts/ledger/ZudoRerazSourceRecords.hpp"

#include "TessoryAppStorageRuntime/switcher/records/DesktopReplacementRecords.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::app {

struct ZudoRerazPendingImport;

struct ZudoRerazRecovery430 {
    // Defined in the source file, so a file that copies the record does
    // not compile its members' copies again.
    ZudoRerazRecovery430();
    ZudoRerazRecovery430(const ZudoRerazRecovery430&);
    ZudoRerazRecovery430(ZudoRerazRecovery430&&) noexcept;
    ZudoRerazRecovery430& operator=(const ZudoRerazRecovery430&);
    ZudoRerazRecovery430& operator=(ZudoRerazRecovery430&&) noexcept;
    ~ZudoRerazRecovery430();

    static constexpr std::size_t kMaximumReferencedRecords = 128;
    static constexpr std::size_t kMaximumBindings = 128;
    static constexpr double kMaximumProofValiditySeconds = 120;

    enum class Mode {
        currentAccessUpdate,
        receivedRecovery,
        hostSync,
        accessHandoff,
        refresh,
        targetedOAuthRebind,
        localOAuthRebind,
        localOAuthOwnedRebind,
        localOwnedRefresh,
        cachedCLIImport,
        externalCurrentAccessSync,
    };

    enum class Stage {
        prepared,
        dispatchArmed,
        responseReceived,
        verified,
        commitIntent,
        commitUnknown,
        committed,
        exported,
        launchUnknown,
        active,
        revoked,
    };

    // One successful verification of access with the proposed credentials.
    struct AccessProof {
        platform::Uuid operationID;
        std::string fullGroupDigest;
        std::string sourceDigest;
        platform::SwiftDate verifiedAt;
        platform::SwiftDate validUntil;
        platform::SwiftDate accessExpiresAt;

        nlohmann::json toJson() const;
        // The canonical bytes of toJson(), straight from the fields.
        void appendCanonicalJson(std::string& out) const;
        static AccessProof fromJson(const platform::JsonValueReader& reader);
    };

    Mode mode = Mode::currentAccessUpdate;
    std::string owner;
    std::string channel;
    std::string namespace_;
    storage::DesktopReplacementOperation operation;
    std::optional<storage::DesktopAccountUpdateSource> source;
    std::optional<ZudoRerazLocalRebindSource> localSource;
    std::optional<Dev2LocalInitialBindingSource> dev2LocalInitialSource;
    std::optional<ZudoRerazOwnedOAuthOrigin> ownedOAuthOrigin;
    std::optional<ZudoRerazLocalOwnedRefreshSource> localOwnedRefreshSource;
    std::optional<ZudoRerazCachedCLIImportSource> cachedCLISource;
    std::optional<bool> externalSyncWriteArmed;
    std::optional<platform::SwiftDate> localRefreshRevokedAt;
    ZudoRerazAccount expected;
    ZudoRerazAccount proposed;
    bool expectedAbsent = false;
    // Record identifier (UUID text) to the digest of that record when referenced.
    ledger::TextMap referencedRecords;
    Stage stage = Stage::prepared;
    std::optional<AccessProof> accessVerified;
    std::optional<std::string> hostDescriptor;
    std::optional<std::string> hostTargetAuthDigest;
    platform::SwiftDate preparedAt;
    std::optional<platform::SwiftDate> dispatchArmedAt;
    std::optional<platform::SwiftDate> responseReceivedAt;
    std::optional<platform::SwiftDate> committedAt;
    std::vector<std::string> returnedFields;
    std::optional<bool> latestRefreshKnown;
    std::optional<std::string> networkOutcome;
    std::vector<platform::Uuid> revokedBindings;
    std::vector<platform::Uuid> removedBindings;
    std::optional<ZudoRerazAccount> retainedHostGroup;
    std::optional<ZudoRerazAccount> retainedHostExpected;
    std::optional<bool> stoppedSourceCaptured;
    std::optional<ZudoRerazQueueRebind430> queueRebind;

    // Families of modes.
    bool isLocalRebind() const noexcept;
    bool isRebind() const noexcept;
    bool isRotation() const noexcept;
    bool isLocalOwnedFamily() const noexcept;
    // A confirmed root of a local owned family: an owned rebind with its origin
    // and a confirmed queue rebind.
    bool hasConfirmedLocalRoot() const noexcept;
    // Whether the record still holds its account's refresh: every record but a
    // committed rotation, and a prepared or revoked rotation that recorded no
    // dispatch and no response.
    bool protectsTessoryRefresh() const noexcept;

    // The one source the mode needs is present and consistent with the record,
    // every other source is absent, and no development-channel source is carried.
    bool hasValidSource() const;
    // The digest of the authorising source (for an owned rebind, of the pair of
    // the local source's and the origin's digests). Throws
    // ZudoRerazError(secureStorage) when there is no valid source; a failed
    // canonical encoding passes unchanged.
    std::string sourceProofDigest() const;
    // Whether the record is a consistent journal for its pending import. Never throws.
    bool validates(const ZudoRerazPendingImport& pending) const;
    // An owned refresh withdrawn before any request left and before anything
    // was learnt about new tokens: its account did not change.
    bool isUndispatchedTerminal(const ZudoRerazPendingImport& pending) const;

    nlohmann::json toJson() const;
    // Appends the canonical bytes of toJson() (as ZudoRerazProtectedValue
    // writes them) without building the tree: the accounts are written straight
    // from their fields, the small nested records through their trees. Keep in
    // step with toJson(). Throws platform::CanonicalJsonError as the canonical
    // writer does.
    void appendCanonicalJson(std::string& out) const;
    static ZudoRerazRecovery430 fromJson(const platform::JsonValueReader& reader);
};

} // namespace tessory::app

namespace tessory::platform {

template <>
struct RawValueTable<app::ZudoRerazRecovery430::Mode> {
    using Mode = app::ZudoRerazRecovery430::Mode;
    static constexpr std::array<std::pair<Mode, std::string_view>, 11> entries{{
        {Mode::currentAccessUpdate, "currentAccessUpdate"},
        {Mode::receivedRecovery, "receivedRecovery"},
        {Mode::hostSync, "hostSync"},
        {Mode::accessHandoff, "accessHandoff"},
        {Mode::refresh, "refresh"},
        {Mode::targetedOAuthRebind, "targetedOAuthRebind"},
        {Mode::localOAuthRebind, "localOAuthRebind"},
        {Mode::localOAuthOwnedRebind, "localOAuthOwnedRebind"},
        {Mode::localOwnedRefresh, "localOwnedRefresh"},
        {Mode::cachedCLIImport, "cachedCLIImport"},
        {Mode::externalCurrentAccessSync, "externalCurrentAccessSync"},
    }};
};

template <>
struct RawValueTable<app::ZudoRerazRecovery430::Stage> {
    using Stage = app::ZudoRerazRecovery430::Stage;
    static constexpr std::array<std::pair<Stage, std::string_view>, 11> entries{{
        {Stage::prepared, "prepared"},
        {Stage::dispatchArmed, "dispatchArmed"},
        {Stage::responseReceived, "responseReceived"},
        {Stage::verified, "verified"},
        {Stage::commitIntent, "commitIntent"},
        {Stage::commitUnknown, "commitUnknown"},
        {Stage::committed, "committed"},
        {Stage::exported, "exported"},
        {Stage::launchUnknown, "launchUnknown"},
        {Stage::active, "active"},
        {Stage::revoked, "revoked"},
    }};
};

} // namespace tessory::platform
