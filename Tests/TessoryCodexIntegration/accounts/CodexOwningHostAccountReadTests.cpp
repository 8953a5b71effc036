// The owning-host account read: event identifiers, safe records, the
// sanitiser's checks in their order, the bridge over its clients, and the
// re-read planner.

#include "TessoryCodexIntegration/CodexIntegrationTestSupport.hpp"

#include "TessoryCodexIntegration/accounts/CodexAccountRereadPlanner.hpp"
#include "TessoryCodexIntegration/accounts/CodexOwningHostAccountRead.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessory::codexintegration {
namespace {

using namespace testing;
using Capability = CodexAccountSessionCapability;
using Kind = CodexSafeAccountKind;
using Status = CodexSafeLoginStatus;
using foundation::FoundationMilliseconds;

// Pins the clock for every test here. Ages are subtracted from this instant, and the same instant
// is handed as now to the sanitiser, the bridge and the planner, so a boundary such as 300 against
// 301 seconds is exact and never depends on the machine's time. Records built by the helpers go
// either straight into the sanitiser or through a fixed client and the bridge, and the tests then
// judge the snapshot by its diagnostic code and capabilities.
const auto kOwningHostAccountReadNow = foundation::dateFromMillisecondsSince1970(1'750'000'000'000);
// Ordered comparisons with NaN are false, so a plain test for a negative window would let it
// through. The window cases use it to show that it is refused as well.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// A negative argument gives a moment in the future: -1 becomes now plus 1000 milliseconds.
foundation::FoundationDate secondsBeforeOwningHostAccountRead(double seconds) { return kOwningHostAccountReadNow - FoundationMilliseconds(seconds * 1000); }

// The text must be one that make accepts, because the optional is dereferenced without a check.
// Refused spellings go through make or fromJson directly.
CodexSafeHostEventID eventID(const std::string& text) { return *CodexSafeHostEventID::make(text); }

// The defaults describe a signed-out record seen ten seconds ago, so a case spells out only what
// it varies. An exception from make passes straight through, which the over-long label case below
// relies on.
CodexSafeHostAccountRecord record(const std::string& event, Status status = Status::signedOut, double age = 10,
                                  std::string label = "Ada") {
    return CodexSafeHostAccountRecord::make(Kind::chatGPT, std::move(label), status, secondsBeforeOwningHostAccountRead(age),
                                            eventID(event));
}

// The caller's optional is written by reference and must outlive this coroutine. It stays empty
// until the awaited task finishes, which is how readThrough tells a completed read from a stalled
// one.
platform::Task<> captureOwningHostAccountRead(platform::Task<CodexAccountSessionSnapshot> task,
                         std::optional<CodexAccountSessionSnapshot>& out) {
    out = co_await std::move(task);
}

// A client that answers with a fixed result and records the requests it got.
class FixedClient final : public CodexOwningHostAccountReadClient {
public:
    explicit FixedClient(CodexOwningHostAccountReadResult result) : result_(std::move(result)) {}
    // Stores the request in its JSON form, so a test can compare what would be sent, then returns
    // a copy of the fixed result, so the same client could answer again.
    platform::Task<CodexOwningHostAccountReadResult>
    accountRead(CodexOwningHostAccountReadRequest request) const override {
        requests.push_back(request.toJson());
        co_return result_;
    }
    // Mutable because accountRead is const in the interface. One entry is added per call, so the
    // size doubles as a call count.
    mutable std::vector<nlohmann::json> requests;

private:
    CodexOwningHostAccountReadResult result_;
};

// Runs one read to its end on a runtime driven by hand, turning the asynchronous bridge into a
// plain function call. The runtime, the snapshot and the bridge are locals that the spawned work
// uses, so the queue has to be run before this function returns.
CodexAccountSessionSnapshot readThrough(std::shared_ptr<const CodexOwningHostAccountReadClient> client,
                                        foundation::FoundationDate now = kOwningHostAccountReadNow) {
    platform::ManualTaskRuntime runtime;
    std::optional<CodexAccountSessionSnapshot> snapshot;
    const CodexOwningHostAccountReadBridge bridge(std::move(client));
    platform::spawnDetached(runtime.runtime, captureOwningHostAccountRead(bridge.read(now), snapshot));
    runtime.runUntilIdle();
    // A read still waiting once the runtime is idle would leave the optional empty. Throwing makes
    // that a reported test failure instead of an invalid dereference.
    if (!snapshot) throw std::logic_error("the read did not finish");
    return *snapshot;
}

// Each refused text is tried twice, since make answers with an empty optional while fromJson
// throws. Length runs from 1 to 96, and a leading hyphen, underscore or space is refused.
// MailBox-7, x-Token-1 and xpath1 use only characters accepted elsewhere and are short enough, yet
// are refused, so length and character set are not the whole rule.
TEST(CodexOwningHostAccountReadTests, EventIdentifiers) {
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {"a", true},          {"a1:b_c-d.e", true},
        {"Evt-7", true},      {std::string(96, 'a'), true},
        {"", false},          {std::string(97, 'a'), false},
        {"-abc", false},      {"_abc", false},
        {"ab cd", false},     {"\u00e9vt", false},
        {"ab/cd", false},     {"MailBox-7", false},
        {"x-Token-1", false}, {"xpath1", false},
        {" a", false},
    };
    for (const auto& entry : cases) {
        const auto id = CodexSafeHostEventID::make(entry.text);
        EXPECT_EQ(id.has_value(), entry.accepted) << entry.text;
        if (id) {
            // An accepted identifier is kept exactly as given: Evt-7 keeps its capital letter.
            EXPECT_EQ(id->rawValue(), entry.text);
        }
        const nlohmann::json json = entry.text;
        if (!entry.accepted) {
            EXPECT_THROW(CodexSafeHostEventID::fromJson(platform::JsonValueReader(json)),
                         CodexAccountSessionContractError)
                << entry.text;
        }
    }
}

