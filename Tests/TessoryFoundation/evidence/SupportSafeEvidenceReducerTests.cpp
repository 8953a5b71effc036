// The evidence reducer: bounds, duplicates and conflicts, the provenance rule,
// canonical grouping with budgets and overflow, and the facts of a health
// projection, end to end from health facts that carry private data.

#include "TessoryFoundation/evidence/SupportSafeEvidenceTestSupport.hpp"

#include "TessoryFoundation/health/FoundationOperationalHealthReducer.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceError.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceReducer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessory::foundation {
namespace {

using namespace testing::evidence;

// Feeds SupportSafeEvidenceReducer with hand-built facts and with facts derived from health
// projections, then checks what the envelope exports. Health data takes one path: projectionOf
// turns health facts into a projection, operationalHealthFacts turns that into evidence facts, and
// reduce folds repeats, refuses conflicts and unvouched healthy claims, orders by section and
// item, then cuts to its bounds. The fixture's bounds are small, so a handful of facts is enough
// to overflow them. kNow serves as observation time, clock reading and generation time, which
// keeps the results independent of the machine's clock.
const auto kNow = dateFromMillisecondsSince1970(1'700'000'000'000);

// The value is validated before the Fact is built, so an unsafe text throws from here. Value and
// item are not matched against each other: the budget test gives "1" to freshness and
// compatibility items alike. The default provenance is one that may vouch for healthy, so a test
// names another only when provenance matters to it.
Fact fact(SectionKind section, ItemKind item, const std::string& value = "1",
          Provenance provenance = Provenance::authoritativeLocal, Freshness freshness = Freshness::fresh) {
    return Fact(section, item, SupportSafeEvidenceValue::validating(value), provenance, freshness);
}

// Fixes the error type, so the tests compare only the error case.
const auto errorOfReducer = [](auto&& action) { return testing::errorCaseOf<Error>(action); };

std::vector<std::string> lineTexts(const SupportSafeEvidenceEnvelope& envelope) {
    std::vector<std::string> texts;
    for (const auto& line : envelope.evidenceExport().safeLines()) texts.push_back(line.rawValue());
    return texts;
}

// Keeps the stored order, so comparing the result checks the canonical item order as well as which
// items survived the cut.
std::vector<ItemKind> itemKinds(const SupportSafeEvidenceSection& section) {
    std::vector<ItemKind> kinds;
    for (const auto& item : section.items()) kinds.push_back(item.kind());
    return kinds;
}

// Clock type for the health reducer template. Its time does not move, so a health fact observed at
// kNow has age zero and reads as fresh.
struct SystemClockFixed {
    FoundationDate now() const { return kNow; }
};

FoundationOperationalHealthProjection projectionOf(const std::vector<FoundationOperationalHealthFact>& facts,
                                                   std::int64_t bound = 3) {
    const FoundationOperationalHealthReducer<SystemClockFixed> reducer(SystemClockFixed{},
                                                                       FoundationOperationalFreshnessPolicy(60, 300));
    return FoundationOperationalHealthProjection(reducer.reduce(facts), bound);
}

class SupportSafeEvidenceReducerTests : public ::testing::Test {
protected:
    // At most 2 sections, 4 items in one section and 6 items in total. The overflow counts
    // expected below follow from these numbers and move with them.
    SupportSafeEvidenceReducer reducer_{2, 4, 6};
};

TEST(SupportSafeEvidenceReducerBoundsTests, BoundsAreCheckedNotClamped) {
    // The first two rows sit on the limits: 1 to 8 sections, 1 to 8 items per section, 1 to 32
    // items in total. Each refused row puts one bound just outside its range and keeps the other
    // two valid, so the row tells which bound failed.
    const struct {
        std::int64_t sections, perSection, items;
        bool valid;
    } cases[] = {{1, 1, 1, true},  {8, 8, 32, true}, {0, 4, 6, false}, {9, 4, 6, false},
                 {2, 0, 6, false}, {2, 9, 6, false}, {2, 4, 0, false}, {2, 4, 33, false}};
    for (const auto& c : cases) {
        if (c.valid) {
            EXPECT_NO_THROW(SupportSafeEvidenceReducer(c.sections, c.perSection, c.items));
        } else {
            EXPECT_EQ(errorOfReducer([&] { SupportSafeEvidenceReducer(c.sections, c.perSection, c.items); }),
                      Error::Case::invalidBounds)
                << c.sections << " " << c.perSection << " " << c.items;
        }
    }
}

TEST_F(SupportSafeEvidenceReducerTests, EmptyInputGivesTheBareLines) {
    const auto envelope = reducer_.reduce({}, kNow);
    EXPECT_TRUE(envelope.evidenceExport().sections().empty());
    EXPECT_EQ(envelope.evidenceExport().overflowCount(), 0);
    EXPECT_EQ(envelope.evidenceExport().generatedAt(), kNow);
    // Both counts are stated even when they are 0. The health line and the additional facts line,
    // which the projection test below expects, are absent here because there is neither a health
    // state nor an overflow to report.
    EXPECT_EQ(lineTexts(envelope),
              (std::vector<std::string>{"Evidence preview schema 1", "Sections 0", "Recovery requirements 0",
                                        "Preview only no actions"}));
    EXPECT_FALSE(envelope.evidenceExport().plan().willExecute());
    EXPECT_EQ(envelope.mediaType(), SupportSafeEvidenceEnvelope::kMediaType);
}

TEST_F(SupportSafeEvidenceReducerTests, DuplicatesConflictsAndOrderIndependence) {
    const auto one = fact(SectionKind::ledger, ItemKind::sourceCount);
    EXPECT_EQ(reducer_.reduce({one, one}, kNow), reducer_.reduce({one}, kNow));

    // Same section, item, value and provenance as the first fact; the freshness alone makes it a
    // conflict. Neither the fresher fact nor the first one given wins, so both input orders throw.
    const auto older =
        fact(SectionKind::ledger, ItemKind::sourceCount, "1", Provenance::authoritativeLocal, Freshness::stale);
    EXPECT_EQ(errorOfReducer([&] { reducer_.reduce({one, older}, kNow); }), Error::Case::conflictingDuplicate);
    EXPECT_EQ(errorOfReducer([&] { reducer_.reduce({older, one}, kNow); }), Error::Case::conflictingDuplicate);

    // Three sections meet a bound of 2, so this also shows that the cut comes after sorting. Taken
    // by arrival, the given order would keep storage and compatibility, the reversed one ledger
    // and storage; sorted, both keep compatibility and ledger.
    std::vector<Fact> facts{fact(SectionKind::storage, ItemKind::sourceCount),
                            fact(SectionKind::compatibility, ItemKind::compatibility, "compatible"),
                            fact(SectionKind::storage, ItemKind::freshness, "aging"),
                            fact(SectionKind::ledger, ItemKind::healthState, "degraded")};
    auto reversed = facts;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(reducer_.reduce(facts, kNow), reducer_.reduce(reversed, kNow));

    // A conflict is reported before a provenance escalation.
    const auto syntheticHealthy =
        fact(SectionKind::operationalHealth, ItemKind::healthState, "healthy", Provenance::synthetic);
    // The unvouched healthy fact stands first, so a reducer that ran both checks on one fact after
    // the other would report provenanceEscalation here.
    EXPECT_EQ(errorOfReducer([&] {
                  reducer_.reduce({syntheticHealthy, one, older}, kNow);
              }),
              Error::Case::conflictingDuplicate);
}

TEST_F(SupportSafeEvidenceReducerTests, HealthyFromUnvouchedSourcesIsRefusedAnywhere) {
    // The rule follows the claim, not the section: healthy is refused in storage just as in
    // operationalHealth.
    for (const auto section : {SectionKind::operationalHealth, SectionKind::storage}) {
        EXPECT_EQ(errorOfReducer([&] {
                      reducer_.reduce({fact(section, ItemKind::healthState, "healthy", Provenance::synthetic)}, kNow);
                  }),
                  Error::Case::provenanceEscalation);
        EXPECT_EQ(errorOfReducer([&] {
                      reducer_.reduce({fact(section, ItemKind::healthState, "healthy", Provenance::packageLocal)},
                                      kNow);
                  }),
                  Error::Case::provenanceEscalation);
    }
    // A refusal needs both halves of the rule. The same healthy claim passes from
    // authoritativeLocal, and a synthetic source may still report degraded.
    EXPECT_NO_THROW(reducer_.reduce(
        {fact(SectionKind::operationalHealth, ItemKind::healthState, "healthy", Provenance::authoritativeLocal)},
        kNow));
    EXPECT_NO_THROW(reducer_.reduce(
        {fact(SectionKind::operationalHealth, ItemKind::healthState, "degraded", Provenance::synthetic)}, kNow));
}

TEST_F(SupportSafeEvidenceReducerTests, BudgetsAndOverflow) {
    // Ten facts: storage 3, compatibility 2, ledger 5. Storage is added first although it sorts
    // last, so arrival order cannot produce the expected sections.
    std::vector<Fact> facts;
    for (const auto item : {ItemKind::sourceCount, ItemKind::freshness, ItemKind::provenance})
        facts.push_back(fact(SectionKind::storage, item));
    for (const auto item : {ItemKind::compatibility, ItemKind::overflowCount})
        facts.push_back(fact(SectionKind::compatibility, item));
    for (const auto item : {ItemKind::sourceCount, ItemKind::requirementCount, ItemKind::freshness,
                            ItemKind::healthState, ItemKind::compatibility}) {
        facts.push_back(fact(SectionKind::ledger, item));
    }
    // The envelope is a temporary, so the export is taken as an object of its own; a reference
    // into the envelope would dangle after this statement.
    const auto evidence = reducer_.reduce(facts, kNow).evidenceExport();
    ASSERT_EQ(evidence.sections().size(), 2u);
    EXPECT_EQ(evidence.sections()[0].kind(), SectionKind::compatibility);
    EXPECT_EQ(evidence.sections()[0].items().size(), 2u);
    EXPECT_EQ(evidence.sections()[0].overflowCount(), 0);
    EXPECT_EQ(evidence.sections()[1].kind(), SectionKind::ledger);
    // Compatibility uses 2 of the 6 items, which leaves 4 for ledger, the same as the limit per
    // section. Of ledger's five items, source_count sorts last and is the one cut.
    EXPECT_EQ(itemKinds(evidence.sections()[1]),
              (std::vector<ItemKind>{ItemKind::compatibility, ItemKind::freshness, ItemKind::healthState,
                                     ItemKind::requirementCount}));
    EXPECT_EQ(evidence.sections()[1].overflowCount(), 1);
    // One fact cut from ledger plus the 3 of storage, which has no section in the result and is
    // counted only in this total: 10 facts less 6 kept.
    EXPECT_EQ(evidence.overflowCount(), 4);

    // One section allowed: only the first in canonical order remains.
    const auto single = SupportSafeEvidenceReducer(1, 8, 32).reduce(facts, kNow).evidenceExport();
    ASSERT_EQ(single.sections().size(), 1u);
    EXPECT_EQ(single.sections()[0].kind(), SectionKind::compatibility);
    // Ledger's 5 facts and storage's 3 go with their sections, although an item budget of 32 has
    // room for them.
    EXPECT_EQ(single.overflowCount(), 8);

    // A section within the section bound stays when the item budget is spent.
    const auto spent = SupportSafeEvidenceReducer(3, 8, 2).reduce(facts, kNow).evidenceExport();
    ASSERT_EQ(spent.sections().size(), 3u);
    // Compatibility spends the whole budget of 2. Ledger and storage stay as empty sections, and
    // their overflow counts of 5 and 3 record what was left out.
    EXPECT_TRUE(spent.sections()[1].items().empty());
    EXPECT_EQ(spent.sections()[1].overflowCount(), 5);
    EXPECT_EQ(spent.sections()[2].overflowCount(), 3);
    EXPECT_EQ(spent.overflowCount(), 8);
}

TEST_F(SupportSafeEvidenceReducerTests, HealthProjectionFacts) {
    using HealthFact = FoundationOperationalHealthFact;
    using HealthSource = FoundationOperationalSourceKind;
    // The requirement has to name the same source as the fact that holds it, or the fact's
    // constructor throws sourceMismatch.
    const auto needing = projectionOf(
        {HealthFact(HealthSource::storageBootstrap, FoundationOperationalHealthState::recoveryRequired,
                    FoundationOperationalProvenance::authoritativeLocal, kNow,
                    FoundationRecoveryRequirement(
                        IdempotencyKey::validating("preview-health-storage_bootstrap-storage_recovery"),
                        FoundationRecoveryRequirementKind::storageRecovery,
                        FoundationRecoveryDisposition::requiresRecovery, HealthSource::storageBootstrap))});
    // The caller's provenance is stamped on every fact, although the health fact itself is
    // authoritativeLocal. An unvouched stamp is no obstacle in reduce below, because the state is
    // not healthy.
    const auto facts = reducer_.operationalHealthFacts(needing, Provenance::unavailable);
    ASSERT_EQ(facts.size(), 5u);
    std::vector<std::string> values;
    for (const auto& f : facts) {
        EXPECT_EQ(f.section(), SectionKind::operationalHealth);
        EXPECT_EQ(f.provenance(), Provenance::unavailable);
        EXPECT_EQ(f.freshness(), Freshness::fresh);
        values.push_back(f.value().rawValue());
    }
    // This is the order of production: state, freshness, the two counts, then the requirement
    // kind. Canonical order comes only with reduce.
    EXPECT_EQ(values, (std::vector<std::string>{"recovery_required", "fresh", "1", "1", "storage_recovery"}));

    const auto envelope = reducer_.reduce(facts, kNow);
    const auto& evidence = envelope.evidenceExport();
    ASSERT_EQ(evidence.sections().size(), 1u);
    // Five items meet the limit of 4 per section. source_count sorts last and is cut, which the
    // lines report as "Additional facts 1".
    EXPECT_EQ(itemKinds(evidence.sections()[0]),
              (std::vector<ItemKind>{ItemKind::freshness, ItemKind::healthState, ItemKind::recoveryRequirement,
                                     ItemKind::requirementCount}));
    EXPECT_EQ(evidence.sections()[0].overflowCount(), 1);
    EXPECT_EQ(evidence.overflowCount(), 1);
    EXPECT_EQ(lineTexts(envelope),
              (std::vector<std::string>{"Evidence preview schema 1", "Sections 1", "Health recovery_required",
                                        "Recovery requirements 1", "Additional facts 1", "Preview only no actions"}));

    // Without a requirement the fifth fact is not produced. The other four just fit the section
    // limit, so source_count is kept this time.
    const auto empty = projectionOf({});
    const auto emptyFacts = reducer_.operationalHealthFacts(empty, Provenance::unavailable);
    ASSERT_EQ(emptyFacts.size(), 4u);
    const auto emptyEvidence = reducer_.reduce(emptyFacts, kNow).evidenceExport();
    EXPECT_EQ(itemKinds(emptyEvidence.sections()[0]),
              (std::vector<ItemKind>{ItemKind::freshness, ItemKind::healthState, ItemKind::requirementCount,
                                     ItemKind::sourceCount}));
    EXPECT_EQ(emptyEvidence.overflowCount(), 0);
}

TEST_F(SupportSafeEvidenceReducerTests, CountsAreCappedAndPreviewHealthyIsRefused) {
    // Raising the counts in the JSON form gives a projection with large counts without building
    // that many health facts.
    auto document = encodeJson(projectionOf({}));
    document["sourceCount"] = 1000;
    document["requirementCount"] = 999;
    const auto large = decodeJson<FoundationOperationalHealthProjection>(JsonValueReader(document));
    const auto facts = reducer_.operationalHealthFacts(large, Provenance::packageLocal);
    // 1000 is lowered to 999 and 999 stays as it is. A large count is capped rather than refused,
    // so the fact is still produced.
    EXPECT_EQ(facts[2].value().rawValue(), "999");
    EXPECT_EQ(facts[3].value().rawValue(), "999");

    // A vouched healthy projection passes; the same read from a preview source is refused.
    const auto healthy = projectionOf({FoundationOperationalHealthFact(
        FoundationOperationalSourceKind::durableLedger, FoundationOperationalHealthState::healthy,
        FoundationOperationalProvenance::authoritativeHost, kNow)});
    EXPECT_EQ(healthy.state(), FoundationOperationalHealthState::healthy);
    EXPECT_NO_THROW(reducer_.reduce(reducer_.operationalHealthFacts(healthy, Provenance::authoritativeHost), kNow));
    // The projection is the one accepted above, built from an authoritativeHost fact. Only the
    // provenance passed by the caller differs, and that alone decides: a projection does not vouch
    // for itself.
    for (const auto preview : {Provenance::packageLocal, Provenance::synthetic}) {
        EXPECT_EQ(errorOfReducer([&] { reducer_.reduce(reducer_.operationalHealthFacts(healthy, preview), kNow); }),
                  Error::Case::provenanceEscalation);
    }
}

TEST_F(SupportSafeEvidenceReducerTests, PrivateDataInHealthFactsNeverReachesEvidence) {
    // A source that names its requirement after an account and a home path:
    // the key is valid for a health fact, but evidence keeps only closed words
    // and counts, so none of it can appear in the export.
    const std::string accountKey = "acct-7f3c@example.com:~alice:token=sk-live-123";
    // The key gets past IdempotencyKey::validating because it has no space, slash or backslash and
    // is neither empty nor over 512 characters; it is not checked for private content.
    const auto projection = projectionOf({FoundationOperationalHealthFact(
        FoundationOperationalSourceKind::durableConsent, FoundationOperationalHealthState::blocked,
        FoundationOperationalProvenance::authoritativeLocal, kNow,
        FoundationRecoveryRequirement(
            IdempotencyKey::validating(accountKey), FoundationRecoveryRequirementKind::consentRequired,
            FoundationRecoveryDisposition::requiresConfirmation, FoundationOperationalSourceKind::durableConsent))});
    const auto envelope = reducer_.reduce(reducer_.operationalHealthFacts(projection, Provenance::unavailable), kNow);
    // The search covers the encoded envelope as a whole, so a leak through a section or item would
    // be found as well as one in the lines.
    const auto text = canonicalText(encodeJson(envelope));
    // The last two fragments are ordinary vocabulary words, the source kind and the disposition.
    // They are absent too, because only the requirement's kind is carried over.
    for (const auto* fragment : {"acct", "example", "alice", "sk-live", "durable_consent", "requires_confirmation"}) {
        EXPECT_EQ(text.find(fragment), std::string::npos) << fragment;
    }
    // Guards the checks above, which an empty text would also pass.
    EXPECT_NE(text.find("consent_required"), std::string::npos);

    // Producers that hand private texts over directly are stopped at the value.
    for (const auto* privateText :
         {"acct-7f3c@example.com", "/home/alice/.codex/auth.json", "~/.codex", "refresh_token=abc", "Account 7f3c"}) {
        // The throw comes from validating inside the helper, before a Fact exists, so the reducer
        // is not involved.
        EXPECT_EQ(errorOfReducer([&] { fact(SectionKind::storage, ItemKind::provenance, privateText); }),
                  Error::Case::unsafeValue)
            << privateText;
    }
}

} // namespace
} // namespace tessory::foundation
