// The refresh pass over a controller's fields: replies that arrive late or
// for a pass that was superseded never reach an account's card; the pass's
// stops, skips and end as the card requests and the timer rely on them.

#include "AccountController/refresh/RefreshPass.hpp"

#include "AccountController/core/ControllerFields.hpp"
#include "AccountController/refresh/RefreshStepDecisions.hpp"
#include "App/AccountController/support/RuntimeFixture.hpp"
#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "App/AccountController/support/ScriptedTransport.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using app::ZudoRerazErrorCase;
using RefreshPassPhase = app::ZudoRerazSurfaceState::Phase;

// The controller as the pass sees it: its fields, reads through the scripted
// transport, and the other groups' operations reduced to what the pass's
// contract needs (a reading's plan becomes the card's membership).
class TestPassHost final : public app::RefreshPassHost {
public:
    // Starts with the feature enabled, the saved accounts restored and the state loaded, so a pass
    // can run at once. A test that needs one of these missing turns it off itself, sometimes while
    // a read is waiting.
    TestPassHost(std::shared_ptr<ScriptedTransport> transport, std::function<platform::WallTime()> clock)
        : transport(std::move(transport)), clock(std::move(clock)) {
        fields_.publication.enabled = true;
        fields_.saved.restored = true;
        fields_.publication.state.loaded = true;
    }