// Two kinds of failure are kept apart here. A value that breaks a rule of the account contract
// raises the contract error, while JSON lacking a required key raises a read error with its own
// category.
TEST(CodexOwningHostAccountReadTests, RecordsAndRequests) {
    // The enums have an unknown member, but neither an unknown kind nor an unknown status can be
    // made into a record.
    EXPECT_THROW(CodexSafeHostAccountRecord::make(Kind::unknown, "Ada", Status::signedIn, kOwningHostAccountReadNow, eventID("e1")),
                 CodexAccountSessionContractError);
    EXPECT_THROW(CodexSafeHostAccountRecord::make(Kind::apiKey, "Ada", Status::unknown, kOwningHostAccountReadNow, eventID("e1")),
                 CodexAccountSessionContractError);
    // The label limit is inclusive: 97 characters throw, and the 96 on the next line are accepted.
    EXPECT_THROW(record("e1", Status::signedIn, 10, std::string(97, 'a')), CodexAccountSessionContractError);
    EXPECT_EQ(record("e1", Status::signedIn, 10, std::string(96, 'a')).safeLabel().size(), 96u);
    // The record keeps surrounding spaces. Trimming happens later, in the sanitiser.
    EXPECT_EQ(record("e1", Status::signedIn, 10, " Ada ").safeLabel(), " Ada ");

    const auto decodeRecord = [](nlohmann::json json) {
        return CodexSafeHostAccountRecord::fromJson(platform::JsonValueReader(json));
    };
    const auto good = record("e1", Status::signedIn);
    auto extra = good.toJson();
    extra["note"] = "ignored";
    EXPECT_EQ(decodeRecord(extra), good);
    // Decoding applies the same rule as make: the word is readable as a kind, so the failure is a
    // contract error and not a read error.
    auto unknownKind = good.toJson();
    unknownKind["kind"] = "unknown";
    EXPECT_THROW(decodeRecord(unknownKind), CodexAccountSessionContractError);
    auto missing = good.toJson();
    missing.erase("hostEventID");
    EXPECT_EQ(readErrorOf([&] { decodeRecord(missing); }), platform::JsonReadErrorCategory::missingKey);
    // Labels compare by canonical equivalence.
    EXPECT_EQ(record("e1", Status::signedIn, 10, "Jos\u00e9"), record("e1", Status::signedIn, 10, "Jose\u0301"));

    const auto decodeRequest = [](const std::string& text) {
        return decodeText(text, [](const platform::JsonValueReader& reader) {
            return CodexOwningHostAccountReadRequest::fromJson(reader);
        });
    };
    // A decoded request can only carry false: true breaks the contract, an absent key is a read
    // error, and unrelated keys are skipped.
    EXPECT_THROW(decodeRequest(R"({"refreshToken":true})"), CodexAccountSessionContractError);
    EXPECT_EQ(readErrorOf([&] { decodeRequest("{}"); }), platform::JsonReadErrorCategory::missingKey);
    EXPECT_NO_THROW(decodeRequest(R"({"refreshToken":false,"other":1})"));
    EXPECT_EQ(CodexOwningHostAccountReadRequest().toJson().dump(), R"({"refreshToken":false})");
}

