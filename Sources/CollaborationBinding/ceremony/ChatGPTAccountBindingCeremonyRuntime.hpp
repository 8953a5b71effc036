#pragma once
// Carries out the account-binding ceremony of one seat from an accepted
// operation: derives a deterministic descriptor, keeps exactly one journal
// record per confirmation artefact in the seat's record store ("account-
// ceremony-" and 48 digits of the artefact identifier's digest), asks the
// host for the official login start (manual authorization) or records at once
// that desktop delegation is unsupported (adoption), journals the answer, and
// finally records a verified read of the destination account.
//
// Fails closed and never performs a credential operation: every journal has
// its three flags false, every projection says nothing will execute and the
// live adapter is deferred. The production constructor installs the
// unavailable host client, so a manual ceremony ends deferred and an adoption
// ceremony desktopDelegationUnsupported.
//
// Each step writes one whole envelope by compare-and-write on the revision,
// after the writeRecords authorization and the writer lease were validated
// again at the time of the step; two concurrent begins end in
// revisionConflict for the second writer. Outcomes that cannot be journalled
// safely are projection states (recoveryRequired, unavailable), not errors.
// The runtime holds no mutable state; calls may run concurrently on any
// thread. The clock is read when an operation starts and after the host
// answered; only begin observes its std::stop_token.

#include "CollaborationBinding/ceremony/ChatGPTAccountBindingCeremonyRecords.hpp"
#include "CollaborationBinding/driver/ChatGPTAccountOperationConfirmationReconciler.hpp"

#include "TessoryAppStorageRuntime/seats/AccountSeatStorageRuntime.hpp"

#include <functional>
#include <memory>
#include <stop_token>

namespace tessory::binding {

namespace CeremonyConstants {
inline constexpr std::string_view attemptBindingDomain = "tessory.chatgpt.account-binding-ceremony.v1";
inline constexpr std::string_view recordIdentifierDomain = "tessory.chatgpt.account-binding-ceremony-record.v1";
inline constexpr std::string_view recordIdentifierPrefix = "account-ceremony-";
inline constexpr std::size_t recordIdentifierDigestCharacters = 48;
inline constexpr std::string_view appServerMethod = "account/login/start";
inline constexpr std::string_view loginType = "chatgptDeviceCode";
inline constexpr double maximumDestinationObservationAge = 300; // seconds
// Reached by begin after a read that found no journal, before it writes one.
inline constexpr std::string_view beforePreparedSaveFaultPoint = "ChatGPTAccountBindingCeremonyRuntime.beforePreparedSave";
} // namespace CeremonyConstants

class ChatGPTAccountBindingCeremonyRuntime {
public:
    using Clock = std::function<FoundationDate()>;
    using Projection = ChatGPTAccountBindingCeremonyProjection;
    using Journal = ChatGPTAccountBindingCeremonyJournal;
    using OperationAuthorization = storage::AppManagedStorageOperationAuthorization;
    using WriteAuthorization = foundation::StoreWriteAuthorization;

    // The unavailable host client and the system clock. Throws bindingMismatch
    // unless session and profile carry the same seat and root reference.
    ChatGPTAccountBindingCeremonyRuntime(storage::AccountSeatStorageSession session,
                                         ChatGPTAccountSeatHostProfile profile);
    // The same with another client or clock (fixtures).
    ChatGPTAccountBindingCeremonyRuntime(storage::AccountSeatStorageSession session,
                                         ChatGPTAccountSeatHostProfile profile,
                                         std::shared_ptr<ChatGPTAccountBindingCeremonyHostClient> client, Clock clock);

    Projection begin(const ChatGPTAcceptedAccountBindingOperation& accepted,
                     const OperationAuthorization& operationAuthorization, const WriteAuthorization& write,
                     std::stop_token stop = {}) const;
    Projection recover(const ChatGPTAcceptedAccountBindingOperation& accepted,
                       const OperationAuthorization& operationAuthorization, const WriteAuthorization& write) const;
    Projection verifyDestinationAccountRead(const ChatGPTAcceptedAccountBindingOperation& accepted,
                                            const codexintegration::CodexAccountSessionSnapshot& snapshot,
                                            const OperationAuthorization& operationAuthorization,
                                            const WriteAuthorization& write) const;

    // The journal record of an artefact: depends on its identifier alone.
    static DomainID<foundation::RecordDomain>
    recordID(const ChatGPTAccountOperationConfirmationArtifactID& confirmationArtifactID);
    static bool isFreshAuthoritativeDestination(const codexintegration::CodexAccountSessionSnapshot& snapshot,
                                                FoundationDate at);

private:
    enum class LoadKind { loaded, unavailable, recoveryRequired };
    struct Loaded {
        LoadKind kind;
        std::optional<Journal> journal{};
    };

    Journal makePreparedJournal(const ChatGPTAcceptedAccountBindingOperation& accepted, FoundationDate at) const;
    static Journal terminal(const Journal& from, ChatGPTAccountBindingCeremonyState state,
                            std::optional<IntegrityMetadata> observationBinding, FoundationDate at);
    Projection apply(const ChatGPTAccountBindingCeremonyHostResult& result, const Journal& journal,
                     const DomainID<foundation::RecordDomain>& id, const OperationAuthorization& operationAuthorization,
                     const WriteAuthorization& write, FoundationDate at) const;

    void authorize(const OperationAuthorization& operationAuthorization, const WriteAuthorization& write,
                   FoundationDate at) const;
    Loaded read(const DomainID<foundation::RecordDomain>& id) const;
    void save(const Journal& journal, const DomainID<foundation::RecordDomain>& id,
              std::optional<std::uint64_t> expectedRevision, const WriteAuthorization& write, FoundationDate at) const;
    ChatGPTAccountBindingCeremonyHostRequest hostRequest(const Journal& journal) const;
    static Projection projectionOf(const Journal& journal);

    storage::AccountSeatStorageSession session_;
    ChatGPTAccountSeatHostProfile profile_;
    std::shared_ptr<ChatGPTAccountBindingCeremonyHostClient> client_;
    Clock clock_;
};

} // namespace tessory::binding