    // The whole state the test arranges; the pass is handed only its groups.
    app::ControllerFields& fields() { return fields_; }
    app::RefreshPassFields passFields() override {
        return {fields_.publication,    fields_.saved,      fields_.ledger, fields_.operations,
                fields_.scheduledReads, fields_.updateGate, fields_.desktop};
    }
    std::string updateNamespace() const override { return "primary"; }
    platform::WallTime now() const override { return clock(); }
    void publish() override { ++publications; }
    bool isDesktopDelegated(const app::ZudoRerazAccount&) override { return false; }
    bool switcherHasRecovery() override { return false; }
    bool holdsImportSession(const app::ZudoRerazAccount&) override { return false; }
    bool hasActiveRetirementReference(const app::ZudoRerazAccount&) override { return false; }
    void restoreStoppedSourceAccounts() override {}
    std::vector<app::ZudoRerazAccount> loadSavedAccounts() override { return stored; }
    std::vector<app::ZudoRerazDeletionIntent> deletionIntents() override { return {}; }
    void saveReplacing(const app::ZudoRerazAccount&, const app::ZudoRerazAccount&,
                       const std::function<void()>& validate) override {
        // Runs the caller's validation but stores nothing, so a validation that throws still
        // reaches the pass while the stored list stays as the test arranged it.
        validate();
    }
    // The refresh token stands for the whole credential, so two accounts count as different here
    // once their tokens differ.
    std::string credentialWitness(const app::ZudoRerazAccount& account) override { return account.refreshToken; }
    void invalidateBindingRead(const app::BindingReadSubject&, const app::SeatID&, const platform::Uuid&) override {}
    void observeConnectionReadFailure(const std::exception_ptr&, const app::ZudoRerazAccount&, const std::string&,
                                      std::uint64_t, bool) override {}
    boundary::CodexAccountFacts recordUsage(const app::ZudoRerazUsage& usage, const app::ZudoRerazAccount& account,
                                            bool) override {
        boundary::CodexAccountFacts facts;
        facts.id = account.seatID();
        // The one place where a reading's plan enters the facts. The tests give each reply its own
        // plan and can tell from the membership which reply was applied.
        facts.membership = usage.plan_type;
        return facts;
    }
    void recordProfile(const std::string&, const app::ZudoRerazAccount&) override {}
    bool hasUnknownRefreshAttempt(const app::ZudoRerazAccount&) override { return false; }
    boundary::CodexAccountFacts unavailableQuotaFacts(const app::ZudoRerazAccount& account,
                                                      const std::exception_ptr&) override {
        // Leaves the membership empty, so a failed read cannot be mistaken for an applied reading
        // when a test looks at the plan.
        boundary::CodexAccountFacts facts;
        facts.id = account.seatID();
        return facts;
    }
    boundary::CodexAccountFacts identityFacts(const app::ZudoRerazAccount& account) override {
        return unavailableQuotaFacts(account, nullptr);
    }
    // A fixed text for any error. Tests that find it on a card know that the failure went through
    // this method, but not which failure it was.
    std::string readMessage(const std::exception_ptr&) override { return "read failed"; }
    void clearDesktopConfirmation() override {}
    bool hasLocalOwnedRefreshSource(const app::ZudoRerazAccount&) override { return localOwnedRefreshSource; }
    app::ZudoRerazAccount prepareOwnedRefreshBinding(const app::ZudoRerazAccount& account,
                                                     app::RefreshDiagnosticMutation&, const std::function<bool()>&,
                                                     const std::function<bool()>&) override {
        return account;
    }
    std::string beginReadQualification() override { return "token"; }
    void endReadQualification(const std::string&) override {}
    void finishPendingSwitchClick(const platform::Uuid&, bool resultUnknown) override {
        // Keeps the fact that the click was settled apart from its outcome, so a test can require
        // that a pass settles it even when its reply was dropped.
        switchClickSettled = true;
        switchClickUnknown = resultUnknown;
    }
    void schedulePendingCardRefresh() override { ++drainRequests; }
    platform::Task<void> prepareAccessQualification() override {
        // Throws during the call itself, since the body is not a coroutine and no task is ever
        // returned. The caller meets the error before it has anything to await.
        throw app::ZudoRerazError(ZudoRerazErrorCase::unavailable);
    }
    platform::Task<app::ZudoRerazQuotaObservation> performQuotaObservation(app::ZudoRerazAccount account) override {
        // Hands over to a static coroutine that owns its transport and account. A read in flight
        // therefore does not depend on this host, which a test may replace before the reply
        // arrives.
        return observe(transport, std::move(account));
    }
    platform::Task<std::optional<std::string>> profileName(app::ZudoRerazAccount account) override {
        return readName(transport, std::move(account));
    }
    platform::Task<app::SynchronizedAccount> syncDesktopGrant(app::ZudoRerazAccount account) override {
        co_return app::SynchronizedAccount{std::move(account), std::nullopt};
    }
    platform::Task<std::optional<app::SynchronizedAccount>>
    syncExternalCurrentAccount(app::ZudoRerazAccount, std::shared_ptr<app::RefreshDiagnosticMutation>) override {
        // An empty result means that no external login was taken over, so the pass goes on with
        // the account it already has.
        co_return std::nullopt;
    }
    platform::Task<app::GrantRotationResult> rotateAndSave(app::ZudoRerazAccount,
                                                           std::shared_ptr<app::RefreshDiagnosticMutation>) override {
        ++rotations;
        // Like the access qualification, this throws from the call and not from a task. The
        // attempt is counted first, so it is recorded although it fails.
        std::rethrow_exception(rotationError);
    }

    static platform::Task<app::ZudoRerazQuotaObservation> observe(std::shared_ptr<ScriptedTransport> transport,
                                                                  app::ZudoRerazAccount account) {
        // The blocking call to the scripted transport runs on a worker, which leaves the main
        // queue free while the reply is held back. The lambda copies both arguments, so they
        // outlive the caller's own.
        auto read =
            platform::onWorker([transport, account](std::stop_token stop) { return transport->usage(account, stop); });
        auto usage = co_await read;
        // The observation is made from the account that was asked about, not from the controller's
        // present one. Whether the two still agree is left to the pass.
        co_return app::ZudoRerazQuotaObservation(account, std::move(usage));
    }
    static platform::Task<std::optional<std::string>> readName(std::shared_ptr<ScriptedTransport> transport,
                                                               app::ZudoRerazAccount account) {
        auto read = platform::onWorker(
            [transport, account](std::stop_token stop) { return transport->profileName(account, stop); });
        co_return co_await read;
    }

