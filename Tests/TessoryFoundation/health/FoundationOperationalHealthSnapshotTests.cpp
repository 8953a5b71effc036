// Freshness policy bounds and the self-checking health snapshot: its orders,
// its digest (golden bytes) and refusal of tampered or foreign documents.

#include "TessoryFoundation/health/FoundationOperationalHealthTestSupport.hpp"

#include "TessoryFoundation/health/FoundationOperationalFreshnessPolicy.hpp"
#include "TessoryFoundation/health/FoundationOperationalHealthError.hpp"
#include "TessoryFoundation/health/FoundationOperationalHealthSnapshot.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessory::foundation {
namespace {

using namespace testing::health;

// Fixes the error type, so that each test passes only the action to run.
const auto errorOfSnapshot = [](auto&& action) { return testing::errorCaseOf<Error>(action); };

// Goes through the snapshot's own decoder, so its version, plan and digest checks run on whatever
// tree a test has altered.
FoundationOperationalHealthSnapshot decodeSnapshot(const nlohmann::json& tree) {
    return decodeJson<FoundationOperationalHealthSnapshot>(JsonValueReader(tree));
}

// A whole number of milliseconds, which is why it appears without a fraction in the expected
// digest payload.
const auto kSnapshotObservedAt = dateFromMillisecondsSince1970(1'700'000'000'000);

TEST(FoundationOperationalHealthSnapshotTests, FreshnessPolicyBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Accepted means 0 < freshFor < staleAfter <= 86400. Equal limits are refused, 86400 is the
    // last valid value, and NaN is refused in either place, which needs care because every ordered
    // comparison with NaN is false.
    const struct {
        double freshFor;
        double staleAfter;
        bool accepted;
    } cases[] = {
        {60, 300, true}, {0.5, 1, true},   {60, 86400, true},    {0, 300, false},   {-1, 300, false},
        {60, 60, false}, {300, 60, false}, {60, 86400.5, false}, {nan, 300, false}, {60, nan, false},
    };
    for (const auto& c : cases) {
        if (c.accepted) {
            EXPECT_NO_THROW(FoundationOperationalFreshnessPolicy(c.freshFor, c.staleAfter))
                << c.freshFor << " " << c.staleAfter;
        } else {
            EXPECT_EQ(errorOfSnapshot([&] { FoundationOperationalFreshnessPolicy(c.freshFor, c.staleAfter); }),
                      Error::Case::invalidFreshnessPolicy)
                << c.freshFor << " " << c.staleAfter;
        }
    }
    // Decoding keeps the document's numbers unchecked.
    const auto tree = platform::parseStrictJson(R"({"freshFor":300,"staleAfter":60})");
    // The constructor would refuse 300 with 60, as the table above shows, so reading these values
    // back proves that decoding bypasses its check.
    const auto decoded = decodeJson<FoundationOperationalFreshnessPolicy>(JsonValueReader(tree));
    EXPECT_EQ(decoded.freshFor(), 300);
    EXPECT_EQ(decoded.staleAfter(), 60);
}

TEST(FoundationOperationalHealthSnapshotTests, ListsComeOutInTheirFixedOrders) {
    // Each list is passed out of order, and the constructor sorts it; the digest and equality then
    // do not depend on the order a caller used.
    const FoundationOperationalHealthSnapshot snapshot(
        kSnapshotObservedAt, State::degraded, Freshness::fresh,
        {Source::storageBootstrap, Source::durableLedger, Source::compensationClaim},
        {Provenance::unavailable, Provenance::authoritativeHost},
        {requirement("b", Kind::informationStale), requirement("z", Kind::corruptSnapshot),
         requirement("a", Kind::informationStale), requirement("h", Kind::hostCapabilityDeferred),
         requirement("c", Kind::consentRequired)});
    EXPECT_EQ(snapshot.sourceKinds(),
              (std::vector<Source>{Source::compensationClaim, Source::durableLedger, Source::storageBootstrap}));
    EXPECT_EQ(snapshot.provenance(), (std::vector<Provenance>{Provenance::authoritativeHost, Provenance::unavailable}));
    std::vector<std::string> keys;
    for (const auto& r : snapshot.requirements()) keys.push_back(r.stableKey().rawValue());
    // Requirements go by kind and then by key: z is corrupt, c needs consent, a and b share
    // informationStale and are ordered by key, and h is deferred to the host.
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "c", "a", "b", "h"}));
    EXPECT_EQ(snapshot.schemaVersion(), 1);

    // Empty lists are valid; the reducer returns such a snapshot when it gets no facts.
    EXPECT_NO_THROW(
        FoundationOperationalHealthSnapshot(kSnapshotObservedAt, State::unavailable, Freshness::unknown, {}, {}, {}));
}

