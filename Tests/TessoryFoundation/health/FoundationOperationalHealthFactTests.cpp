// Health vocabulary, recovery requirements and facts: construction rules and
// their JSON forms, including documents that try to smuggle in an executable plan.

#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/health/FoundationOperationalHealthError.hpp"
#include "TessoryFoundation/health/FoundationOperationalHealthFact.hpp"
#include "TessoryFoundation/records/FoundationValidationError.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceVocabulary.hpp"

#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tessory::foundation {
namespace {

using FactError = FoundationOperationalHealthError;
using Source = FoundationOperationalSourceKind;
using FactKind = FoundationRecoveryRequirementKind;
using Disposition = FoundationRecoveryDisposition;

// Checks the health vocabulary, recovery requirements and health facts, both as built in code and
// as read from JSON. The requirement helper builds valid requirements for the constructor side,
// while decode takes literal documents through the strict parser for the reading side. Failures
// come in three kinds that the tests keep apart: JsonReadError for a malformed document,
// FoundationValidationError for a bad key, and FactError for a broken health rule. The two sides
// are not equally strict, since the match between a fact's source and its requirement's source is
// checked only on construction.
FoundationRecoveryRequirement requirement(const std::string& key, Source source = Source::storageBootstrap,
                                          FactKind kind = FactKind::storageRecovery) {
    return FoundationRecoveryRequirement(IdempotencyKey::validating(key), kind, Disposition::requiresRecovery, source);
}

// The parsed tree is a named local, so it stays alive while the reader works on it. Parse and
// decode errors both pass through to the caller.
template <class T>
T decode(const std::string& text) {
    const auto tree = platform::parseStrictJson(text);
    return decodeJson<T>(JsonValueReader(tree));
}

// Counterpart of readErrorOf for rule violations: it looks for FactError, so a test states which
// kind of failure it expects by the helper it picks.
const auto healthErrorOf = [](auto&& action) { return testing::errorCaseOf<FactError>(action); };

// Other exception types escape and fail the test. When nothing is thrown, the failure is recorded
// first and invalidSyntax is returned only because a value is required; no test here expects it,
// so the comparison fails too.
platform::JsonReadErrorCategory readErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const platform::JsonReadError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no JsonReadError";
    return platform::JsonReadErrorCategory::invalidSyntax;
}

TEST(FoundationOperationalHealthFactTests, VocabulariesAreClosed) {
    // A new source kind makes this count fail, so the vocabulary cannot grow unnoticed.
    EXPECT_EQ(platform::allCases<Source>().size(), 7u);
    EXPECT_EQ(platform::allCases<FoundationOperationalHealthState>().front(),
              FoundationOperationalHealthState::healthy);
    EXPECT_EQ(platform::fromRaw<FoundationOperationalHealthState>("recovery_required"),
              FoundationOperationalHealthState::recoveryRequired);
    // Lookup is exact: a near miss, another case, a leading space and an empty text all give
    // nullopt rather than a default state.
    for (const auto* text : {"recovering", "Healthy", " healthy", ""}) {
        EXPECT_EQ(platform::fromRaw<FoundationOperationalHealthState>(text), std::nullopt) << text;
    }
    // The evidence family's provenance mirrors the health family's exactly.
    for (const auto provenance : platform::allCases<FoundationOperationalProvenance>()) {
        const auto mirrored = platform::fromRaw<SupportSafeEvidenceProvenance>(platform::toRaw(provenance));
        // Has to be an ASSERT: it ends the test when the word has no mirror, before the next line
        // dereferences the optional.
        ASSERT_TRUE(mirrored.has_value()) << platform::toRaw(provenance);
        EXPECT_EQ(platform::toRaw(*mirrored), platform::toRaw(provenance));
    }
    // The loop proves only that each health word exists on the evidence side. Equal sizes rule out
    // an extra word there.
    EXPECT_EQ(platform::allCases<SupportSafeEvidenceProvenance>().size(),
              platform::allCases<FoundationOperationalProvenance>().size());
}

