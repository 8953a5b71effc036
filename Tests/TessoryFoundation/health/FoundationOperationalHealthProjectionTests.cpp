// The bounded projection of a health snapshot for the panel and the evidence.

#include "TessoryFoundation/health/FoundationOperationalHealthTestSupport.hpp"

#include "TessoryFoundation/health/FoundationOperationalHealthError.hpp"
#include "TessoryFoundation/health/FoundationOperationalHealthProjection.hpp"

#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <gtest/gtest.h>

namespace tessory::foundation {
namespace {

using namespace testing::health;
using Projection = FoundationOperationalHealthProjection;

// Every snapshot in these tests carries this one instant, so projections differ only by what a
// test varies on purpose.
const auto kObservedAt = dateFromMillisecondsSince1970(1'700'000'000'000);

// Builds a snapshot whose requirements differ only in key and kind. Keys must be distinct, since
// the snapshot constructor throws corruptSnapshot for a repeated one, while kinds may repeat.
FoundationOperationalHealthSnapshot snapshotWith(const std::vector<std::pair<std::string, Kind>>& requirements,
                                                 std::vector<Source> sources = {}) {
    std::vector<FoundationRecoveryRequirement> built;
    for (const auto& [key, kind] : requirements) {
        built.emplace_back(IdempotencyKey::validating(key), kind, FoundationRecoveryDisposition::requiresRecovery,
                           Source::durableLedger);
    }
    // The state stays recoveryRequired even for an empty list, so the projection's counts must
    // come from the requirements and not from the state.
    return FoundationOperationalHealthSnapshot(kObservedAt, State::recoveryRequired, Freshness::fresh,
                                               std::move(sources), {FoundationOperationalProvenance::unavailable},
                                               std::move(built));
}

TEST(FoundationOperationalHealthProjectionTests, BoundsAndCounts) {
    const auto none = snapshotWith({});
    // Both ends of the range belong to it: 0 and 5 are valid bounds, even with nothing to show.
    for (std::int64_t bound = 0; bound <= 5; ++bound) {
        const Projection projection(none, bound);
        EXPECT_EQ(projection.requirementCount(), 0);
        EXPECT_FALSE(projection.highestPriorityRequirement().has_value());
        EXPECT_TRUE(projection.visibleRequirements().empty());
        EXPECT_EQ(projection.overflowCount(), 0);
        EXPECT_FALSE(projection.willExecute());
        // An absent highest priority leaves its key out of the JSON instead of writing null.
        EXPECT_FALSE(encodeJson(projection).contains("highestPriorityRequirement"));
    }
    // These are the nearest values outside 0 to 5, and they are refused even though the snapshot
    // has no requirement to cut off.
    for (const std::int64_t bound : {-1, 6}) {
        try {
            Projection(none, bound);
            // Reached only when the constructor accepted the bound; without it a missing exception
            // would pass unnoticed.
            ADD_FAILURE() << bound;
        } catch (const FoundationOperationalHealthError& error) {
            EXPECT_EQ(error.errorCase(), FoundationOperationalHealthError::Case::invalidProjectionBound);
        }
    }

    // The kinds come in an order other than their priority, so a projection that merely took the
    // first three would start with consentRequired and fail.
    const auto seven = snapshotWith({{"a", Kind::consentRequired},
                                     {"b", Kind::corruptSnapshot},
                                     {"c", Kind::futureSnapshot},
                                     {"d", Kind::informationStale},
                                     {"e", Kind::storageMigration},
                                     {"f", Kind::sourceUnavailable},
                                     {"g", Kind::leaseClaimConflict}});
    const Projection three(seven, 3);
    EXPECT_EQ(three.visibleRequirements(),
              (std::vector<Kind>{Kind::corruptSnapshot, Kind::futureSnapshot, Kind::storageMigration}));
    // Overflow is the total less what is shown: 7 - 3 = 4.
    EXPECT_EQ(three.overflowCount(), 4);
    // A bound of 0 hides the whole list, yet the highest priority is still reported, because it
    // does not depend on the visible part.
    const Projection zero(seven, 0);
    EXPECT_TRUE(zero.visibleRequirements().empty());
    EXPECT_EQ(zero.overflowCount(), 7);
    EXPECT_EQ(zero.highestPriorityRequirement(), Kind::corruptSnapshot);

    // Overflow counts requirements and not distinct kinds: three requirements under a bound of 2
    // leave 3 - 2 = 1, where the two kinds alone would leave 0.
    const Projection two(
        snapshotWith({{"x", Kind::consentRequired}, {"y", Kind::consentRequired}, {"z", Kind::corruptSnapshot}},
                     {Source::durableLedger, Source::projectContext, Source::storageBootstrap}),
        2);
    EXPECT_EQ(two.highestPriorityRequirement(), Kind::corruptSnapshot);
    EXPECT_EQ(two.visibleRequirements(), (std::vector<Kind>{Kind::corruptSnapshot, Kind::consentRequired}));
    EXPECT_EQ(two.overflowCount(), 1);
    // The bound limits requirements only, so all three sources are counted under a bound of 2.
    EXPECT_EQ(two.sourceCount(), 3);
    // With fewer requirements than the bound, overflow stops at 0 and does not become 2 - 5 = -3.
    EXPECT_EQ(Projection(snapshotWith({{"x", Kind::consentRequired}, {"y", Kind::consentRequired}}), 5).overflowCount(),
              0);
}

TEST(FoundationOperationalHealthProjectionTests, CodingKeepsPresenceAndDecodesWithoutChecks) {
    const Projection projection(snapshotWith({{"x", Kind::storageRecovery}}, {Source::durableLedger}), 1);
    auto document = encodeJson(projection);
    EXPECT_EQ(decodeJson<Projection>(JsonValueReader(document)), projection);

    // The visible list still holds storageRecovery, so the document now contradicts itself;
    // decoding accepts it and takes the highest priority as absent.
    document.erase("highestPriorityRequirement");
    const auto withoutHighest = decodeJson<Projection>(JsonValueReader(document));
    EXPECT_NE(withoutHighest, projection);
    EXPECT_NE(std::hash<Projection>{}(withoutHighest), std::hash<Projection>{}(projection));
    // An explicit null reads the same as a missing key.
    document["highestPriorityRequirement"] = nullptr;
    EXPECT_EQ(decodeJson<Projection>(JsonValueReader(document)), withoutHighest);

    // Skipping the consistency checks does not relax the types: a name that is no requirement kind
    // fails the read, and so does a missing list below, which unlike the highest priority is not
    // optional.
    document["visibleRequirements"] = nlohmann::json::array({"recovering"});
    EXPECT_THROW(decodeJson<Projection>(JsonValueReader(document)), platform::JsonReadError);
    document.erase("visibleRequirements");
    EXPECT_THROW(decodeJson<Projection>(JsonValueReader(document)), platform::JsonReadError);
}

} // namespace
} // namespace tessory::foundation