TEST(FoundationOperationalHealthSnapshotTests, RepeatsAreRefusedNotMerged) {
    // The constructor sorts but does not remove repeats, so a caller has to pass distinct values.
    EXPECT_EQ(errorOfSnapshot([] {
                  FoundationOperationalHealthSnapshot(kSnapshotObservedAt, State::healthy, Freshness::fresh,
                                                      {Source::durableLedger, Source::durableLedger}, {}, {});
              }),
              Error::Case::corruptSnapshot);
    EXPECT_EQ(errorOfSnapshot([] {
                  FoundationOperationalHealthSnapshot(kSnapshotObservedAt, State::healthy, Freshness::fresh, {},
                                                      {Provenance::synthetic, Provenance::synthetic}, {});
              }),
              Error::Case::corruptSnapshot);
    // The kinds differ, so the key alone makes two requirements the same.
    EXPECT_EQ(errorOfSnapshot([] {
                  FoundationOperationalHealthSnapshot(
                      kSnapshotObservedAt, State::healthy, Freshness::fresh, {}, {},
                      {requirement("k", Kind::consentRequired), requirement("k", Kind::corruptSnapshot)});
              }),
              Error::Case::corruptSnapshot);
}

TEST(FoundationOperationalHealthSnapshotTests, DigestCoversTheCanonicalPayload) {
    // Each list has one entry, so the expected text depends on key order and value format and not
    // on sorting.
    const FoundationOperationalHealthSnapshot snapshot(kSnapshotObservedAt, State::recoveryRequired, Freshness::aging,
                                                       {Source::durableLedger}, {Provenance::authoritativeLocal},
                                                       {requirement("r-1", Kind::storageRecovery)});
    // Sorted keys, no white space, milliseconds since 1970.
    const std::string payload =
        R"({"freshness":"aging","observedAt":1700000000000,"provenance":["authoritative_local"],)"
        R"("requirements":[{"disposition":"requires_recovery","kind":"storage_recovery","sourceKind":"durable_ledger",)"
        R"("stableKey":"r-1","willExecute":false}],"schemaVersion":1,"sourceKinds":["durable_ledger"],)"
        R"("state":"recovery_required"})";
    // The payload is written by hand and leaves out contentDigest, which cannot cover itself. A
    // changed field name, key order or number format fails here even if encoder and decoder change
    // together and still round trip.
    EXPECT_EQ(snapshot.contentDigest().digest(), platform::sha256Hex(payload));
    EXPECT_EQ(snapshot.contentDigest().algorithm(), IntegrityMetadata::Algorithm::sha256);
}

class FoundationOperationalHealthSnapshotDocumentTests : public ::testing::Test {
protected:
    // Chosen to make the document sensitive: the time has a fraction of 0.75 milliseconds, the
    // sources are passed in reverse, and both requirements share a kind so that only their keys
    // order them.
    FoundationOperationalHealthSnapshot snapshot_{
        dateFromMillisecondsSince1970(1'700'000'000'250.75),
        State::blocked,
        Freshness::stale,
        {Source::storageBootstrap, Source::compensationClaim},
        {Provenance::authoritativeHost},
        {requirement("b", Kind::consentRequired), requirement("a", Kind::consentRequired)}};
    // Declared after snapshot_, which it encodes. Tests change copies of it and keep this one as
    // the valid original.
    nlohmann::json document_ = encodeJson(snapshot_);
};