TEST(FoundationOperationalHealthFactTests, FactRefusesRequirementOfAnotherSource) {
    // The fact is for durableLedger and its requirement for storageBootstrap. The same fact
    // without a requirement is accepted below, so the mismatch alone causes the error.
    EXPECT_EQ(healthErrorOf([] {
                  FoundationOperationalHealthFact(Source::durableLedger, FoundationOperationalHealthState::blocked,
                                                  FoundationOperationalProvenance::authoritativeLocal, std::nullopt,
                                                  requirement("k", Source::storageBootstrap));
              }),
              FactError::Case::sourceMismatch);
    EXPECT_NO_THROW(FoundationOperationalHealthFact(Source::durableLedger, FoundationOperationalHealthState::blocked,
                                                    FoundationOperationalProvenance::authoritativeLocal));
}

TEST(FoundationOperationalHealthFactTests, FactCodingRoundTripsAndOmitsAbsentMembers) {
    const FoundationOperationalHealthFact bare(Source::projectContext, FoundationOperationalHealthState::healthy,
                                               FoundationOperationalProvenance::synthetic);
    // An absent observation time and requirement are left out rather than written as null. Reading
    // is more lenient: the document below has both as null and an unknown member, and still gives
    // the same fact.
    EXPECT_EQ(canonicalText(encodeJson(bare)),
              R"({"provenance":"synthetic","sourceKind":"project_context","state":"healthy"})");
    EXPECT_EQ(decode<FoundationOperationalHealthFact>(canonicalText(encodeJson(bare))), bare);
    EXPECT_EQ(decode<FoundationOperationalHealthFact>(
                  R"({"sourceKind":"project_context","state":"healthy","provenance":"synthetic",)"
                  R"("observedAt":null,"requirement":null,"extra":1})"),
              bare);

    // The half millisecond in the date makes the round trip fail if encoding or decoding rounds to
    // whole milliseconds.
    const FoundationOperationalHealthFact full(
        Source::storageBootstrap, FoundationOperationalHealthState::recoveryRequired,
        FoundationOperationalProvenance::authoritativeLocal, dateFromMillisecondsSince1970(1'700'000'000'123.5),
        requirement("preview-health-storage_bootstrap-storage_recovery"));
    EXPECT_EQ(decode<FoundationOperationalHealthFact>(canonicalText(encodeJson(full))), full);
    // Unequal values may share a hash in general, so this holds for these two particular facts and
    // is no rule for others.
    EXPECT_NE(std::hash<FoundationOperationalHealthFact>{}(full), std::hash<FoundationOperationalHealthFact>{}(bare));

    // Decoding does not repeat the constructor's source check.
    const auto crossed = decode<FoundationOperationalHealthFact>(
        R"({"sourceKind":"durable_ledger","state":"blocked","provenance":"unavailable","requirement":)"
        R"({"stableKey":"k","kind":"consent_required","disposition":"requires_confirmation",)"
        R"("sourceKind":"durable_consent","willExecute":false}})");
    // Code that receives a decoded fact therefore cannot rely on the two sources being equal, as
    // it can with a constructed one.
    EXPECT_EQ(crossed.requirement()->sourceKind(), Source::durableConsent);
}

