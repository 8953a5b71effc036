// The built-in promotion's loop at the moments its story turns: the pose of
// each piece at those times, the compact stage, the seam at 10.4 seconds and
// the card's layout thresholds.

#include "Promotions/storyboard/WorkspacePromotionStoryboard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tessory::app {
namespace {

using Storyboard = WorkspacePromotionStoryboard;
// Expected values below are written to two or three decimals. Rounding to two decimals can be off
// by 0.005, so 0.006 lets a correct value pass. Poses at rest are compared with EXPECT_EQ instead.
constexpr double kTolerance = 0.006;

TEST(WorkspacePromotionStoryboardTests, TheStartIsTheStillPicture) {
    for (const bool english : {true, false}) {
        const auto frame = Storyboard::frame(300, 150, 0, english);
        EXPECT_TRUE(frame.editorPresent);
        EXPECT_EQ(frame.editorRotation, -3);
        EXPECT_EQ(frame.editorScale, 1);
        EXPECT_EQ(frame.editorOffsetX, 0);
        EXPECT_EQ(frame.editorOffsetY, 3);
        EXPECT_EQ(frame.editorOpacity, 1);
        // The loop opens with part of the title already typed: 4 of the 19 English characters, 3
        // of the 10 Chinese ones. The cut counts characters, not bytes, since the three Chinese
        // ones take nine bytes in UTF-8.
        EXPECT_EQ(frame.typedTitle, english ? "Make" : "让一个");
        EXPECT_EQ(frame.cursorOpacity, 1);
        EXPECT_EQ(frame.pictureOpacity, 0);
        EXPECT_FALSE(frame.publicationPresent);
        EXPECT_FALSE(frame.signaturePresent);
        EXPECT_EQ(frame.glowOffsetX, 32);
        EXPECT_EQ(frame.glowOffsetY, -34);
    }
}

TEST(WorkspacePromotionStoryboardTests, EachSceneHoldsItsPose) {
    const auto one = Storyboard::frame(300, 150, 1.0, true);
    EXPECT_NEAR(one.editorRotation, -1.27, kTolerance);
    EXPECT_EQ(one.typedTitle, "Make an");
    // At the same second the two languages have typed different amounts: English went from 4 to 7
    // characters, Chinese from 3 to 4.
    EXPECT_EQ(Storyboard::frame(300, 150, 1.0, false).typedTitle, "让一个好");
    EXPECT_EQ(one.cursorOpacity, 0.35);

    const auto typed = Storyboard::frame(300, 150, 3.5, true);
    EXPECT_EQ(typed.typedTitle, "Make an idea travel");
    // With the whole title typed the cursor is fully gone, not at the dim 0.35 seen at 1.0.
    EXPECT_EQ(typed.cursorOpacity, 0);
    EXPECT_NEAR(typed.pictureOpacity, 0.518, kTolerance);

    // A stage 200 wide is compact, and there the editor is already leaving at 5.5. The expected
    // pose agrees with a single progress of about 0.684: opacity 1 - 0.684 = 0.316, scale 1 - 0.16
    // × 0.684 = 0.891, rotation -1 - 6 × 0.684 = -5.10.
    const auto compactLeaving = Storyboard::frame(200, 150, 5.5, true);
    EXPECT_TRUE(compactLeaving.compact);
    EXPECT_NEAR(compactLeaving.editorRotation, -5.10, kTolerance);
    EXPECT_NEAR(compactLeaving.editorScale, 0.891, kTolerance);
    EXPECT_NEAR(compactLeaving.editorOffsetX, -34.18, 0.02);
    EXPECT_NEAR(compactLeaving.editorOffsetY, 8.47, kTolerance);
    EXPECT_NEAR(compactLeaving.editorOpacity, 0.316, kTolerance);
    EXPECT_TRUE(compactLeaving.publicationPresent);
    EXPECT_NEAR(compactLeaving.publicationAmount, 0.232, kTolerance);
    // Scale follows the amount: 0.76 + 0.24 × 0.232 = 0.816 here, and 0.76 + 0.24 × 0.5 = 0.88 in
    // the sample at 8.0.
    EXPECT_NEAR(compactLeaving.publicationScale, 0.816, kTolerance);
    EXPECT_NEAR(compactLeaving.publicationOpacity, 0.407, kTolerance);
    // The same second on a regular stage: the editor has not begun to leave, so its resting pose
    // must match exactly. A change to the timing of one stage size must not move the other.
    const auto regularStill = Storyboard::frame(300, 150, 5.5, true);
    EXPECT_EQ(regularStill.editorRotation, -1);
    EXPECT_EQ(regularStill.editorScale, 1);
    EXPECT_EQ(regularStill.editorOpacity, 1);

    // Half a second later the compact editor is gone, while the regular one has just started to
    // fade.
    EXPECT_FALSE(Storyboard::frame(200, 150, 6.0, true).editorPresent);
    EXPECT_NEAR(Storyboard::frame(300, 150, 6.0, true).editorOpacity, 0.825, kTolerance);

    // Halfway through the change from publication to signature. The signature comes in through its
    // amount while its opacity is already 1, and the logo lags behind at an opacity of 0.125.
    const auto signing = Storyboard::frame(300, 150, 8.0, true);
    EXPECT_NEAR(signing.publicationAmount, 0.5, kTolerance);
    EXPECT_NEAR(signing.publicationScale, 0.88, kTolerance);
    EXPECT_NEAR(signing.publicationOpacity, 0.5, kTolerance);
    EXPECT_NEAR(signing.signatureAmount, 0.5, kTolerance);
    EXPECT_EQ(signing.signatureOpacity, 1);
    EXPECT_NEAR(signing.logoScale, 0.925, kTolerance);
    EXPECT_NEAR(signing.logoOpacity, 0.125, kTolerance);

    // The trailing underscore is needed because signed is a C++ keyword.
    const auto signed_ = Storyboard::frame(300, 150, 9.0, true);
    EXPECT_FALSE(signed_.publicationPresent);
    EXPECT_FALSE(signed_.editorPresent);
    EXPECT_EQ(signed_.signatureAmount, 1);

    // The middle of the return to the start: the signature fades out as the editor fades in.
    // Rotation -5 and scale 0.92 lie halfway between -7 and 0.84 and the start's -3 and 1.
    const auto returning = Storyboard::frame(300, 150, 10.0, true);
    EXPECT_NEAR(returning.signatureOpacity, 0.5, kTolerance);
    EXPECT_NEAR(returning.editorOpacity, 0.5, kTolerance);
    EXPECT_NEAR(returning.editorRotation, -5, kTolerance);
    EXPECT_NEAR(returning.editorScale, 0.92, kTolerance);
    // The title is being taken back from 19 characters to the 4 it starts with. Halfway is 11.5,
    // and the half character is dropped.
    EXPECT_EQ(returning.typedTitle, "Make an ide") << "11 characters";
    EXPECT_NEAR(returning.pictureOpacity, 0.5, kTolerance);
    EXPECT_EQ(returning.cursorOpacity, 0.35);
}

TEST(WorkspacePromotionStoryboardTests, TheLoopJoinsWithoutASeam) {
    const auto start = Storyboard::frame(300, 150, 0, true);
    // Sampled just before the end, because the end itself wraps to 0 and would compare the start
    // with itself.
    const auto end = Storyboard::frame(300, 150, Storyboard::kLoopSeconds - 1e-9, true);
    EXPECT_NEAR(end.editorRotation, start.editorRotation, 1e-6);
    EXPECT_NEAR(end.editorOpacity, start.editorOpacity, 1e-6);
    EXPECT_NEAR(end.glowOffsetX, start.glowOffsetX, 1e-6);
    EXPECT_EQ(end.typedTitle, start.typedTitle);
    EXPECT_NEAR(end.signatureOpacity, 0, 1e-6);
    EXPECT_NEAR(end.pictureOpacity, 0, 1e-6);

    EXPECT_NEAR(Storyboard::loopTime(10.4), 0, 1e-9);
    // 15 - 10.4 = 4.6, so a clock that runs past the loop carries on in the next one. A negative
    // time is held at 0 and does not wrap round to 7.4.
    EXPECT_NEAR(Storyboard::loopTime(15), 4.6, 1e-9);
    EXPECT_EQ(Storyboard::loopTime(-3), 0) << "a clock set backwards holds the start";
}

// The editor's title keeps its size where the whole title fits its line and
// shrinks in proportion, to whole sizes and never under 9, where it would
// be cut; the text it is chosen for is the whole title in each language.
TEST(WorkspacePromotionStoryboardTests, TheEditorsTitleShrinksToStandWholeOnItsLine) {
    struct Row {
        // The advance is the whole title's width measured at the given size, and the room is the
        // width of its line.
        const char* name;
        double size, advance, room, fitted;
    };
    // The narrow stage gives 19 × 165 / 205 = 15.3, cut to 15. The lower limit lifts 19 × 100 /
    // 400 = 4.75 and 10 × 100 / 120 = 8.3 to 9. An advance of 0 leaves no ratio to shrink by, so
    // the size stays.
    const Row rows[] = {
        {"fits", 19, 180, 200, 19},
        {"exactly the room", 19, 200, 200, 19},
        {"a narrow regular stage (245: a line of 165)", 19, 205, 165, 15},
        {"never under the readable size", 19, 400, 100, 9},
        {"a compact title already small", 10, 120, 100, 9},
        {"no room at all", 19, 200, 0, 9},
        {"nothing measured", 19, 0, 100, 19},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Storyboard::fittedTitleSize(row.size, row.advance, row.room), row.fitted) << row.name;
    }
    EXPECT_EQ(Storyboard::fullTitle(true), "Make an idea travel");
    EXPECT_EQ(Storyboard::fullTitle(false), "让一个好想法走得更远");
    // The typing must end in the very text the size is measured on, or a size chosen for one
    // string would be applied to another.
    EXPECT_EQ(Storyboard::frame(300, 200, 3.5, true).typedTitle, Storyboard::fullTitle(true));
}

