// The inert records of the official-install planning: the capability and
// package fixtures, the status words, and the JSON forms (lenient on
// unknown keys, strict on types and texts, stable through a round trip).

#include "CollaborationHostCompanion/planning/CodexCLISnapshots.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::hostcompanion {
namespace {

using Json = officialjson::Json;

// Goes from the ordered JSON that toJson returns to the type the decoders are given here. Passing
// through text also means that each round trip covers what would really be written out.
Json reparse(const officialjson::OrderedJson& json) { return Json::parse(json.dump()); }

TEST(OfficialInstallRecordsTests, TheCapabilityFixtureAndItsJson) {
    const auto epoch = platform::SystemTime{};
    const auto fixture = OfficialInstallCapabilitySnapshot::syntheticFixture(epoch);
    EXPECT_EQ(rawValue(fixture.evidenceLevel), "local_observed");
    EXPECT_EQ(fixture.features.size(), 12u);
    // The three counts below add up to the 12 features. A feature moved from one status to another
    // changes two of them, even though the size stays the same.
    std::map<OfficialInstallSupportStatus, int> counts;
    for (const auto& [feature, status] : fixture.features) ++counts[status];
    EXPECT_EQ(counts[OfficialInstallSupportStatus::supported], 3);
    EXPECT_EQ(counts[OfficialInstallSupportStatus::conditional], 5);
    EXPECT_EQ(counts[OfficialInstallSupportStatus::unsupported], 4);
    EXPECT_EQ(fixture.limitations.size(), 4u);
    // The time comes from the caller and takes part in equality, so one second is enough to make
    // two snapshots differ.
    EXPECT_NE(fixture, OfficialInstallCapabilitySnapshot::syntheticFixture(epoch + std::chrono::seconds(1)));
    EXPECT_EQ(allOfficialInstallFeatures().front(), OfficialInstallFeature::pluginAdd);
    EXPECT_EQ(allOfficialInstallFeatures().back(), OfficialInstallFeature::directThirdPartyAppAPI);
    EXPECT_EQ(OfficialInstallCapabilitySnapshot::fromJson(reparse(fixture.toJson())), fixture);
    EXPECT_EQ(fixture.toJson()["observedAt"], "1970-01-01T00:00:00Z");

    auto document = reparse(fixture.toJson());
    // Features are stored as one flat array, a feature followed by its status. A repeated feature
    // is no error and the later status wins: rollback is first supported, then unsupported, and
    // one unsupported entry remains. The other features may be absent.
    document["features"] = {"rollback", "supported", "rollback", "unsupported"};
    document["extra"] = 1;
    const auto decoded = OfficialInstallCapabilitySnapshot::fromJson(document);
    EXPECT_EQ(decoded.features, (std::map<OfficialInstallFeature, OfficialInstallSupportStatus>{
                                    {OfficialInstallFeature::rollback, OfficialInstallSupportStatus::unsupported}}));
    // In the first row the third word has no status after it. The last two show that the evidence
    // level is matched by its exact raw word, "local_observed", and not by the spelling
    // localObserved or by a capitalised word.
    for (const auto& change : std::vector<std::function<void(Json&)>>{
             [](Json& d) { d["features"] = {"rollback", "supported", "pin"}; },
             [](Json& d) { d.erase("limitations"); },
             [](Json& d) { d["evidenceLevel"] = "localObserved"; },
             [](Json& d) { d["evidenceLevel"] = "Official"; },
         }) {
        auto bad = reparse(fixture.toJson());
        change(bad);
        EXPECT_THROW(OfficialInstallCapabilitySnapshot::fromJson(bad), OfficialInstallDecodingError);
    }
}

TEST(OfficialInstallRecordsTests, ThePackageFixtureComponentsAndIdentityJson) {
    const auto fixture = HostCompanionPackageIdentity::syntheticFixture();
    EXPECT_EQ(fixture.packageID, "tessory.collaboration.host-companion");
    EXPECT_EQ(fixture.capabilitySet.size(), 5u);
    EXPECT_FALSE(fixture.components.requiresSeparateConsent());
    // The two digests have to differ for the round trip below to mean anything here: if they were
    // equal, a decoder that swapped them would go unnoticed.
    EXPECT_NE(fixture.contentManifestDigest, fixture.detachedDigest);
    EXPECT_EQ(HostCompanionPackageIdentity::fromJson(reparse(fixture.toJson())), fixture);
    auto document = reparse(fixture.toJson());
    EXPECT_EQ(document["officialCLIIntegrityEnforced"], false);
    EXPECT_EQ(document["executable"], false);
    // Both flags are constants of the written form. A document that says true, or lacks the key,
    // still decodes to the fixture.
    document["executable"] = true;
    document.erase("officialCLIIntegrityEnforced");
    EXPECT_EQ(HostCompanionPackageIdentity::fromJson(document), fixture);
    for (const auto& change : std::vector<std::function<void(Json&)>>{
             [](Json& d) { d.erase("minimumCodexVersion"); },
             [](Json& d) { d["detachedDigestPolicy"] = "PreflightArtifactVerifiedByTessory"; },
             [](Json& d) { d["capabilitySet"] = {"plugin_ADD"}; },
         }) {
        auto bad = reparse(fixture.toJson());
        change(bad);
        EXPECT_THROW(HostCompanionPackageIdentity::fromJson(bad), OfficialInstallDecodingError);
    }

    using C = HostCompanionPackageComponents;
    // Each flag has a long key and a short one, and the long one wins when it holds a value:
    // includesHooks false beats hooks true. A null long key counts as absent, so the short one is
    // used, and with neither the flag is false. A wrong type is refused only where it is read, so
    // "yes" under templates does no harm once includesTemplates has answered. No expected value
    // means that decoding must throw.
    const struct {
        const char* json;
        std::optional<C> expected;
    } components[] = {
        {R"({"skills": true, "mcp": true})", C{true, false, false, true, false}},
        {R"({"includesHooks": false, "hooks": true})", C{}},
        {R"({"includesApps": null, "apps": true})", C{false, false, false, false, true}},
        {R"({})", C{}},
        {R"({"templates": "yes"})", std::nullopt},
        {R"({"includesTemplates": true, "templates": "yes"})", C{false, true, false, false, false}},
    };
    for (const auto& test : components) {
        if (test.expected) {
            EXPECT_EQ(C::fromJson(Json::parse(test.json)), *test.expected) << test.json;
        } else {
            EXPECT_THROW(C::fromJson(Json::parse(test.json)), OfficialInstallDecodingError) << test.json;
        }
    }
    // Compared as text, because the order of the keys is part of what is checked. Only the long
    // keys are written, whichever spelling was read.
    EXPECT_EQ(C{}.toJson().dump(),
              R"({"includesSkills":false,"includesTemplates":false,"includesHooks":false,"includesMCP":false,"includesApps":false})");
    // Hooks, MCP or apps each suffice alone.
    EXPECT_TRUE((C{false, false, true, false, false}.requiresSeparateConsent()));
    EXPECT_TRUE((C{false, false, false, true, false}.requiresSeparateConsent()));
    EXPECT_TRUE((C{false, false, false, false, true}.requiresSeparateConsent()));
}

TEST(OfficialInstallRecordsTests, StatusWordsMapByDocumentAndTheSnapshotsKeepTheirKeyOrder) {
    using K = OfficialInstallKnownStatus;
    using S = OfficialInstallKnownStatuses;
    // The same word can mean different things in the three documents. "installed" is known to
    // plugins alone, "available" to marketplaces and "ok" to the doctor, while "blocked" is known
    // to all three. An unrecognised word becomes needsReview for plugins and the doctor but
    // unknown for marketplaces. Upper and lower case make no difference.
    const struct {
        const char* word;
        K plugin, marketplace, doctor;
    } words[] = {
        {"installed", K::installed, K::unknown, K::needsReview}, {"INSTALLED", K::installed, K::unknown, K::needsReview},
        {"Available", K::needsReview, K::available, K::needsReview}, {"OK", K::needsReview, K::unknown, K::ok},
        {"failed", K::failed, K::unknown, K::failed},            {"blocked", K::blocked, K::blocked, K::blocked},
        {"needs_review", K::needsReview, K::unknown, K::needsReview}, {"warning", K::needsReview, K::unknown, K::needsReview},
        {"", K::needsReview, K::unknown, K::needsReview},
    };
    for (const auto& test : words) {
        EXPECT_EQ(S::plugin(test.word), test.plugin) << test.word;
        EXPECT_EQ(S::marketplace(test.word), test.marketplace) << test.word;
        EXPECT_EQ(S::doctor(test.word), test.doctor) << test.word;
    }
    // Unlike the three mappings above, this one takes the exact raw word and has no fallback, so
    // another case gives no value.
    EXPECT_EQ(knownStatusFromRaw("needs_review"), K::needsReview);
    EXPECT_EQ(knownStatusFromRaw("needsReview"), std::nullopt);
    EXPECT_EQ(knownStatusFromRaw("Needs_review"), std::nullopt);

    const PluginListSnapshot list{"synthetic-plugin-list.v1",
                                  {{"p", "1.0", K::needsReview, HostCompanionPackageComponents{}, true}}};
    EXPECT_EQ(list.toJson()["plugins"][0].dump(),
              R"({"id":"p","version":"1.0","status":"needs_review","components":{"includesSkills":false,"includesTemplates":false,"includesHooks":false,"includesMCP":false,"includesApps":false},"requiresNewSession":true})");
    EXPECT_EQ(PluginListSnapshot::fromJson(reparse(list.toJson())), list);
    auto lacking = reparse(list.toJson());
    // This flag is required, whereas a missing component flag is read as false.
    lacking["plugins"][0].erase("requiresNewSession");
    EXPECT_THROW(PluginListSnapshot::fromJson(lacking), OfficialInstallDecodingError);
    // An overall ok beside a failed check survives the round trip: decoding does not work out the
    // overall status from the checks.
    const OfficialDoctorSnapshot doctor{"synthetic-doctor.v1", K::ok, {{"c", K::failed, ""}}};
    EXPECT_EQ(OfficialDoctorSnapshot::fromJson(reparse(doctor.toJson())), doctor);
    // The schema word "x" is accepted too, since fromJson does not compare it with a known
    // version.
    const MarketplaceListSnapshot marketplaces{"x", {{"m", "git", K::available}}};
    EXPECT_EQ(MarketplaceListSnapshot::fromJson(reparse(marketplaces.toJson())), marketplaces);
}

} // namespace
} // namespace tessory::hostcompanion
