/*
 * Follows a host action plan from its wrapped form through import, the ledger, the dry-run
 * manifest and the controller instruction, and then covers receipts and the counts shown in the
 * control-center projection. Import takes bytes, a digest, the expected target and a time, and the
 * order of its checks matters: digest first, then reading, then expiry or drift, then validation.
 * The plan tests mostly start from a fresh validPlan() and change a few fields, so a result can be
 * traced to that change. Times are passed in as kNow or offsets from kPlanned, which keeps the
 * outcomes independent of the machine's clock.
 */
#include "CollaborationHostIntegration/plans/HostActionImport.hpp"
#include "CollaborationHostIntegration/plans/HostDryRun.hpp"
#include "CollaborationHostIntegration/plans/HostReceipts.hpp"
#include "HostActionTestValues.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <gtest/gtest.h>

#include <cctype>

namespace tessory::collaboration::hostActionImportTests {
namespace {

using namespace hostplantest;
using Failure = HostActionImportFailure;

// Reduces an import to its failure, with nullopt meaning that the plan was imported. Data and
// digest stay separate parameters so that a test can pair bytes with a digest that does not belong
// to them.
std::optional<Failure> importFailure(const std::string& data, const std::string& digest, const HostTargetSnapshot& target,
                                     HostTime now = kNow) {
    const auto result = HostActionEnvelope::importAction(data, digest, target, now);
    // The error is read only after success has been ruled out, since a successful result holds a
    // plan instead.
    if (result) return std::nullopt;
    return result.error();
}

// Wraps and imports in one step. Wrapping takes place at kNow whatever the caller passes, and now
// reaches only the import, so a case can let a plan expire between the two.
std::optional<Failure> importOf(const HostActionPlan& plan, const HostTargetSnapshot& target, HostTime now = kNow) {
    const auto envelope = HostActionEnvelope::wrap(plan, kNow);
    return importFailure(envelope.data, envelope.digest, target, now);
}

TEST(HostActionImportTest, AWrappedValidPlanComesBackEqual) {
    const auto envelope = HostActionEnvelope::wrap(validPlan(), kNow);
    // The envelope carries the same digest the plan computes for itself, so either can be used to
    // identify the plan.
    EXPECT_EQ(envelope.digest, validPlan().digest(kNow));
    EXPECT_EQ(envelope.issuedAt, kNow);
    const auto imported = HostActionEnvelope::importAction(envelope.data, envelope.digest, workerSnapshot(), kNow);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported.value(), validPlan());

