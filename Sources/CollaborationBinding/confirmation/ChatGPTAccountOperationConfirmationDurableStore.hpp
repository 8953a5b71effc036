#pragma once
// Keeps the confirmation artefact of one store binding in a seat's record
// store and moves it through propose, confirm, consume, expire and revoke.
// Each write operation checks that the trusted input belongs to this store,
// authorises (the writeRecords operation authorization and the writer lease),
// reads the record, re-derives from the trusted input what it must hold,
// applies one transition and writes the result by compare-and-write on the
// record's revision. Repeating an operation that already took effect answers
// duplicate and writes nothing.
//
// Fails closed: whatever does not match exactly is an error and the stored
// record stays as it was; the single write is each operation's last step.
// No repair: a record needing recovery stays so until the record store's own
// recovery restores it. Reads no clock.
//
// Thread-safe as the record store is: the value holds no lock of its own and
// races between writers end in revisionConflict for the loser.
//
// Record envelope: the artefact's revision, createdAt = proposedAt, updatedAt
// = the artefact's, producer hostArtifact without source, the payload digest.

#include "CollaborationBinding/confirmation/ChatGPTAccountOperationConfirmationReducer.hpp"

#include "TessoryAppStorageRuntime/seats/AccountSeatStorageRuntime.hpp"

#include <filesystem>
#include <string_view>

namespace tessory::binding {

struct ChatGPTAccountOperationConfirmationStoreLoadOutcome {
    enum class Kind { loaded, recoveryRequired, migrationRequired, futureUnsupported, unavailable };
    Kind kind;
    // With loaded: the artefact and its record's revision.
    std::optional<ChatGPTDurableAccountOperationConfirmationArtifact> artifact{};
    std::uint64_t revision = 0;
};

struct ChatGPTAccountOperationConfirmationStoreSaveResult {
    enum class Kind { applied, duplicate };
    Kind kind;
    std::uint64_t revision;

    static ChatGPTAccountOperationConfirmationStoreSaveResult applied(std::uint64_t revision) {
        return {Kind::applied, revision};
    }
    static ChatGPTAccountOperationConfirmationStoreSaveResult duplicate(std::uint64_t revision) {
        return {Kind::duplicate, revision};
    }
    friend bool operator==(const ChatGPTAccountOperationConfirmationStoreSaveResult&,
                           const ChatGPTAccountOperationConfirmationStoreSaveResult&) = default;
};

// Whether `child`, normalised, lies strictly below `root`, compared component
// by component: "<root>/../elsewhere" and the root itself do not.
bool pathLiesStrictlyBelow(const std::filesystem::path& child, const std::filesystem::path& root);

class ChatGPTAccountOperationConfirmationDurableStore {
public:
    // Reached between propose's read and its write, where another writer may act.
    static constexpr std::string_view beforeProposalSaveFaultPoint =
        "ChatGPTAccountOperationConfirmationDurableStore.beforeProposalSave";

    using Artifact = ChatGPTDurableAccountOperationConfirmationArtifact;
    using LoadOutcome = ChatGPTAccountOperationConfirmationStoreLoadOutcome;
    using SaveResult = ChatGPTAccountOperationConfirmationStoreSaveResult;
    using OperationAuthorization = storage::AppManagedStorageOperationAuthorization;
    using WriteAuthorization = foundation::StoreWriteAuthorization;

    // Throws bindingMismatch unless session and profile name the same seat and
    // root and the profile's host root and Codex home lie strictly below the
    // seat's runtime root. Touches no file.
    ChatGPTAccountOperationConfirmationDurableStore(const storage::AccountSeatStorageSession& session,
                                                    const ChatGPTAccountSeatHostProfile& profile,
                                                    DomainID<foundation::RecordDomain> recordID);

    const ChatGPTAccountOperationConfirmationStoreBinding& binding() const noexcept { return binding_; }
    const DomainID<foundation::ExecutionSeatDomain>& seatID() const noexcept { return seatID_; }

    LoadOutcome loadAuthorized(const OperationAuthorization& operationAuthorization, const WriteAuthorization& write,
                               FoundationDate at) const;

    SaveResult propose(const ChatGPTAccountOperationConfirmationTrustedInput& trusted,
                       const OperationAuthorization& operationAuthorization, const WriteAuthorization& write,
                       FoundationDate at) const;
    SaveResult confirm(const ChatGPTAccountOperationConfirmationTrustedInput& trusted,
                       const ChatGPTAccountOperationConfirmationAuthority& authority,
                       const OperationAuthorization& operationAuthorization, const WriteAuthorization& write,
                       FoundationDate at) const;
    SaveResult consume(const ChatGPTAccountOperationConfirmationTrustedInput& trusted,
                       const ChatGPTAccountOperationConfirmationAuthority& authority,
                       const OperationAuthorization& operationAuthorization, const WriteAuthorization& write,
                       FoundationDate at) const;
    SaveResult expire(const ChatGPTAccountOperationConfirmationTrustedInput& trusted,
                      const ChatGPTAccountOperationConfirmationAuthority& authority,
                      const OperationAuthorization& operationAuthorization, const WriteAuthorization& write,
                      FoundationDate at) const;
    // Without an authority the proposal is revoked, with one the confirmed artefact.
    SaveResult revoke(const ChatGPTAccountOperationConfirmationTrustedInput& trusted,
                      const std::optional<ChatGPTAccountOperationConfirmationAuthority>& authority,
                      const OperationAuthorization& operationAuthorization, const WriteAuthorization& write,
                      FoundationDate at) const;

private:
    enum class Successor { confirm, consume, expire, revoke };

    void checkBinding(const ChatGPTAccountOperationConfirmationTrustedInput& trusted) const;
    void authorize(const OperationAuthorization& operationAuthorization, const WriteAuthorization& write,
                   FoundationDate at) const;
    SaveResult write(const Artifact& artifact, std::optional<std::uint64_t> expectedRevision,
                     const OperationAuthorization& operationAuthorization, const WriteAuthorization& write,
                     FoundationDate at) const;
    SaveResult transition(const ChatGPTAccountOperationConfirmationTrustedInput& trusted,
                          const std::optional<ChatGPTAccountOperationConfirmationAuthority>& authority,
                          const OperationAuthorization& operationAuthorization, const WriteAuthorization& write,
                          FoundationDate at, std::uint64_t predecessorRevision, Successor successor) const;

    storage::AccountSeatStorageSession session_;
    DomainID<foundation::ExecutionSeatDomain> seatID_;
    ChatGPTAccountOperationConfirmationStoreBinding binding_;
};

} // namespace tessory::binding
