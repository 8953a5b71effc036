// The ceremony over a real seat record store: the manual binding from the
// first proposal to the deferred journal, the adoption, host answers, late
// and repeated calls, and the destination read.

#include "BindingTestSupport.hpp"


#include <fstream>
#include <sstream>

namespace tessory::binding::testing {
namespace {

using Runtime = ChatGPTAccountBindingCeremonyRuntime;
using ProjectionState = ChatGPTAccountBindingCeremonyProjectionState;
using CeremonyState = ChatGPTAccountBindingCeremonyState;
using CeremonyError = ChatGPTAccountBindingCeremonyError;
using HostResult = ChatGPTAccountBindingCeremonyHostResult;
using SaveResult = ChatGPTAccountOperationConfirmationStoreSaveResult;

// Answers what the test scripts, and records what it was asked.
class ScriptedHostClient final : public ChatGPTAccountBindingCeremonyHostClient {
public:
    // Deferred unless a test replaces it. A scripted answer may also move the clock, which stands
    // for time passing while the host works.
    std::function<HostResult()> answer = [] { return HostResult::deferred(); };
    // Kept in call order over the whole test, so an empty list proves that the host was never
    // asked, and its length shows whether a repeated call asked again.
    std::vector<ChatGPTAccountBindingCeremonyHostAction> actions;
    std::optional<ChatGPTAccountBindingCeremonyHostRequest> lastRequest;