    // Fills the controller's memory and the stored list together, so a pass finds them in
    // agreement. Saving a seat twice replaces its entry in memory but adds a second one to the
    // stored list.
    void save(const app::ZudoRerazAccount& account) {
        fields_.saved.accounts[account.seatID()] = account;
        stored.push_back(account);
    }

    std::shared_ptr<ScriptedTransport> transport;
    std::function<platform::WallTime()> clock;
    app::ControllerFields fields_;
    // What loadSavedAccounts returns. A test can overwrite it on its own to make storage disagree
    // with the accounts held in memory.
    std::vector<app::ZudoRerazAccount> stored;
    int publications = 0;
    int drainRequests = 0;
    bool switchClickSettled = false;
    bool switchClickUnknown = false;
    // The rotation a rejected access leads to (with a locally owned source, no host qualification first).
    bool localOwnedRefreshSource = false;
    // A rotation ends as cancelled unless a test puts another error here. It must not be null,
    // because it is rethrown without a check.
    std::exception_ptr rotationError = std::make_exception_ptr(app::ZudoRerazError(ZudoRerazErrorCase::cancelled));
    int rotations = 0;
};

// A reading that names the account and carries `plan`.
app::ZudoRerazUsage readingOf(const app::ZudoRerazAccount& account, const std::string& plan) {
    app::ZudoRerazUsage usage;
    usage.account_id = account.accountID;
    usage.user_id = account.userID;
    usage.plan_type = plan;
    return usage;
}

// Gives each test a runtime, a scripted transport and a host with no accounts. The usual course is
// to save accounts, start a pass, drain the runtime until the pass waits for a usage reply,
// release that reply and drain again.
class RefreshPassTest : public ::testing::Test {
protected:
    // Profile names are answered at once and with no name. Usage calls are then the ones left
    // waiting, so a test that counts pending calls does not have to allow for name reads.
    RefreshPassTest() { transport->answerAlways(TransportCall::profileName, TransportAnswer::text(std::nullopt)); }

    // Starts a pass as the refresh entry does: a fresh generation, the phase refreshing.
    platform::DetachedTask startPass(std::optional<app::SeatID> seat = std::nullopt, bool explicitCardRequest = false) {
        auto& f = host->fields();
        // Set before the pass is spawned, because the pass is given this value to compare with
        // later. Calling startPass again replaces it, which is what makes an earlier pass
        // outdated.
        f.operations.refreshGeneration = platform::Uuid::random();
        f.publication.state.phase = RefreshPassPhase::refreshing;
        f.scheduledReads.requestedRefreshSeatID = seat;
        std::optional<std::uint64_t> epoch;
        // A seat with no recorded epoch counts as epoch 0. That is why writing 1 into the map
        // while a read is waiting is enough to make the requested seat differ from the one the
        // pass was started for.
        if (seat) epoch = f.saved.accountEpochs.contains(*seat) ? f.saved.accountEpochs.at(*seat) : 0;
        // The pass gets a lookup instead of an owner. When a test replaces the host, the lookup
        // for the old one can return null, and a pass left over from it does not keep it alive.
        std::weak_ptr<TestPassHost> weak = host;
        auto task = platform::spawnDetached(
            runtime.runtime,
            app::runRefreshPass([weak]() -> std::shared_ptr<app::RefreshPassHost> { return weak.lock(); },
                                {nullptr, f.operations.refreshGeneration, seat, epoch, explicitCardRequest}));
        // The pass's handle is stored where the controller keeps it, so a test can check that a
        // finished pass clears it.
        f.operations.refreshTask = task;
        return task;
    }

    std::optional<std::string> plan(int number) {
        const auto& facts = host->fields().saved.facts;
        const auto found = facts.find(boundAccount(number).seatID());
        // Empty both when the seat has no facts and when its facts carry no membership. Either way
        // no plan was applied, which is what the tests ask.
        return found == facts.end() ? std::nullopt : found->second.membership;
    }

    // Declaration order matters: the transport is built from the runtime's parking, and the host
    // from the transport and the runtime's clock. Moving the runtime below them would make them
    // use it before it exists.
    RuntimeFixture runtime;
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>(runtime.parking);
    std::shared_ptr<TestPassHost> host = std::make_shared<TestPassHost>(transport, runtime.wallNow());
};

