// The selection rules over records A, B, C: normalising, selecting and
// stepping, held at both ends, with unlisted and missing identifiers.

#include "CollaborationCore/integrations/LocalIntegrationSnapshot.hpp"

#include <gtest/gtest.h>

namespace tessory::collaboration {
namespace {

using namespace LocalIntegrationSelectionReducer;
using Direction = LocalIntegrationSelectionDirection;
using Id = std::optional<std::string>;

// Sets the identifier, which the selection works on, and a name; the other fields keep their
// defaults.
LocalIntegrationRecord listed(std::string id, std::string name) {
    LocalIntegrationRecord record;
    record.id = std::move(id);
    record.displayName = std::move(name);
    return record;
}

const std::vector<LocalIntegrationRecord> kABC = {
    listed("A", "a"), listed("B", "b"), listed("C", "c")};

TEST(LocalIntegrationSelectionTests, NormalisingKeepsAListedSelectionElseTakesTheFirst) {
    EXPECT_EQ(normalizedSelection(Id{"B"}, kABC), Id{"B"});
    EXPECT_EQ(normalizedSelection(Id{"X"}, kABC), Id{"A"});
    EXPECT_EQ(normalizedSelection(std::nullopt, kABC), Id{"A"});
    // With an empty list there is nothing to fall back to, so even a given selection becomes none.
    EXPECT_EQ(normalizedSelection(Id{"A"}, {}), std::nullopt);
}

// A listed request wins. Otherwise the current selection is normalised: "B" is listed and stays,
// "Y" is not and gives way to the first record, "A".
TEST(LocalIntegrationSelectionTests, SelectingAnUnlistedIdentifierKeepsOrNormalisesTheCurrentOne) {
    EXPECT_EQ(select("C", Id{"A"}, kABC), Id{"C"});
    EXPECT_EQ(select("X", Id{"B"}, kABC), Id{"B"});
    EXPECT_EQ(select("X", Id{"Y"}, kABC), Id{"A"});
    EXPECT_EQ(select("A", Id{"A"}, {}), std::nullopt);
}

// The current selection is normalised before the step is taken. From none, next goes to "A" and
// then on to "B"; from the unlisted "X", previous goes to "A" and is held there.
TEST(LocalIntegrationSelectionTests, SteppingIsHeldAtBothEnds) {
    const struct {
        Direction direction;
        Id current;
        Id expected;
    } rows[] = {
        {Direction::next, Id{"C"}, Id{"C"}},         {Direction::previous, Id{"A"}, Id{"A"}},
        {Direction::next, std::nullopt, Id{"B"}},    {Direction::previous, Id{"X"}, Id{"A"}},
        {Direction::next, Id{"A"}, Id{"B"}},         {Direction::previous, Id{"C"}, Id{"B"}},
    };
    // The message names the row by the direction's number and its starting point, with "none"
    // standing for an empty selection.
    for (const auto& row : rows)
        EXPECT_EQ(movedSelection(row.direction, row.current, kABC), row.expected)
            << static_cast<int>(row.direction) << " from " << row.current.value_or("none");
    const std::vector<LocalIntegrationRecord> single = {listed("S", "s")};
    EXPECT_EQ(movedSelection(Direction::next, Id{"S"}, single), Id{"S"});
    EXPECT_EQ(movedSelection(Direction::previous, Id{"S"}, single), Id{"S"});
    EXPECT_EQ(movedSelection(Direction::next, std::nullopt, {}), std::nullopt);
    // Two records under one identifier: the first counts.
    const std::vector<LocalIntegrationRecord> twins = {
        listed("A", "first"), listed("A", "second"), listed("B", "b")};
    // "A" is found at index 0 and the step lands on index 1, which bears the same identifier, so
    // the result is again "A". Taking the second twin as the start would have given "B".
    EXPECT_EQ(movedSelection(Direction::next, Id{"A"}, twins), Id{"A"});
}

TEST(LocalIntegrationSelectionTests, ACanonicallyEquivalentIdentifierSelectsTheListedRecord) {
    const std::string composed = "caf\xC3\xA9";
    const std::string decomposed = "cafe\xCC\x81";
    const std::vector<LocalIntegrationRecord> records = {listed("A", "a"), listed(composed, "cafe"), listed("C", "c")};
    // What comes back is the listed record's own spelling, not the caller's, so the result can be
    // compared with the list byte for byte.
    EXPECT_EQ(normalizedSelection(Id{decomposed}, records), Id{composed});
    EXPECT_EQ(select(decomposed, Id{"A"}, records), Id{composed});
    // The decomposed spelling is found at index 1, so stepping leads to its neighbours "C" and
    // "A". Treated as unlisted, it would have been normalised to "A", and next would have given
    // the composed identifier.
    EXPECT_EQ(movedSelection(Direction::next, Id{decomposed}, records), Id{"C"});
    EXPECT_EQ(movedSelection(Direction::previous, Id{decomposed}, records), Id{"A"});
    // Case still tells identifiers apart.
    EXPECT_EQ(select("c", Id{"A"}, records), Id{"A"});
}

} // namespace
} // namespace tessory::collaboration