// The first failing check decides the code, so cases with two faults pin the order. Nine records
// with a negative window report the window, which is therefore checked before the count. One event
// with two statuses has exactly one signed-in record, so the uniqueness check alone would accept
// it; the conflict check is what catches it.
TEST(CodexOwningHostAccountReadTests, SanitiserChecksInOrder) {
    std::vector<CodexSafeHostAccountRecord> eight;
    // Eight is the largest accepted count. Only index 5 is signed in, so the current account is
    // found away from either end of the list.
    for (int index = 0; index < 8; ++index) {
        eight.push_back(record("e" + std::to_string(index), index == 5 ? Status::signedIn : Status::signedOut));
    }
    // The ninth record is signed out, leaving exactly one signed in, so nothing but the count is
    // wrong.
    std::vector<CodexSafeHostAccountRecord> nine = eight;
    nine.push_back(record("e8"));
    // Nine equal copies still fail on the count, which shows that duplicates are not merged first;
    // merged, they would be a single record.
    std::vector<CodexSafeHostAccountRecord> nineSharing(9, record("same"));
    const struct {
        const char* name;
        std::vector<CodexSafeHostAccountRecord> records;
        // In seconds, with both ends inclusive: an age of 300 passes a window of 300, and 0 passes
        // 0. An infinite window lets a record a million seconds old past the stale-observation
        // check, yet the snapshot still comes back degraded under a different code.
        double window;
        std::string code;
    } cases[] = {
        {"negative window", {record("e1", Status::signedIn)}, -1, "invalid-freshness"},
        {"NaN window", {}, kNaN, "invalid-freshness"},
        {"nine records and a negative window", nine, -1, "invalid-freshness"},
        {"no records", {}, 300, "record-count-out-of-bounds"},
        {"nine records", nine, 300, "record-count-out-of-bounds"},
        {"nine sharing one event", nineSharing, 300, "record-count-out-of-bounds"},
        {"eight records, one signed in", eight, 300, "official-current-account"},
        {"same event, other status",
         {record("e1", Status::signedIn), record("e1", Status::signedOut)},
         300,
         "conflicting-host-event"},
        {"the signed-in record twice",
         {record("e1", Status::signedIn), record("e1", Status::signedIn)},
         300,
         "non-unique-current-account"},
        {"all signed out", {record("e1"), record("e2")}, 300, "non-unique-current-account"},
        {"two signed in",
         {record("e1", Status::signedIn), record("e2", Status::signedIn)},
         300,
         "non-unique-current-account"},
        {"a second in the future", {record("e1", Status::signedIn, -1)}, 300, "future-observation"},
        {"exactly the window", {record("e1", Status::signedIn, 300)}, 300, "official-current-account"},
        {"a second past the window", {record("e1", Status::signedIn, 301)}, 300, "stale-observation"},
        {"observed now, window zero", {record("e1", Status::signedIn, 0)}, 0, "official-current-account"},
        {"infinite window",
         {record("e1", Status::signedIn, 1e6)},
         std::numeric_limits<double>::infinity(),
         "official-account-evidence-stale"},
        {"label of spaces", {record("e1", Status::signedIn, 10, "   ")}, 300, "invalid-safe-record"},
    };
    for (const auto& entry : cases) {
        // Bad input does not throw here. Each refusal is a snapshot whose diagnostic code names
        // the reason.
        const auto snapshot = CodexOwningHostAccountReadSanitizer::sanitize({entry.records}, kOwningHostAccountReadNow, entry.window);
        EXPECT_EQ(snapshot.diagnosticCode(), entry.code) << entry.name;
        // Reading an account never grants switching or mutation, whether or not the read
        // succeeded.
        EXPECT_EQ(snapshot.sessionCapability(), Capability::switchingUnsupported) << entry.name;
        EXPECT_FALSE(snapshot.mutationEnabled());
        if (entry.code == "official-current-account") {
            EXPECT_EQ(snapshot.accountCapability(), Capability::readOnlyAvailable) << entry.name;
        } else {
            EXPECT_EQ(snapshot.accountCapability(), Capability::degraded) << entry.name;
        }
    }
    const auto trimmed =
        CodexOwningHostAccountReadSanitizer::sanitize({{record("e1", Status::signedIn, 10, "  Ada  ")}}, kOwningHostAccountReadNow, 300);
    // Asserted, not expected, because the next line indexes the first account.
    ASSERT_EQ(trimmed.accounts().size(), 1u);
    EXPECT_EQ(trimmed.accounts()[0].displayLabel(), "Ada");
}

