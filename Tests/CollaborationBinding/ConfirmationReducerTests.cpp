// The confirmation's transitions and the reconciler's replay.

#include "BindingTestSupport.hpp"

namespace tessory::binding::testing {
namespace {

using State = ChatGPTAccountOperationConfirmationState;
using Reconciler = ChatGPTAccountOperationConfirmationReconciler;
using DriverError = ChatGPTAccountBindingHostDriverError;
using Authority = ChatGPTAccountOperationConfirmationAuthority;
using Trusted = ChatGPTAccountOperationConfirmationTrustedInput;

// An empty result means that the transition raised no confirmation error, which the tables below
// use for their accepted rows.
std::optional<ConfirmationError::Case> reducerErrorOf(const std::function<void()>& attempt) {
    const auto error = errorOf<ConfirmationError>(attempt);
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

class ConfirmationReducerTests : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, and each one below builds on
    // those above it, so this order has to stay. The test framework makes a new fixture for each
    // test, and a changed world does not carry over.
    BindingWorld world;
    Trusted manual = world.manualInput();
    Artifact proposal = Reducer::propose(manual, world.times().prepared);
    Authority authority = world.authorityFor(proposal);
    Artifact confirmed = Reducer::confirm(proposal, authority, world.times().confirmed);
    // The 2 is the revision the caller believes it is consuming. Confirming raised the artefact
    // from 1 to 2, and consuming it leaves 3.
    Artifact consumed = Reducer::consume(confirmed, 2, world.times().consumed);
};

TEST_F(ConfirmationReducerTests, AProposalIsAFunctionOfTheTrustedInputAndItsWindow) {
    EXPECT_EQ(proposal.state, State::proposed);
    EXPECT_EQ(proposal.revision, 1u);
    EXPECT_EQ(proposal.proposedAt, world.times().prepared);
    EXPECT_EQ(proposal.updatedAt, world.times().prepared);
    EXPECT_EQ(proposal.proposalValidUntil, atSeconds(300));
    // The instant passed in is checked against the window but is not stored. Proposing at 300 s,
    // the last permitted moment, yields the same artefact as proposing at the start, with
    // proposedAt unchanged.
    EXPECT_EQ(Reducer::propose(manual, atSeconds(300)), proposal);
    EXPECT_FALSE(proposal.descriptor.sourceObservationBinding);

    const auto adoption = Reducer::propose(world.adoptionInput(), atSeconds(1));
    EXPECT_EQ(adoption.descriptor.operation, ChatGPTAccountBindingOperation::adoptCurrentChatGPTLogin);
    EXPECT_TRUE(adoption.descriptor.sourceObservationBinding);

    // Adoption asked for, no canonical login: manual, without a source binding, even with a snapshot.
    auto weak = canonicalSnapshot(at(0), at(0));
    // Keeps the accounts of the canonical snapshot, so what follows shows that their presence
    // alone does not make the login adoptable.
    weak = CodexAccountSessionSnapshot::make(codexintegration::CodexAccountSessionCapability::readOnlyAvailable,
                                             codexintegration::CodexAccountSessionCapability::switchingRequiresConfirmation,
                                             weak.accounts(), {}, false, "ok");
    const auto fallbackAdmission = Admission::plan(ChatGPTAccountBindingRequest::currentChatGPTLogin, weak);
    // The snapshot is accepted beside a manual operation here because the admission was planned
    // from that same snapshot. A manual input that is merely handed the adoption's snapshot is
    // refused in the next test.
    const Trusted fallback{world.profile(), fallbackAdmission, world.workflowPlan(fallbackAdmission), weak,
                           world.storeBinding()};
    const auto fromFallback = Reducer::propose(fallback, atSeconds(1));
    EXPECT_EQ(fromFallback.descriptor.operation, ChatGPTAccountBindingOperation::manualOfficialAuthorization);
    EXPECT_FALSE(fromFallback.descriptor.sourceObservationBinding);

    // Ending the plan one second earlier, at 299 s, is enough to change the identifier. The
    // proposing instant of 1 s lies inside both windows, so it does not account for the
    // difference.
    auto later = manual;
    later.workflowPlan.validUntil = atSeconds(299);
    EXPECT_NE(Reducer::propose(later, atSeconds(1)).artifactID, proposal.artifactID);
}

TEST_F(ConfirmationReducerTests, ProposalsAreRefusedInTheirOrder) {
    const auto with = [&](std::function<void(Trusted&)> change) {
        auto trusted = manual;
        change(trusted);
        return trusted;
    };
    auto adoption = world.adoptionInput();
    // The window includes both ends, which is why the refused instants are 1 ms before 0 s and 1
    // ms after 300 s. Window, store root and workflow answer fail as a binding mismatch, and
    // snapshot or admission faults as an invalid admission. The row with two faults shows that the
    // profile is checked before the root.
    const struct {
        const char* name;
        Trusted trusted;
        FoundationDate when;
        ConfirmationError::Case expected;
    } cases[] = {
        {"before the window", manual, at(-1), ConfirmationError::Case::bindingMismatch},
        {"after the window", manual, at(300'001), ConfirmationError::Case::bindingMismatch},
        {"another root, and a failing profile first",
         with([](Trusted& t) { t.storeBinding.rootReferenceID = rootID("root-b"); t.profile.projection.readOnly = false; }),
         at(0), ConfirmationError::Case::invalidProfile},
        {"another root", with([](Trusted& t) { t.storeBinding.rootReferenceID = rootID("root-b"); }), at(0),
         ConfirmationError::Case::bindingMismatch},
        {"a duplicate answer", with([](Trusted& t) { t.workflowPlan.action = ChatGPTAccountBindingWorkflowAction::duplicate; }),
         at(0), ConfirmationError::Case::bindingMismatch},
        {"an inactive workflow", with([](Trusted& t) { t.workflowPlan.workflowActive = false; }), at(0),
         ConfirmationError::Case::bindingMismatch},
        {"a manual workflow with a snapshot", with([&](Trusted& t) { t.currentHostSnapshot = adoption.currentHostSnapshot; }),
         at(0), ConfirmationError::Case::invalidAdmission},
        {"an adoption without one", [&] { auto t = adoption; t.currentHostSnapshot.reset(); return t; }(), at(0),
         ConfirmationError::Case::invalidAdmission},
        {"an adoption of another snapshot",
         [&] {
             // The replacement snapshot has the same accounts and account capability as a
             // canonical one but a different second capability. Matching accounts are therefore
             // not enough: the adoption is tied to the snapshot it was planned from.
             auto t = adoption;
             auto seen = canonicalSnapshot(at(0), at(0));
             t.currentHostSnapshot = CodexAccountSessionSnapshot::make(
                 seen.accountCapability(), codexintegration::CodexAccountSessionCapability::switchingRequiresConfirmation,
                 seen.accounts(), {}, false, "ok");
             return t;
         }(),
         at(0), ConfirmationError::Case::invalidAdmission},
        {"an admission plan that executes", with([](Trusted& t) { t.admissionPlan.willExecute = true; }), at(0),
         ConfirmationError::Case::invalidAdmission},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reducerErrorOf([&] { Reducer::propose(c.trusted, c.when); }), c.expected) << c.name;
    }
}

TEST_F(ConfirmationReducerTests, TransitionsCheckRevisionClockAndWindows) {
    EXPECT_EQ(confirmed.revision, 2u);
    EXPECT_EQ(confirmed.confirmation->confirmedAt, world.times().confirmed);
    EXPECT_EQ(consumed.consumedAt, world.times().consumed);
    // Expiry is allowed from the exact end of the confirmation, 200 s, and refused at 199 s.
    // Consumption stops at that same instant, so the two do not overlap.
    const auto expired = Reducer::expire(confirmed, atSeconds(200));
    EXPECT_EQ(expired.state, State::expired);
    // A proposal can still be revoked at 3600 s, long after its window closed at 300 s. A
    // confirmed artefact cannot be revoked once its confirmation has ended.
    const auto revokedProposal = Reducer::revoke(proposal, 1, atSeconds(3600));
    EXPECT_EQ(revokedProposal.revision, 2u);
    // These probe the limits of confirming at 10 s. The first ends exactly with the proposal's
    // window and is accepted, the second is dated 1 ms after the transition, and the third
    // outlasts the window by 1 ms.
    const auto lateAuthority = Authority{proposal.artifactID, atSeconds(10), atSeconds(300)};
    const auto oneOff = Authority{proposal.artifactID, atSeconds(10) + FoundationMilliseconds(1), atSeconds(200)};
    const auto beyond = Authority{proposal.artifactID, atSeconds(10), atSeconds(300) + FoundationMilliseconds(1)};
    // The revision is compared first: consuming the already consumed artefact with revision 2 is a
    // conflict, and with the right revision 3 it is reported as already consumed. The clock is
    // measured against updatedAt, so 9 s is a rollback for an artefact confirmed at 10 s.
    // Confirming takes no revision argument, yet confirming twice is also a revision conflict.
    const struct {
        const char* name;
        std::function<Artifact()> attempt;
        std::optional<ConfirmationError::Case> expected;
    } cases[] = {
        {"consume, other revision", [&] { return Reducer::consume(consumed, 2, atSeconds(30)); }, ConfirmationError::Case::revisionConflict},
        {"consume before updatedAt", [&] { return Reducer::consume(confirmed, 2, atSeconds(9)); }, ConfirmationError::Case::clockRollback},
        {"consume again", [&] { return Reducer::consume(consumed, 3, atSeconds(30)); }, ConfirmationError::Case::alreadyConsumed},
        {"consume a proposal", [&] { return Reducer::consume(proposal, 1, atSeconds(30)); }, ConfirmationError::Case::invalidTransition},
        {"consume an expired one", [&] { return Reducer::consume(expired, 3, atSeconds(250)); }, ConfirmationError::Case::invalidTransition},
        {"consume at the end", [&] { return Reducer::consume(confirmed, 2, atSeconds(200)); }, ConfirmationError::Case::expired},
        {"consume just before", [&] { return Reducer::consume(confirmed, 2, atSeconds(200) - FoundationMilliseconds(1)); }, std::nullopt},
        {"expire before the end", [&] { return Reducer::expire(confirmed, atSeconds(199)); }, ConfirmationError::Case::invalidTransition},
        {"revoke confirmed at the end", [&] { return Reducer::revoke(confirmed, 2, atSeconds(200)); }, ConfirmationError::Case::expired},
        {"revoke consumed", [&] { return Reducer::revoke(consumed, 3, atSeconds(30)); }, ConfirmationError::Case::invalidTransition},
        {"confirm a millisecond off", [&] { return Reducer::confirm(proposal, oneOff, atSeconds(10)); }, ConfirmationError::Case::invalidTransition},
        {"confirm until the window's end", [&] { return Reducer::confirm(proposal, lateAuthority, atSeconds(10)); }, std::nullopt},
        {"confirm beyond the window", [&] { return Reducer::confirm(proposal, beyond, atSeconds(10)); }, ConfirmationError::Case::invalidTransition},
        {"confirm after the window",
         [&] { return Reducer::confirm(proposal, Authority{proposal.artifactID, atSeconds(301), atSeconds(400)}, atSeconds(301)); },
         ConfirmationError::Case::invalidTransition},
        {"confirm again", [&] { return Reducer::confirm(confirmed, authority, atSeconds(10)); }, ConfirmationError::Case::revisionConflict},
    };
    for (const auto& c : cases) EXPECT_EQ(reducerErrorOf([&] { c.attempt(); }), c.expected) << c.name;
}

TEST_F(ConfirmationReducerTests, TheReconcilerAcceptsOnlyTheReplayOfTheTrustedHistory) {
    const auto accepted = Reconciler::accept(manual, consumed, authority, world.times().consumed);
    EXPECT_EQ(accepted.operation(), ChatGPTAccountBindingOperation::manualOfficialAuthorization);
    EXPECT_EQ(accepted.artifact(), consumed);
    EXPECT_EQ(accepted.authority(), authority);
    // The reconciler may be asked later than the moment of consumption, up to the last millisecond
    // before the confirmation ends at 200 s.
    EXPECT_NO_THROW(Reconciler::accept(manual, consumed, authority, atSeconds(200) - FoundationMilliseconds(1)));

    // Edits a copy directly, without the reducer, to get artefacts that no transition would have
    // produced.
    const auto with = [&](std::function<void(Artifact&)> change) {
        auto artifact = consumed;
        change(artifact);
        return artifact;
    };
    // Seat and store record are part of the descriptor from which the identifier is derived. A
    // replay from these inputs arrives at another identifier than the one the authority names, so
    // confirming fails inside the replay and surfaces as a confirmation error, not as a driver
    // error.
    auto otherSeat = manual;
    otherSeat.profile.seatID = seatID("seat-b");
    auto otherRecord = manual;
    otherRecord.storeBinding.recordID = DomainID<foundation::RecordDomain>("other-record");
    // The order of checks shows in the pairs. A proposal is expired at 30 s but a clock rollback
    // at -1 ms, so the clock comes before expiry. A confirmed artefact is invalid at 30 s but
    // expired at 200 s, so the end comes before the state. An updatedAt moved from 20 s to 21 s
    // passes those checks and is caught as a binding mismatch.
    const struct {
        const char* name;
        Trusted trusted;
        Artifact artifact;
        Authority authority;
        FoundationDate when;
        std::optional<DriverError::Case> driverError;
        std::optional<ConfirmationError::Case> replayError;
    } cases[] = {
        {"at the confirmation's end", manual, consumed, authority, atSeconds(200), DriverError::Case::expired, std::nullopt},
        {"before consumption", manual, consumed, authority, atSeconds(20) - FoundationMilliseconds(1),
         DriverError::Case::clockRollback, std::nullopt},
        {"still confirmed", manual, confirmed, authority, atSeconds(30), DriverError::Case::invalidConfirmation, std::nullopt},
        {"confirmed, run out", manual, confirmed, authority, atSeconds(200), DriverError::Case::expired, std::nullopt},
        {"a proposal", manual, proposal, authority, atSeconds(30), DriverError::Case::expired, std::nullopt},
        {"a proposal, clock back", manual, proposal, authority, at(-1), DriverError::Case::clockRollback, std::nullopt},
        {"another confirmation instant", manual, consumed,
         Authority{proposal.artifactID, atSeconds(11), atSeconds(200)}, atSeconds(30),
         DriverError::Case::invalidConfirmation, std::nullopt},
        {"will execute", manual, with([](Artifact& a) { a.willExecute = true; }), authority, atSeconds(30),
         DriverError::Case::bindingMismatch, std::nullopt},
        {"updatedAt moved", manual,
         with([](Artifact& a) { a.updatedAt += FoundationMilliseconds(1000); }), authority,
         atSeconds(30), DriverError::Case::bindingMismatch, std::nullopt},
        {"another seat", otherSeat, consumed, authority, atSeconds(30), std::nullopt, ConfirmationError::Case::invalidTransition},
        {"another record", otherRecord, consumed, authority, atSeconds(30), std::nullopt,
         ConfirmationError::Case::invalidTransition},
    };
    for (const auto& c : cases) {
        // The two error types are recorded apart, and each row expects exactly one of them. An
        // acceptance would leave both empty and fail the row.
        std::optional<DriverError::Case> driverError;
        std::optional<ConfirmationError::Case> replayError;
        try {
            Reconciler::accept(c.trusted, c.artifact, c.authority, c.when);
        } catch (const DriverError& error) {
            driverError = error.errorCase();
        } catch (const ConfirmationError& error) {
            replayError = error.errorCase();
        }
        EXPECT_EQ(driverError, c.driverError) << c.name;
        EXPECT_EQ(replayError, c.replayError) << c.name;
    }
}

TEST_F(ConfirmationReducerTests, TheReplayBoundsTheConfirmationWindow) {
    auto wide = manual;
    wide.workflowPlan = world.workflowPlan(wide.admissionPlan);
    const auto fresh = Reducer::propose(wide, atSeconds(0));
    // Confirms at the instant of the proposal and until the end of its window, which gives the
    // longest confirmation the records permit, exactly 300 s. The replay has to accept this limit
    // as the reducer does.
    const Authority full{fresh.artifactID, atSeconds(0), atSeconds(300)};
    // Consumption at 1 s names revision 2, the one the inner confirmation has just produced.
    const auto done = Reducer::consume(Reducer::confirm(fresh, full, atSeconds(0)), 2, atSeconds(1));
    EXPECT_NO_THROW(Reconciler::accept(wide, done, full, atSeconds(1)));
}

} // namespace
} // namespace tessory::binding::testing
