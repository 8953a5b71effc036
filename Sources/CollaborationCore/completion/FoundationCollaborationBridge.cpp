/*
 * Builds the event and receipt for a finished child task from a descriptor, checks that the parts
 * agree, and moves them to and from JSON. Control starts at the descriptor, whose constructor
 * checks version and child name. Its derivation methods hash one canonical text under different
 * labels, and `completion` feeds the results into an event, then into a receipt that refers to
 * that event. The completion's constructor derives the same values again and compares them, so
 * built and decoded completions meet the same checks. `append` repeats those checks before it
 * hands both records to the ledger.
 */
#include "CollaborationCore/completion/FoundationCollaborationBridge.hpp"

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/store/FoundationLedgerSnapshot.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

namespace tessory::collaboration {

namespace f = foundation;
using Case = FoundationCollaborationBridgeErrorCase;

FoundationCollaborationBridgeError::FoundationCollaborationBridgeError(Case errorCase) : CaseError(errorCase) {}

namespace {

[[noreturn]] void fail(Case errorCase) { throw FoundationCollaborationBridgeError(errorCase); }

// Each part is written as its byte count, a colon and its bytes, so key "project" with value "p1"
// gives "7:project2:p1". The counts fix where each part ends: without them "ab" followed by "c"
// and "a" followed by "bc" would give the same text, and different descriptors could share a
// digest. An empty value still leaves its mark as "0:".
void appendPair(std::string& text, std::string_view key, std::string_view value) {
    text += std::to_string(key.size());
    text += ':';
    text += key;
    text += std::to_string(value.size());
    text += ':';
    text += value;
}

// Folds every failed check into one error case, so the error does not tell which of the
// comparisons in `validate` failed.
void require(bool holds) {
    if (!holds) fail(Case::completionInvariantViolation);
}

} // namespace

bool isValidChildName(std::string_view name) noexcept {
    // The limit counts bytes. Since the loop below admits ASCII alone, bytes and characters agree
    // for any name that passes.
    if (name.empty() || name.size() > 96) return false;
    for (const char c : name) {
        // Spelled-out ranges keep the answer independent of the locale. Bytes of a multi-byte
        // UTF-8 character lie outside all of them, whether `char` is signed or not. So "fix-2.a"
        // passes, while "fix 2" fails at the space.
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '.' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

// The struct's fields are public, so a value built directly skips the name check; going through
// here applies it. Both task IDs have the same type, so swapping parent and child still compiles,
// and the order of arguments needs care at each call.
FoundationCollaborationOwnershipBinding FoundationCollaborationOwnershipBinding::make(
    f::DomainID<f::TaskDomain> parentTaskID, f::DomainID<f::TaskDomain> childTaskID, std::string childName,
    f::IntegrityMetadata payloadDigest) {
    if (!isValidChildName(childName)) fail(Case::invalidChildName);
    return {std::move(parentTaskID), std::move(childTaskID), std::move(childName), std::move(payloadDigest)};
}

CanonicalCompletionDescriptor::CanonicalCompletionDescriptor(
    f::DomainID<f::ProjectDomain> projectID, f::DomainID<f::TaskDomain> parentTaskID,
    f::DomainID<f::TaskDomain> childTaskID, std::string childName, f::DomainID<f::ConversationWorkerDomain> workerID,
    f::DomainID<f::RunDomain> runID, f::DomainID<f::AttemptDomain> attemptID, f::DomainID<f::LeaseDomain> leaseID,
    f::IntegrityMetadata payloadDigest, std::int64_t version)
    : version_(version), projectID_(std::move(projectID)), parentTaskID_(std::move(parentTaskID)),
      childTaskID_(std::move(childTaskID)), childName_(std::move(childName)), workerID_(std::move(workerID)),
      runID_(std::move(runID)), attemptID_(std::move(attemptID)), leaseID_(std::move(leaseID)),
      payloadDigest_(std::move(payloadDigest)) {
    // Both checks read the members, not the parameters, because `childName` has already been moved
    // from by the time the body runs. A throw here means no descriptor comes into being, so the
    // methods below can rely on version 1 and a valid name.
    if (version_ != schemaVersion) fail(Case::unsupportedDescriptorVersion);
    if (!isValidChildName(childName_)) fail(Case::invalidChildName);
}

// The labels, their order and the pair format are all part of the hashed text. Changing any of
// them changes every derived identifier, and completions stored earlier would then fail `validate`
// when decoded. Keys are written next to the values, so equal IDs in different roles, such as
// parent and child, stay distinguishable.
std::string CanonicalCompletionDescriptor::canonicalData(std::string_view derivation, bool includePayload) const {
    std::string text;
    text.reserve(512);
    appendPair(text, "derivation", derivation);
    appendPair(text, "schema", std::to_string(version_));
    appendPair(text, "domain", domain);
    appendPair(text, "project", projectID_.rawValue());
    appendPair(text, "parent", parentTaskID_.rawValue());
    appendPair(text, "child", childTaskID_.rawValue());
    appendPair(text, "childName", childName_);
    appendPair(text, "worker", workerID_.rawValue());
    appendPair(text, "run", runID_.rawValue());
    appendPair(text, "attempt", attemptID_.rawValue());
    appendPair(text, "lease", leaseID_.rawValue());
    // Without the payload the whole pair is left out, key included. Two descriptors that differ
    // only in their payload digest then give identical text.
    if (includePayload) appendPair(text, "payload", payloadDigest_.digest());
    return text;
}

// The derivation label is the first pair of the hashed text, so "event" and "receipt" give
// different digests although all the other fields are the same.
std::string CanonicalCompletionDescriptor::derivedDigest(std::string_view derivation, bool includePayload) const {
    return platform::sha256Hex(canonicalData(derivation, includePayload));
}

FoundationCollaborationTaskIdentity CanonicalCompletionDescriptor::identity() const {
    return {childTaskID_, projectID_, workerID_};
}

// Goes through `make`, which checks the child name once more and can therefore throw
// `invalidChildName` like any other caller of it.
FoundationCollaborationOwnershipBinding CanonicalCompletionDescriptor::ownership() const {
    return FoundationCollaborationOwnershipBinding::make(parentTaskID_, childTaskID_, childName_, payloadDigest_);
}

// Including the payload means that a changed result gets another event ID, while a repeated
// delivery of the same descriptor gets the same one. The times given to `completion` are not
// hashed, so they do not affect the ID.
f::DomainID<f::EventDomain> CanonicalCompletionDescriptor::eventID() const {
    return f::DomainID<f::EventDomain>::validating("collab-event-" + derivedDigest("event", true));
}

// Leaving out the payload makes rival results of one attempt meet in one stream. With payload
// digests A and B and all else equal, the event IDs, keys and receipt IDs differ, but both events
// claim sequence 1 of the same stream. Run, attempt and lease are hashed, so a change in any of
// them opens another stream.
f::FoundationEventStreamID CanonicalCompletionDescriptor::executionStreamID() const {
    return f::FoundationEventStreamID::validating("collab-stream-" + derivedDigest("stream", false));
}

// Uses a label of its own, so the key does not carry the same digest as the event ID.
f::IdempotencyKey CanonicalCompletionDescriptor::eventIdempotencyKey() const {
    return f::IdempotencyKey::validating("collab-event-key-v1:" + derivedDigest("event-key", true));
}

f::DomainID<f::ReceiptDomain> CanonicalCompletionDescriptor::receiptID() const {
    return f::DomainID<f::ReceiptDomain>::validating("collab-receipt-" + derivedDigest("receipt", true));
}

// Covers every field that `canonicalData` writes, payload included, so a receipt carrying this
// digest is tied to one exact descriptor and not merely to its task.
f::IntegrityMetadata CanonicalCompletionDescriptor::descriptorDigest() const {
    return f::IntegrityMetadata(f::IntegrityMetadata::Algorithm::sha256, derivedDigest("descriptor", true));
}

// The 1 here must stay equal to the schema version that `validate` demands of the receipt's
// binding, or every new completion would be refused.
f::FoundationCanonicalReceiptBinding CanonicalCompletionDescriptor::receiptBinding() const {
    return f::FoundationCanonicalReceiptBinding(1, descriptorDigest());
}

FoundationCollaborationCompletion::FoundationCollaborationCompletion(CanonicalCompletionDescriptor descriptor,
                                                                     FoundationCollaborationTaskIdentity identity,
                                                                     FoundationCollaborationOwnershipBinding ownership,
                                                                     f::FoundationEvent event, f::FoundationReceipt receipt)
    : descriptor_(std::move(descriptor)), identity_(std::move(identity)), ownership_(std::move(ownership)),
      event_(std::move(event)), receipt_(std::move(receipt)) {
    // Runs after the parts have been moved into the members, since it compares those. If it
    // throws, construction fails and the caller gets no object.
    validate();
}

// Derives all expected values first and compares afterwards, so an error from a derivation comes
// out before any `completionInvariantViolation`. The expected values come from the descriptor
// alone; the other four parts are measured against it or against each other.
void FoundationCollaborationCompletion::validate() const {
    const auto expectedOwnership = descriptor_.ownership();
    const auto stream = descriptor_.executionStreamID();
    const auto eventID = descriptor_.eventID();
    const auto eventKey = descriptor_.eventIdempotencyKey();
    const auto receiptID = descriptor_.receiptID();
    const auto digest = descriptor_.descriptorDigest();
    require(identity_.taskID == descriptor_.childTaskID() && identity_.projectID == descriptor_.projectID() &&
            identity_.workerID == descriptor_.workerID());
    require(ownership_ == expectedOwnership);
    require(ownership_.childTaskID == identity_.taskID);
    require(event_.projectID() == identity_.projectID && event_.taskID() == identity_.taskID);
    require(receipt_.taskID() == identity_.taskID && receipt_.conversationWorkerID() == identity_.workerID);
    require(receipt_.eventID() == event_.eventID());
    // A completion is the sole opening event of its stream: sequence 1 with no direct parent.
    // `completion` writes exactly these values, so the two places must change together.
    require(event_.owner() == f::FoundationComponent::collaboration && event_.sequence() == 1 &&
            !event_.directParentEventID());
    require(event_.streamID() == stream && event_.eventID() == eventID && event_.idempotencyKey() == eventKey);
    require(receipt_.receiptID() == receiptID);
    const auto& binding = receipt_.canonicalBinding();
    // The binding may be absent, so it is tested before it is dereferenced. A receipt without one
    // is refused.
    require(binding && binding->schemaVersion() == 1 && binding->digest() == digest);
    // One payload digest must appear in the ownership, the event and the receipt. This keeps a
    // receipt for one result from being paired with the event of another.
    require(ownership_.payloadDigest == event_.contentDigest() && ownership_.payloadDigest == receipt_.resultDigest() &&
            event_.contentDigest() == receipt_.resultDigest());
}

void FoundationCollaborationCompletion::append(f::FoundationLedger& ledger) const {
    // Checked again before the ledger is touched, so a failed check throws with nothing appended.
    validate();
    ledger.appendTogether(event_, receipt_);
}

namespace FoundationCollaborationBridge {

FoundationCollaborationCompletion completion(const CanonicalCompletionDescriptor& descriptor, f::FoundationDate occurredAt,
                                             f::FoundationDate observedAt) {
    auto identity = descriptor.identity();
    auto ownership = descriptor.ownership();
    auto eventID = descriptor.eventID();
    auto stream = descriptor.executionStreamID();
    auto eventKey = descriptor.eventIdempotencyKey();
    // The literal 1, the empty parent and the collaboration owner are what `validate` requires.
    // The event has to exist before the receipt, which takes its event ID from it.
    f::FoundationEvent event(eventID, descriptor.projectID(), descriptor.childTaskID(), 1, stream, std::nullopt,
                             occurredAt, observedAt, eventKey, descriptor.payloadDigest(),
                             f::FoundationComponent::collaboration);
    const auto receiptID = descriptor.receiptID();
    f::FoundationReceipt receipt(receiptID, descriptor.childTaskID(), descriptor.workerID(), descriptor.runID(),
                                 descriptor.attemptID(), descriptor.leaseID(), event.eventID(), descriptor.payloadDigest(),
                                 occurredAt, observedAt, descriptor.receiptBinding());
    // The event is moved only now, after the receipt has read its ID. The constructor then derives
    // everything a second time, so a mismatch between this function and `validate` shows up as an
    // exception here.
    return FoundationCollaborationCompletion(descriptor, std::move(identity), std::move(ownership), std::move(event),
                                             std::move(receipt));
}

FoundationCollaborationTaskIdentity taskIdentity(const CollaborationTaskCard& card, std::string_view projectID,
                                                 std::string_view workerID) {
    if (!card.validationIssues().empty()) fail(Case::invalidTaskCard);
    // Task, project and worker are validated in separate statements, so when several are bad the
    // error is that of the first in this order.
    auto task = f::DomainID<f::TaskDomain>::validating(card.taskID);
    auto project = f::DomainID<f::ProjectDomain>::validating(projectID);
    auto worker = f::DomainID<f::ConversationWorkerDomain>::validating(workerID);
    return {std::move(task), std::move(project), std::move(worker)};
}

f::ExecutionRequirement executionRequirement(const FoundationCollaborationTaskIdentity& identity,
                                             std::vector<f::ExecutionCapability> capabilities,
                                             f::ProjectContextScopes scopes) {
    // Only the task and worker go into the requirement; the identity's project ID is not passed
    // on. The scopes come from the caller as given.
    return f::ExecutionRequirement::make(identity.taskID, identity.workerID, std::move(capabilities), std::move(scopes));
}

} // namespace FoundationCollaborationBridge

namespace {

template <class T>
nlohmann::json encoded(const T& value) {
    return f::encodeJson(value);
}

// Fields are read in a fixed order, and the first that fails decides the underlying error. The
// constructor's own checks come after all the reads: version 2 with child name "a b" reports the
// version, not the name.
CanonicalCompletionDescriptor readDescriptor(platform::JsonValueReader value) {
    auto object = value.object();
    auto projectID = f::decodeMember<f::DomainID<f::ProjectDomain>>(object, "projectID");
    auto parentTaskID = f::decodeMember<f::DomainID<f::TaskDomain>>(object, "parentTaskID");
    auto childTaskID = f::decodeMember<f::DomainID<f::TaskDomain>>(object, "childTaskID");
    auto childName = object.required("childName").readString();
    auto workerID = f::decodeMember<f::DomainID<f::ConversationWorkerDomain>>(object, "workerID");
    auto runID = f::decodeMember<f::DomainID<f::RunDomain>>(object, "runID");
    auto attemptID = f::decodeMember<f::DomainID<f::AttemptDomain>>(object, "attemptID");
    auto leaseID = f::decodeMember<f::DomainID<f::LeaseDomain>>(object, "leaseID");
    auto payloadDigest = f::decodeMember<f::IntegrityMetadata>(object, "payloadDigest");
    // The version is read from the document and passed on explicitly, so the constructor's default
    // never stands in for it.
    const auto version = object.required("version").readInt64();
    return {std::move(projectID), std::move(parentTaskID), std::move(childTaskID), std::move(childName),
            std::move(workerID),  std::move(runID),        std::move(attemptID),   std::move(leaseID),
            std::move(payloadDigest), version};
}

FoundationCollaborationOwnershipBinding readOwnership(platform::JsonValueReader value) {
    auto object = value.object();
    auto parent = f::decodeMember<f::DomainID<f::TaskDomain>>(object, "parentTaskID");
    auto child = f::decodeMember<f::DomainID<f::TaskDomain>>(object, "childTaskID");
    auto name = object.required("childName").readString();
    auto digest = f::decodeMember<f::IntegrityMetadata>(object, "payloadDigest");
    // Built through `make` so that a decoded child name obeys the same rule as one set in code.
    return FoundationCollaborationOwnershipBinding::make(std::move(parent), std::move(child), std::move(name),
                                                         std::move(digest));
}

FoundationCollaborationTaskIdentity readIdentity(platform::JsonValueReader value) {
    auto object = value.object();
    auto task = f::decodeMember<f::DomainID<f::TaskDomain>>(object, "taskID");
    auto project = f::decodeMember<f::DomainID<f::ProjectDomain>>(object, "projectID");
    auto worker = f::decodeMember<f::DomainID<f::ConversationWorkerDomain>>(object, "workerID");
    return {std::move(task), std::move(project), std::move(worker)};
}

// The top-level value must be an object (else the reader's own error); any
// failure inside it becomes the record's decoding error.
template <class Read>
auto decodeObject(std::string_view document, const char* description, Read read) {
    // Parsing stands outside the `try`, so malformed text surfaces as the parser's own error and
    // not as a decoding error of the record. The tree is a local that lives until `read` has
    // returned.
    const auto tree = platform::parseStrictJson(document);
    platform::JsonValueReader value(tree);
    (void)value.object();
    try {
        return read(value);
    } catch (...) {
        // Keeps the original exception, whatever its type, so a caller can rethrow `underlying()`
        // to tell, say, a bad version from a broken invariant. The description alone names just
        // the kind of record.
        throw CollaborationCompletionDecodingError(description, std::current_exception());
    }
}

} // namespace

// The keys must match those in `readDescriptor`. nlohmann makes an object out of a brace list when
// each element is a pair that starts with a string, so an entry of another shape would turn the
// whole result into an array.
nlohmann::json toJson(const CanonicalCompletionDescriptor& descriptor) {
    return {{"version", descriptor.version()},
            {"projectID", encoded(descriptor.projectID())},
            {"parentTaskID", encoded(descriptor.parentTaskID())},
            {"childTaskID", encoded(descriptor.childTaskID())},
            {"childName", descriptor.childName()},
            {"workerID", encoded(descriptor.workerID())},
            {"runID", encoded(descriptor.runID())},
            {"attemptID", encoded(descriptor.attemptID())},
            {"leaseID", encoded(descriptor.leaseID())},
            {"payloadDigest", encoded(descriptor.payloadDigest())}};
}

nlohmann::json toJson(const FoundationCollaborationOwnershipBinding& ownership) {
    return {{"parentTaskID", encoded(ownership.parentTaskID)},
            {"childTaskID", encoded(ownership.childTaskID)},
            {"childName", ownership.childName},
            {"payloadDigest", encoded(ownership.payloadDigest)}};
}

nlohmann::json toJson(const FoundationCollaborationTaskIdentity& identity) {
    return {{"taskID", encoded(identity.taskID)},
            {"projectID", encoded(identity.projectID)},
            {"workerID", encoded(identity.workerID)}};
}

// Identity, ownership and the two records are written out although they follow largely from the
// descriptor; `decodeCompletion` requires all five and compares them again.
nlohmann::json toJson(const FoundationCollaborationCompletion& completion) {
    return {{"descriptor", toJson(completion.descriptor())},
            {"identity", toJson(completion.identity())},
            {"ownership", toJson(completion.ownership())},
            {"event", encoded(completion.event())},
            {"receipt", encoded(completion.receipt())}};
}

CanonicalCompletionDescriptor decodeCompletionDescriptor(std::string_view document) {
    return decodeObject(document, "Invalid canonical completion descriptor", readDescriptor);
}

FoundationCollaborationOwnershipBinding decodeOwnershipBinding(std::string_view document) {
    return decodeObject(document, "Invalid collaboration ownership binding", readOwnership);
}

FoundationCollaborationCompletion decodeCompletion(std::string_view document) {
    return decodeObject(document, "Invalid collaboration completion invariant", [](platform::JsonValueReader value) {
        auto object = value.object();
        auto descriptor = readDescriptor(object.required("descriptor"));
        auto identity = readIdentity(object.required("identity"));
        auto ownership = readOwnership(object.required("ownership"));
        auto event = f::decodeMember<f::FoundationEvent>(object, "event");
        auto receipt = f::decodeMember<f::FoundationReceipt>(object, "receipt");
        // The constructor derives the identifiers anew from the decoded descriptor. A document
        // whose receipt ID was altered parses well but fails here, and the caller sees a decoding
        // error with `completionInvariantViolation` underneath.
        return FoundationCollaborationCompletion(std::move(descriptor), std::move(identity), std::move(ownership),
                                                 std::move(event), std::move(receipt));
    });
}

} // namespace tessory::collaboration
