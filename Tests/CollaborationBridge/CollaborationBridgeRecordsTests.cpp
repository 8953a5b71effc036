/*
 * Checks the bridge's records and its delivery ledger: capability sets, JSON forms and the input
 * they refuse, the marker filter for error summaries, the result factories, and whether a key is
 * taken or due for a retry. Most tests take the action from cleanAction(), turn it into a result
 * through a factory, change one field and look at the answer. Times come in through at(), so no
 * expected value depends on the real clock. The allocation operators defined first replace the
 * global ones for the whole program, although one ledger test alone makes them fail.
 */
#include "CollaborationBridge/bridge/CollaborationBridgeRecords.hpp"
#include "CollaborationBridge/bridge/CollaborationBridgeSafety.hpp"
#include "CollaborationBridgeTestValues.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>

// Allocation that fails on request, for the one thread that asks: the
// ledger's key comparison must hand an allocation failure to its caller.
namespace {
// Thread local, so a failure asked for here cannot reach allocations on other threads. It must be
// false again before this thread builds strings or runs a gtest check, since those may allocate
// too.
thread_local bool failAllocations = false;
}

// Replaces the global operator; the default array and nothrow forms forward to it, so they obey
// the flag as well.
void* operator new(std::size_t size) {
    if (failAllocations) throw std::bad_alloc();
    // malloc(0) may return null, which would be taken for exhausted memory, so a request for zero
    // bytes asks for one.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
// Replaced together with operator new, because memory from malloc has to go back through free. The
// sized form below is the one a compiler may pick when it knows the object's size.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace tessory::collaboration::bridgeRecordsTests {
namespace {

using namespace bridgetest;
using Kind = CollaborationHostCapabilityKind;
using State = CollaborationShortReportDeliveryState;
using Reason = CollaborationBridgeResultReason;

TEST(CollaborationBridgeCapabilitiesTest, TheReadyMadeSetsSayWhatTheyOffer) {
    const auto unknown = CollaborationHostCapabilities::unknown(at(0), 120);
    const auto withoutSend = CollaborationHostCapabilities::fakeWithoutSend(at(0), 120);
    const auto full = CollaborationHostCapabilities::fakeFull(at(0), 120);
    for (const auto kind : kAllHostCapabilityKinds) {
        EXPECT_FALSE(unknown.can(kind));
        // The comparison itself is the expected value: false for postMessage and true for the
        // other kinds, so a set that lost a second capability fails here too.
        EXPECT_EQ(withoutSend.can(kind), kind != Kind::postMessage);
        EXPECT_TRUE(full.can(kind));
    }
    EXPECT_EQ(unknown.capabilitySource, "unknown");
    EXPECT_EQ(unknown.warnings, std::vector<std::string>{"host_capability_unknown"});
    EXPECT_EQ(withoutSend.warnings, std::vector<std::string>{"post_message_unavailable"});
    EXPECT_EQ(withoutSend.capabilitySource, "synthetic_fake_host");
    EXPECT_TRUE(full.warnings.empty());

    auto reordered = full;
    std::swap(reordered.capabilities[0], reordered.capabilities[1]);
    // Equality compares the lists in order, so the same capabilities in another order make a
    // different record.
    EXPECT_NE(reordered, full);
    // The full set holds pin already, so this adds a duplicate; can() asks about membership and is
    // not disturbed by it.
    reordered.capabilities.push_back(Kind::pin);
    EXPECT_TRUE(reordered.can(Kind::pin));
}

TEST(CollaborationBridgeCapabilitiesTest, JsonNamesEveryKeyAndReadsOnlyTheRawValues) {
    const auto full = CollaborationHostCapabilities::fakeFull(at(1'700'000'000), 120);
    // Object keys come out sorted, while the capabilities array keeps the order of the record. The
    // time 1'700'000'000 is written as 2023-11-14T22:13:20Z, in whole seconds of UTC.
    EXPECT_EQ(platform::canonicalJson(toJson(full)),
              R"({"capabilities":["createThread","readThread","postMessage","setTitle","pin","archive","inspectTarget"],)"
              R"("capabilitySource":"synthetic_fake_host","checkedAt":"2023-11-14T22:13:20Z","hostKind":"fake_host",)"
              R"("staleAfterSeconds":120,"warnings":[]})");
    EXPECT_EQ(decodeHostCapabilities(platform::canonicalJson(toJson(full))), full);

    // Left open after the hostKind key, so that each case supplies the value and the closing
    // brace. The unknown key "extra" has to be ignored, or the first decode below would throw.
    const std::string base = R"({"capabilities":[],"capabilitySource":"x","checkedAt":"2023-11-14T22:13:20Z",)"
                             R"("staleAfterSeconds":1,"warnings":[],"extra":1,"hostKind":)";
    EXPECT_EQ(decodeHostCapabilities(base + R"("codex_app"})").hostKind, CollaborationHostKind::codexApp);
    // Raw values differ in style by type: the host kind is codex_app and not the enumerator's
    // codexApp, while the capability is createThread and not create_thread.
    for (const auto* refused : {R"("codexApp"})", R"("unknown","capabilities":["create_thread"]})"}) {
        EXPECT_THROW(decodeHostCapabilities(base + refused), CollaborationRecordError) << refused;
    }
    // The warnings key is absent here. An empty list may be written, as in base, but leaving the
    // key out is refused.
    EXPECT_THROW(decodeHostCapabilities(R"({"capabilities":[],"capabilitySource":"x","checkedAt":"2023-11-14T22:13:20Z",)"
                                        R"("staleAfterSeconds":1,"hostKind":"unknown"})"),
                 CollaborationRecordError);
    auto target = platform::canonicalJson(toJson(workerTarget()));
    EXPECT_EQ(decodeBridgeTarget(target), workerTarget());
    // The 8 characters are the six letters and both quotes. Should the JSON stop containing this
    // value, find gives npos and replace throws, so the test cannot pass on unchanged text.
    target.replace(target.find("\"active\""), 8, "\"Active\"");
    EXPECT_THROW(decodeBridgeTarget(target), CollaborationRecordError);
}

TEST(CollaborationBridgeActionTest, AnActionAndItsKeyReadBackAndRefuseTheWrongForms) {
    const auto action = cleanAction();
    const auto json = platform::canonicalJson(toJson(action));
    EXPECT_EQ(decodeBridgeAction(json), action);
    EXPECT_EQ(decodeIdempotencyKey(R"({"rawValue":"K1"})"), CollaborationIdempotencyKey("K1"));
    // Key comparison respects letter case, so K1 and k1 can be delivered independently.
    EXPECT_NE(CollaborationIdempotencyKey("K1"), CollaborationIdempotencyKey("k1"));
    // A key is an object with a rawValue member; a bare string is refused, here and inside an
    // action below.
    EXPECT_THROW(decodeIdempotencyKey(R"("k1")"), CollaborationRecordError);
    const std::vector<std::pair<std::string, std::string>> edits{
        {R"("kind":"send_short_report")", R"("kind":"sendShortReport")"},
        {R"("idempotencyKey":{"rawValue":"k1"})", R"("idempotencyKey":{})"},
        {R"("idempotencyKey":{"rawValue":"k1"})", R"("idempotencyKey":"k1")"},
    };
    for (const auto& [from, to] : edits) {
        auto edited = json;
        // Without this check an edit that no longer matches the JSON would not be reported by its
        // own text.
        ASSERT_NE(edited.find(from), std::string::npos) << from;
        edited.replace(edited.find(from), from.size(), to);
        EXPECT_THROW(decodeBridgeAction(edited), CollaborationRecordError) << to;
    }
}

TEST(CollaborationBridgeSafetyTest, MarkersAreFoundAfterFoldingBothSides) {
    namespace Safety = CollaborationBridgeSafety;
    // Separators do not hide a marker: dots, hyphens, underscores, blanks and the wide space
    // U+2003 may stand between the letters. The price is a hit in harmless text: "auto kennel"
    // without its blank is "autokennel", which contains "token".
    const std::vector<std::pair<std::string, bool>> cases{
        {"", false},
        {"All tests passed", false},
        {"the catalog is ready", true},
        {R"(C:\Users\me\notes)", true},
        {"bEaReR", true},
        {"auto kennel", true},
        {"A.C.C.E.S.S-T_O K E N", true},
        {"acc\u2003ess token", true},
        {"profile", true},
        {"variable", true},
    };
    for (const auto& [text, unsafe] : cases) EXPECT_EQ(Safety::containsUnsafeMarker(text), unsafe) << text;

    EXPECT_EQ(Safety::safeErrorSummary("  host busy \n"), "host busy");
    // One marker replaces the whole summary, not just the word that matched.
    EXPECT_EQ(Safety::safeErrorSummary("bad password given"), "[redacted]");
    // The length is taken before trimming. 239 characters and two blanks make 241 and are
    // redacted; 238 and two blanks make 240, which still passes and is then trimmed to 238.
    EXPECT_EQ(Safety::safeErrorSummary(" " + std::string(239, 'x') + " "), "[redacted]");
    EXPECT_EQ(Safety::safeErrorSummary(" " + std::string(238, 'x') + " "), std::string(238, 'x'));
    // Nothing but white space trims to an empty summary, which is distinct from a redacted one.
    EXPECT_EQ(Safety::safeErrorSummary(" \n  \r\n"), "");
}

TEST(CollaborationBridgeResultTest, TheFactoriesFillTheirRows) {
    const auto action = cleanAction();
    const auto sent = CollaborationBridgeResult::sent(action, at(10));
    EXPECT_EQ(sent, (CollaborationBridgeResult{"a1", action.idempotencyKey, State::sent, Reason::sent, "fake-ack-a1", 1,
                                               "", at(10), std::nullopt, true, false}));
    auto unnamed = action;
    unnamed.actionID.clear();
    // The acknowledgement is the prefix followed by the action's id, so an empty id leaves the
    // bare prefix and is no error.
    EXPECT_EQ(CollaborationBridgeResult::sent(unnamed, at(10)).acknowledgementID, "fake-ack-");

    // The summary goes through the same filter: 238 characters and two blanks are 240, just within
    // the limit. The retry time is completion plus delay, 10 + 30 = 40, and the failure counts as
    // attempt 1.
    const auto failed = CollaborationBridgeResult::failed(action, Reason::hostError, " " + std::string(238, 'e') + " ",
                                                          at(10), 30.0);
    EXPECT_EQ(failed.safeErrorSummary, std::string(238, 'e'));
    EXPECT_EQ(failed.completedAt, at(10));
    EXPECT_EQ(failed.nextRetryAt, at(40));
    EXPECT_EQ(failed.attemptCount, 1);
    // An absent delay means no retry time, and 241 characters are one too many for the summary.
    const auto noRetry = CollaborationBridgeResult::failed(action, Reason::hostError, std::string(241, 'e'), at(10), {});
    EXPECT_EQ(noRetry.safeErrorSummary, "[redacted]");
    EXPECT_FALSE(noRetry.nextRetryAt);
    // A delay past the clock's range is held at its end instead of overflowing.
    EXPECT_EQ(CollaborationBridgeResult::failed(action, Reason::hostError, "x", at(10), 1e300).nextRetryAt,
              BridgeTime::max());
    EXPECT_EQ(CollaborationBridgeResult::failed(action, Reason::hostError, "x", at(10), -1e300).nextRetryAt,
              BridgeTime::min());
    // NaN has no place on the clock, so it yields no retry time instead of being held at either
    // end.
    EXPECT_FALSE(CollaborationBridgeResult::failed(action, Reason::hostError, "x", at(10), std::nan("")).nextRetryAt);

    // A fallback records that nothing was attempted, hence the count 0. Its empty optionals, the
    // acknowledgement and both times, are left out of the JSON and read back as empty.
    const auto fallback = CollaborationBridgeResult::manualFallback(action, Reason::validationFailed);
    EXPECT_EQ(platform::canonicalJson(toJson(fallback)),
              R"({"actionID":"a1","attemptCount":0,"claimsLiveSend":false,"deliveryState":"manual_fallback",)"
              R"("idempotencyKey":{"rawValue":"k1"},"reason":"validation_failed","safeErrorSummary":"","simulated":true})");
    EXPECT_EQ(decodeBridgeResult(platform::canonicalJson(toJson(fallback))), fallback);
    EXPECT_EQ(decodeBridgeResult(platform::canonicalJson(toJson(failed))), failed);
    // Measured against the JSON above, the key "simulated" is missing, and that is enough to
    // refuse the record.
    EXPECT_THROW(decodeBridgeResult(R"({"actionID":"a1","attemptCount":0,"claimsLiveSend":false,)"
                                    R"("deliveryState":"none","idempotencyKey":{"rawValue":"k1"},"reason":"sent",)"
                                    R"("safeErrorSummary":""})"),
                 CollaborationRecordError);
}

// The keys are compared after normalisation, which allocates: a failure
// there is the caller's to handle, not the end of the process.
TEST(CollaborationDeliveryLedgerTest, AnAllocationFailureWhileComparingKeysReachesTheCaller) {
    const auto action = cleanAction();
    auto sent = CollaborationBridgeResult::sent(action, at(10));
    // Assigning the field directly skips the constructor, which would have composed the text. The
    // key is also long enough to outgrow the small buffers of common string implementations, so
    // normalising it has to allocate.
    sent.idempotencyKey.rawValue = "idempotency-key-of-the-cafe\xCC\x81-report"; // decomposed, as a caller may write it
    const CollaborationDeliveryLedger ledger{{sent}};
    CollaborationIdempotencyKey asked;
    asked.rawValue = "idempotency-key-of-the-caf\xC3\xA9-report";
    bool threw = false;
    // The ledger and the asked key are complete by now; between here and the reset only the
    // comparison may allocate.
    failAllocations = true;
    try {
        static_cast<void>(ledger.containsTerminalOrPending(asked));
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    // Reset before the checks, which may allocate themselves.
    failAllocations = false;
    EXPECT_TRUE(threw);
    // The same question with memory available finds the record, so the failure above struck a
    // comparison that decides the answer.
    EXPECT_TRUE(ledger.containsTerminalOrPending(asked));
}

TEST(CollaborationDeliveryLedgerTest, OnlyFailedAndNoneLeaveAKeyOpen) {
    const auto action = cleanAction();
    CollaborationDeliveryLedger ledger;
    EXPECT_FALSE(ledger.hasPendingActions());
    // The failed record stays in the ledger for the loop, so each state below is tested as a later
    // record for a key that failed before.
    ledger.record(CollaborationBridgeResult::failed(action, Reason::hostError, "x", at(0), {}));
    EXPECT_FALSE(ledger.containsTerminalOrPending(action.idempotencyKey));
    for (const auto state : {State::pending, State::sent, State::manualFallback, State::duplicateSuppressed}) {
        auto withState = ledger;
        // The factory just supplies a complete result; its state is overwritten on the next line.
        auto result = CollaborationBridgeResult::duplicate(action);
        result.deliveryState = state;
        withState.record(result);
        EXPECT_TRUE(withState.containsTerminalOrPending(action.idempotencyKey)) << platform::toRaw(state);
        EXPECT_FALSE(withState.containsTerminalOrPending(CollaborationIdempotencyKey("K1")));
        // Being closed to new sends and being pending are separate questions: sent blocks the key
        // but leaves nothing waiting.
        EXPECT_EQ(withState.hasPendingActions(), state == State::pending);
    }
    ledger.record(ledger.records.back());
    // record() appends without looking for equal entries, so the ledger is a history and may hold
    // the same result twice.
    EXPECT_EQ(ledger.records.size(), 2u);
    EXPECT_EQ(ledger.records[0], ledger.records[1]);
    EXPECT_EQ(decodeDeliveryLedger(platform::canonicalJson(toJson(ledger))), ledger);
}

TEST(CollaborationDeliveryLedgerTest, ARetryIsOfferedWhenDueAndExhaustedFirst) {
    const auto action = cleanAction();
    // Fails at 0 with a delay of 100, so the retry is due at 100; two attempts are already used.
    auto failed = CollaborationBridgeResult::failed(action, Reason::hostError, "busy", at(0), 100.0);
    failed.attemptCount = 2;
    const CollaborationDeliveryLedger ledger{{failed}};
    // At 99 the answer is empty, at 100 there is a plan: the due time itself counts as due.
    EXPECT_FALSE(ledger.retryPlan(action.idempotencyKey, at(99), 3));
    const auto due = ledger.retryPlan(action.idempotencyKey, at(100), 3);
    ASSERT_TRUE(due);
    // The plan is a fresh pending result for attempt 2 + 1 = 3. It carries no acknowledgement,
    // error text or times from the failure.
    EXPECT_EQ(*due, (CollaborationBridgeResult{"a1", action.idempotencyKey, State::pending, Reason::retryScheduled,
                                               std::nullopt, 3, "", std::nullopt, std::nullopt, true, false}));
    // With a limit of 2 both attempts are used up. The answer is the same at 0, before the due
    // time, and at 500, so the limit is decided before the date. Count and error text are kept for
    // whoever delivers by hand.
    for (const double time : {0.0, 500.0}) {
        const auto exhausted = ledger.retryPlan(action.idempotencyKey, at(time), 2);
        ASSERT_TRUE(exhausted);
        EXPECT_EQ(exhausted->deliveryState, State::manualFallback);
        EXPECT_EQ(exhausted->reason, Reason::retryExhausted);
        EXPECT_EQ(exhausted->attemptCount, 2);
        EXPECT_EQ(exhausted->safeErrorSummary, "busy");
    }
    auto later = ledger;
    // A sent record after the failure ends the retries, although 500 is well past the due time of
    // 100.
    later.record(CollaborationBridgeResult::sent(action, at(200)));
    EXPECT_FALSE(later.retryPlan(action.idempotencyKey, at(500), 3));
    EXPECT_FALSE(ledger.retryPlan(CollaborationIdempotencyKey("other"), at(500), 3));
    auto undated = ledger;
    // A failure without a retry time is not offered again, however late it is and whatever
    // attempts remain.
    undated.records[0].nextRetryAt.reset();
    EXPECT_FALSE(undated.retryPlan(action.idempotencyKey, at(500), 3));
}

// A key already sent blocks its canonically equivalent spelling: "café" in
// NFD is the NFC key, as an entered key, as decoded, and as a ledger record
// written with the other spelling.
TEST(CollaborationDeliveryLedgerTest, CanonicallyEquivalentKeysAreOneKey) {
    const std::string composed = "key-caf\xC3\xA9";
    const std::string decomposed = "key-cafe\xCC\x81";
    EXPECT_EQ(CollaborationIdempotencyKey(decomposed), CollaborationIdempotencyKey(composed));
    // The constructor stores the composed form, so rawValue may differ in bytes from the text
    // passed in.
    EXPECT_EQ(CollaborationIdempotencyKey(decomposed).rawValue, composed);
    EXPECT_EQ(decodeIdempotencyKey(R"({"rawValue":"key-cafe\u0301"})"), CollaborationIdempotencyKey(composed));
    // Normalisation is not case folding: the capital spelling remains another key.
    EXPECT_NE(CollaborationIdempotencyKey("key-CAF\xC3\x89"), CollaborationIdempotencyKey(composed));

    auto action = cleanAction();
    const struct {
        const char* name;
        std::string recorded;
        std::string asked;
    } spellings[] = {
        {"recorded NFC, asked NFD", composed, decomposed},
        {"recorded NFD, asked NFC", decomposed, composed},
    };
    for (const auto& each : spellings) {
        SCOPED_TRACE(each.name);
        auto sent = CollaborationBridgeResult::sent(action, at(10));
        sent.idempotencyKey.rawValue = each.recorded; // as a caller may write the field itself
        // Due at 0 + 1 = 1 with one attempt of three used, so at 500 an empty plan can only mean
        // that the keys did not match.
        auto failed = CollaborationBridgeResult::failed(action, Reason::hostError, "busy", at(0), 1.0);
        failed.idempotencyKey.rawValue = each.recorded;
        // Built empty and then assigned, so neither side has been through the constructor and the
        // ledger must normalise both.
        CollaborationIdempotencyKey asked;
        asked.rawValue = each.asked;
        EXPECT_TRUE((CollaborationDeliveryLedger{{sent}}).containsTerminalOrPending(asked));
        EXPECT_TRUE((CollaborationDeliveryLedger{{failed}}).retryPlan(asked, at(500), 3));
    }
}

TEST(CollaborationBridgeReceiptTest, AReceiptReadsBackAndShowsItsStatus) {
    const CollaborationBridgeReceipt receipt{"r1",      "task-1",        "b1", "c1", CollaborationTaskStatus::blocked,
                                             State::sent, "Report ready", at(0)};
    // The visible status is that of the task: it stays blocked although the delivery was sent.
    EXPECT_EQ(receipt.visibleTaskStatus(), CollaborationTaskStatus::blocked);
    EXPECT_EQ(decodeBridgeReceipt(platform::canonicalJson(toJson(receipt))), receipt);
    EXPECT_EQ(decodeManualFallback(R"({"body":"b","reason":"r","x":0})"), (CollaborationManualFallback{"b", "r"}));
}

} // namespace
} // namespace tessory::collaboration::bridgeRecordsTests
