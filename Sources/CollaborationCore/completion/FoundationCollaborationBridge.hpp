#pragma once
// A child task's completion, described by a small versioned record (the
// canonical completion descriptor) and turned into one event and one receipt
// of the foundation ledger. Every identifier of those records and the
// receipt's binding digest derive from the descriptor alone, by SHA-256 over
// a length-prefixed canonical text, so the same completion always gives the
// same records: delivered twice it is recorded once, and a different
// completion for the same attempt is refused by the ledger's stream rule.
//
// The bridge also maps a task card to a task identity and that to an
// execution requirement, and a detected integration to a safe observation. Values and pure functions, no state; any thread.
// `FoundationCollaborationCompletion::append` needs the ledger to itself.

#include "CollaborationCore/integrations/LocalIntegrationSnapshot.hpp"
#include "CollaborationCore/reports/CollaborationTaskCard.hpp"

#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/IdempotencyKey.hpp"
#include "TessoryFoundation/records/IntegrityMetadata.hpp"
#include "TessoryFoundation/seats/ExecutionPlacement.hpp"
#include "TessoryFoundation/seats/IntegrationAdapterContracts.hpp"
#include "TessoryFoundation/store/FoundationLedger.hpp"

#include "TessoryPlatform/base/CaseError.hpp"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

enum class FoundationCollaborationBridgeErrorCase {
    invalidTaskCard,
    nonAuthoritativeAvailability,
    invalidChildName,
    completionInvariantViolation,
    unsupportedDescriptorVersion,
};

} // namespace tessory::collaboration

// Before the error's class, so its message constructor sees the raw values.
namespace tessory::platform {

template <>
struct RawValueTable<collaboration::FoundationCollaborationBridgeErrorCase> {
    using Case = collaboration::FoundationCollaborationBridgeErrorCase;
    static constexpr std::array<std::pair<Case, std::string_view>, 5> entries{{
        {Case::invalidTaskCard, "invalidTaskCard"},
        {Case::nonAuthoritativeAvailability, "nonAuthoritativeAvailability"},
        {Case::invalidChildName, "invalidChildName"},
        {Case::completionInvariantViolation, "completionInvariantViolation"},
        {Case::unsupportedDescriptorVersion, "unsupportedDescriptorVersion"},
    }};
};

} // namespace tessory::platform

namespace tessory::collaboration {

class FoundationCollaborationBridgeError
    : public platform::CaseError<FoundationCollaborationBridgeErrorCase, std::runtime_error> {
public:
    explicit FoundationCollaborationBridgeError(Case errorCase);
};

// A record that does not decode: its fixed description ("Invalid canonical
// completion descriptor", "Invalid collaboration ownership binding", "Invalid
// collaboration completion invariant"), with the error that caused it.
class CollaborationCompletionDecodingError : public std::runtime_error {
public:
    CollaborationCompletionDecodingError(const char* description, std::exception_ptr underlying)
        : std::runtime_error(description), underlying_(std::move(underlying)) {}
    const std::exception_ptr& underlying() const noexcept { return underlying_; }

private:
    std::exception_ptr underlying_;
};

// 1 to 96 bytes of ASCII letters, digits, "-", "." and "_"; nothing trimmed.
bool isValidChildName(std::string_view name) noexcept;

struct FoundationCollaborationTaskIdentity {
    foundation::DomainID<foundation::TaskDomain> taskID;
    foundation::DomainID<foundation::ProjectDomain> projectID;
    foundation::DomainID<foundation::ConversationWorkerDomain> workerID;

    friend bool operator==(const FoundationCollaborationTaskIdentity&,
                           const FoundationCollaborationTaskIdentity&) = default;
};

struct FoundationCollaborationOwnershipBinding {
    foundation::DomainID<foundation::TaskDomain> parentTaskID;
    foundation::DomainID<foundation::TaskDomain> childTaskID;
    std::string childName;
    foundation::IntegrityMetadata payloadDigest;

    // Throws invalidChildName.
    static FoundationCollaborationOwnershipBinding make(foundation::DomainID<foundation::TaskDomain> parentTaskID,
                                                        foundation::DomainID<foundation::TaskDomain> childTaskID,
                                                        std::string childName,
                                                        foundation::IntegrityMetadata payloadDigest);

    friend bool operator==(const FoundationCollaborationOwnershipBinding&,
                           const FoundationCollaborationOwnershipBinding&) = default;
};

class CanonicalCompletionDescriptor {
public:
    static constexpr std::int64_t schemaVersion = 1;
    static constexpr std::string_view domain = "tessory.collaboration.completion.v1";

    // Throws unsupportedDescriptorVersion for any version but 1 (checked
    // first), then invalidChildName.
    CanonicalCompletionDescriptor(foundation::DomainID<foundation::ProjectDomain> projectID,
                                  foundation::DomainID<foundation::TaskDomain> parentTaskID,
                                  foundation::DomainID<foundation::TaskDomain> childTaskID, std::string childName,
                                  foundation::DomainID<foundation::ConversationWorkerDomain> workerID,
                                  foundation::DomainID<foundation::RunDomain> runID,
                                  foundation::DomainID<foundation::AttemptDomain> attemptID,
                                  foundation::DomainID<foundation::LeaseDomain> leaseID,
                                  foundation::IntegrityMetadata payloadDigest, std::int64_t version = schemaVersion);