TEST(FoundationOperationalHealthFactTests, RequirementNeverCarriesAnExecutablePlan) {
    const auto built = requirement("k");
    EXPECT_FALSE(built.willExecute());
    const auto encoded = canonicalText(encodeJson(built));
    // willExecute is written out although it is false, because the decoder requires the member.
    EXPECT_EQ(encoded,
              R"({"disposition":"requires_recovery","kind":"storage_recovery","sourceKind":"storage_bootstrap",)"
              R"("stableKey":"k","willExecute":false})");
    EXPECT_EQ(decode<FoundationRecoveryRequirement>(encoded), built);

    // The members come without braces, so each case below can append its own willExecute or leave
    // it out.
    const std::string valid =
        R"("stableKey":"k","kind":"storage_recovery","disposition":"requires_recovery","sourceKind":"storage_bootstrap")";
    EXPECT_EQ(healthErrorOf([&] { decode<FoundationRecoveryRequirement>("{" + valid + R"(,"willExecute":true})"); }),
              FactError::Case::executablePlanRejected);
    // A missing willExecute is an error and is not read as false; a document has to state that
    // nothing will run.
    EXPECT_EQ(readErrorOf([&] { decode<FoundationRecoveryRequirement>("{" + valid + "}"); }),
              platform::JsonReadErrorCategory::missingKey);
    // A malformed member is reported before the plan is judged.
    EXPECT_EQ(readErrorOf([] {
                  // Two things are wrong here: "recovering" is not a requirement kind, and
                  // willExecute is true. The result is invalidValue, so the plan is judged only
                  // after the kind has been read.
                  decode<FoundationRecoveryRequirement>(
                      R"({"stableKey":"k","kind":"recovering","disposition":"requires_recovery",)"
                      R"("sourceKind":"storage_bootstrap","willExecute":true})");
              }),
              platform::JsonReadErrorCategory::invalidValue);
    // A requirement nested in a fact is judged the same way.
    EXPECT_EQ(
        healthErrorOf([&] {
            // The error passes through the fact decoder unchanged, so callers see the same case
            // whether they decode a requirement alone or inside a fact.
            decode<FoundationOperationalHealthFact>(
                R"({"sourceKind":"storage_bootstrap","state":"healthy","provenance":"synthetic","requirement":{)" +
                valid + R"(,"willExecute":true}})");
        }),
        FactError::Case::executablePlanRejected);
}

TEST(FoundationOperationalHealthFactTests, RequirementKeysFollowTheKeyRule) {
    // The backslash key is escaped twice: the C++ literal yields two backslashes, which the JSON
    // parser reads as one, so the key under test is a, backslash, b. With a single one the
    // document would hold a different JSON escape.
    for (const std::string& key : std::vector<std::string>{"a b", "a/b", "a\\\\b", std::string(513, 'k'), ""}) {
        const auto document = R"({"stableKey":")" + key +
            R"(","kind":"storage_recovery","disposition":"requires_recovery",)"
            R"("sourceKind":"storage_bootstrap","willExecute":false})";
        // The document itself is well formed, so the failure comes from the key rule and not from
        // the JSON reader.
        EXPECT_THROW(decode<FoundationRecoveryRequirement>(document), FoundationValidationError) << key;
    }
    // 512 characters is the longest key allowed; the loop above refuses 513.
    EXPECT_NO_THROW(requirement(std::string(512, 'k')));
}

TEST(FoundationOperationalHealthFactTests, EqualityAndHashCoverEveryField) {
    // Five requirements go in and four stay. The second "a" equals the first and is dropped, while
    // another key, another source and another kind each count as different.
    std::unordered_set<FoundationRecoveryRequirement> set{
        requirement("a"), requirement("a"), requirement("b"), requirement("a", Source::durableLedger),
        requirement("a", Source::storageBootstrap, FactKind::storageMigration)};
    EXPECT_EQ(set.size(), 4u);
    const auto date = dateFromMillisecondsSince1970(1000);
    // The two facts differ only in the observation time, so having a date and having none must not
    // compare equal.
    const FoundationOperationalHealthFact withDate(Source::durableLedger, FoundationOperationalHealthState::healthy,
                                                   FoundationOperationalProvenance::authoritativeHost, date);
    const FoundationOperationalHealthFact withoutDate(Source::durableLedger, FoundationOperationalHealthState::healthy,
                                                      FoundationOperationalProvenance::authoritativeHost);
    EXPECT_NE(withDate, withoutDate);
    // Compares against a separately built fact, so equality has to rest on the field values and
    // not on the object's identity.
    EXPECT_EQ(withDate,
              FoundationOperationalHealthFact(Source::durableLedger, FoundationOperationalHealthState::healthy,
                                              FoundationOperationalProvenance::authoritativeHost, date));
}

} // namespace
} // namespace tessory::foundation