    HostResult observe(const ChatGPTAccountBindingCeremonyHostRequest& request,
                       ChatGPTAccountBindingCeremonyHostAction action) override {
        // Recorded before answering, so the call is on the list whatever the scripted answer does.
        actions.push_back(action);
        lastRequest = request;
        return answer();
    }
};

// The digest of a fixed text, so each call gives an equal value and a test can compare the stored
// binding with a fresh call.
IntegrityMetadata hostBinding() { return foundation::FoundationIntegrity::digest(platform::asBytes("host answer")); }

// Opened in binary mode so that no line endings are translated and two readings compare the stored
// bytes themselves.
std::string fileText(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Holds one seat's world, a clock the test moves by hand and a scripted host. The helpers pass the
// world's own authorization and write permission, so a test that needs a wrong one calls the
// runtime directly.
class CeremonyRuntimeTests : public ::testing::Test {
protected:
    BindingWorld world;
    SettableClock clock;
    // Shared by every runtime the test makes, so its list of actions runs on across separate begin
    // and recover calls.
    std::shared_ptr<ScriptedHostClient> host = std::make_shared<ScriptedHostClient>();

    // Builds a new runtime for each call. Nothing can be remembered in the object, so whatever a
    // second call knows about the first must come from the stored journal.
    Runtime runtime() const { return Runtime(world.session(), world.profile(), host, clock.function()); }

    // Any outcome other than a loaded record becomes nullopt, a missing journal and an unreadable
    // one alike. A test that must prove nothing was written checks `journalFile` instead.
    std::optional<Runtime::Journal> storedJournal(const ChatGPTAcceptedAccountBindingOperation& accepted) const {
        const auto outcome =
            world.session().store().load<Runtime::Journal>(Runtime::recordID(accepted.artifact().artifactID));
        if (const auto* envelope = outcome.loaded()) return envelope->payload();
        return std::nullopt;
    }
    fs::path journalFile(const ChatGPTAcceptedAccountBindingOperation& accepted) const {
        return world.seatRoot() / "records" / (Runtime::recordID(accepted.artifact().artifactID).rawValue() + ".json");
    }
    // A default stop token can never be stopped, so only tests that pass their own token break off
    // the ceremony.
    Runtime::Projection begin(const ChatGPTAcceptedAccountBindingOperation& accepted, std::stop_token stop = {}) const {
        return runtime().begin(accepted, world.operationAuthorization(), world.write(), stop);
    }
    Runtime::Projection recover(const ChatGPTAcceptedAccountBindingOperation& accepted) const {
        return runtime().recover(accepted, world.operationAuthorization(), world.write());
    }
};

// Follows one confirmation through propose, confirm and consume, then hands the accepted operation
// to the ceremony. Each store step is called twice to show that a repeat is recognised and leaves
// the revision as it was.
TEST_F(CeremonyRuntimeTests, AManualBindingGoesThroughEveryRevisionToADeferredJournal) {
    const auto trusted = world.manualInput();
    const DurableStore store(world.session(), world.profile(), world.storeBinding().recordID);
    const auto& times = world.times();
    const auto& authorization = world.operationAuthorization();
    EXPECT_EQ(store.propose(trusted, authorization, world.write(), times.prepared), SaveResult::applied(1));
    // The repeat comes at a later instant than the first call and still counts as the same
    // proposal, so the time of the call isn't part of the comparison.
    EXPECT_EQ(store.propose(trusted, authorization, world.write(), times.consumed), SaveResult::duplicate(1));
    // The authority is built from the proposal as the store returns it, so the confirmation refers
    // to what was really saved.
    const auto proposal = *store.loadAuthorized(authorization, world.write(), times.prepared).artifact;
    const auto authority = world.authorityFor(proposal);
    // Every applied step raises the revision by one: proposed 1, confirmed 2, consumed 3. A
    // duplicate reports the number that already stands.
    EXPECT_EQ(store.confirm(trusted, authority, authorization, world.write(), times.confirmed), SaveResult::applied(2));
    EXPECT_EQ(store.confirm(trusted, authority, authorization, world.write(), times.confirmed), SaveResult::duplicate(2));
    EXPECT_EQ(store.consume(trusted, authority, authorization, world.write(), times.consumed), SaveResult::applied(3));
    EXPECT_EQ(store.consume(trusted, authority, authorization, world.write(), times.consumed), SaveResult::duplicate(3));
    const auto loaded = store.loadAuthorized(authorization, world.write(), times.consumed);
    ASSERT_EQ(loaded.kind, ChatGPTAccountOperationConfirmationStoreLoadOutcome::Kind::loaded);
    EXPECT_EQ(loaded.revision, 3u);
    EXPECT_EQ(loaded.artifact->state, ChatGPTAccountOperationConfirmationState::consumed);

    const auto accepted =
        ChatGPTAccountOperationConfirmationReconciler::accept(trusted, *loaded.artifact, authority, times.consumed);
    // One second after consumption, so that the journal's end can be told apart from its
    // `preparedAt`, which is the moment of consumption and not that of begin.
    clock.set(times.consumed + FoundationMilliseconds(1000));
    const auto projection = begin(accepted);
    EXPECT_EQ(projection, Runtime::Projection(ProjectionState::deferred,
                                              ChatGPTAccountBindingOperation::manualOfficialAuthorization));
    // Exactly one call, and a start rather than a resume, because no journal existed before.
    EXPECT_EQ(host->actions, (std::vector{ChatGPTAccountBindingCeremonyHostAction::start}));
    EXPECT_EQ(host->lastRequest->appServerMethod, "account/login/start");
    EXPECT_EQ(host->lastRequest->loginType, "chatgptDeviceCode");
    EXPECT_EQ(host->lastRequest->invocation, world.profile().appServerInvocation);

    const auto journal = storedJournal(accepted);
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->state(), CeremonyState::deferred);
    EXPECT_EQ(journal->revision(), 2u);
    // A deferred answer carries no binding, and the journal's rules refuse a deferred state that
    // has one.
    EXPECT_FALSE(journal->hostObservationBinding());
    EXPECT_EQ(journal->endedAt(), times.consumed + FoundationMilliseconds(1000));
    EXPECT_EQ(journal->descriptor().preparedAt, times.consumed);
    EXPECT_EQ(journal->descriptor().validUntil, times.confirmationEnds);

    // Repeated and recovered, the ended ceremony is only reported.
    const auto bytes = fileText(journalFile(accepted));
    EXPECT_EQ(begin(accepted).state, ProjectionState::deferred);
    EXPECT_EQ(recover(accepted).state, ProjectionState::deferred);
    // Equal bytes show that neither call wrote the journal again, not even with the same state and
    // a newer time.
    EXPECT_EQ(fileText(journalFile(accepted)), bytes);
    EXPECT_EQ(host->actions.size(), 1u);
    const auto id = Runtime::recordID(accepted.artifact().artifactID).rawValue();
    // The prefix "account-ceremony-" has 17 characters, which leaves 48 for the rest of the
    // identifier: 17 + 48 = 65.
    EXPECT_EQ(id.size(), 65u);
    EXPECT_TRUE(id.starts_with("account-ceremony-"));
}

// Uses the runtime as it is built without a host client or clock of the test's own. The first half
// must end in a refusal, since the accepted operation has run out by real time; the second is
// refused before any ceremony is begun.
TEST_F(CeremonyRuntimeTests, TheProductionRuntimeDefersAManualCeremonyAndRefusesAnotherSeat) {
    const auto accepted = world.accepted(world.manualInput());
    // The system clock is far past the fixtures' window.
    const Runtime production(world.session(), world.profile());
    EXPECT_EQ(errorOf<CeremonyError>([&] {
                  production.begin(accepted, world.operationAuthorization(), world.write());
              })->errorCase(),
              CeremonyError::Case::expired);
    auto other = world.profile();
    // Only the profile's seat is changed, while the session still belongs to the world's seat. The
    // constructor compares the two, so a mismatched runtime never comes into being.
    other.seatID = seatID("seat-b");
    EXPECT_EQ(errorOf<CeremonyError>([&] { Runtime(world.session(), other); })->errorCase(),
              CeremonyError::Case::bindingMismatch);
}

// An adoption has no step for the host to do: the runtime journals the end by itself, and the
// result must not depend on the scripted client.
TEST_F(CeremonyRuntimeTests, AnAdoptionEndsAtOnceInDesktopDelegationUnsupported) {
    const auto accepted = world.accepted(world.adoptionInput());
    EXPECT_EQ(accepted.operation(), ChatGPTAccountBindingOperation::adoptCurrentChatGPTLogin);
    // The exact moment of consumption is allowed as the time of begin; a millisecond earlier is
    // refused as a clock rollback in a later test.
    clock.set(world.times().consumed);
    const auto projection = begin(accepted);
    EXPECT_EQ(projection.state, ProjectionState::desktopDelegationUnsupported);
    // The scripted host would have answered deferred, so the empty list shows that the state came
    // from the operation and not from an answer.
    EXPECT_TRUE(host->actions.empty());
    const auto journal = storedJournal(accepted);
    ASSERT_TRUE(journal);
    // Revision 2 shows that the ending was saved over a prepared journal, as in a manual ceremony,
    // even though both carry the same instant.
    EXPECT_EQ(journal->revision(), 2u);
    EXPECT_EQ(journal->endedAt(), world.times().consumed);
}

// Each row gives an answer, the time at which it arrives, the state reported and the state left in
// the store. Where the two differ, the journal stays prepared and the projection asks for
// recovery: for an indeterminate answer, and for a deferred one that arrives exactly at the
// window's end.
TEST_F(CeremonyRuntimeTests, HostAnswersAreJournalledOrLeftToRecovery) {
    const auto& times = world.times();
    const struct {
        const char* name;
        std::function<HostResult()> answer;
        FoundationDate answeredAt;
        ProjectionState reported;
        std::optional<CeremonyState> stored;
    } cases[] = {
        {"completed", [] { return HostResult::withBinding(HostResult::Kind::completed, hostBinding()); },
         times.consumed + FoundationMilliseconds(5), ProjectionState::awaitingDestinationAccountRead,
         CeremonyState::awaitingDestinationAccountRead},
        {"cancelled", [] { return HostResult::withBinding(HostResult::Kind::cancelled, hostBinding()); },
         times.consumed + FoundationMilliseconds(5), ProjectionState::cancelled, CeremonyState::cancelled},
        {"failed", [] { return HostResult::withBinding(HostResult::Kind::failed, hostBinding()); },
         times.consumed + FoundationMilliseconds(5), ProjectionState::failed, CeremonyState::failed},
        {"indeterminate", [] { return HostResult::indeterminate(); }, times.consumed + FoundationMilliseconds(5),
         ProjectionState::recoveryRequired, CeremonyState::prepared},
        {"deferred at the window's end", [] { return HostResult::deferred(); }, times.confirmationEnds,
         ProjectionState::recoveryRequired, CeremonyState::prepared},
    };
    for (const auto& c : cases) {
        // A new world for each row, because a journal left by the row before would be found by
        // begin and reported instead of the new answer.
        BindingWorld fresh;
        const auto accepted = fresh.accepted(fresh.manualInput());
        // The clock moves while the host is being asked: begin starts at the moment of
        // consumption, and the runtime sees `answeredAt` once the answer is back. That is how an
        // answer can come too late for a ceremony that began in time. The lambda refers to this
        // row, so it is valid only within this turn of the loop.
        host->answer = [&] {
            clock.set(c.answeredAt);
            return c.answer();
        };
        clock.set(times.consumed);
        const Runtime scripted(fresh.session(), fresh.profile(), host, clock.function());
        EXPECT_EQ(scripted.begin(accepted, fresh.operationAuthorization(), fresh.write()).state, c.reported) << c.name;
        const auto stored = fresh.session().store().load<Runtime::Journal>(Runtime::recordID(accepted.artifact().artifactID));
        ASSERT_TRUE(stored.loaded()) << c.name;
        EXPECT_EQ(stored.loaded()->payload().state(), c.stored) << c.name;
        // A cancelled ceremony still keeps the digest of the host's answer, as a record of what
        // the cancellation rests on.
        if (c.stored == CeremonyState::cancelled) {
            EXPECT_EQ(stored.loaded()->payload().hostObservationBinding(), hostBinding());
        }
    }
}

// Covers both ways out of a prepared journal: inside the window recovery asks the host again, and
// after it recovery ends the ceremony as expired. Two worlds share one clock and one host, so the
// order of the clock settings matters.
TEST_F(CeremonyRuntimeTests, APreparedJournalIsRecoveredAsDeferredOrStampedExpiredAtTheWindowsEnd) {
    const auto accepted = world.accepted(world.manualInput());
    clock.set(world.times().consumed);
    std::stop_source stop;
    // A stop requested before begin still lets the prepared journal be saved, but the host is not
    // asked. This gives the state a crash would leave, without a second process.
    stop.request_stop();
    EXPECT_EQ(begin(accepted, stop.get_token()).state, ProjectionState::recoveryRequired);
    EXPECT_EQ(storedJournal(accepted)->state(), CeremonyState::prepared);
    // No stop is requested this time, so it is the stored journal alone that holds begin back.
    // Only recover may carry on from there.
    EXPECT_EQ(begin(accepted).state, ProjectionState::recoveryRequired) << "a stored prepared journal";
    EXPECT_TRUE(host->actions.empty());

    BindingWorld late;
    const auto lateAccepted = late.accepted(late.manualInput());
    const Runtime lateRuntime(late.session(), late.profile(), host, clock.function());
    // The returned projection isn't needed; the call is made for the prepared journal it leaves in
    // the second world.
    lateRuntime.begin(lateAccepted, late.operationAuthorization(), late.write(), stop.get_token());
    // A minute past the end, so that the stamp checked below can be told apart from the time of
    // the recovery.
    clock.set(late.times().confirmationEnds + FoundationMilliseconds(60'000));
    EXPECT_EQ(lateRuntime.recover(lateAccepted, late.operationAuthorization(), late.write()).state,
              ProjectionState::expired);
    const auto expired = late.session().store().load<Runtime::Journal>(Runtime::recordID(lateAccepted.artifact().artifactID));
    // The stamp is the window's end and not the clock's minute after it. A journal refuses an
    // update later than its descriptor's `validUntil`, so stamping the current time would make the
    // expired journal invalid.
    EXPECT_EQ(expired.loaded()->payload().updatedAt(), late.times().confirmationEnds);
    EXPECT_EQ(expired.loaded()->payload().endedAt(), late.times().confirmationEnds);

    // Sets the shared clock back into the window for the first world, whose prepared journal
    // hasn't been touched since.
    clock.set(world.times().consumed + FoundationMilliseconds(2));
    EXPECT_EQ(recover(accepted).state, ProjectionState::deferred);
    // One resume is the only call over the whole test: the stopped begins and the expired recovery
    // never reached the host.
    EXPECT_EQ(host->actions, (std::vector{ChatGPTAccountBindingCeremonyHostAction::resume}));
    EXPECT_EQ(storedJournal(accepted)->revision(), 2u);
}

// Collects the calls that must not change a journal. Some return a projection and others throw,
// and the error case tells the caller whether the time, the attempt, the state or the
// authorization was wrong.
TEST_F(CeremonyRuntimeTests, RefusalsAndReportsWithoutAJournal) {
    const auto trusted = world.manualInput();
    const auto accepted = world.accepted(trusted);
    clock.set(world.times().consumed);
    // Recovering a ceremony that has no journal is an answer and not an error: the projection says
    // unavailable.
    EXPECT_EQ(recover(accepted), Runtime::Projection(ProjectionState::unavailable, accepted.operation()));
    const auto none = recover(accepted);
    EXPECT_TRUE(none.explicitConfirmationConsumed && none.liveAdapterDeferred);
    EXPECT_FALSE(none.hostCompletionObserved || none.recoveryRequired || none.persistentBindingReady);

    // Begin accepts times from the moment of consumption up to, but not including, the end of the
    // confirmation. One millisecond before the start is a rollback, and the end itself is already
    // expired.
    clock.set(world.times().consumed - FoundationMilliseconds(1));
    EXPECT_EQ(errorOf<CeremonyError>([&] { begin(accepted); })->errorCase(), CeremonyError::Case::clockRollback);
    clock.set(world.times().confirmationEnds);
    EXPECT_EQ(errorOf<CeremonyError>([&] { begin(accepted); })->errorCase(), CeremonyError::Case::expired);
    // Both refusals come before the prepared save, so they leave no file that a later call would
    // have to recover.
    EXPECT_FALSE(fs::exists(journalFile(accepted)));

    clock.set(world.times().consumed);
    begin(accepted);
    // The same artefact confirmed until another instant is another attempt.
    const auto proposal = Reducer::propose(trusted, world.times().prepared);
    // Keeps the artefact identifier, and with it the journal's record, but ends the confirmation
    // at another time. The second operation thus meets the first one's journal with a descriptor
    // that doesn't match.
    const ChatGPTAccountOperationConfirmationAuthority shorter{proposal.artifactID, world.times().confirmed,
                                                              atSeconds(150)};
    const auto other = Reducer::consume(Reducer::confirm(proposal, shorter, world.times().confirmed), 2,
                                        world.times().consumed);
    const auto otherAccepted =
        ChatGPTAccountOperationConfirmationReconciler::accept(trusted, other, shorter, world.times().consumed);
    // The same mismatch has two names: begin calls it a conflicting duplicate, since it would
    // start a second attempt on one record, and recover calls it a binding mismatch, since it was
    // given the wrong operation for the journal.
    EXPECT_EQ(errorOf<CeremonyError>([&] { begin(otherAccepted); })->errorCase(),
              CeremonyError::Case::conflictingDuplicate);
    EXPECT_EQ(errorOf<CeremonyError>([&] { recover(otherAccepted); })->errorCase(), CeremonyError::Case::bindingMismatch);
    // The snapshot is dated at the current time, so age isn't what refuses it: a deferred ceremony
    // has already ended and has no read to wait for.
    EXPECT_EQ(errorOf<CeremonyError>([&] {
                  runtime().verifyDestinationAccountRead(accepted, canonicalSnapshot(world.times().consumed,
                                                                                     world.times().consumed),
                                                         world.operationAuthorization(), world.write());
              })->errorCase(),
              CeremonyError::Case::invalidTransition)
        << "a deferred ceremony";

    // Names another root than the one the ceremony is bound to. Permission to write records in one
    // root must not serve for another.
    const auto wrongRoot = authorization(appManaged("root-b"), StorageConsentPurpose::writeRecords, world.times().consumed);
    EXPECT_EQ(errorOf<CeremonyError>([&] { runtime().recover(accepted, wrongRoot, world.write()); })->errorCase(),
              CeremonyError::Case::bindingMismatch);
}

// Starts from a ceremony whose host has completed, then tries snapshots on each side of the age
// limit. The refused ones must leave the journal awaiting, or the good read further down could not
// succeed.
TEST_F(CeremonyRuntimeTests, TheDestinationReadIsVerifiedOnlyWhenFreshAndAuthoritative) {
    const auto& times = world.times();
    host->answer = [] { return HostResult::withBinding(HostResult::Kind::completed, hostBinding()); };
    const auto accepted = world.accepted(world.manualInput());
    clock.set(times.consumed);
    ASSERT_EQ(begin(accepted).state, ProjectionState::awaitingDestinationAccountRead);
    // 400'000 - 300'000 is 100'000 milliseconds, so the read takes place 100 seconds after
    // consumption.
    const auto now = times.consumed + FoundationMilliseconds(400'000 - 300'000);
    const auto read = [&](const CodexAccountSessionSnapshot& snapshot) {
        return runtime().verifyDestinationAccountRead(accepted, snapshot, world.operationAuthorization(), world.write());
    };
    clock.set(now);
    // One millisecond beyond the greatest age of 300'000, which is five minutes.
    const auto tooOld = canonicalSnapshot(now - FoundationMilliseconds(300'001), now - FoundationMilliseconds(300'001));
    EXPECT_FALSE(Runtime::isFreshAuthoritativeDestination(tooOld, now));
    EXPECT_EQ(errorOf<CeremonyError>([&] { read(tooOld); })->errorCase(), CeremonyError::Case::bindingMismatch);
    // A snapshot from the future is refused from the first millisecond, with no allowance for
    // clocks that differ.
    const auto future = canonicalSnapshot(now + FoundationMilliseconds(1), now + FoundationMilliseconds(1));
    EXPECT_FALSE(Runtime::isFreshAuthoritativeDestination(future, now));
    // Both entries are read at `now`, so their age can't be the reason for refusal. They are the
    // same account twice, and even equal entries don't count as one.
    const auto twoAccounts = CodexAccountSessionSnapshot::make(
        codexintegration::CodexAccountSessionCapability::readOnlyAvailable,
        codexintegration::CodexAccountSessionCapability::switchingUnsupported,
        {canonicalSnapshot(now, now).accounts().front(), canonicalSnapshot(now, now).accounts().front()}, {}, false, "ok");
    EXPECT_FALSE(Runtime::isFreshAuthoritativeDestination(twoAccounts, now));

    // An age of exactly 300'000 milliseconds still counts as fresh. This snapshot dates from 200
    // seconds before the consumption, since `now` is only 100 seconds after it: age is measured
    // from the time of the check and not from the start of the ceremony.
    const auto exact = canonicalSnapshot(now - FoundationMilliseconds(300'000), now - FoundationMilliseconds(300'000));
    EXPECT_TRUE(Runtime::isFreshAuthoritativeDestination(exact, now));
    const auto verified = read(exact);
    EXPECT_EQ(verified.state, ProjectionState::verified);
    EXPECT_TRUE(verified.hostCompletionObserved && verified.destinationAccountReadVerified && verified.persistentBindingReady);
    const auto journal = storedJournal(accepted);
    // Prepared is 1, awaiting is 2 and verified is 3; the refused read above didn't use up a
    // number.
    EXPECT_EQ(journal->revision(), 3u);
    // The host's digest from revision 2 is carried over, since a verified journal needs both
    // bindings.
    EXPECT_EQ(journal->hostObservationBinding(), hostBinding());
    // The journal holds only a digest of the snapshot's canonical bytes, so the account data
    // itself isn't copied into it, yet the same snapshot can be matched to it later.
    EXPECT_EQ(journal->destinationObservationBinding(),
              foundation::FoundationIntegrity::digest(foundation::canonicalBytes(exact.toJson())));

    // The clock is now earlier than the consumption, which begin would refuse as a rollback. The
    // error is about the transition instead, so the journal's state is checked before the time.
    clock.set(times.consumed - FoundationMilliseconds(1));
    EXPECT_EQ(errorOf<CeremonyError>([&] { read(exact); })->errorCase(), CeremonyError::Case::invalidTransition)
        << "verified already";
}

} // namespace
} // namespace tessory::binding::testing