    std::string upper = envelope.digest;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF. Digits are unchanged and only the letters of the digest become upper case.
    for (auto& character : upper) character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    // The digest is compared as exact text: the same hex value in capitals is a mismatch.
    EXPECT_EQ(importFailure(envelope.data, upper, workerSnapshot()), Failure::digestMismatch);
    // The same unreadable bytes are tried twice. With a foreign digest they give digestMismatch
    // and with their own digest malformed, which shows that nothing is parsed until the digest
    // agrees.
    EXPECT_EQ(importFailure("not json", envelope.digest, workerSnapshot()), Failure::digestMismatch);
    EXPECT_EQ(importFailure("not json", HostActionCanonicalJSON::sha256Hex("not json"), workerSnapshot()),
              Failure::malformed);
}

TEST(HostActionImportTest, TheFirstFailingCheckDecides) {
    struct Case {
        const char* name;
        std::function<void(HostActionPlan&)> edit;
        // Edits the expected snapshot, which starts as a copy of the plan's target made after edit
        // has run. A change to the target in edit is therefore shared by both sides unless this
        // function alters it again.
        std::function<void(HostTargetSnapshot&)> expect;
        std::optional<Failure> failure;
        // Rows that leave this out are imported at kNow. Only the two expiry rows set it.
        HostTime now = kNow;
    };
    // A generic lambda, so the one object converts to both function types, taking a plan in one
    // column and a snapshot in the other.
    const auto keep = [](auto&) {};
    // Importing at exactly this time gives expired, while one second earlier succeeds, so the
    // expiry instant itself is already too late. Both rows push the capability snapshot's expiry
    // an hour beyond the plan's, leaving the plan's own expiry to decide.
    const auto expiry = kPlanned + std::chrono::seconds(300);
    // Rows with more than one possible answer fix the order of checks. Half a second's difference
    // in observedAt is already drift, so the expected time is not rounded to seconds first. The
    // archived row changes both sides alike, so no drift is found and validation gives the answer.
    const std::vector<Case> cases{
        {"another schema", [](auto& p) { p.schemaVersion = "host-action-plan.v2"; }, keep,
         Failure::unsupportedSchemaVersion},
        {"expires now", [](auto& p) { p.capabilitySnapshot.expiresAt = p.expiresAt + std::chrono::hours(1); }, keep,
         Failure::expired, expiry},
        {"expires a second later",
         [](auto& p) { p.capabilitySnapshot.expiresAt = p.expiresAt + std::chrono::hours(1); }, keep, std::nullopt,
         expiry - std::chrono::seconds(1)},
        {"observed at another time", keep, [](auto& t) { t.observedAt += std::chrono::seconds(1); },
         Failure::targetDrift},
        {"expected with a fraction", keep, [](auto& t) { t.observedAt += std::chrono::milliseconds(500); },
         Failure::targetDrift},
        {"live", [](auto& p) { p.dryRunOnly = false; }, keep, Failure::validationFailed},
        {"own controller differs, unsafe message",
         [](auto& p) {
             // Only the plan's own controller changes, not the target's, so the expected snapshot
             // still equals plan.target. The result is drift all the same, because the plan is
             // also held against its target.
             p.controllerID = "ctl-2";
             // A second fault that validation would report. Getting targetDrift for this row shows
             // that drift is decided before validation.
             p.message = "the password";
         },
         keep, Failure::targetDrift},
        {"archived target", [](auto& p) { p.target.isArchived = true; },
         [](auto& t) { t.isArchived = true; }, Failure::validationFailed},
    };
    for (const auto& testCase : cases) {
        auto plan = validPlan();
        testCase.edit(plan);
        // Must come after edit and before expect. Copied earlier, the snapshot would miss the
        // archived flag and that row would report drift instead.
        auto expected = plan.target;
        testCase.expect(expected);
        EXPECT_EQ(importOf(plan, expected, testCase.now), testCase.failure) << testCase.name;
    }
}

TEST(HostActionImportTest, TheDigestIsCheckedFirstWhateverTheSize) {
    auto plan = validPlan();
    const auto base = HostActionCanonicalJSON::encode(plan);
    // Padding with white space keeps the bytes a readable plan, here past 64 KiB.
    const auto large = base + std::string(65 * 1024, ' ');
    EXPECT_EQ(importFailure(large, HostActionCanonicalJSON::sha256Hex(large), plan.target), std::nullopt);
    // The padded bytes read as the same plan as base, yet base's digest is refused: the digest
    // covers the bytes received, not the plan they decode to.
    EXPECT_EQ(importFailure(large, HostActionCanonicalJSON::sha256Hex(base), plan.target), Failure::digestMismatch);
    // Past the 1 MiB of other records a plan still reads; past the plan's
    // reader's 16 MiB, bytes with the right digest are no plan.
    const auto atBound = base + std::string(HostActionCanonicalJSON::kMaximumPlanBytes - base.size(), ' ');
    // At the full size limit a wrong digest is still what gets reported. The next line takes the
    // same bytes with their own digest and imports them, so the limit is inclusive.
    EXPECT_EQ(importFailure(atBound, HostActionCanonicalJSON::sha256Hex(base), plan.target), Failure::digestMismatch);
    EXPECT_EQ(importFailure(atBound, HostActionCanonicalJSON::sha256Hex(atBound), plan.target), std::nullopt);
    // One space more than the limit, with a matching digest below, so size is the only thing left
    // to make it malformed.
    const auto over = atBound + " ";
    EXPECT_EQ(importFailure(over, HostActionCanonicalJSON::sha256Hex(over), plan.target), Failure::malformed);
}

// A plan larger than 1 MiB is judged as the checks say, not refused as
// unreadable: a long list of required capabilities imports, an oversized
// message fails its validation; only more values than the reader admits
// (hostile bytes that would build a vast tree) read as no plan.
TEST(HostActionImportTest, APlanPastOneMebibyteIsJudgedByItsChecks) {
    auto longList = validPlan();
    // A copy, not a reference: assign must not be given a reference to an element of the vector it
    // is overwriting.
    const auto kind = longList.requiredCapabilities.front();
    longList.requiredCapabilities.assign(300'000, kind);
    // An ASSERT because the import below proves nothing about large plans unless the encoding
    // really exceeds 1 MiB.
    ASSERT_GT(HostActionCanonicalJSON::encode(longList).size(), 1'048'576u);
    EXPECT_EQ(importOf(longList, longList.target), std::nullopt);

    auto longMessage = validPlan();
    longMessage.message = std::string(2 * 1'048'576, 'm');
    EXPECT_EQ(importOf(longMessage, longMessage.target), Failure::validationFailed);

    auto tooManyValues = validPlan();
    // The list alone uses up the whole allowance of values, and the plan's other fields then push
    // the count past it.
    tooManyValues.requiredCapabilities.assign(HostActionCanonicalJSON::kMaximumPlanValues, kind);
    // Confirms that the byte limit is not reached, so the malformed result can only come from the
    // number of values.
    ASSERT_LT(HostActionCanonicalJSON::encode(tooManyValues).size(), HostActionCanonicalJSON::kMaximumPlanBytes);
    EXPECT_EQ(importOf(tooManyValues, tooManyValues.target), Failure::malformed);
}

TEST(HostActionImportTest, TheLedgerAdmitsAKeyOnceAndOnlyForAValidPlan) {
    HostActionImportMemoryLedger ledger;
    EXPECT_EQ(ledger.registerPlan(validPlan(), workerSnapshot(), kNow), std::nullopt);
    EXPECT_EQ(ledger.registerPlan(validPlan(), workerSnapshot(), kNow), Failure::duplicateIdempotency);
    auto other = validPlan();
    // A different action with the same idempotency key is still a duplicate: the key decides, not
    // the content of the plan.
    other.actionID = "act-10";
    EXPECT_EQ(ledger.registerPlan(other, workerSnapshot(), kNow), Failure::duplicateIdempotency);
    // This key is already in the ledger, yet the expired plan gives validationFailed, so validity
    // is judged before duplicates. The ledger has no separate expired answer here, unlike the
    // import.
    EXPECT_EQ(ledger.registerPlan(validPlan(), workerSnapshot(), kPlanned + std::chrono::hours(1)),
              Failure::validationFailed);
    auto invalid = validPlan();
    invalid.idempotencyKey = "idem-11";
    invalid.dryRunOnly = false;
    EXPECT_EQ(ledger.registerPlan(invalid, workerSnapshot(), kNow), Failure::validationFailed);
    // The refused plan left no trace: idem-11 is absent. That is why the same key is admitted
    // below once the plan has been made valid.
    EXPECT_EQ(ledger.seenIdempotencyKeys, std::set<std::string>{"idem-9"});
    invalid.dryRunOnly = true;
    EXPECT_EQ(ledger.registerPlan(invalid, workerSnapshot(), kNow), std::nullopt);

    for (const auto failure : platform::allCases<Failure>())
        EXPECT_EQ(platform::fromRaw<Failure>(platform::toRaw(failure)), failure);
    // Raw names are matched with their case, so a capital letter is enough to make the lookup
    // fail.
    EXPECT_FALSE(platform::fromRaw<Failure>("Malformed"));
}

TEST(HostDryRunTest, TheManifestSaysWhereThePlanGoes) {
    auto plan = validPlan();
    plan.message = "  Please rebase  ";
    // Out of order and with a repeat on purpose. The summary is expected sorted by raw name with
    // the repeat kept: "inspect_target,postMessage,postMessage".
    plan.requiredCapabilities = {HostCapabilityKind::postMessage, HostCapabilityKind::inspectTarget,
                                 HostCapabilityKind::postMessage};
    const auto manifest = HostDryRunManifest::build(plan, kNow);
    EXPECT_EQ(manifest.schemaVersion, "host-dry-run.v1");
    EXPECT_EQ(manifest.planID, "act-9");
    EXPECT_TRUE(manifest.wouldExecute);
    EXPECT_EQ(manifest.requiredCapabilitySummary, "inspect_target,postMessage,postMessage");
    EXPECT_EQ(manifest.targetSummary, "t-1|Build fixes|cwd:ab12");
    EXPECT_EQ(manifest.messagePreview, "Please rebase");
    EXPECT_TRUE(manifest.blockedReasons.empty());
    // The fallback is filled in even when it is not required, so a ready plan still carries a
    // message for sending by hand.
    EXPECT_EQ(manifest.manualFallback,
              (ManualHostFallback{false, "capability_ready_for_visible_controller_validation", "Please rebase"}));
    EXPECT_EQ(manifest.nextAction, HostDryRunNextAction::controllerValidation);
    EXPECT_EQ(decodeHostDryRunManifest(platform::canonicalJson(toJson(manifest))), manifest);

    struct Case {
        const char* name;
        std::function<void(HostActionPlan&)> edit;
        HostTime now;
        // Compared as an ordered list, so with both expiries capability_expired has to come before
        // expired. An empty list also means that wouldExecute is expected to be true.
        std::vector<std::string> reasons;
        std::string preview;
        std::string body;
    };
    const std::string shortReport(kHostShortReportFallback);
    // Redaction and blocking are separate decisions. The 150-character message blocks nothing, yet
    // its preview is replaced and the fallback body becomes the short report. The tab in the title
    // blocks the plan but leaves the message readable in both places.
    const std::vector<Case> cases{
        {"live", [](auto& p) { p.dryRunOnly = false; }, kNow, {"live_action_not_allowed"}, "Please rebase",
         "Please rebase"},
        {"both expired", [](auto&) {}, kPlanned + std::chrono::hours(1), {"capability_expired", "expired"},
         "Please rebase", "Please rebase"},
        {"stdout", [](auto& p) { p.message = "stdout empty"; }, kNow, {"unsafe_message"}, "redacted-message",
         shortReport},
        {"150 characters", [](auto& p) { p.message = std::string(150, 'm'); }, kNow, {}, "redacted-message",
         shortReport},
        {"tab in the title", [](auto& p) { p.target.safeTitle = "Build\tfixes"; }, kNow, {"unsafe_metadata"},
         "Please rebase", "Please rebase"},
    };
    for (const auto& testCase : cases) {
        auto edited = validPlan();
        testCase.edit(edited);
        const auto built = HostDryRunManifest::build(edited, testCase.now);
        EXPECT_EQ(built.blockedReasons, testCase.reasons) << testCase.name;
        EXPECT_EQ(built.wouldExecute, testCase.reasons.empty()) << testCase.name;
        EXPECT_EQ(built.messagePreview, testCase.preview) << testCase.name;
        EXPECT_EQ(built.manualFallback.body, testCase.body) << testCase.name;
        // Guarded because the 150-character row has no reasons, and a plan that is not blocked
        // does not need the manual way.
        if (!testCase.reasons.empty()) {
            EXPECT_TRUE(built.manualFallback.required);
            EXPECT_EQ(built.nextAction, HostDryRunNextAction::manualFallback);
        }
    }
    auto tab = validPlan();
    tab.target.safeTitle = "Build\tfixes";
    // One tab in the title replaces the whole summary, including the thread id and fingerprint,
    // not just the title part.
    EXPECT_EQ(HostDryRunManifest::build(tab, kNow).targetSummary, "redacted-target");
    auto twoReasons = validPlan();
    EXPECT_EQ(HostDryRunManifest::build(twoReasons, kPlanned + std::chrono::hours(1)).manualFallback.reason,
              "capability_expired,expired");
    auto none = validPlan();
    none.requiredCapabilities.clear();
    EXPECT_EQ(HostDryRunManifest::build(none, kNow).requiredCapabilitySummary, "");
    // Only schemaVersion is present here, so this shows that missing keys are an error and are not
    // filled with defaults.
    EXPECT_THROW(decodeHostDryRunManifest(R"({"schemaVersion":"x"})"), HostActionDecodingError);
}

TEST(HostDryRunTest, TheInstructionIsOnlyForAValidPlan) {
    auto plan = validPlan();
    // The spaces tell two uses apart: the checklist asks to confirm the trimmed "Build fixes",
    // while exactTargetSummary keeps the title as it stands, "t-1| Build fixes |cwd:ab12".
    plan.target.safeTitle = " Build fixes ";
    const auto built = ControllerExecutionInstruction::build(plan, kNow);
    ASSERT_TRUE(built);
    const auto& instruction = built.value();
    EXPECT_EQ(instruction.instructionID, "instruction-act-9");
    EXPECT_EQ(instruction.validationChecklist,
              (std::vector<std::string>{"visible controller/runtime owns any live tools", "confirm thread id t-1",
                                        "confirm title Build fixes", "confirm cwd fingerprint cwd:ab12",
                                        "confirm controller ctl-1", "confirm batch b-7",
                                        "confirm capability snapshot is fresh"}));
    EXPECT_EQ(instruction.exactTargetSummary, "t-1| Build fixes |cwd:ab12");
    EXPECT_EQ(instruction.sendInstruction, "Only a visible controller/runtime with live tools may execute after "
                                           "checklist confirmation. Preview message: Please rebase");
    EXPECT_EQ(decodeControllerExecutionInstruction(platform::canonicalJson(toJson(instruction))), instruction);
    // This text has no validationChecklist, and reading it throws instead of yielding an
    // instruction with nothing to confirm.
    EXPECT_THROW(decodeControllerExecutionInstruction(R"({"schemaVersion":"x","instructionID":"i","planID":"p",)"
                                                      R"("exactTargetSummary":"","sendInstruction":"",)"
                                                      R"("markFailedInstruction":"","fallbackInstruction":""})"),
                 HostActionDecodingError);

    auto live = validPlan();
    live.dryRunOnly = false;
    EXPECT_EQ(ControllerExecutionInstruction::build(live, kNow).error(), Failure::validationFailed);
    // Building at expiresAt itself already fails, the same boundary the import uses, though the
    // failure here is validationFailed and not expired.
    EXPECT_EQ(ControllerExecutionInstruction::build(validPlan(), validPlan().expiresAt).error(),
              Failure::validationFailed);
}

TEST(HostReceiptTest, AReceiptNamesTwelveKeysAndReadsOnlyItsRawValues) {
    HostReceipt empty;
    // A default receipt writes out its empty fields too, with keys in alphabetical order, the
    // epoch as its time, and not_sent and active as its states.
    EXPECT_EQ(HostActionCanonicalJSON::encode(empty),
              R"({"acknowledgedAt":"1970-01-01T00:00:00Z","controllerID":"","deliveryState":"not_sent",)"
              R"("dispatchBatchID":"","idempotencyKey":"","planID":"","receiptID":"","safeErrorSummary":"",)"
              R"("schemaVersion":"","targetSummary":"","taskID":"","taskStatus":"active"})");
    auto receipt = empty;
    receipt.schemaVersion = "host-receipt.v7";
    receipt.deliveryState = HostReceiptDeliveryState::manualFallback;
    receipt.taskStatus = CollaborationTaskStatus::timedOut;
    const auto json = HostActionCanonicalJSON::encode(receipt);
    EXPECT_EQ(decodeHostReceipt(json), receipt);
    // Drops the closing brace and appends one more key. The receipt still reads as equal, so
    // unknown keys are ignored while missing ones are refused below.
    EXPECT_EQ(decodeHostReceipt(json.substr(0, json.size() - 1) + R"(,"other":1})"), receipt);
    const auto edited = [&](std::string from, std::string to) {
        auto text = json;
        // If from does not occur, find gives npos and replace throws std::out_of_range, so a stale
        // pattern shows up as a failure instead of passing unnoticed.
        return text.replace(text.find(from), from.size(), to);
    };
    // The first two rows swap a raw value for its C++ enumerator name, which must not be readable.
    // The third removes a key together with its comma, so the text remains valid JSON.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {R"("manual_fallback")", R"("manualFallback")"},
             {R"("timed_out")", R"("timedOut")"},
             {R"("safeErrorSummary":"",)", ""},
         }) {
        EXPECT_THROW(decodeHostReceipt(edited(from, to)), HostActionDecodingError) << to;
    }
    for (const auto status : platform::allCases<CollaborationTaskStatus>()) {
        receipt.taskStatus = status;
        EXPECT_EQ(receipt.visibleTaskStatus(), status);
    }
    auto later = receipt;
    // Equality sees the 300 ms but the encoding writes whole seconds, so two unequal receipts
    // share one text and a round trip loses the fraction.
    later.acknowledgedAt += std::chrono::milliseconds(300);
    EXPECT_NE(later, receipt);
    EXPECT_EQ(HostActionCanonicalJSON::encode(later), HostActionCanonicalJSON::encode(receipt));