    std::int64_t version() const noexcept { return version_; }
    const foundation::DomainID<foundation::ProjectDomain>& projectID() const noexcept { return projectID_; }
    const foundation::DomainID<foundation::TaskDomain>& parentTaskID() const noexcept { return parentTaskID_; }
    const foundation::DomainID<foundation::TaskDomain>& childTaskID() const noexcept { return childTaskID_; }
    const std::string& childName() const noexcept { return childName_; }
    const foundation::DomainID<foundation::ConversationWorkerDomain>& workerID() const noexcept { return workerID_; }
    const foundation::DomainID<foundation::RunDomain>& runID() const noexcept { return runID_; }
    const foundation::DomainID<foundation::AttemptDomain>& attemptID() const noexcept { return attemptID_; }
    const foundation::DomainID<foundation::LeaseDomain>& leaseID() const noexcept { return leaseID_; }
    const foundation::IntegrityMetadata& payloadDigest() const noexcept { return payloadDigest_; }

    // The length-prefixed pairs of one derivation ("10:derivation6:stream...").
    std::string canonicalData(std::string_view derivation, bool includePayload) const;

    FoundationCollaborationTaskIdentity identity() const;
    FoundationCollaborationOwnershipBinding ownership() const;
    // "collab-event-" + the digest of "event" with the payload; each derived
    // value throws what its identifier's validation throws.
    foundation::DomainID<foundation::EventDomain> eventID() const;
    // "collab-stream-" + the digest of "stream" without the payload: every
    // completion of one attempt shares it.
    foundation::FoundationEventStreamID executionStreamID() const;
    foundation::IdempotencyKey eventIdempotencyKey() const;
    foundation::DomainID<foundation::ReceiptDomain> receiptID() const;
    foundation::IntegrityMetadata descriptorDigest() const;
    foundation::FoundationCanonicalReceiptBinding receiptBinding() const;

    friend bool operator==(const CanonicalCompletionDescriptor&, const CanonicalCompletionDescriptor&) = default;

private:
    std::string derivedDigest(std::string_view derivation, bool includePayload) const;

    std::int64_t version_;
    foundation::DomainID<foundation::ProjectDomain> projectID_;
    foundation::DomainID<foundation::TaskDomain> parentTaskID_;
    foundation::DomainID<foundation::TaskDomain> childTaskID_;
    std::string childName_;
    foundation::DomainID<foundation::ConversationWorkerDomain> workerID_;
    foundation::DomainID<foundation::RunDomain> runID_;
    foundation::DomainID<foundation::AttemptDomain> attemptID_;
    foundation::DomainID<foundation::LeaseDomain> leaseID_;
    foundation::IntegrityMetadata payloadDigest_;
};

// The event and receipt of one completion; no value whose parts disagree can
// be made or decoded.
class FoundationCollaborationCompletion {
public:
    // Runs the completion check: FoundationCollaborationBridgeError
    // (invalidChildName, completionInvariantViolation) or a derivation's error.
    FoundationCollaborationCompletion(CanonicalCompletionDescriptor descriptor,
                                      FoundationCollaborationTaskIdentity identity,
                                      FoundationCollaborationOwnershipBinding ownership, foundation::FoundationEvent event,
                                      foundation::FoundationReceipt receipt);

    const CanonicalCompletionDescriptor& descriptor() const noexcept { return descriptor_; }
    const FoundationCollaborationTaskIdentity& identity() const noexcept { return identity_; }
    const FoundationCollaborationOwnershipBinding& ownership() const noexcept { return ownership_; }
    const foundation::FoundationEvent& event() const noexcept { return event_; }
    const foundation::FoundationReceipt& receipt() const noexcept { return receipt_; }

    // The event and then the receipt, together or not at all: a duplicate of
    // either counts as success, and on any refusal the ledger is as it was.
    // The cost does not grow with the ledger.
    void append(foundation::FoundationLedger& ledger) const;

    friend bool operator==(const FoundationCollaborationCompletion&, const FoundationCollaborationCompletion&) = default;

private:
    void validate() const;

    CanonicalCompletionDescriptor descriptor_;
    FoundationCollaborationTaskIdentity identity_;
    FoundationCollaborationOwnershipBinding ownership_;
    foundation::FoundationEvent event_;
    foundation::FoundationReceipt receipt_;
};

namespace FoundationCollaborationBridge {

// Not yet appended anywhere. The event's constructor refuses occurredAt later than observedAt.
FoundationCollaborationCompletion completion(const CanonicalCompletionDescriptor& descriptor,
                                             foundation::FoundationDate occurredAt, foundation::FoundationDate observedAt);
// invalidTaskCard before any identifier is checked; then the identifiers' own errors.
FoundationCollaborationTaskIdentity taskIdentity(const CollaborationTaskCard& card, std::string_view projectID,
                                                 std::string_view workerID);
foundation::ExecutionRequirement executionRequirement(const FoundationCollaborationTaskIdentity& identity,
                                                      std::vector<foundation::ExecutionCapability> capabilities,
                                                      foundation::ProjectContextScopes scopes);
// A detected integration as the foundation's safe observation. Availability
// is claimed only on trusted service evidence (else nonAuthoritativeAvailability);
// the identifier's own error passes through.
foundation::IntegrationSafeObservation integrationObservation(const LocalIntegrationRecord& record,
                                                              std::optional<foundation::FoundationDate> observedAt);

} // namespace FoundationCollaborationBridge

// JSON: the field names as keys. Decoding throws
// CollaborationCompletionDecodingError for anything wrong inside the object.
nlohmann::json toJson(const CanonicalCompletionDescriptor& descriptor);
nlohmann::json toJson(const FoundationCollaborationOwnershipBinding& ownership);
nlohmann::json toJson(const FoundationCollaborationTaskIdentity& identity);
nlohmann::json toJson(const FoundationCollaborationCompletion& completion);
CanonicalCompletionDescriptor decodeCompletionDescriptor(std::string_view json);
FoundationCollaborationOwnershipBinding decodeOwnershipBinding(std::string_view json);
FoundationCollaborationCompletion decodeCompletion(std::string_view json);

} // namespace tessory::collaboration