// The message title keeps the panel's size where it wraps into its line
// limit and otherwise takes the largest whole size at which it does, down to
// the panel's next smaller title size; a title that fits at no size keeps the
// smallest (and is cut there).
TEST(WorkspacePromotionStoryboardTests, TheMessageTitleShrinksToStandWholeInItsLines) {
    // Lines of a title whose words and spaces grow with the size, wrapped at
    // words as a text engine does on a line `room` wide.
    const auto wrapped = [](double perCharacter, double room) {
        // Captured by value, since the returned function outlives this call's parameters.
        return [=](double size) {
            int lines = 1;
            double used = 0;
            for (const double characters : {6.0, 3.0, 7.0, 2.0, 5.0}) { // Create and publish in Codex
                const double word = characters * perCharacter * size, space = 0.3 * size;
                // A word wider than the whole line stays on the line it starts, so no empty line
                // is counted before it.
                if (used > 0 && used + space + word > room) {
                    ++lines;
                    used = 0;
                }
                used += (used > 0 ? space : 0) + word;
            }
            return lines;
        };
    };
    const auto fitsFrom = [](double size, int limit) {
        return [=](double at) { return at <= size ? limit : limit + 1; };
    };
    struct Row {
        const char* name;
        double cardWidth;
        std::function<int(double)> linesAt;
        double fitted;
    };
    // At 0.66 and size 23, "Create and" takes 91.08 + 6.9 + 45.54 = 143.5, over 138, and the title
    // needs four lines. At 22 it takes 137.3 and three lines are enough. The empty function in the
    // last row must not be called.
    const Row rows[] = {
        {"fits at its own size", 550, fitsFrom(23, 3), 23},
        {"a wider font on a panel of 138", 550, wrapped(0.66, 138), 22},
        {"a narrower font keeps the size", 550, wrapped(0.5, 138), 23},
        {"fits only well below", 550, fitsFrom(17, 3), 17},
        {"never under the narrow panel's size", 550, fitsFrom(9, 3), 15},
        {"a narrow card: two lines of 15 down to 12", 400, fitsFrom(13, 2), 13},
        {"the smallest card keeps its 12", 200, fitsFrom(9, 2), 12},
        {"nothing measured", 550, {}, 23},
    };
    for (const auto& row : rows) {
        // The layout supplies the starting size, the line limit and the smallest size, so the card
        // width picks the rule under test: 550 is a wide card, 400 and 200 are not.
        const auto layout = Storyboard::layout(row.cardWidth, 427, true);
        EXPECT_EQ(Storyboard::fittedMessageTitleSize(layout, row.linesAt), row.fitted) << row.name;
    }
}