// Two passes overlap over 32 accounts. The first reads ten and is left waiting for its eleventh;
// the second reads all of them, and the old reply arrives in the middle. Each card must end with
// the second pass's plan.
TEST_F(RefreshPassTest, With32AccountsEachCardShowsItsOwnLatestReplyWhateverTheOrderOfArrival) {
    constexpr int kAccounts = 32;
    for (int number = 1; number <= kAccounts; ++number) host->save(boundAccount(number));
    // Seat order decides the visiting order, not the numbering.
    std::vector<int> bySeat(kAccounts);
    for (int i = 0; i < kAccounts; ++i) bySeat[i] = i + 1;
    // Sorted with the same comparison of seat identifiers that the pass is expected to follow, so
    // bySeat[i] is the number of the account asked about at step i.
    std::sort(bySeat.begin(), bySeat.end(),
              [](int a, int b) { return boundAccount(a).seatID() < boundAccount(b).seatID(); });

    // The first pass reads ten accounts, then waits for the eleventh.
    auto first = startPass();
    runtime.drain();
    for (int i = 0; i < 10; ++i) {
        const auto call = transport->waitForCall(TransportCall::usage);
        // Stops the test at the first call out of order. Otherwise the reply below would name a
        // different account than the one asked about, and later failures would be hard to read.
        ASSERT_EQ(call.account->seatID(), boundAccount(bySeat[i]).seatID());
        transport->release(call.sequence, TransportAnswer::usage(readingOf(boundAccount(bySeat[i]), "first")));
        runtime.drain();
    }
    // The first pass's eleventh call, for the account at bySeat[10]. It is kept unanswered so that
    // its reply can be delivered later, after the second pass has read the same account.
    const auto late = transport->waitForCall(TransportCall::usage);

    // A newer pass takes over (the first one is not cancelled: its reply is
    // merely late, as after another operation moved the generation on).
    host->fields().operations.refreshTask.reset();
    auto second = startPass();
    runtime.drain();
    bool lateReleased = false;
    // Finds the second pass's current call. While the old one is unanswered two calls are waiting,
    // and a plain wait could return either, so the old one is skipped by its sequence number. Once
    // it has been released, the plain wait is unambiguous.
    const auto nextCall = [&] {
        if (lateReleased) return transport->waitForCall(TransportCall::usage);
        // Waits for the old call and the new one together. Looking through the calls earlier could
        // find just the old one and report a missing call that was merely not made yet.
        transport->waitForPending(2);
        for (const auto& call : transport->calls(TransportCall::usage))
            if (call.state == TransportCallState::waiting && call.sequence != late.sequence) return call;
        ADD_FAILURE() << "the second pass asked nothing";
        // A call has to be returned even on failure. Returning the old one makes the sequence
        // check in the loop below stop the test.
        return late;
    };
    for (int i = 0; i < kAccounts; ++i) {
        const auto call = nextCall();
        ASSERT_NE(call.sequence, late.sequence);
        const int number = bySeat[i];
        transport->release(call.sequence,
                           TransportAnswer::usage(readingOf(boundAccount(number), "second-" + std::to_string(number))));
        runtime.drain();
        // With 32 accounts this is step 16, after the second pass read bySeat[10] at step 10. The
        // old reply thus meets a card that already has its newer plan, and applying it would
        // visibly turn that plan back into "late".
        if (i == kAccounts / 2) {
            // Arrives out of turn, after the second pass read that account.
            transport->release(late.sequence, TransportAnswer::usage(readingOf(boundAccount(bySeat[10]), "late")));
            // Set once the old call has been released, because from then on nextCall must not wait
            // for two pending calls.
            lateReleased = true;
            // Lets the first pass take its reply and end before the second goes on, so any harm it
            // did to the shared fields would show in the remaining steps.
            runtime.drain();
        }
    }
    (void)first;
    (void)second;

    // The plan names the account, so a reply put on the wrong card fails here as well as an
    // outdated one. Cards left at "first" would mean that the second pass skipped them.
    for (int number = 1; number <= kAccounts; ++number)
        EXPECT_EQ(plan(number), "second-" + std::to_string(number)) << "account " << number;
    // The second pass owns the end state: the phase is idle and its handle is cleared, although an
    // outdated pass was still running on the same fields.
    EXPECT_EQ(host->fields().publication.state.phase, RefreshPassPhase::idle);
    EXPECT_FALSE(host->fields().operations.refreshTask);
    EXPECT_EQ(host->fields().publication.state.verifiedSeatIDs.size(), static_cast<std::size_t>(kAccounts));
}