TEST_F(FoundationOperationalHealthSnapshotDocumentTests, RoundTripsThroughCanonicalText) {
    // Going through text shows that the fractional time survives printing and parsing; a lost
    // fraction would change the digest.
    const auto reread = platform::parseStrictJson(canonicalText(document_));
    const auto decoded = decodeSnapshot(reread);
    EXPECT_EQ(decoded, snapshot_);
    EXPECT_EQ(std::hash<FoundationOperationalHealthSnapshot>{}(decoded),
              std::hash<FoundationOperationalHealthSnapshot>{}(snapshot_));

    // Hex digits in upper case stand for the same digest, so the document is accepted and equals
    // the original.
    auto upper = document_;
    auto& digest = upper["contentDigest"]["digest"].get_ref<std::string&>();
    // The cast to unsigned char is required because toupper is undefined for negative values other
    // than EOF.
    for (auto& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(decodeSnapshot(upper), snapshot_);
}

TEST_F(FoundationOperationalHealthSnapshotDocumentTests, TamperedDocumentsAreCorrupt) {
    auto digitChanged = document_;
    auto& digest = digitChanged["contentDigest"]["digest"].get_ref<std::string&>();
    // Picks a digit that surely differs and is still valid hex, so the refusal comes from a
    // mismatch and not from a malformed digest.
    digest[0] = digest[0] == '0' ? '1' : '0';

    auto reordered = document_;
    // The document lists compensationClaim before storageBootstrap. Swapped, it holds the same
    // values, but decoding must refuse the wrong order and not sort it quietly.
    std::swap(reordered["sourceKinds"][0], reordered["sourceKinds"][1]);

    auto requirementRemoved = document_;
    // Removes a, which was sorted to the front; the remaining list is well formed, so its content
    // alone gives no sign of the loss.
    requirementRemoved["requirements"].erase(0);

    auto stateChanged = document_;
    stateChanged["state"] = "healthy";

    // A writer that drops fractions of the time breaks the digest.
    auto fractionDropped = document_;
    // 1700000000250.75 becomes 1700000000250, less than a millisecond off and still refused.
    fractionDropped["observedAt"] = std::floor(fractionDropped["observedAt"].get<double>());

    for (const auto* tampered : {&digitChanged, &reordered, &requirementRemoved, &stateChanged, &fractionDropped}) {
        EXPECT_EQ(errorOfSnapshot([&] { decodeSnapshot(*tampered); }), Error::Case::corruptSnapshot) << tampered->dump();
    }
}

TEST_F(FoundationOperationalHealthSnapshotDocumentTests, SchemaVersionsOtherThanOneAreRefused) {
    // The digest is left as it was and no longer matches, yet the version error is reported. The
    // version must therefore be judged before the digest, or a newer document would be called
    // corrupt. Above 1 is from the future, below 1 would need a migration.
    const struct {
        std::int64_t version;
        Error::Case expected;
    } cases[] = {{2, Error::Case::futureUnsupported},
                 {0, Error::Case::migrationUnsupported},
                 {-1, Error::Case::migrationUnsupported}};
    for (const auto& c : cases) {
        auto changed = document_;
        changed["schemaVersion"] = c.version;
        EXPECT_EQ(errorOfSnapshot([&] { decodeSnapshot(changed); }), c.expected) << c.version;
    }
    auto missing = document_;
    // A missing field is a read error of the JSON layer and not a health error, so callers have to
    // handle both types.
    missing.erase("contentDigest");
    EXPECT_THROW(decodeSnapshot(missing), platform::JsonReadError);
}

TEST_F(FoundationOperationalHealthSnapshotDocumentTests, EmbeddedExecutablePlanIsRefused) {
    auto executable = document_;
    // The digest is stale here too, so the specific error shows that a plan marked to execute is
    // rejected ahead of the digest comparison.
    executable["requirements"][0]["willExecute"] = true;
    EXPECT_EQ(errorOfSnapshot([&] { decodeSnapshot(executable); }), Error::Case::executablePlanRejected);
}

} // namespace
} // namespace tessory::foundation