TEST(WorkspacePromotionStoryboardTests, TheCardLayoutFollowsItsThresholds) {
    // The threshold belongs to the upper side: 490 is already wide. The pairs below probe their
    // limits the same way.
    EXPECT_FALSE(Storyboard::layout(489.9, 200, true).wide);
    EXPECT_TRUE(Storyboard::layout(490, 200, true).wide);
    EXPECT_TRUE(Storyboard::layout(274.9, 200, true).centred);
    EXPECT_FALSE(Storyboard::layout(275, 200, true).centred);
    EXPECT_FALSE(Storyboard::layout(300, 107.9, true).hasStage);
    EXPECT_TRUE(Storyboard::layout(300, 108, true).hasStage);
    // Compactness goes by the stage width given to frame, not by the card width that layout takes.
    EXPECT_TRUE(Storyboard::frame(244.9, 100, 0, true).compact);
    EXPECT_FALSE(Storyboard::frame(245, 100, 0, true).compact);
    EXPECT_EQ(Storyboard::layout(1000, 200, true).messageWidth, 240);
    EXPECT_EQ(Storyboard::layout(500, 200, true).messageWidth, 165);
    EXPECT_EQ(Storyboard::layout(600, 200, false).title, "在 Codex 创作与发布");
    EXPECT_TRUE(Storyboard::layout(600, 200, false).subtitle);
    EXPECT_FALSE(Storyboard::layout(400, 200, false).subtitle);
}