// The bridge keeps two failures distinct: with no client nothing was observed, while a client that
// answers badly gives a degraded capability.
TEST(CodexOwningHostAccountReadTests, BridgeOverItsClients) {
    const auto unavailable = readThrough(std::make_shared<CodexUnavailableOwningHostAccountReadClient>());
    EXPECT_EQ(unavailable.accountCapability(), Capability::notObserved);
    EXPECT_EQ(unavailable.diagnosticCode(), "owning-host-client-unavailable");

    // The test keeps its own shared pointer, so the recorded requests can be read after the bridge
    // inside readThrough is gone.
    const auto degradedClient = std::make_shared<FixedClient>(CodexOwningHostAccountReadDegraded{});
    const auto degraded = readThrough(degradedClient);
    EXPECT_EQ(degraded.accountCapability(), Capability::degraded);
    EXPECT_EQ(degraded.diagnosticCode(), "owning-host-client-degraded");
    // Exactly one request means that a degraded answer is not retried.
    ASSERT_EQ(degradedClient->requests.size(), 1u);
    EXPECT_EQ(degradedClient->requests[0], nlohmann::json::parse(R"({"refreshToken":false})"));

    // No window is passed to the bridge, so these two ages pin the one it applies itself: 300
    // seconds is still current and 301 is stale.
    const struct {
        double age;
        std::string code;
    } cases[] = {{300, "official-current-account"}, {301, "stale-observation"}};
    for (const auto& entry : cases) {
        const auto client = std::make_shared<FixedClient>(
            CodexOwningHostAccountReadResponse{{record("e1", Status::signedIn, entry.age)}});
        EXPECT_EQ(readThrough(client).diagnosticCode(), entry.code) << entry.age;
        EXPECT_EQ(client->requests.size(), 1u);
    }
}

