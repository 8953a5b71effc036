// Local integration records: the evidence's acceptance rule at its edges,
// the host-condition default, the JSON form with its optional keys, and the
// registry's validation, order and snapshots.

#include "CollaborationCore/integrations/IntegrationRegistry.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessory::collaboration {
namespace {

using namespace std::chrono_literals;
using Availability = IntegrationAIAvailability;
using Provenance = IntegrationAIEvidenceProvenance;
using Confidence = IntegrationAIEvidenceConfidence;
using Freshness = IntegrationAIEvidenceFreshness;

// The fixed clock of these tests: ages are counted back from it and reads and snapshots are dated
// with it. evidence() repeats the same number as a literal, so the two have to change together or
// every age in the tables shifts.
const platform::SystemTime kNow = platform::fromUnixMilliseconds(1'800'000'000'000);

// Builds evidence observed `age` before kNow. A null age means no observation date at all, and a
// negative one puts the observation in the future: -1000ms gives a date one second after kNow.
// Refusal shows in the returned value, not as an exception.
IntegrationAIAvailabilityEvidence evidence(Availability availability, Provenance provenance, Freshness freshness,
                                           std::optional<std::chrono::milliseconds> age,
                                           Confidence confidence = Confidence::high) {
    return IntegrationAIAvailabilityEvidence::make(
        availability, provenance, confidence, freshness,
        // In milliseconds before the clock's own ticks: an age of centuries
        // is made without overflowing them.
        age ? std::optional<platform::SystemTime>(platform::fromUnixMilliseconds(1'800'000'000'000 - age->count()))
            : std::nullopt,
        kNow);
}

// The freshness label has to agree with the age, and the boundary of 300 s belongs to fresh: at
// 300'000 ms fresh is kept and stale refused, at 300'500 ms the reverse. The half second matters,
// since an age cut down to whole seconds would read 300 and still pass as fresh. Provenance also
// limits the claim: the service may say available or unavailable but not unknown, while local
// identity may say unknown but not available.
TEST(LocalIntegrationRecordsTests, EvidenceIsKeptOnlyWhenItPassesTheAcceptanceRule) {
    const struct {
        const char* name;
        // The rows of 10'000'000'000'000 ms are about 317 years, or 1e19 ns, past the 9.22e18 a
        // signed 64-bit count can hold. The observation date itself, some 260 years before 1970,
        // still fits such a count; it is the subtraction from kNow that would overflow, so the age
        // has to be compared in a coarser unit or by another route.
        IntegrationAIAvailabilityEvidence made;
        // False means that make() gave back a value equal to notObserved().
        bool kept;
    } cases[] = {
        {"300 s old and fresh", evidence(Availability::available, Provenance::trustedServiceAvailabilityEvidence, Freshness::fresh, 300'000ms), true},
        {"300 s old and stale", evidence(Availability::available, Provenance::trustedServiceAvailabilityEvidence, Freshness::stale, 300'000ms), false},
        {"300.5 s old and stale", evidence(Availability::available, Provenance::trustedServiceAvailabilityEvidence, Freshness::stale, 300'500ms), true},
        {"300.5 s old and fresh", evidence(Availability::available, Provenance::trustedServiceAvailabilityEvidence, Freshness::fresh, 300'500ms), false},
        // Three centuries: further than the clock's nanoseconds reach.
        {"centuries old and fresh", evidence(Availability::available, Provenance::trustedServiceAvailabilityEvidence, Freshness::fresh, std::chrono::milliseconds(10'000'000'000'000)), false},
        {"centuries old and stale", evidence(Availability::available, Provenance::trustedServiceAvailabilityEvidence, Freshness::stale, std::chrono::milliseconds(10'000'000'000'000)), true},
        {"observed now", evidence(Availability::unavailable, Provenance::trustedServiceAvailabilityEvidence, Freshness::fresh, 0ms), true},
        {"observed in the future", evidence(Availability::unavailable, Provenance::trustedServiceAvailabilityEvidence, Freshness::fresh, -1000ms), false},
        {"never observed", evidence(Availability::available, Provenance::trustedServiceAvailabilityEvidence, Freshness::fresh, std::nullopt), false},
        {"no confidence", evidence(Availability::available, Provenance::trustedServiceAvailabilityEvidence, Freshness::fresh, 1000ms, Confidence::none), false},
        {"the service claiming unknown", evidence(Availability::unknown, Provenance::trustedServiceAvailabilityEvidence, Freshness::fresh, 1000ms), false},
        {"local identity claiming available", evidence(Availability::available, Provenance::trustedLocalIdentityEvidence, Freshness::fresh, 1000ms), false},
        {"a fixture claiming unavailable", evidence(Availability::unavailable, Provenance::syntheticFixture, Freshness::fresh, 1000ms), false},
        {"local identity claiming unknown", evidence(Availability::unknown, Provenance::trustedLocalIdentityEvidence, Freshness::fresh, 1000ms), true},
        {"provenance not observed", evidence(Availability::unknown, Provenance::notObserved, Freshness::fresh, 1000ms), false},
        {"freshness not observed", evidence(Availability::unknown, Provenance::syntheticFixture, Freshness::notObserved, 1000ms), false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Comparing with the whole notObserved() value checks that refused evidence keeps none of
        // its claim, neither availability nor provenance nor date.
        EXPECT_EQ(each.made != IntegrationAIAvailabilityEvidence::notObserved(), each.kept);
    }
}

// Decoding takes the current time and applies the acceptance rule again, so a stored record can
// lose its evidence merely by being read later.
TEST(LocalIntegrationRecordsTests, FreshEvidenceReadBackTooLateIsNotObservedWhileStaleEvidenceStays) {
    const auto fresh = evidence(Availability::available, Provenance::trustedServiceAvailabilityEvidence, Freshness::fresh, 1000ms);
    const auto stale = evidence(Availability::available, Provenance::trustedServiceAvailabilityEvidence, Freshness::stale, 400'000ms);
    // Ten minutes on, the fresh evidence is 601 s old, past the 300 s a fresh label allows. The
    // stale evidence goes from 400 s to 1000 s and its label still agrees with its age.
    const auto later = kNow + 10min;
    EXPECT_EQ(decodeAIAvailabilityEvidence(toJson(fresh).dump(), kNow), fresh);
    EXPECT_EQ(decodeAIAvailabilityEvidence(toJson(fresh).dump(), later), IntegrationAIAvailabilityEvidence::notObserved());
    EXPECT_EQ(decodeAIAvailabilityEvidence(toJson(stale).dump(), later), stale);
    EXPECT_FALSE(toJson(IntegrationAIAvailabilityEvidence::notObserved()).contains("observedAt"));
    // A null date reads like a missing one. The claim of availability then has no observation
    // behind it, so the evidence falls back to notObserved() instead of the decoding failing.
    auto nullDate = toJson(fresh);
    nullDate["observedAt"] = nullptr;
    EXPECT_EQ(decodeAIAvailabilityEvidence(nullDate.dump(), kNow), IntegrationAIAvailabilityEvidence::notObserved());
}

TEST(LocalIntegrationRecordsTests, ARecordsOptionalKeysTakeTheirDefaults) {
    // Leaves out hostCondition, aiAvailabilityEvidence and capabilities, the three keys whose
    // defaults are checked below.
    const nlohmann::json minimal = {{"id", "codex"},          {"displayName", "Codex"},    {"availability", "unavailable"},
                                    {"displayVersion", "1.0"}, {"displayBuild", "100"},     {"sourceLabel", "local"}};
    const auto record = decodeLocalIntegrationRecord(minimal.dump(), kNow);
    // The default host condition is derived from the availability: unavailable gives notInstalled
    // here, and installed gives installed further down.
    EXPECT_EQ(record.hostCondition, LocalIntegrationHostCondition::notInstalled);
    EXPECT_EQ(record.aiAvailabilityEvidence, IntegrationAIAvailabilityEvidence::notObserved());
    EXPECT_TRUE(record.capabilities.empty());
    // The nullopt stands in the host condition's place, so make() and the decoder must derive the
    // same default for the two records to be equal.
    EXPECT_EQ(record, LocalIntegrationRecord::make("codex", "Codex", LocalIntegrationAvailability::unavailable,
                                                   std::nullopt, "1.0", "100", "local",
                                                   IntegrationAIAvailabilityEvidence::notObserved(), {}));
    // Encoding writes these keys even at their default values, although decoding does not require
    // them.
    const auto encoded = toJson(record);
    EXPECT_TRUE(encoded.contains("aiAvailabilityEvidence") && encoded.contains("capabilities"));
    auto installed = minimal;
    installed["availability"] = "installed";
    EXPECT_EQ(decodeLocalIntegrationRecord(installed.dump(), kNow).hostCondition, LocalIntegrationHostCondition::installed);
    // A host condition that is given wins over the derived one, even where the two differ: the
    // availability still says installed.
    installed["hostCondition"] = "incompatible";
    EXPECT_EQ(decodeLocalIntegrationRecord(installed.dump(), kNow).hostCondition,
              LocalIntegrationHostCondition::incompatible);
    // The list of pairs becomes one JSON object inside the array. Its maturity is not a known raw
    // value, and one such capability fails the whole record rather than being skipped or given a
    // default.
    installed["capabilities"] = nlohmann::json::array({{{"id", "x"}, {"displayName", "X"}, {"maturity", "beta"}}});
    EXPECT_THROW(decodeLocalIntegrationRecord(installed.dump(), kNow), CollaborationRecordError);

    // Without a checking time the key is left out of the JSON, and its absence reads back as no
    // time, so the round trip is exact.
    const LocalIntegrationSnapshot snapshot{{record}, std::nullopt, "local"};
    EXPECT_FALSE(toJson(snapshot).contains("checkedAt"));
    EXPECT_EQ(decodeLocalIntegrationSnapshot(toJson(snapshot).dump(), kNow), snapshot);
    EXPECT_EQ(LocalIntegrationSnapshot::empty().sourceLabel, "来源未知");
}

// A built-in descriptor with one ready capability. Its "Name " prefix differs from the "found "
// prefix of found(), which lets the snapshot tests see whose name was used.
IntegrationDescriptor entry(std::string id, std::int64_t order,
                            IntegrationVisibilityRule visibility = IntegrationVisibilityRule::visible) {
    // `id` is copied, not moved: the braces are evaluated left to right, and "Name " + id still
    // needs it after the first member is made.
    return {id, "Name " + id, order, {{"cap", "Capability", IntegrationCapabilityMaturity::ready}},
            IntegrationAdapterOwnership::builtIn, visibility};
}

// Sets just the three fields under the registry's limits and leaves the rest at their defaults, so
// that a row in the table below varies one of them at a time.
IntegrationDescriptor described(std::string id, std::string name, std::int64_t order) {
    IntegrationDescriptor descriptor;
    descriptor.id = std::move(id);
    descriptor.displayName = std::move(name);
    descriptor.displayOrder = order;
    return descriptor;
}

// An installed record as a discovery might report it, with its own name and no capabilities, both
// unlike those of entry().
LocalIntegrationRecord found(std::string id) {
    // Function arguments have no fixed order of evaluation, so moving `id` into the first one
    // could empty it before "found " + id is built.
    return LocalIntegrationRecord::make(id, "found " + id, LocalIntegrationAvailability::installed, std::nullopt, "2",
                                        "b", "disk", IntegrationAIAvailabilityEvidence::notObserved(), {});
}

TEST(LocalIntegrationRecordsTests, TheRegistryValidatesAndOrdersItsCatalogue) {
    // Display order decides first and the identifier breaks ties. "z" and "a" share order 1 and
    // "z" is given first, so keeping the given order among equals would yield z, a, b instead of
    // a, z, b.
    const IntegrationRegistry ordered({entry("b", 2), entry("z", 1), entry("a", 1)});
    ASSERT_TRUE(ordered.isValid());
    std::vector<std::string> ids;
    for (const auto& descriptor : ordered.descriptors()) ids.push_back(descriptor.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "z", "b"}));

    // Each pass appends 11 bytes that form three scalars but one visible character. The whole name
    // is 1056 bytes and 288 scalars, yet it passes the limit of 96, so the limit counts characters
    // as a reader sees them.
    std::string emoji;
    for (int i = 0; i < 96; ++i) emoji += "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB";
    const struct {
        const char* name;
        IntegrationDescriptor descriptor;
        // The limits are inclusive: 96 for a name, 128 for an identifier. An order of 0 is
        // accepted, as the valid rows show, and -1 is not.
        bool valid;
    } cases[] = {
        {"a name of 96", described("x", std::string(96, 'n'), 0), true},
        {"a name of 97", described("x", std::string(97, 'n'), 0), false},
        {"an identifier of 128", described(std::string(128, 'i'), "n", 0), true},
        {"an identifier of 129", described(std::string(129, 'i'), "n", 0), false},
        {"an empty identifier", described("", "n", 0), false},
        {"an order of -1", described("x", "n", -1), false},
        {"96 emoji of several scalars", described("x", emoji, 0), true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // One descriptor per registry, so a refusal can come from nothing but that row.
        // Construction does not throw on a bad catalogue; isValid() has to be asked.
        EXPECT_EQ(IntegrationRegistry({each.descriptor}).isValid(), each.valid);
    }
    // A repeated identifier empties the whole catalogue, not just its second entry, although the
    // two have different orders.
    const IntegrationRegistry twice({entry("a", 1), entry("a", 2)});
    EXPECT_FALSE(twice.isValid());
    EXPECT_TRUE(twice.descriptors().empty());
    // The snapshot of an invalid catalogue keeps the given time but replaces the "disk" label,
    // which is how a caller can tell it from a discovery that found nothing.
    EXPECT_EQ(twice.snapshot({}, kNow, "disk"), (LocalIntegrationSnapshot{{}, kNow, "集成目录不可用"}));
    EXPECT_EQ(decodeIntegrationDescriptor(toJson(entry("a", 3)).dump()), entry("a", 3));
}

// The catalogue decides which records may appear, in what order and under which name; the records
// supply what was found on the host.
TEST(LocalIntegrationRecordsTests, SnapshotsFollowTheCatalogueOrBecomeUnavailable) {
    const IntegrationRegistry registry({entry("b", 2), entry("a", 1), entry("h", 0, IntegrationVisibilityRule::hidden)});
    const LocalIntegrationSnapshot unavailable{{}, kNow, "集成目录不可用"};
    // No records is a normal result: the snapshot is empty but keeps its source label, unlike
    // `unavailable`.
    EXPECT_EQ(registry.snapshot({}, kNow, "disk"), (LocalIntegrationSnapshot{{}, kNow, "disk"}));
    // One record that the catalogue does not know spoils the whole snapshot, including the valid
    // "a" beside it. A repeated record does the same.
    EXPECT_EQ(registry.snapshot({found("a"), found("x")}, kNow, "disk"), unavailable);
    EXPECT_EQ(registry.snapshot({found("a"), found("a")}, kNow, "disk"), unavailable);
    // A hidden entry is still a known one, so its record is dropped quietly instead of making the
    // snapshot unavailable.
    EXPECT_EQ(registry.snapshot({found("h")}, kNow, "disk"), (LocalIntegrationSnapshot{{}, kNow, "disk"}));
    // Given as b, h, a, the records come out as a, b by display order. Name and capabilities are
    // taken from the descriptor, the version "2" from the record.
    const auto shown = registry.snapshot({found("b"), found("h"), found("a")}, kNow, "disk");
    ASSERT_EQ(shown.records.size(), 2U);
    EXPECT_EQ(shown.records[0].id, "a");
    EXPECT_EQ(shown.records[0].displayName, "Name a");
    EXPECT_EQ(shown.records[0].capabilities, entry("a", 1).capabilities);
    EXPECT_EQ(shown.records[0].displayVersion, "2");
    EXPECT_EQ(shown.records[1].id, "b");
    EXPECT_EQ(registry.descriptor("b")->displayOrder, 2);
    EXPECT_EQ(registry.descriptor("x"), nullptr);
}

// "café" spelled composed (NFC) and decomposed (NFD) is one identifier.
const std::string kComposed = "caf\xC3\xA9";
// Six bytes against the five of kComposed, so a plain std::string comparison tells the two apart.
const std::string kDecomposed = "cafe\xCC\x81";

TEST(LocalIntegrationRecordsTests, CanonicallyEquivalentIdentifiersAreOneIdentifier) {
    const struct {
        const char* name;
        std::string descriptorID;
        std::vector<std::string> recordIDs;
        // Compared byte for byte, so kComposed in the second row, whose descriptor was given
        // decomposed, shows that the composed form is the one handed out.
        std::vector<std::string> shownIDs; // empty with unavailable: the unavailable snapshot
        // The last two rows are refused for different reasons: two spellings count as a repeated
        // record, while another letter case makes an unknown one.
        bool unavailable;
    } cases[] = {
        {"an NFD record of an NFC descriptor", kComposed, {kDecomposed}, {kComposed}, false},
        {"an NFC record of an NFD descriptor", kDecomposed, {kComposed}, {kComposed}, false},
        {"two spellings of one record", kComposed, {kComposed, kDecomposed}, {}, true},
        {"a record differing only in case", kComposed, {"CAF\xC3\x89"}, {}, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const IntegrationRegistry registry({entry(each.descriptorID, 1)});
        ASSERT_TRUE(registry.isValid());
        std::vector<LocalIntegrationRecord> records;
        for (const auto& id : each.recordIDs) records.push_back(found(id));
        const auto snapshot = registry.snapshot(records, kNow, "disk");
        EXPECT_EQ(snapshot.sourceLabel, each.unavailable ? "集成目录不可用" : "disk");
        std::vector<std::string> shown;
        for (const auto& record : snapshot.records) shown.push_back(record.id);
        EXPECT_EQ(shown, each.shownIDs);
    }
    // Two spellings in one catalogue are a duplicate, whatever their display orders.
    EXPECT_FALSE(IntegrationRegistry({entry(kComposed, 1), entry(kDecomposed, 2)}).isValid());
    const IntegrationRegistry registry({entry(kDecomposed, 1)});
    // Stops the test before the pointer is followed if the lookup finds nothing.
    ASSERT_NE(registry.descriptor(kComposed), nullptr);
    EXPECT_EQ(registry.descriptor(kComposed)->id, kComposed);
}

} // namespace
} // namespace tessory::collaboration
