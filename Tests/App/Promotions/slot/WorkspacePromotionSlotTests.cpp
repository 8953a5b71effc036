// The slot's decisions: the slot a size and language pick, the artwork's
// drawn size, what shows before an answer, the accepted-catalogue rule and
// which loads of a visit advance the rotation.

#include "Promotions/slot/WorkspacePromotionSlot.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Slot = AdvertisementSlot;
using Rules = WorkspacePromotionSlot;
using Presentation = Rules::Presentation;

// Checks the slot's rules as plain functions: values go in and a decision comes out, with no
// window, store or network. The geometry comes first, from choosing the slot and fitting the
// artwork to deciding which taps hit it. Then come the rules that hide an answer for another slot
// or for a campaign no longer allowed. Visit is the one object here that remembers anything
// between calls.
TEST(WorkspacePromotionSlotTests, SizeAndLanguagePickTheSlot) {
    // Wide needs both a width of 360 and a ratio of 2:1, and 360x180 meets both exactly. 359x100
    // is flat enough but too narrow, and 380x200 is broad enough but only 1.9:1.
    const struct {
        double width, height;
        bool english;
        Slot slot;
    } cases[] = {
        {360, 180, false, Slot::wideChinese}, {360, 180, true, Slot::wideEnglish},
        {359, 100, false, Slot::narrowChinese}, {380, 200, true, Slot::narrowEnglish},
        {1000, 200, true, Slot::wideEnglish},  {300, 300, false, Slot::narrowChinese},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rules::slotFor(c.width, c.height, c.english), c.slot) << c.width << "x" << c.height;
    }
}

TEST(WorkspacePromotionSlotTests, ArtworkKeepsTheSlotsProportions) {
    // The artwork is the largest 4:1 or 3:2 rectangle that fits. In 1000x200 the height decides,
    // 200 x 4 = 800; in 600x200 that would be too wide, so the width decides, 600 / 4 = 150.
    EXPECT_EQ(Rules::artworkSize(1000, 200, Slot::wideEnglish), (Rules::ArtworkSize{800, 200}));
    EXPECT_EQ(Rules::artworkSize(600, 200, Slot::wideEnglish), (Rules::ArtworkSize{600, 150}));
    EXPECT_EQ(Rules::artworkSize(300, 300, Slot::narrowChinese), (Rules::ArtworkSize{300, 200}));
}

TEST(WorkspacePromotionSlotTests, ATapCountsOnlyInsideTheRoundedRectangle) {
    // Edges count as inside and the corners are rounded by 12. The point 3,3 lies about 12.7 from
    // the corner's centre at 12,12 and is outside, while 3.6,3.6 lies about 11.9 from it and is
    // inside. An area without width contains nothing, not even a point on its edge.
    const struct {
        double width, height, x, y;
        bool inside;
    } cases[] = {
        {800, 200, 400, 100, true},  {800, 200, 0, 100, true},    {800, 200, 400, 0, true},
        {800, 200, 800, 200 - 12, true}, {800, 200, 12, 0, true},
        {800, 200, 1, 1, false},     {800, 200, 799, 1, false},   {800, 200, 1, 199, false},
        {800, 200, 799, 199, false}, {800, 200, 3, 3, false},
        // On the corner's arc: 12 - 12/sqrt(2) is about 3.51 from each edge.
        {800, 200, 3.6, 3.6, true},  {800, 200, 796.4, 196.4, true},
        {800, 200, -1, 100, false},  {800, 200, 801, 100, false}, {800, 200, 400, 200.5, false},
        // An area smaller than the rounding rounds by its half side.
        {10, 10, 5, 5, true},        {10, 10, 0.5, 0.5, false},
        {0, 200, 0, 100, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rules::tapShapeContains(c.width, c.height, c.x, c.y), c.inside)
            << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    }
}

TEST(WorkspacePromotionSlotTests, OnlyAnAnswerForThisSlotIsShown) {
    const auto media = Presentation::media("a", "/p.jpg", std::nullopt);
    EXPECT_EQ(Rules::shown(Presentation::bundled(), std::nullopt, Slot::wideEnglish), Presentation::hidden())
        << "bundled at first, yet nothing before the first answer";
    // The two wide slots have the same shape but differ in language, and an answer for one is not
    // shown in the other.
    EXPECT_EQ(Rules::shown(media, Slot::wideChinese, Slot::wideEnglish), Presentation::hidden());
    EXPECT_EQ(Rules::shown(media, Slot::wideEnglish, Slot::wideEnglish), media);
}

TEST(WorkspacePromotionSlotTests, AnAcceptedCatalogueHidesWhatItNoLongerAllows) {
    const auto media = Presentation::media("a", "/p.jpg", std::nullopt);
    // A campaign stays only while its id is listed. The built-in promotion has no id to look up,
    // so it depends on whether the list holds anything at all. What is already hidden stays
    // hidden.
    const struct {
        Presentation result;
        std::set<std::string> ids;
        Presentation expected;
    } cases[] = {
        {media, {"a", "b"}, media},
        {media, {"b"}, Presentation::hidden()},
        {Presentation::bundled(), {"b"}, Presentation::bundled()},
        {Presentation::bundled(), {}, Presentation::hidden()},
        {Presentation::hidden(), {"b"}, Presentation::hidden()},
    };
    for (const auto& c : cases) EXPECT_EQ(Rules::afterAcceptedCatalogue(c.result, c.ids), c.expected);
}

TEST(WorkspacePromotionSlotTests, OnlyTheFirstLoadOfAVisitAdvances) {
    Rules::Visit visit;
    // The result has three states: true loads and advances, false loads without advancing, and an
    // empty value means no load. EXPECT_EQ is needed because an optional holding false would
    // itself test as true.
    EXPECT_EQ(visit.start(true), true) << "opening the workspace";
    EXPECT_EQ(visit.start(true), false) << "a resize or a language switch while open";
    EXPECT_EQ(visit.start(false), std::nullopt) << "closing";
    EXPECT_FALSE(visit.underWay());
    EXPECT_EQ(visit.start(true), true) << "opening again";
}

} // namespace
} // namespace tessory::app