// In each case the account or the controller changes after the question was sent and before the
// reply comes. The reply itself is good, so the change in between is the reason for it to be
// dropped.
TEST_F(RefreshPassTest, AReplyForASubjectThatMovedOnIsDroppedWithoutAnyVisibleChange) {
    struct Case {
        std::string name;
        std::function<void(TestPassHost&)> moveOn;
    };
    // The cases reach the pass's check by different routes: the pass itself, the seat's epoch, the
    // account's content or presence, its binding, and the state of the controller as a whole. Each
    // changes one field, so no case can pass on account of another.
    const std::vector<Case> cases = {
        {"new generation", [](TestPassHost& h) { h.fields().operations.refreshGeneration = platform::Uuid::random(); }},
        {"new epoch", [](TestPassHost& h) { h.fields().saved.accountEpochs[boundAccount(1).seatID()] = 1; }},
        {"renamed", [](TestPassHost& h) { h.fields().saved.accounts[boundAccount(1).seatID()].name = "Other"; }},
        {"removed", [](TestPassHost& h) { h.fields().saved.accounts.erase(boundAccount(1).seatID()); }},
        {"binding erased",
         [](TestPassHost& h) { h.fields().ledger.erasedBindingIDs.insert(*boundAccount(1).queueBindingID); }},
        {"import form opened", [](TestPassHost& h) { h.fields().ledger.importFormPresented = true; }},
        {"feature off", [](TestPassHost& h) { h.fields().publication.enabled = false; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case starts without accounts, epochs or erased bindings from the
        // last one. The transport is shared, and each case releases its own call before the next
        // begins.
        host = std::make_shared<TestPassHost>(transport, runtime.wallNow());
        host->save(boundAccount(1));
        startPass(boundAccount(1).seatID());
        runtime.drain();
        const auto call = transport->waitForCall(TransportCall::usage);
        // Counted while the read is waiting, so publications made on the way to the question are
        // not held against the reply.
        const int publicationsBefore = host->publications;
        c.moveOn(*host);
        // A usable reading with plan "plus". If the pass took it, the card would show that plan
        // and the checks below would fail.
        transport->release(call.sequence, TransportAnswer::usage(readingOf(boundAccount(1), "plus")));
        runtime.drain();

        EXPECT_FALSE(plan(1));
        EXPECT_FALSE(host->fields().publication.state.verifiedSeatIDs.contains(boundAccount(1).seatID()));
        // A dropped reply is no failure either, so the card must not show an error for a question
        // that no longer concerns it.
        EXPECT_FALSE(host->fields().publication.state.accountErrors.contains(boundAccount(1).seatID()));
        // Only the end of a still current pass publishes.
        EXPECT_LE(host->publications, publicationsBefore + 1);
        // Holds for a dropped reply too. A switch click that waits for the pass would otherwise
        // stay open when the pass ends without a result.
        EXPECT_TRUE(host->switchClickSettled);
    }
}

// Follows an explicit card request whose read times out, up to what the card shows and what the
// pass leaves behind for the next queued request.
TEST_F(RefreshPassTest, ACardRequestEndsWithTheAccountsTextAndItsRebindSuggestion) {
    host->save(boundAccount(1));
    startPass(boundAccount(1).seatID(), true);
    runtime.drain();
    transport->release(TransportCall::usage,
                       TransportAnswer::failure(app::ZudoRerazReadFailure(app::ZudoRerazReadFailure::Kind::timeout)));
    runtime.drain();

    const auto& state = host->fields().publication.state;
    const auto seat = boundAccount(1).seatID();
    // The card and the notice both carry the text from readMessage, so the person who asked sees
    // the reason in both places.
    EXPECT_EQ(state.accountErrors.at(seat), "read failed");
    EXPECT_EQ(state.notice, "read failed");
    EXPECT_TRUE(state.rebindSuggestedSeatIDs.contains(seat));
    // The requested seat is cleared and the drain is asked for exactly once. A seat left here
    // would look like a request still being served, and without the drain the next queued card
    // would have nothing to start it.
    EXPECT_FALSE(host->fields().scheduledReads.requestedRefreshSeatID);
    EXPECT_EQ(host->drainRequests, 1);
}

// Three scenarios in one test, each about a place where a pass leaves its usual course. They share
// the transport, so its standing usage answer has to be switched off before the last one.
TEST_F(RefreshPassTest, SkipsStopsAndStorageLossEndThePassWhereTheyShould) {
    // A seat that needs authorization is skipped; the others are read.
    host->save(boundAccount(1));
    host->save(boundAccount(2));
    // The mark is enough to keep the seat from being asked about; the account stays saved and is
    // otherwise like the other one.
    host->fields().saved.needsReauthorization.insert(boundAccount(1).seatID());
    // The standing answer names account 2 whichever seat asks, so the call count is what shows
    // that account 1 was not read.
    transport->answerAlways(TransportCall::usage, TransportAnswer::usage(readingOf(boundAccount(2), "plus")));
    startPass();
    runtime.drain();
    EXPECT_EQ(transport->callCount(TransportCall::usage), 1u);
    EXPECT_EQ(plan(2), "plus");
    EXPECT_FALSE(plan(1));

    // A pending save that differs from the stored account fails with the storage message and stays pending.
    host = std::make_shared<TestPassHost>(transport, runtime.wallNow());
    host->save(boundAccount(3));
    // Replaces the stored list alone, so memory holds the account as saved and storage holds a
    // rotated one. The pending save can then not be taken as done.
    host->stored = {boundRotated(3)};
    host->fields().saved.pendingSaves.insert(boundAccount(3).seatID());
    startPass(boundAccount(3).seatID());
    runtime.drain();
    // The seat has to stay in the set: dropping it would forget that the account in memory is not
    // what storage holds.
    EXPECT_TRUE(host->fields().saved.pendingSaves.contains(boundAccount(3).seatID()));
    EXPECT_EQ(host->fields().publication.state.accountErrors.at(boundAccount(3).seatID()), "read failed");

    // Storage lost while a read is in flight: the pass ends after this account with the waiting notice.
    transport->stopAnsweringAlways(TransportCall::usage);
    host = std::make_shared<TestPassHost>(transport, runtime.wallNow());
    host->save(boundAccount(4));
    host->save(boundAccount(5));
    startPass();
    runtime.drain();
    const auto call = transport->waitForCall(TransportCall::usage);
    // Set before the reply is released, so the pass finds storage gone when it resumes. Of the two
    // saved accounts one has been asked about and the other is still to come.
    host->fields().saved.restored = false;
    transport->release(call.sequence,
                       TransportAnswer::failure(app::ZudoRerazReadFailure(app::ZudoRerazReadFailure::Kind::offline)));
    runtime.drain();
    // If the pass went on to the other account, its usage call would be waiting here, since no
    // standing answer is left to complete it.
    EXPECT_EQ(transport->pendingCount(), 0u) << "no further account is read";
    // Storage loss outranks the offline failure of the read: the notice is the waiting text and
    // not "read failed". The pass still returns the phase to idle.
    EXPECT_EQ(host->fields().publication.state.notice, host->fields().scheduledReads.storageWaitingNotice);
    EXPECT_EQ(host->fields().publication.state.phase, RefreshPassPhase::idle);
}

} // namespace
} // namespace tessory::testing