TEST(WorkspacePromotionStoryboardTests, TheCardsMeasuresFollowTheStage) {
    struct Row {
        double stageWidth;
        // The rows below fill these fields by position and all are doubles, so a changed order
        // still compiles and compares the wrong measures.
        double rowSpacing, inset, cornerRadius, shadowRadius, titleSize, cursorHeight, bodySpacing, lineSpacing,
            lineTrailingInset, pictureShare, pictureHeightShare, pictureCornerRadius;
        double cardSpacing, headerSize, pictureHeight;
    };
    // One stage on either side of the compact limit of 245.
    for (const Row& row : {Row{200, 5, 7, 8, 6, 10, 11, 5, 3, 6, 0.39, 0.38, 4, 5, 10, 21},
                           Row{300, 9, 13, 13, 14, 19, 19, 9, 5, 20, 0.48, 0.44, 8, 8, 13, 36}}) {
        const auto f = Storyboard::frame(row.stageWidth, 150, 3.0, true);
        // Names the stage width in a failure, as both rows run through the same checks.
        SCOPED_TRACE(row.stageWidth);
        EXPECT_EQ(f.editorRowSpacing, row.rowSpacing);
        EXPECT_EQ(f.editorInset, row.inset);
        EXPECT_EQ(f.editorCornerRadius, row.cornerRadius);
        EXPECT_EQ(f.editorShadowRadius, row.shadowRadius);
        EXPECT_EQ(f.editorTitleSize, row.titleSize);
        EXPECT_EQ(f.cursorHeight, row.cursorHeight);
        EXPECT_EQ(f.editorBodySpacing, row.bodySpacing);
        EXPECT_EQ(f.editorLineSpacing, row.lineSpacing);
        EXPECT_EQ(f.editorLineTrailingInset, row.lineTrailingInset);
        EXPECT_DOUBLE_EQ(f.pictureWidth, row.pictureShare * f.editorWidth);
        EXPECT_DOUBLE_EQ(f.pictureHeight, std::max(row.pictureHeightShare * f.editorHeight, 14.0));
        EXPECT_EQ(f.pictureCornerRadius, row.pictureCornerRadius);
        EXPECT_EQ(f.publicationSpacing, row.cardSpacing);
        EXPECT_EQ(f.publicationHeaderSize, row.headerSize);
        EXPECT_EQ(f.publicationPictureHeight, row.pictureHeight);
        EXPECT_DOUBLE_EQ(f.publicationPictureWidth, std::max(f.publicationCardWidth - 16, 28.0));
    }
    // The picture stands 0.34 of the card's width to the right until it has slid in.
    const auto sliding = Storyboard::frame(300, 150, 3.5, true);
    // The slide and the fade share one progress: at opacity 0.518 the picture still stands 0.34 ×
    // 0.482 = 0.164 of the editor's width to the right.
    EXPECT_NEAR(sliding.pictureOffsetX, 0.34 * sliding.editorWidth * (1 - sliding.pictureOpacity), 1e-9);
    EXPECT_EQ(Storyboard::frame(300, 150, 0, true).pictureOffsetX, 0.34 * Storyboard::frame(300, 150, 0, true).editorWidth);
    // A picture never lower than 14.
    EXPECT_EQ(Storyboard::frame(200, 20, 0, true).pictureHeight, 14);
}

TEST(WorkspacePromotionStoryboardTests, ANarrowCardTooLowForAStageShowsItsMessageAlone) {
    // At this width the message stands alone exactly where the layout test finds no stage, with
    // the same limit of 108.
    EXPECT_TRUE(Storyboard::layout(300, 107.9, true).messageAlone);
    EXPECT_FALSE(Storyboard::layout(300, 108, true).messageAlone);
    EXPECT_FALSE(Storyboard::layout(600, 60, true).messageAlone) << "a wide card always has its stage";
}

} // namespace
} // namespace tessory::app
