/*
 * Pins how a host action plan is checked, written, read and hashed. Each test starts from the
 * shared valid plan or target, changes a little and compares the result. The capability snapshot
 * answers whether it can serve a request at a given time; the canonical JSON turns a plan into one
 * byte form, which the digest hashes; decoding reads those bytes back, and the validator then
 * lists what is wrong with the plan. Decoding and validating are kept apart here: a plan may
 * decode well and still be refused by the validator.
 */
#include "CollaborationHostIntegration/plans/HostActionPlan.hpp"
#include "CollaborationHostIntegration/plans/HostActionSafety.hpp"
#include "CollaborationHostIntegration/plans/HostReceipts.hpp"
#include "HostActionTestValues.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tessory::collaboration::hostActionPlanTests {
namespace {

using namespace hostplantest;
using Kind = HostCapabilityKind;
using Availability = HostCapabilityAvailability;
using Issue = HostActionValidationIssue;

// The expiry is exclusive: 119.5 seconds after the observation the snapshot still serves, at
// exactly 120 it does not.
TEST(HostCapabilitySnapshotTest, TheFixtureAndUsabilityFollowTheWindow) {
    const auto available = HostCapabilitySnapshot::fixture(Availability::available, kPlanned);
    EXPECT_EQ(available.provenance, HostCapabilityProvenance::syntheticFixture);
    EXPECT_EQ(available.capabilities, (std::vector{Kind::postMessage, Kind::inspectTarget}));
    EXPECT_TRUE(available.limitations.empty());
    EXPECT_EQ(available.expiresAt, kPlanned + std::chrono::seconds(120));
    EXPECT_TRUE(available.isUsable({Kind::postMessage}, kPlanned + std::chrono::milliseconds(119'500)));
    EXPECT_FALSE(available.isUsable({Kind::postMessage}, kPlanned + std::chrono::seconds(120)));
    // The observation time is no lower bound. A minute before it the snapshot still counts as
    // usable, so a clock slightly behind does not turn it down.
    EXPECT_TRUE(available.isUsable({}, kPlanned - std::chrono::seconds(60)));

    // A partial fixture has no capabilities and says why in its limitations. It is refused even
    // when nothing is required, so an empty requirement does not bypass the availability.
    const auto partial = HostCapabilitySnapshot::fixture(Availability::partial, kPlanned);
    EXPECT_TRUE(partial.capabilities.empty());
    EXPECT_EQ(partial.limitations, std::vector<std::string>{"non_live_partial"});
    EXPECT_FALSE(partial.isUsable({}, kPlanned));

    // Requirements act as a set: asking twice for postMessage is met by holding it once, while one
    // kind that is not held fails the whole request.
    auto onlyPost = available;
    onlyPost.capabilities = {Kind::postMessage};
    EXPECT_TRUE(onlyPost.isUsable({Kind::postMessage, Kind::postMessage}, kPlanned));
    EXPECT_FALSE(onlyPost.isUsable({Kind::postMessage, Kind::pin}, kPlanned));
    auto stale = available;
    stale.availability = Availability::stale;
    // The stale snapshot gets every capability and asks for none, so that the refusal can come
    // only from its availability.
    stale.capabilities.assign(kAllHostActionCapabilityKinds.begin(), kAllHostActionCapabilityKinds.end());
    EXPECT_FALSE(stale.isUsable({}, kPlanned));
}

TEST(HostActionCanonicalJsonTest, APlanHasOneByteFormAndOneDigest) {
    auto plan = validPlan();
    // The slash shows that the encoder leaves it bare; an escaped slash would be equally valid
    // JSON but would change the bytes and so the digest.
    plan.message = "see a/b";
    plan.requiredCapabilities = {Kind::inspectTarget};
    const auto bytes = HostActionCanonicalJSON::encode(plan);
    // The expected text fixes the form: keys in alphabetical order at both levels, no spaces,
    // times in UTC to the whole second, and enum values by their raw texts, which do not follow
    // one style (postMessage beside inspect_target). A change to any of these changes the digest
    // of the same plan.
    EXPECT_EQ(bytes,
              R"({"actionID":"act-9","capabilitySnapshot":{"availability":"available","capabilities":["postMessage",)"
              R"("inspect_target"],"expiresAt":"2026-01-01T00:02:00Z","limitations":[],"observedAt":"2026-01-01T00:00:00Z",)"
              R"("provenance":"synthetic_fixture"},"controllerID":"ctl-1","createdAt":"2026-01-01T00:00:00Z",)"
              R"("dispatchBatchID":"b-7","dryRunOnly":true,"expiresAt":"2026-01-01T00:05:00Z","idempotencyKey":"idem-9",)"
              R"("message":"see a/b","redactionPolicyVersion":"host-action-redaction.v1",)"
              R"("requiredCapabilities":["inspect_target"],"schemaVersion":"host-action-plan.v1","target":{)"
              R"("controllerID":"ctl-1","cwdFingerprint":"cwd:ab12","dispatchBatchID":"b-7","isArchived":false,)"
              R"("isStale":false,"observedAt":"2026-01-01T00:00:00Z","role":"worker","safeTitle":"Build fixes",)"
              R"("status":"active","threadID":"t-1"},"taskID":"task-9"})");
    EXPECT_EQ(HostActionCanonicalJSON::decodePlan(bytes), plan);

    // The time passed in leaves no trace in the digest: one minute apart, the same plan gives the
    // same 64 hex digits, the SHA-256 of the encoded bytes.
    const auto digest = plan.digest(kPlanned);
    EXPECT_EQ(digest, plan.digest(kNow));
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest, HostActionCanonicalJSON::sha256Hex(bytes));
    // Fractions of a second are lost in writing. The plan created 250 ms later has the same text
    // and digest, yet it differs from its own decoded copy, because comparison in memory keeps the
    // fraction. Plans that must survive a round trip need whole-second times.
    auto fractional = plan;
    fractional.createdAt += std::chrono::milliseconds(250);
    EXPECT_EQ(fractional.digest(kNow), digest);
    EXPECT_NE(HostActionCanonicalJSON::decodePlan(HostActionCanonicalJSON::encode(fractional)), fractional);
    // One edit each in a text, in a list and in the nested target: all three must reach the
    // digest.
    for (const auto& edit : std::vector<std::function<void(HostActionPlan&)>>{
             [](auto& p) { p.message += "!"; },
             [](auto& p) { p.requiredCapabilities = {Kind::postMessage, Kind::inspectTarget}; },
             [](auto& p) { p.target.isStale = true; }}) {
        auto edited = plan;
        edit(edited);
        EXPECT_NE(edited.digest(kNow), digest);
    }
    EXPECT_EQ(HostActionCanonicalJSON::sha256Hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(HostActionCanonicalJsonTest, ReadingChecksOnlyTypesAndRawTexts) {
    const auto bytes = HostActionCanonicalJSON::encode(validPlan());
    // Replaces the first occurrence only, so the searched text has to be specific enough to hit
    // the intended field. A text that is not found is reported by the expectation, and replace
    // then throws because the position lies past the end.
    const auto edited = [&](std::string from, std::string to) {
        auto text = bytes;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // Decoding does not apply policy: a live plan and an unknown schema version are read as they
    // stand, and it is the validator that reports them. An unknown key is skipped, whatever its
    // value.
    auto live = HostActionCanonicalJSON::decodePlan(edited(R"("dryRunOnly":true)", R"("dryRunOnly":false)"));
    EXPECT_FALSE(live.dryRunOnly);
    EXPECT_EQ(HostActionCanonicalJSON::decodePlan(edited(R"("host-action-plan.v1")", R"("v9")")).schemaVersion, "v9");
    EXPECT_EQ(HostActionCanonicalJSON::decodePlan(edited(R"("taskID":"task-9")", R"("taskID":"task-9","x":[1])")),
              validPlan());
    // What decoding does refuse: a field left out, an enum given by its C++ name where the raw
    // text differs, a time with a fraction, and a number where a time text belongs. The fraction
    // is refused although the encoder accepts such a plan, since it never writes one.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {R"(,"redactionPolicyVersion":"host-action-redaction.v1")", ""},
             {R"("requiredCapabilities":["postMessage"])", R"("requiredCapabilities":["inspectTarget"])"},
             {R"("status":"active")", R"("status":"awaitingReport")"},
             {R"("createdAt":"2026-01-01T00:00:00Z")", R"("createdAt":"2026-01-01T00:00:00.250Z")"},
             {R"("createdAt":"2026-01-01T00:00:00Z")", R"("createdAt":0)"},
         }) {
        EXPECT_THROW(HostActionCanonicalJSON::decodePlan(edited(from, to)), HostActionDecodingError) << to;
    }
    // The C++ name awaitingReport was refused as a raw text above, so this round trip shows that
    // the status has a written form of its own and comes back from it.
    auto awaiting = workerSnapshot();
    awaiting.status = HostTargetStatus::awaitingReport;
    EXPECT_EQ(HostActionCanonicalJSON::decodeTargetSnapshot(HostActionCanonicalJSON::encode(awaiting)), awaiting);
    // The observation time is part of a target's equality; the validator's drift case below relies
    // on that.
    auto later = awaiting;
    later.observedAt += std::chrono::seconds(1);
    EXPECT_NE(later, awaiting);
}

// Reads from the source tree, relative to the directory compiled into the test, so the files
// checked are the ones in the sources. A file that cannot be opened is reported by name and yields
// an empty text.
std::string companionContract(const std::string& name) {
    std::ifstream file(std::string(TESSORY_TEST_SOURCE_DIR) +
                       "/../../Sources/CollaborationHostCompanion/HostCompanion.bundle/HostCompanion/HostContracts/" +
                       name);
    EXPECT_TRUE(file) << name;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The host companion ships an example plan and receipt; they must be ones our decoders read.
TEST(HostActionCanonicalJsonTest, TheHostCompanionsExamplesDecode) {
    const auto receipt = decodeHostReceipt(companionContract("host-receipt.synthetic.json"));
    EXPECT_EQ(receipt.schemaVersion, HostReceipt::currentSchemaVersion);
    EXPECT_EQ(receipt.deliveryState, HostReceiptDeliveryState::notSent);
    EXPECT_EQ(receipt.planID, "synthetic-action-1");
    // The plan is validated at its own creation time and without an expected target, so neither
    // the current date nor a drift can add an issue.
    const auto plan = HostActionCanonicalJSON::decodePlan(companionContract("host-action-plan.synthetic.json"));
    EXPECT_EQ(plan.schemaVersion, HostActionPlan::currentSchemaVersion);
    EXPECT_EQ(plan.redactionPolicyVersion, HostActionSafety::redactionPolicyVersion);
    EXPECT_TRUE(plan.dryRunOnly);
    // Partial capabilities: the example rehearses the manual way.
    EXPECT_EQ(HostActionValidator::validate(plan, std::nullopt, plan.createdAt),
              std::vector{Issue::capabilityUnavailable});
}

TEST(HostActionSafetyTest, LabelsIdentifiersAndSummaries) {
    namespace Safety = HostActionSafety;
    // Matching ignores case and takes hyphen and underscore spellings alike. Ordinary words such
    // as Dialog and variable are caught too, so harmless titles can be turned down.
    for (const auto* unsafe : {"Api-Key", "API_KEY", R"(C:\Users\me)", "my.auth.json", "Dialog", "variable"})
        EXPECT_TRUE(Safety::containsForbiddenMarker(unsafe)) << unsafe;
    EXPECT_FALSE(Safety::containsForbiddenMarker("Build fixes"));

    // Outer spaces are tolerated, inner ones and slashes are not, and 120 characters is the last
    // accepted length. catalog-7 and token-bucket use the same kinds of characters as act-1, so it
    // is a forbidden marker that refuses them.
    const std::vector<std::pair<std::string, bool>> identifiers{
        {" act-1 ", true},     {"act 1", false},      {"act/1", false},         {std::string(120, 'a'), true},
        {std::string(121, 'a'), false}, {"catalog-7", false}, {"token-bucket", false}, {"   ", false},
        {"non_live_partial", true},     {"needs review", false},
    };
    for (const auto& [value, safe] : identifiers) EXPECT_EQ(Safety::isSafeIdentifier(value), safe) << value;

    // The second argument is the replacement. The loop variable, despite its name, holds the
    // inputs that get replaced: an empty text, one of 121 characters and a path.
    EXPECT_EQ(Safety::safeLabel("  hello  ", "x"), "hello");
    for (const auto& fallback : {std::string(), std::string(121, 'h'), std::string("/tmp/a")})
        EXPECT_EQ(Safety::safeLabel(fallback, "x"), "x");
    // The flag decides only whether a blank label passes. Labels allow more than identifiers do:
    // letters beyond ASCII, spaces and punctuation.
    EXPECT_TRUE(Safety::isSafeMetadataLabel("   ", true));
    EXPECT_FALSE(Safety::isSafeMetadataLabel("   ", false));
    EXPECT_TRUE(Safety::isSafeMetadataLabel("构建 修复, ok!", false));

    auto target = workerSnapshot();
    // Thread, title and fingerprint are joined by bars. One unacceptable part withholds the whole
    // summary instead of being left out or replaced.
    EXPECT_EQ(Safety::safeTargetSummary(target), "t-1|Build fixes|cwd:ab12");
    for (const auto* title : {"", "Build\tfixes", "Logs"}) {
        target.safeTitle = title;
        EXPECT_FALSE(Safety::safeTargetSummary(target)) << title;
    }
    // A zero-width space cannot be seen in a title, so two titles could look the same and differ;
    // it is refused like the tab above.
    target.safeTitle = "a\u200Bb";
    EXPECT_FALSE(Safety::safeTargetSummary(target));
}

TEST(HostActionValidatorTest, EveryIssueOnceInRawTextOrder) {
    struct Case {
        const char* name;
        std::function<void(HostActionPlan&)> edit;
        std::vector<Issue> issues;
        // Left empty, there is no target to compare the plan with, so drift can come only from
        // within the plan.
        std::optional<HostTargetSnapshot> expected = std::nullopt;
        HostTime now = kNow;
    };
    // Each of these emoji is three code points and 11 bytes in UTF-8, so 240 of them make 720 code
    // points and 2640 bytes. That they pass shows that the message limit counts characters as a
    // reader sees them.
    std::string emoji;
    for (int index = 0; index < 240; ++index) emoji += "👩‍💻";
    auto laterTarget = workerSnapshot();
    laterTarget.observedAt += std::chrono::seconds(1);
    // A blank ID raises two issues, one for being missing and one as metadata. In the drift case
    // the controller differs from the target's and the expected target was observed a second
    // later, yet one issue results. Both expiries are tested at their exact instant, 120 and 300
    // seconds, which already counts as expired; the plan's case moves the capability expiry to 301
    // so that it stays silent.
    const std::vector<Case> cases{
        {"valid", [](auto&) {}, {}},
        {"blank action", [](auto& p) { p.actionID = "   "; }, {Issue::missingActionID, Issue::unsafeMetadata}},
        {"blank key", [](auto& p) { p.idempotencyKey = "   "; },
         {Issue::missingIdempotencyKey, Issue::unsafeMetadata}},
        {"blank thread", [](auto& p) { p.target.threadID = "   "; }, {Issue::missingTarget, Issue::unsafeMetadata}},
        {"empty task", [](auto& p) { p.taskID = ""; }, {Issue::unsafeMetadata}},
        {"limitation with a space", [](auto& p) { p.capabilitySnapshot.limitations = {"needs review"}; },
         {Issue::unsafeMetadata}},
        {"fixture limitation", [](auto& p) { p.capabilitySnapshot.limitations = {"non_live_partial"}; }, {}},
        {"240 characters", [](auto& p) { p.message = std::string(240, 'm'); }, {}},
        {"241 characters", [](auto& p) { p.message = std::string(241, 'm'); }, {Issue::messageOversized}},
        {"240 emoji", [&](auto& p) { p.message = emoji; }, {}},
        {"dialog", [](auto& p) { p.message = "check the dialog"; }, {Issue::unsafeMessage}},
        {"file url", [](auto& p) { p.message = "see file://x"; }, {Issue::unsafeMessage}},
        {"stdout", [](auto& p) { p.message = "stdout was empty"; }, {Issue::unsafeMessage}},
        {"var folders", [](auto& p) { p.message = "look in /var/folders"; }, {Issue::unsafeMessage}},
        {"drift twice, once", [](auto& p) { p.controllerID = "ctl-2"; }, {Issue::targetDrift}, laterTarget},
        {"unknown status", [](auto& p) { p.target.status = HostTargetStatus::unknown; }, {Issue::targetStale}},
        {"archived flag", [](auto& p) { p.target.isArchived = true; }, {Issue::targetArchived}},
        {"partial",
         [](auto& p) {
             // The required capability stays listed, so the availability alone is reported and not
             // a missing capability as well.
             p.capabilitySnapshot.availability = Availability::partial;
         },
         {Issue::capabilityUnavailable}},
        {"capability expiry", [](auto&) {}, {Issue::capabilityExpired}, std::nullopt,
         kPlanned + std::chrono::seconds(120)},
        {"plan expiry",
         [](auto& p) { p.capabilitySnapshot.expiresAt = p.expiresAt + std::chrono::seconds(1); },
         {Issue::expired}, std::nullopt, kPlanned + std::chrono::seconds(300)},
        {"repeated requirement", [](auto& p) { p.requiredCapabilities = {HostCapabilityKind::postMessage,
                                                                          HostCapabilityKind::postMessage}; },
         {}},
        {"missing capability", [](auto& p) { p.requiredCapabilities = {HostCapabilityKind::pin}; },
         {Issue::insufficientCapability}},
        {"steps 1, 13 and 15",
         [](auto& p) {
             // The edits run schema, message, dry run, while the issues are expected as live,
             // oversized, unsupported: they come sorted, not in the order of the edits.
             p.schemaVersion = "host-action-plan.v2";
             p.message = std::string(241, 'm');
             p.dryRunOnly = false;
         },
         {Issue::liveActionNotAllowed, Issue::messageOversized, Issue::unsupportedSchemaVersion}},
    };
    // Every case edits a fresh valid plan, so its issues come from that edit, target or time
    // alone. Comparing whole vectors also catches a repeated or misplaced issue.
    for (const auto& testCase : cases) {
        auto plan = validPlan();
        testCase.edit(plan);
        EXPECT_EQ(HostActionValidator::validate(plan, testCase.expected, testCase.now), testCase.issues)
            << testCase.name;
    }
}

} // namespace
} // namespace tessory::collaboration::hostActionPlanTests
