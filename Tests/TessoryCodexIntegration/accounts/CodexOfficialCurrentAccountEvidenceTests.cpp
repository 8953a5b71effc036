// The official current-account evidence, its strict decoder and snapshot, the
// read request, and the provider that stands in for an official reader.

#include "TessoryCodexIntegration/CodexIntegrationTestSupport.hpp"

#include "TessoryCodexIntegration/accounts/CodexOfficialCurrentAccountEvidence.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::codexintegration {
namespace {

using namespace testing;
using Capability = CodexAccountSessionCapability;
using Source = CodexAccountSessionEvidenceSource;
using Fields = CodexOfficialCurrentAccountEvidence::Fields;
using foundation::FoundationMilliseconds;

// Passed to both `snapshot` and `fromJson` as the current time, which lets the tests hit the age
// limits exactly.
const auto kOfficialCurrentAccountEvidenceNow = foundation::dateFromMillisecondsSince1970(1'750'000'000'000);
foundation::FoundationDate secondsBeforeOfficialCurrentAccountEvidence(double seconds) { return kOfficialCurrentAccountEvidenceNow - FoundationMilliseconds(seconds * 1000); }

// The source is left at its default, which `make` accepts. `age` is in seconds, and a negative one
// puts the reading in the future.
Fields fields(std::string label = "Ada", double age = 10) {
    return Fields{.safeLabel = std::move(label),
                  .authenticationModeLabel = "chatgpt",
                  .planLabel = "plus",
                  .observedAt = secondsBeforeOfficialCurrentAccountEvidence(age)};
}

// Carries a task's result out to the test. The task is held by value, so it lives in the coroutine
// frame until awaited, but `out` is a reference: the caller's optional must outlive the run.
platform::Task<> captureOfficialCurrentAccountEvidence(platform::Task<CodexAccountSessionSnapshot> task,
                         std::optional<CodexAccountSessionSnapshot>& out) {
    out = co_await std::move(task);
}

TEST(CodexOfficialCurrentAccountEvidenceTests, LabelsAreCheckedUntrimmed) {
    // The three labels are judged as given, before any trimming, so a label of three spaces passes
    // `make`. Its refusal comes later, from `snapshot`. The limit is again in bytes, with 96
    // accepted and 97 refused. A source that shows identity only is refused however good the
    // labels are.
    const struct {
        const char* name;
        std::function<void(Fields&)> change;
        bool accepted;
    } cases[] = {
        {"plain", [](Fields&) {}, true},
        {"96 bytes", [](Fields& f) { f.safeLabel = std::string(32 * 3, 'a'); }, true},
        {"97 bytes", [](Fields& f) { f.safeLabel = std::string(97, 'a'); }, false},
        {"empty", [](Fields& f) { f.safeLabel = ""; }, false},
        {"at sign", [](Fields& f) { f.safeLabel = "a@b"; }, false},
        {"My Token", [](Fields& f) { f.safeLabel = "My Token"; }, false},
        {"api_key", [](Fields& f) { f.authenticationModeLabel = "api_key"; }, true},
        {"unsafe mode", [](Fields& f) { f.authenticationModeLabel = "Password"; }, false},
        {"unsafe plan", [](Fields& f) { f.planLabel = "top-secret"; }, false},
        {"no plan", [](Fields& f) { f.planLabel.reset(); }, true},
        {"spaces only", [](Fields& f) { f.safeLabel = "   "; }, true},
        {"identity only", [](Fields& f) { f.source = Source::identityOnly; }, false},
    };
    for (const auto& entry : cases) {
        auto values = fields();
        entry.change(values);
        if (entry.accepted) {
            EXPECT_NO_THROW(CodexOfficialCurrentAccountEvidence::make(values)) << entry.name;
        } else {
            EXPECT_THROW(CodexOfficialCurrentAccountEvidence::make(values), CodexAccountSessionContractError)
                << entry.name;
        }
    }
}

TEST(CodexOfficialCurrentAccountEvidenceTests, Snapshot) {
    // An age of exactly 300 seconds still counts as fresh; the reading of 301 below does not. The
    // padding that `make` let through is removed here, where the label becomes the account's
    // display label.
    const auto current = CodexOfficialCurrentAccountEvidence::make(fields("  Ada  ", 300)).snapshot(kOfficialCurrentAccountEvidenceNow);
    EXPECT_EQ(current.accountCapability(), Capability::readOnlyAvailable);
    EXPECT_EQ(current.sessionCapability(), Capability::switchingUnsupported);
    EXPECT_EQ(current.diagnosticCode(), "official-current-account");
    ASSERT_EQ(current.accounts().size(), 1u);
    EXPECT_EQ(current.accounts()[0].displayLabel(), "Ada");
    // The fields carry neither a state nor a confidence. `snapshot` claims both from the official
    // reading, and they survive because the reading is fresh.
    EXPECT_EQ(current.accounts()[0].activeState(), CodexObservedActiveState::active);
    EXPECT_EQ(current.accounts()[0].confidence(), CodexEvidenceConfidence::high);
    EXPECT_EQ(current.accounts()[0].maturity(), CodexCapabilityMaturity::preview);
    EXPECT_TRUE(current.sessions().empty());
    // The wire accepts exactly this state.
    EXPECT_EQ(CodexAccountSessionSnapshot::fromJson(platform::JsonValueReader(current.toJson()), kOfficialCurrentAccountEvidenceNow), current);

    // One second past the window the account is still reported, but with an unknown state and
    // medium confidence, and the snapshot gets a degraded capability and its own diagnostic code.
    const auto stale = CodexOfficialCurrentAccountEvidence::make(fields("Ada", 301)).snapshot(kOfficialCurrentAccountEvidenceNow);
    EXPECT_EQ(stale.accountCapability(), Capability::degraded);
    EXPECT_EQ(stale.diagnosticCode(), "official-account-evidence-stale");
    EXPECT_EQ(stale.accounts()[0].activeState(), CodexObservedActiveState::unknown);
    EXPECT_EQ(stale.accounts()[0].confidence(), CodexEvidenceConfidence::medium);
    EXPECT_EQ(stale.accounts()[0].freshness(), CodexObservationFreshness::stale);
    EXPECT_TRUE(stale.accounts()[0].observedAt());

    // The reading lies one second ahead of the current time. Its date cannot be used, so it is
    // dropped and the freshness is unknown, whereas the stale reading above keeps its date.
    const auto future = CodexOfficialCurrentAccountEvidence::make(fields("Ada", -1)).snapshot(kOfficialCurrentAccountEvidenceNow);
    EXPECT_EQ(future.accountCapability(), Capability::degraded);
    EXPECT_EQ(future.accounts()[0].freshness(), CodexObservationFreshness::unknown);
    EXPECT_FALSE(future.accounts()[0].observedAt());

    // Both calls sit inside the expectation, but the table above shows that `make` accepts this
    // label. The exception therefore comes from `snapshot`, once trimming leaves nothing.
    EXPECT_THROW(CodexOfficialCurrentAccountEvidence::make(fields("   ")).snapshot(kOfficialCurrentAccountEvidenceNow),
                 CodexAccountSessionContractError);
}

TEST(CodexOfficialCurrentAccountEvidenceTests, Decoding) {
    const auto evidence = CodexOfficialCurrentAccountEvidence::make(fields());
    const auto decode = [](const nlohmann::json& json) {
        return CodexOfficialCurrentAccountEvidence::fromJson(platform::JsonValueReader(json), kOfficialCurrentAccountEvidenceNow);
    };
    EXPECT_EQ(decode(evidence.toJson()), evidence);
    auto atNow = evidence.toJson();
    // A reading taken at the very moment of decoding is allowed. One millisecond more, as in the
    // first row of the table below, is refused.
    atNow["observedAt"] = foundation::millisecondsSince1970(kOfficialCurrentAccountEvidenceNow);
    EXPECT_NO_THROW(decode(atNow));
    auto noPlan = evidence.toJson();
    // A null plan reads as no plan, and writing it back leaves the key out, so the null does not
    // survive a round trip.
    noPlan["planLabel"] = nullptr;
    EXPECT_FALSE(decode(noPlan).planLabel());
    EXPECT_FALSE(decode(noPlan).toJson().contains("planLabel"));

    const auto with = [&](std::function<void(nlohmann::json&)> change) {
        nlohmann::json json = evidence.toJson();
        change(json);
        return json;
    };
    // Shared by three rows so that faults can be piled up on one object.
    const auto future = [](nlohmann::json& j) { j["observedAt"] = foundation::millisecondsSince1970(kOfficialCurrentAccountEvidenceNow) + 1; };
    // The rows with several faults fix the order of the checks. With all three present the unknown
    // key is reported; without it the future date is; the source is named invalid only when the
    // date is good.
    const struct {
        const char* name;
        nlohmann::json json;
        std::string description;
    } cases[] = {
        {"a moment later", with(future), "future_current_account_evidence"},
        {"future and identity only", with([&](auto& j) {
             future(j);
             j["source"] = "identity_only";
         }),
         "future_current_account_evidence"},
        {"future, identity only and an extra key", with([&](auto& j) {
             future(j);
             j["source"] = "identity_only";
             j["email"] = "x";
         }),
         "unknown_current_account_evidence_field"},
        {"identity only", with([](auto& j) { j["source"] = "identity_only"; }), "invalid_current_account_evidence"},
        {"unsafe label", with([](auto& j) { j["safeLabel"] = "a/b"; }), "invalid_current_account_evidence"},
    };
    for (const auto& entry : cases) {
        const auto error = corruptionOf([&] { decode(entry.json); });
        ASSERT_TRUE(error) << entry.name;
        EXPECT_EQ(error->description, entry.description) << entry.name;
    }
    // "identity_only" is a source the reader knows, so it gets as far as validation. "elsewhere"
    // is not, so the reader's own error escapes first.
    EXPECT_EQ(readErrorOf([&] { decode(with([](auto& j) { j["source"] = "elsewhere"; })); }),
              platform::JsonReadErrorCategory::invalidValue);
}

TEST(CodexOfficialCurrentAccountEvidenceTests, RequestAndUnavailableProvider) {
    // The constructor takes only the two include flags, so code that uses it has no argument for
    // asking for a refresh. The key is still written, as false.
    const CodexAccountSessionReadRequest request(true, false);
    EXPECT_FALSE(request.allowRefresh());
    EXPECT_EQ(request.toJson().dump(), R"({"includeAccounts":true,"includeSessions":false,"allowRefresh":false})");
    const auto decode = [](const std::string& text) {
        return decodeText(text, [](const platform::JsonValueReader& reader) {
            return CodexAccountSessionReadRequest::fromJson(reader);
        });
    };
    EXPECT_EQ(decode(request.toJson().dump()), request);
    // Both include flags are valid here, so the refresh flag is what causes the refusal. It is not
    // quietly reset to false.
    const auto refresh =
        corruptionOf([&] { decode(R"({"includeAccounts":true,"includeSessions":true,"allowRefresh":true})"); });
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->description, "account_session_refresh_not_allowed");
    // This text also lacks `includeSessions` and asks for a refresh. The unknown key is reported
    // first, so the names are checked before the values are read.
    const auto extra = corruptionOf([&] { decode(R"({"includeAccounts":true,"allowRefresh":true,"x":1})"); });
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->description, "unknown_account_session_request_field");
    // An absent refresh flag is an error too, although false is the one value the decoder would
    // accept.
    EXPECT_EQ(readErrorOf([&] { decode(R"({"includeAccounts":true,"includeSessions":true})"); }),
              platform::JsonReadErrorCategory::missingKey);

    const CodexUnavailableAccountSessionProvider provider;
    // Asking for everything and asking for nothing must give the same empty answer.
    for (const auto& asked :
         {CodexAccountSessionReadRequest(true, true), CodexAccountSessionReadRequest(false, false)}) {
        platform::ManualTaskRuntime runtime;
        std::optional<CodexAccountSessionSnapshot> snapshot;
        platform::spawnDetached(runtime.runtime, captureOfficialCurrentAccountEvidence(provider.read(asked), snapshot));
        // The detached task fills `snapshot` by reference, so the runtime has to run before the
        // optional is looked at. The assertion that follows fails if the task did not finish.
        runtime.runUntilIdle();
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->accountCapability(), Capability::notObserved);
        EXPECT_EQ(snapshot->sessionCapability(), Capability::switchingUnsupported);
        // This code tells an absent provider apart from a real reading that found no account.
        EXPECT_EQ(snapshot->diagnosticCode(), "official-provider-not-injected");
        EXPECT_TRUE(snapshot->accounts().empty() && snapshot->sessions().empty());
    }
}

} // namespace
} // namespace tessory::codexintegration