// A reread needs an accountUpdated event whose age lies between zero and the window, both
// inclusive. Anything else, a negative or NaN window included, gives a plan that is not a reread,
// without throwing.
TEST(CodexAccountRereadPlannerTests, PlansAndTheirJson) {
    using EventKind = CodexSafeAccountHostEventKind;
    const auto event = [](EventKind kind, double age) {
        return CodexSafeAccountHostEvent{kind, eventID("evt-1"), secondsBeforeOwningHostAccountRead(age)};
    };
    // The event a second ahead is paired with a huge window on purpose: its age of -1 is below
    // 1e9, so only a separate check for future times can refuse it.
    const struct {
        const char* name;
        CodexSafeAccountHostEvent event;
        double window;
        bool reread;
    } cases[] = {
        {"fresh update", event(EventKind::accountUpdated, 10), 300, true},
        {"unknown kind", event(EventKind::unknown, 10), 300, false},
        {"exactly the window", event(EventKind::accountUpdated, 300), 300, true},
        {"past the window", event(EventKind::accountUpdated, 301), 300, false},
        {"a second ahead", event(EventKind::accountUpdated, -1), 1e9, false},
        {"negative window", event(EventKind::accountUpdated, 0), -1, false},
        {"NaN window", event(EventKind::accountUpdated, 0), kNaN, false},
        {"now, window zero", event(EventKind::accountUpdated, 0), 0, true},
    };
    for (const auto& entry : cases) {
        const auto plan = CodexAccountUpdatedRereadPlanner::plan(entry.event, kOwningHostAccountReadNow, entry.window);
        EXPECT_EQ(plan.isReread(), entry.reread) << entry.name;
    }

    const auto decodePlan = [](const std::string& text) {
        return decodeText(
            text, [](const platform::JsonValueReader& reader) { return CodexAccountRereadPlan::fromJson(reader); });
    };
    const auto reread = CodexAccountRereadPlan::reread(CodexOwningHostAccountReadRequest());
    // The case name is the single outer key and the request sits under _0 inside it. Comparing the
    // dumped text pins that nesting.
    EXPECT_EQ(reread.toJson().dump(), R"({"reread":{"_0":{"refreshToken":false}}})");
    EXPECT_EQ(decodePlan(reread.toJson().dump()), reread);
    EXPECT_EQ(decodePlan(R"({"ignore":{}})"), CodexAccountRereadPlan::ignore());
    // Unrecognised keys are skipped at both levels, so this object still counts as having one key.
    EXPECT_EQ(decodePlan(R"({"ignore":{"x":1},"other":2})"), CodexAccountRereadPlan::ignore());
    // Only the recognised case names are counted: none in the first two texts, two in the third.
    // Each count differs from one and ends in the same error.
    for (const std::string text :
         {R"({})", R"({"other":{}})", R"({"ignore":{},"reread":{"_0":{"refreshToken":false}}})"}) {
        EXPECT_EQ(readErrorOf([&] { decodePlan(text); }), platform::JsonReadErrorCategory::typeMismatch) << text;
        // Decoded a second time because readErrorOf yields only the category, and the message has
        // to be read from the exception itself.
        try {
            decodePlan(text);
        } catch (const platform::JsonReadError& error) {
            EXPECT_EQ(error.description(), "Invalid number of keys found, expected one.") << text;
        }
    }
    // The request's own rule also holds inside a plan. In the next check the case name is fine but
    // its payload is absent, so the failure moves from the key count to a missing key.
    EXPECT_THROW(decodePlan(R"({"reread":{"_0":{"refreshToken":true}}})"), CodexAccountSessionContractError);
    EXPECT_EQ(readErrorOf([&] { decodePlan(R"({"reread":{}})"); }), platform::JsonReadErrorCategory::missingKey);

    const auto fresh = event(EventKind::accountUpdated, 5);
    const auto decodedEvent = CodexSafeAccountHostEvent::fromJson(platform::JsonValueReader(fresh.toJson()));
    EXPECT_EQ(decodedEvent, fresh);
    auto badID = fresh.toJson();
    // Made of accepted characters but refused, as x-Token-1 was, so an event decoded from JSON
    // gets the same identifier check as a direct call.
    badID["eventID"] = "my-token";
    EXPECT_THROW(CodexSafeAccountHostEvent::fromJson(platform::JsonValueReader(badID)),
                 CodexAccountSessionContractError);
}

} // namespace
} // namespace tessory::codexintegration
