/*
 * Follows a bridge action from validation to a planned result, and the text of a returned report
 * to a decision about taking it in. The validator lists issues in a fixed order, the encoder
 * refuses what fails validation or carries a marker, and the engine combines validation, the
 * delivery ledger and the host's capabilities, in that order, into a plan. The clock is injected
 * and counts its reads, since expiry, freshness and acknowledgement each depend on when they are
 * read. Results are simulated throughout, and planning leaves the ledger untouched.
 */
#include "CollaborationBridge/bridge/CollaborationBridgeEngine.hpp"
#include "CollaborationBridge/bridge/CollaborationBridgeSafety.hpp"
#include "CollaborationBridgeTestValues.hpp"

#include <gtest/gtest.h>

namespace tessory::collaboration::bridgeEngineTests {
namespace {

using namespace bridgetest;
using Issue = CollaborationTargetValidationIssue;
using Evaluation = CollaborationCapabilityEvaluation;
using State = CollaborationShortReportDeliveryState;
using Reason = CollaborationBridgeResultReason;
using Capabilities = CollaborationHostCapabilities;

// Gives the issues of a refused encoding and an empty list when it succeeds, so a row that expects
// issues fails if nothing was thrown. Any other exception passes through and fails the test.
std::vector<std::string> refusal(auto encode) {
    try {
        encode();
    } catch (const CollaborationValidationFailure& failure) {
        return failure.issues;
    }
    return {};
}

// Issues follow the order of the checks, not the order in which fields were edited. A thread ID
// that is blank on both sides is equal but still missing, and one with a leading space counts as
// missing too, not as drift.
TEST(CollaborationBridgeValidatorTest, EveryDifferingFieldRaisesItsIssueInOrder) {
    auto target = workerTarget();
    target.threadID = "   ";
    auto expected = expectedWorker();
    expected.threadID = "   ";
    EXPECT_EQ(CollaborationBridgeValidator::validate(target, expected).issues, std::vector{Issue::threadIDMissing});
    target.threadID = " t1";
    EXPECT_EQ(CollaborationBridgeValidator::validate(target, expectedWorker()).issues,
              std::vector{Issue::threadIDMissing});

    // Seven fields are changed but six issues come back: the archived status and the old
    // validation time together raise staleTarget just once.
    auto drifted = workerTarget();
    drifted.title = "Other";
    drifted.safeCwdLabel = "elsewhere";
    drifted.role = CollaborationBridgeTargetRole::controller;
    drifted.controllerID = "c2";
    drifted.dispatchBatchID = "b2";
    drifted.status = CollaborationBridgeTargetStatus::archived;
    drifted.lastValidatedAt = at(0);
    EXPECT_EQ(CollaborationBridgeValidator::validate(drifted, expectedWorker()).issues,
              (std::vector{Issue::titleDrift, Issue::cwdDrift, Issue::roleDrift, Issue::controllerDrift,
                           Issue::batchDrift, Issue::staleTarget}));
    EXPECT_TRUE(CollaborationBridgeValidator::validate(workerTarget(), expectedWorker()).isValid());
}

// The validator gathers all issues and doesn't stop at the first, with those of the target ahead
// of those of the message.
TEST(CollaborationBridgeValidatorTest, TheMessageKeyAndExpiryAreCheckedAfterTheTarget) {
    struct Case {
        const char* name;
        std::function<void(CollaborationBridgeAction&)> edit;
        std::vector<Issue> issues;
    };
    // 240 of these characters take 720 bytes in UTF-8, so the row using them passes only if the
    // limit counts characters and not bytes.
    std::string chinese;
    for (int index = 0; index < 240; ++index) chinese += "汉";
    // The marker in the fourth row starts after character 240, so the whole message is searched,
    // not just the permitted length. Case and separators don't hide a marker either. A key holding
    // one passes here, because the validator searches the message; the encoder is what refuses
    // such a key. An expiry equal to the creation time leaves no time at all and counts as
    // expired.
    const std::vector<Case> cases{
        {"240 characters", [](auto& a) { a.message = std::string(240, 'm'); }, {}},
        {"240 Chinese characters", [&](auto& a) { a.message = chinese; }, {}},
        {"241 characters", [](auto& a) { a.message = std::string(241, 'm'); }, {Issue::messageOversized}},
        {"oversized and unsafe", [](auto& a) { a.message = std::string(290, 'm') + " password"; },
         {Issue::messageOversized, Issue::messageRejected}},
        {"disguised marker", [](auto& a) { a.message = "see C.O.O.K-I_E here"; }, {Issue::messageRejected}},
        {"blank key", [](auto& a) { a.idempotencyKey.rawValue = " \n"; }, {Issue::idempotencyMissing}},
        {"key holding a marker", [](auto& a) { a.idempotencyKey.rawValue = "token-1"; }, {}},
        {"expires at creation", [](auto& a) { a.expiresAt = a.createdAt; }, {Issue::actionExpired}},
        {"drift before the message",
         [](auto& a) {
             a.target.controllerID = "c9";
             a.message = std::string(241, 'm');
         },
         {Issue::controllerDrift, Issue::messageOversized}},
    };
    for (const auto& testCase : cases) {
        auto action = cleanAction();
        testCase.edit(action);
        EXPECT_EQ(CollaborationBridgeValidator::validate(action, expectedWorker()).issues, testCase.issues)
            << testCase.name;
    }
}

// Encoding has two stages. The action is validated first and its issues are raised by their raw
// names; if it passes, the finished text is searched for markers and refused as a whole.
TEST(CollaborationBridgeSafeEncoderTest, WritesSortedJsonAndRefusesWhatCarriesAMarker) {
    const auto action = cleanAction();
    const auto bytes = CollaborationBridgeSafeEncoder::encode(action);
    // Keys are sorted at both levels and times are written in UTC, so equal actions give equal
    // bytes, which the second call confirms.
    EXPECT_EQ(bytes,
              R"({"actionID":"a1","controllerID":"c1","createdAt":"2023-11-14T22:13:20Z","deliveryState":"pending",)"
              R"("dispatchBatchID":"b1","expiresAt":"2023-11-14T23:13:20Z","idempotencyKey":{"rawValue":"k1"},)"
              R"("kind":"send_short_report","message":"Report ready","target":{"controllerID":"c1",)"
              R"("dispatchBatchID":"b1","lastValidatedAt":"2023-11-14T22:13:20Z","role":"worker","safeCwdLabel":"repo",)"
              R"("status":"active","threadID":"t1","title":"Worker A"},"taskID":"task-1","taskStatus":"completed"})");
    EXPECT_EQ(CollaborationBridgeSafeEncoder::encode(action), bytes);

    struct Case {
        const char* name;
        std::function<void(CollaborationBridgeAction&)> edit;
        std::vector<std::string> issues;
    };
    // No expected target is passed here, so the action's own controller and batch are compared
    // with those of its target. "Catalog" is refused because it happens to contain "log": the
    // search covers the whole text and ignores word boundaries, so harmless titles can be refused
    // as well.
    const std::vector<Case> cases{
        {"another batch than the target's", [](auto& a) { a.dispatchBatchID = "b2"; }, {"batch_drift"}},
        {"drift and oversized",
         [](auto& a) {
             a.controllerID = "c2";
             a.message = std::string(241, 'm');
         },
         {"controller_drift", "message_oversized"}},
        {"a title holding log", [](auto& a) { a.target.title = "Catalog"; }, {"unsafe_encoded_action"}},
        {"a label under the users folder", [](auto& a) { a.target.safeCwdLabel = "/Users/me"; }, {"unsafe_encoded_action"}},
        {"a key holding token", [](auto& a) { a.idempotencyKey.rawValue = "token-1"; }, {"unsafe_encoded_action"}},
    };
    for (const auto& testCase : cases) {
        auto edited = action;
        testCase.edit(edited);
        EXPECT_EQ(refusal([&] { CollaborationBridgeSafeEncoder::encode(edited); }), testCase.issues) << testCase.name;
    }

    CollaborationBridgeReceipt receipt{"r1", "task-1", "b1", "c1", CollaborationTaskStatus::completed, State::sent,
                                       "done", at(0)};
    EXPECT_EQ(CollaborationBridgeSafeEncoder::encode(receipt),
              R"({"controllerID":"c1","createdAt":"1970-01-01T00:00:00Z","deliveryState":"sent","dispatchBatchID":"b1",)"
              R"("message":"done","receiptID":"r1","taskID":"task-1","taskStatus":"completed"})");
    // A receipt is refused under one name for its message and under another for its encoded text.
    receipt.message = std::string(241, 'm');
    EXPECT_EQ(refusal([&] { CollaborationBridgeSafeEncoder::encode(receipt); }), std::vector<std::string>{"unsafe_receipt"});
    // Restores the message, so that the task ID alone can cause the next refusal.
    receipt.message = "done";
    receipt.taskID = "stdout-task";
    EXPECT_EQ(refusal([&] { CollaborationBridgeSafeEncoder::encode(receipt); }),
              std::vector<std::string>{"unsafe_encoded_receipt"});
}

// The kind of host is looked at before the age of its answer: an unknown host stays unknown at a
// time long past its 120 seconds, where any other would be stale.
TEST(CollaborationBridgeEngineTest, CapabilitiesAreReadHostKindFirstThenFreshness) {
    using Kind = CollaborationHostCapabilityKind;
    const auto now = at(1000);
    EXPECT_EQ(CollaborationBridgeEngine::evaluate(Capabilities::unknown(at(0), 120), Kind::postMessage, at(1e9)),
              Evaluation::unknown);
    // Posting is the one capability that separates the two fake hosts, so a test that swaps them
    // changes nothing else.
    for (const auto kind : kAllHostCapabilityKinds) {
        EXPECT_EQ(CollaborationBridgeEngine::evaluate(Capabilities::fakeFull(now, 120), kind, now), Evaluation::available);
        EXPECT_EQ(CollaborationBridgeEngine::evaluate(Capabilities::fakeWithoutSend(now, 120), kind, now),
                  kind == Kind::postMessage ? Evaluation::unavailable : Evaluation::available);
    }
    // Evaluated at 880 with 120 seconds to live, the answer still holds at exactly 1000 and is
    // stale a millisecond later. A time before the evaluation, such as 500, counts as fresh.
    const auto full = Capabilities::fakeFull(at(880), 120);
    EXPECT_EQ(CollaborationBridgeEngine::evaluate(full, Kind::postMessage, at(1000)), Evaluation::available);
    EXPECT_EQ(CollaborationBridgeEngine::evaluate(full, Kind::postMessage, at(1000.001)), Evaluation::stale);
    EXPECT_EQ(CollaborationBridgeEngine::evaluate(full, Kind::postMessage, at(500)), Evaluation::available);
    // The span between the smallest and largest time is too large for a plain signed difference.
    // It must come out as stale and not wrap round to a small or negative age.
    EXPECT_EQ(CollaborationBridgeEngine::evaluate(Capabilities::fakeFull(BridgeTime::min(), 120), Kind::postMessage,
                                                  BridgeTime::max()),
              Evaluation::stale);
    // A known, fresh host that lists nothing is unavailable and not unknown.
    auto empty = full;
    empty.capabilities.clear();
    EXPECT_EQ(CollaborationBridgeEngine::evaluate(empty, Kind::postMessage, at(900)), Evaluation::unavailable);
}

// Moves on by one second per read, starting at 1'700'000'100, and keeps each time given out. A
// test can thus tell how often the clock was read and which read a result carries.
struct Clock {
    std::vector<BridgeTime> reads;
    double next = 1'700'000'100;
    BridgeTime operator()() {
        reads.push_back(at(next));
        next += 1;
        return reads.back();
    }
};

// Each row changes one thing about an action that would otherwise be sent. Together they fix the
// precedence: validation first, then the ledger, then the host.
TEST(CollaborationBridgeEngineTest, EveryPathEndsInAPlan) {
    struct Case {
        const char* name;
        std::function<void(CollaborationBridgeAction&)> edit;
        Capabilities capabilities;
        std::vector<CollaborationBridgeResult> ledger;
        State state;
        Reason reason;
        std::optional<CollaborationManualFallback> fallback;
        std::vector<Issue> issues;
    };
    // Equal to the clock's first read, so an action expiring at this time is valid when created
    // but expired once planned.
    const auto fresh = at(1'700'000'100);
    const auto base = cleanAction();
    // Borrows the duplicate result for its key and sets the state back to pending, which makes a
    // ledger record that suppresses the same action.
    const auto pending = [&] {
        auto result = CollaborationBridgeResult::duplicate(base);
        result.deliveryState = State::pending;
        return result;
    }();
    // A rejected message is replaced by a fixed body in the fallback, while a clean one is kept
    // whatever else failed. A failed delivery doesn't block its key, so the action may be planned
    // again. The stale host was evaluated at 1'699'999'980: at the first clock read its age is 120
    // and would still pass, at the second it is 121. The row therefore shows that freshness is
    // judged at a later read than expiry.
    const std::vector<Case> cases{
        {"oversized message", [](auto& a) { a.message = std::string(300, 'm'); }, Capabilities::fakeFull(fresh, 120), {},
         State::manualFallback, Reason::messageRejected,
         CollaborationManualFallback{"【短回传】\n任务已记录", "validation_failed_manual_fallback"}, {Issue::messageOversized}},
        {"clean message, controller drift", [](auto& a) { a.target.controllerID = "c2"; },
         Capabilities::fakeFull(fresh, 120), {}, State::manualFallback, Reason::validationFailed,
         CollaborationManualFallback{"Report ready", "validation_failed_manual_fallback"}, {Issue::controllerDrift}},
        {"expires at the clock's time", [&](auto& a) { a.expiresAt = fresh; }, Capabilities::fakeFull(fresh, 120), {},
         State::manualFallback, Reason::validationFailed,
         CollaborationManualFallback{"Report ready", "validation_failed_manual_fallback"}, {Issue::actionExpired}},
        {"expired at creation, raised once", [](auto& a) { a.expiresAt = a.createdAt; },
         Capabilities::fakeFull(fresh, 120), {}, State::manualFallback, Reason::validationFailed,
         CollaborationManualFallback{"Report ready", "validation_failed_manual_fallback"}, {Issue::actionExpired}},
        {"invalid beats duplicate", [](auto& a) { a.target.status = CollaborationBridgeTargetStatus::stale; },
         Capabilities::fakeFull(fresh, 120), {pending}, State::manualFallback, Reason::validationFailed,
         CollaborationManualFallback{"Report ready", "validation_failed_manual_fallback"}, {Issue::staleTarget}},
        {"duplicate", [](auto&) {}, Capabilities::fakeFull(fresh, 120), {pending}, State::duplicateSuppressed,
         Reason::duplicateSuppressed, std::nullopt, {Issue::duplicateIdempotency}},
        {"a failed key is planned again", [](auto&) {}, Capabilities::fakeFull(fresh, 120),
         {CollaborationBridgeResult::failed(base, Reason::hostError, "x", fresh, {})}, State::sent, Reason::sent,
         std::nullopt, {}},
        {"unknown host", [](auto&) {}, Capabilities::unknown(at(0), 120), {}, State::manualFallback,
         Reason::manualFallbackRequired,
         CollaborationManualFallback{"Report ready", "host_capability_unknown_manual_fallback"}, {}},
        {"host cannot post", [](auto&) {}, Capabilities::fakeWithoutSend(fresh, 120), {}, State::manualFallback,
         Reason::manualFallbackRequired,
         CollaborationManualFallback{"Report ready", "host_capability_unavailable_manual_fallback"}, {}},
        {"stale host", [](auto&) {}, Capabilities::fakeFull(at(1'700'000'101 - 121), 120), {}, State::manualFallback,
         Reason::manualFallbackRequired,
         CollaborationManualFallback{"Report ready", "host_capability_stale_manual_fallback"}, {}},
        {"no-op kind is planned alike", [](auto& a) { a.kind = CollaborationBridgeActionKind::noOp; },
         Capabilities::fakeFull(fresh, 120), {}, State::sent, Reason::sent, std::nullopt, {}},
    };
    for (const auto& testCase : cases) {
        auto action = base;
        testCase.edit(action);
        Clock clock;
        // Passed by reference, because a copied clock would advance on its own and the test's
        // reads would stay empty.
        const CollaborationBridgeEngine engine{std::ref(clock)};
        const CollaborationDeliveryLedger ledger{testCase.ledger};
        const auto plan = engine.plan(action, expectedWorker(), testCase.capabilities, ledger);
        // The plan carries the action unchanged, even where the fallback text had to replace its
        // message.
        EXPECT_EQ(plan.action, action) << testCase.name;
        EXPECT_EQ(plan.result.deliveryState, testCase.state) << testCase.name;
        EXPECT_EQ(plan.result.reason, testCase.reason) << testCase.name;
        EXPECT_EQ(plan.manualFallback, testCase.fallback) << testCase.name;
        EXPECT_EQ(plan.validation.issues, testCase.issues) << testCase.name;
        // Holds on every path, also where the state is sent: a planned result must not claim that
        // anything left the machine.
        EXPECT_TRUE(plan.result.simulated && !plan.result.claimsLiveSend) << testCase.name;
        // Planning doesn't record its own result, so planning the same action twice against this
        // ledger would not suppress the second.
        EXPECT_EQ(ledger.records, testCase.ledger) << testCase.name;
    }
    // Pins the body by its bytes: ten Chinese characters and brackets at 3 bytes each and one line
    // break make 31.
    EXPECT_EQ(std::string(kBridgeFixedFallbackBody).size(), 31u);
}

// Planning takes the first two reads, for expiry and for the host's freshness, and the
// acknowledgement takes the third, at 1'700'000'102.
TEST(CollaborationBridgeEngineTest, TheFakeHostAcknowledgesAtTheThirdClockRead) {
    Clock clock;
    CollaborationFakeHostAdapter host(Capabilities::fakeFull(at(1'700'000'100), 120), std::ref(clock));
    // Submits through the interface, as a caller would, while the capabilities are changed on the
    // concrete host; both names refer to one object.
    const CollaborationHostAdapter& adapter = host;
    const auto ledger = CollaborationDeliveryLedger::empty();
    const auto plan = adapter.submit(cleanAction(), expectedWorker(), ledger);
    // Asserted and not merely expected, since the next check indexes the third read.
    ASSERT_EQ(clock.reads.size(), 3u);
    EXPECT_EQ(plan.result, (CollaborationBridgeResult{"a1", CollaborationIdempotencyKey("k1"), State::sent, Reason::sent,
                                                      "fake-ack-a1", 1, "", clock.reads[2], std::nullopt, true, false}));
    EXPECT_FALSE(plan.manualFallback);
    EXPECT_TRUE(ledger.records.empty());
    // The new answer is a few seconds old at the following reads, well within 120, so the fallback
    // is due to the missing capability and not to its age.
    host.setCapabilities(Capabilities::fakeWithoutSend(at(1'700'000'100), 120));
    EXPECT_EQ(adapter.submit(cleanAction(), expectedWorker(), ledger).result.reason, Reason::manualFallbackRequired);
}

// A report is taken in only if task, controller and batch all match one active entry. Size is
// checked first, then the form of the lines, then the controller, and the active set last.
TEST(CollaborationBridgeReturnSweeperTest, AReportIsTakenInOnlyForAnActiveEntryOfThisController) {
    using SweepReason = CollaborationBridgeSweepReason;
    const CollaborationBridgeActiveSet active{{{"t1", "c1", "b1"}}};
    const std::string matching = "controller: c1\ntask: t1\nbatch: b1";
    struct Case {
        const char* name;
        std::string text;
        const char* current;
        CollaborationBridgeActiveSet set;
        CollaborationBridgeSweepProposal proposal;
    };
    // The matching text has 33 characters, so with a line break and 4062 more it reaches exactly
    // 4096, and one further is too many. A full-width colon splits a line before an ASCII one
    // does: "controller:c1：x" gets the label "controller:c1", which isn't known, so the controller
    // is missing. Otherwise the first ASCII colon splits, which leaves "a:b:c" whole as a value.
    // The row for another controller has a fitting entry in its set and is still refused as drift,
    // so the set isn't consulted by then.
    const std::vector<Case> cases{
        {"ASCII colons", matching, "c1", active, {true, SweepReason::activeSetMatch}},
        {"full-width colons, spaces", "controller：  c1 \r\ntask ： t1\u2028batch：b1\nstatus：done", "c1", active,
         {true, SweepReason::activeSetMatch}},
        {"exactly 4096 characters", matching + "\n" + std::string(4096 - matching.size() - 1, 'x'), "c1", active,
         {true, SweepReason::activeSetMatch}},
        {"4097 characters", matching + "\n" + std::string(4096 - matching.size(), 'x'), "c1", active,
         {false, SweepReason::oversized}},
        {"capital label", "Controller: c1\ntask: t1\nbatch: b1", "c1", active, {false, SweepReason::malformed}},
        {"full-width colon wins", "controller:c1：x\ntask: t1\nbatch: b1", "c1", active,
         {false, SweepReason::malformed}},
        {"colons inside a value", "controller: c1\ntask: a:b:c\nbatch: b1", "c1",
         CollaborationBridgeActiveSet{{{"a:b:c", "c1", "b1"}}}, {true, SweepReason::activeSetMatch}},
        {"the later controller line decides", "controller: c2\n" + matching, "c1", active,
         {true, SweepReason::activeSetMatch}},
        {"another controller", "controller: c2\ntask: t1\nbatch: b1", "c1",
         CollaborationBridgeActiveSet{{{"t1", "c2", "b1"}}}, {false, SweepReason::controllerDrift}},
        {"entry of another controller", matching, "c1", CollaborationBridgeActiveSet{{{"t1", "c2", "b1"}}},
         {false, SweepReason::activeSetMiss}},
        {"empty active set", matching, "c1", {}, {false, SweepReason::activeSetMiss}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(CollaborationBridgeReturnSweeper::propose(testCase.text, testCase.current, testCase.set),
                  testCase.proposal)
            << testCase.name;
    }
}

TEST(CollaborationBridgeProjectionTest, CountsPlansAndReadsTheHostForPosting) {
    const auto action = cleanAction();
    // The plans differ in their delivery state alone, so the counts and the summary can depend on
    // nothing else.
    const auto plan = [&](State state) {
        auto result = CollaborationBridgeResult::duplicate(action);
        result.deliveryState = state;
        return CollaborationBridgePlan{action, result, std::nullopt, {}};
    };
    const auto epoch = at(0);
    // Without plans the projection still has to say something: zero counts, a summary of its own
    // and the host's state.
    const CollaborationBridgeProjection start({}, Capabilities::unknown(epoch, 120), epoch);
    EXPECT_TRUE(start.isReadOnly);
    EXPECT_EQ(start.pendingActionCount, 0);
    EXPECT_EQ(start.manualFallbackCount, 0);
    EXPECT_EQ(start.lastCapabilityState, Evaluation::unknown);
    EXPECT_EQ(start.summary, "只读 Bridge projection：无 pending action，真实 host integration deferred");
    EXPECT_EQ(start.nextGate.size(), 56u);

    // One plan is pending and one needs a fallback, and the summary speaks of the fallback: what a
    // person has to do by hand outranks the rest.
    const CollaborationBridgeProjection mixed({plan(State::pending), plan(State::manualFallback), plan(State::sent)},
                                              Capabilities::fakeFull(at(100), 120), at(100));
    EXPECT_EQ(mixed.pendingActionCount, 1);
    EXPECT_EQ(mixed.manualFallbackCount, 1);
    EXPECT_EQ(mixed.summary, "未发送：1 个 action 需要 manual TaskCard/Handoff fallback");
    EXPECT_EQ(mixed.lastCapabilityState, Evaluation::available);
    EXPECT_EQ(mixed.nextGate, start.nextGate);

    // A suppressed duplicate is counted as simulated along with the sent one, giving 2. This host
    // lacks nothing but posting, so unavailable shows that posting is the capability being read.
    const CollaborationBridgeProjection sent({plan(State::sent), plan(State::duplicateSuppressed)},
                                             Capabilities::fakeWithoutSend(at(100), 120), at(100));
    EXPECT_EQ(sent.summary, "只读 Bridge projection：2 个 synthetic action 已模拟");
    EXPECT_EQ(sent.lastCapabilityState, Evaluation::unavailable);
    // An age of 121 seconds against a limit of 120 is stale, so the projection applies the time it
    // is given and doesn't just repeat what the host once said.
    EXPECT_EQ(CollaborationBridgeProjection({}, Capabilities::fakeFull(at(0), 120), at(121)).lastCapabilityState,
              Evaluation::stale);
}

} // namespace
} // namespace tessory::collaboration::bridgeEngineTests
