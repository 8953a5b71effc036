// The binding ceremony's pure steps: the reconciler's full replay of a
// consumed confirmation, and reading the artefact and the ceremony journal
// from their stored bytes.

#include "CollaborationBinding/ceremony/ChatGPTAccountBindingCeremonyRecords.hpp"
#include "CollaborationBinding/driver/ChatGPTAccountOperationConfirmationReconciler.hpp"

#include <benchmark/benchmark.h>

namespace tessory::binding {
namespace {

using foundation::DomainID;
using foundation::FoundationMilliseconds;

// Builds one consumed confirmation in memory, then times three things on it: accepting it again
// through the reconciler, decoding it from JSON bytes, and decoding a journal that refers to it.
// Every benchmark prepares its input before its loop, so only the replay or the parsing is timed.
// All times are offsets in seconds from one fixed instant, so they keep their order whatever the
// clock says: benchTime(10) is 10,000 ms after benchTime(0).
FoundationDate benchTime(double seconds) { return foundation::dateFromMillisecondsSince1970(3e12 + seconds * 1000); }

// The three inputs of one replay. They belong together: the authority names the artefact's
// proposal, and the proposal was made from the trusted input.
struct Confirmation {
    ChatGPTAccountOperationConfirmationTrustedInput trusted;
    ChatGPTDurableAccountOperationConfirmationArtifact consumed;
    ChatGPTAccountOperationConfirmationAuthority authority;
};

// Runs the steps in the order their results depend on: plan, prepare, propose, confirm, consume.
// The proposal is made at 0 s, confirmed at 10 s and consumed at 20 s.
Confirmation makeConfirmation() {
    const std::map<std::string, std::string> environment{{"CODEX_HOME", "/seats/a/ChatGPTHost/v1/codex-home"}};
    const ChatGPTAccountSeatHostProfile profile{
        {},
        DomainID<foundation::ExecutionSeatDomain>("seat-a"),
        foundation::StorageRootReference(DomainID<foundation::StorageRootReferenceDomain>("root-a"),
                                         foundation::StorageRootOwnership::appManaged, std::nullopt),
        "/seats/a/ChatGPTHost/v1",
        "/seats/a/ChatGPTHost/v1/codex-home",
        {storage::ChatGPTAccountSeatHostOperation::loginDeviceCode, {"login"}, environment},
        {storage::ChatGPTAccountSeatHostOperation::appServer, {"app-server"}, environment}};
    const auto admission = codexintegration::ChatGPTAccountBindingAdmission::plan(
        codexintegration::ChatGPTAccountBindingRequest::manual, std::nullopt);
    ChatGPTAccountBindingWorkflowSupervisor supervisor;
    const auto workflow = supervisor.prepare(profile, admission, benchTime(0), 300);
    // The storage root named here is "root-a", the same one the profile carries.
    ChatGPTAccountOperationConfirmationTrustedInput trusted{
        profile, admission, workflow, std::nullopt,
        {DomainID<foundation::StorageRootReferenceDomain>("root-a"), DomainID<foundation::RecordDomain>("confirmation")}};
    const auto proposal = ChatGPTAccountOperationConfirmationReducer::propose(trusted, benchTime(0));
    // Needs the proposal's artefact identifier, so it can only be built after the proposal. Its
    // two times, 10 s and 200 s, enclose the later consumption and replay.
    const ChatGPTAccountOperationConfirmationAuthority authority{proposal.artifactID, benchTime(10), benchTime(200)};
    const auto consumed = ChatGPTAccountOperationConfirmationReducer::consume(
        ChatGPTAccountOperationConfirmationReducer::confirm(proposal, authority, benchTime(10)), 2, benchTime(20));
    return {std::move(trusted), consumed, authority};
}

// Replays at 30 s, after the consumption at 20 s. The same confirmation serves each iteration.
void BM_ReconcilerReplay(benchmark::State& state) {
    const auto confirmation = makeConfirmation();
    for (auto _ : state) {
        auto accepted = ChatGPTAccountOperationConfirmationReconciler::accept(
            confirmation.trusted, confirmation.consumed, confirmation.authority, benchTime(30));
        benchmark::DoNotOptimize(accepted);
    }
}
BENCHMARK(BM_ReconcilerReplay);

// Encodes once, then times both halves of a read: bytes to JSON tree, and tree to typed artefact.
void BM_ArtifactRead(benchmark::State& state) {
    const auto bytes = foundation::canonicalBytes(foundation::encodeJson(makeConfirmation().consumed));
    for (auto _ : state) {
        const auto tree = foundation::parseRecordJson(bytes);
        auto artifact =
            foundation::decodeJson<ChatGPTDurableAccountOperationConfirmationArtifact>(foundation::JsonValueReader(tree));
        benchmark::DoNotOptimize(artifact);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ArtifactRead);

// Same measurement as for the artefact, on a journal in the deferred state.
void BM_JournalRead(benchmark::State& state) {
    const auto consumed = makeConfirmation().consumed;
    const auto binding = foundation::FoundationIntegrity::payloadDigest(consumed);
    // Seat, root and artefact identifiers are copied from the consumed confirmation, so the
    // journal refers to that record. One digest fills both digest fields.
    const ChatGPTAccountBindingCeremonyDescriptor descriptor{
        1, ChatGPTAccountBindingOperation::manualOfficialAuthorization, consumed.descriptor.seatID,
        consumed.descriptor.rootReferenceID, consumed.artifactID, binding, binding, benchTime(20), benchTime(200), true};
    // The journal's own times are 21 s, one second after the descriptor's 20 s.
    const ChatGPTAccountBindingCeremonyJournal journal(1, descriptor, ChatGPTAccountBindingCeremonyState::deferred, 2,
                                                       benchTime(21), std::nullopt, std::nullopt, benchTime(21));
    const auto bytes = foundation::canonicalBytes(foundation::encodeJson(journal));
    for (auto _ : state) {
        const auto tree = foundation::parseRecordJson(bytes);
        auto read = foundation::decodeJson<ChatGPTAccountBindingCeremonyJournal>(foundation::JsonValueReader(tree));
        benchmark::DoNotOptimize(read);
    }
    // Shows the encoded size beside the time, so a slower read can be told from a larger record.
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_JournalRead);

} // namespace
} // namespace tessory::binding

BENCHMARK_MAIN();