    // The two enums spell failure differently, host_failed for an import state and failed for a
    // delivery state, and neither accepts the other's name.
    EXPECT_EQ(platform::fromRaw<HostReceiptImportState>("host_failed"), HostReceiptImportState::hostFailed);
    EXPECT_FALSE(platform::fromRaw<HostReceiptImportState>("failed"));
    EXPECT_EQ(platform::fromRaw<HostReceiptDeliveryState>("failed"), HostReceiptDeliveryState::failed);
    EXPECT_FALSE(platform::fromRaw<HostReceiptDeliveryState>("host_failed"));
    const HostActionImportResult absent{HostReceiptImportState::notSent, std::nullopt, "r"};
    // State and text are the same on both sides, so the presence of a receipt alone must make the
    // results unequal.
    EXPECT_NE(absent, (HostActionImportResult{HostReceiptImportState::notSent, receipt, "r"}));
    EXPECT_EQ(absent, (HostActionImportResult{HostReceiptImportState::notSent, std::nullopt, "r"}));
}

TEST(HostIntegrationProjectionTest, CountsPendingPlansAcknowledgementsAndManualWays) {
    using State = HostReceiptImportState;
    const HostIntegrationInstallerPlan installer(HostIntegrationInstallerStatus::notInstalled, "opt-in preview only");
    const HostIntegrationControlCenterProjection start({}, {}, installer, HostTime{});
    EXPECT_EQ(HostActionCanonicalJSON::encode(start),
              R"({"installerStatus":"not_installed","isReadOnly":true,"manualFallbackCount":0,"nextGate":)"
              R"("independent review required before Batch 1D-A implementation can be marked complete",)"
              R"("pendingPlanCount":0,"syntheticAcknowledgementCount":0})");
    // The installer's preview text differs from the one in start, but the projections are equal:
    // only its status is carried over.
    EXPECT_EQ(HostIntegrationControlCenterProjection(
                  {}, {}, HostIntegrationInstallerPlan(HostIntegrationInstallerStatus::notInstalled, "local preview only"),
                  HostTime{}),
              start);

    auto faulted = validPlan();
    faulted.actionID.clear();
    // Of three plans, the one without an action id counts as a manual fallback and the other two
    // as pending. Those two are identical, so repeats are counted and not merged.
    const HostIntegrationControlCenterProjection mixed({validPlan(), faulted, validPlan()}, {}, installer, kNow);
    EXPECT_EQ(mixed.pendingPlanCount, 2);
    EXPECT_EQ(mixed.manualFallbackCount, 1);
    // The same valid plan moves to the manual count an hour after kPlanned, so the time given to
    // the constructor affects the counts.
    EXPECT_EQ(HostIntegrationControlCenterProjection({validPlan()}, {}, installer, kPlanned + std::chrono::hours(1))
                  .manualFallbackCount,
              1);

    std::vector<HostActionImportResult> results;
    // Uses two, one and three of the states, so that mistaking one for another changes a number.
    // The three hostFailed results must not add to the manual count, which stays at 1.
    for (const auto state : {State::syntheticAcknowledged, State::syntheticAcknowledged, State::manualFallback,
                             State::hostFailed, State::hostFailed, State::hostFailed})
        results.push_back({state, std::nullopt, ""});
    const HostIntegrationControlCenterProjection counted({}, results, installer, kNow);
    EXPECT_EQ(counted.syntheticAcknowledgementCount, 2);
    EXPECT_EQ(counted.manualFallbackCount, 1);

    HostIntegrationInstallerPlan gated(HostIntegrationInstallerStatus::gated, "");
    // Both flags are set to show that they do not reach the projection: below, expected differs
    // from start only in its status.
    gated.wouldWriteFiles = gated.wouldModifyHostConfig = true;
    auto expected = start;
    expected.installerStatus = HostIntegrationInstallerStatus::gated;
    EXPECT_EQ(HostIntegrationControlCenterProjection({}, {}, gated, HostTime{}), expected);

    const HostIntegrationInstallerPlan staged(HostIntegrationInstallerStatus::staged, "");
    EXPECT_EQ(HostActionCanonicalJSON::encode(staged),
              R"({"previewSummary":"","status":"staged","wouldModifyHostConfig":false,"wouldWriteFiles":false})");
    EXPECT_EQ(decodeHostIntegrationInstallerPlan(HostActionCanonicalJSON::encode(gated)), gated);
    auto writable = decodeHostIntegrationControlCenterProjection(
        R"({"installerStatus":"rollback_ready","isReadOnly":false,"manualFallbackCount":9,"nextGate":"x",)"
        R"("pendingPlanCount":0,"syntheticAcknowledgementCount":0})");
    // The decoder keeps the false it was given, although a projection built from plans starts out
    // read-only.
    EXPECT_FALSE(writable.isReadOnly);
    EXPECT_EQ(writable.installerStatus, HostIntegrationInstallerStatus::rollbackReady);
    EXPECT_THROW(decodeHostIntegrationControlCenterProjection(
                     R"({"installerStatus":"rollbackReady","isReadOnly":true,"manualFallbackCount":0,"nextGate":"x",)"
                     R"("pendingPlanCount":0,"syntheticAcknowledgementCount":0})"),
                 HostActionDecodingError);
    // Here the installer status is valid and nextGate is the key left out, so a projection without
    // its gate text cannot be read.
    EXPECT_THROW(decodeHostIntegrationControlCenterProjection(
                     R"({"installerStatus":"gated","isReadOnly":true,"manualFallbackCount":0,)"
                     R"("pendingPlanCount":0,"syntheticAcknowledgementCount":0})"),
                 HostActionDecodingError);
}

} // namespace
} // namespace tessory::collaboration::hostActionImportTests
