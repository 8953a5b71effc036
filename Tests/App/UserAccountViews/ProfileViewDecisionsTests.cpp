// The profile views' decisions: the business card's level, layout, e-mail
// fitting, personal mark and copy check; the profile page's forms by editor
// mode; the recovery feedback; the code confirmation; the avatar file read.

#include "UserAccountViews/decisions/AvatarFileIntake.hpp"
#include "UserAccountViews/decisions/ProfilePageContent.hpp"
#include "UserAccountViews/decisions/WorkspaceBusinessCard.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include "UserAccountViews/decisions/TextBreaks.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <regex>

#include <sys/stat.h>

namespace tessory::app::profileviews {
namespace {

using useraccounts::ProfileEditAuthority;
using useraccounts::ProfileServiceErrorCase;
using useraccounts::UserProfile;
using useraccounts::UserProfileDetails;

// The one person these tests sign in. Each call builds a fresh value, so a test can change its own
// copy, as the session test does with the userID, without touching the others. The name and
// address are plain ASCII, which lets the language tests treat them as text that is not Chinese.
UserProfile ada() {
    return {"0b7e6a3c-5d4f-4a1b-9c2d-3e4f5a6b7c8d", "qv_0123456789abcdef0123456789abcdef", "Ada", "ada@example.com", 3};
}

// The default code is well formed, so the personal ID derived from it is "ABCDEFGH". A test passes
// another code to get a malformed one or one that belongs to a different ID.
UserProfileDetails adaDetails(std::string code = "QV-ABCD-EFGH") {
    return {ada(), std::move(code), std::nullopt};
}

// The userID matches ada(), but the second member is random, so two calls give two different
// authorities. A test that needs one sign-in throughout keeps the result in a local.
ProfileEditAuthority adaAuthority() { return {ada().userID, platform::Uuid::random(), 1}; }

// Works on UTF-8 bytes without decoding them. Lead byte E3 opens U+3000 to U+3FFF, E4 to E9 open
// U+4000 to U+9FFF, and EF opens U+F000 to U+FFFF, where the full-width forms lie. The ellipsis,
// the bullet and the zero-width space begin with E2, so an English text may hold them. Empty text
// gives false.
bool hasChinese(const std::string& text) {
    // Any code point of the CJK blocks or the full-width punctuation the texts use.
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Plain char may be signed, and a byte such as 0xE8 would then be negative and match none
        // of the comparisons below.
        const auto byte = static_cast<unsigned char>(text[at]);
        // Continuation bytes lie between 80 and BF, so they cannot be taken for a lead byte. For
        // example 距, U+8DDD, is E8 B7 9D and is caught at its first byte.
        if (byte == 0xE3 || (byte >= 0xE4 && byte <= 0xE9) || byte == 0xEF) return true;
    }
    return false;
}

// Flattens the rows in display order: row by row, then item by item. The pointers lead into the
// caller's rows, so those must outlive the result. A temporary passed straight into a lookup lasts
// until the end of that full expression, and no longer.
std::vector<const ProfileItem*> itemsOf(const std::vector<ProfileRow>& rows) {
    std::vector<const ProfileItem*> items;
    for (const auto& row : rows)
        for (const auto& item : row.items) items.push_back(&item);
    return items;
}

// Gives the first match in display order, or null when no row holds the identifier. Tests use the
// null to prove that a control is absent. The pointer is good for as long as the rows are.
const ProfileItem* find(const std::vector<ProfileRow>& rows, std::string_view identifier) {
    for (const auto* item : itemsOf(rows))
        if (item->identifier == identifier) return item;
    return nullptr;
}

// Compares the whole text, not a part of it, so the exact wording is tested along with the
// presence. It serves the lines that the tests know by their words and not by an identifier.
const ProfileItem* findText(const std::vector<ProfileRow>& rows, std::string_view text) {
    for (const auto* item : itemsOf(rows))
        if (item->text == text) return item;
    return nullptr;
}

TEST(WorkspaceBusinessCardTests, LevelsAndTheActivityPanelFollowTheThresholds) {
    // The expected texts are held in both languages because the plural changes in English alone.
    // The progress is the share of the current level already done, from 0 to 1.
    struct Case {
        int days;
        int level;
        std::string_view symbol;
        std::string english, chinese, englishDays;
        double progress;
    };
    // The days sit at the edges of the levels, which begin at 0, 3, 7, 14 and 30 active days.
    // Progress is (days − start) / (next start − start): 13 days give (13 − 7) / (14 − 7) = 6/7
    // with 14 − 13 = 1 day left, and 29 give (29 − 14) / (30 − 14) = 15/16. From 30 on there is no
    // next level, so the progress stays at 1.
    const std::vector<Case> cases{
        {0, 1, "seal.fill", "3 days to Lv. 2", "距 Lv. 2 还有 3 天", "0 active days", 0},
        {1, 1, "seal.fill", "2 days to Lv. 2", "距 Lv. 2 还有 2 天", "1 active day", 1.0 / 3},
        {2, 1, "seal.fill", "1 day to Lv. 2", "距 Lv. 2 还有 1 天", "2 active days", 2.0 / 3},
        {3, 2, "star.fill", "4 days to Lv. 3", "距 Lv. 3 还有 4 天", "3 active days", 0},
        {7, 3, "shield.fill", "7 days to Lv. 4", "距 Lv. 4 还有 7 天", "7 active days", 0},
        {13, 3, "shield.fill", "1 day to Lv. 4", "距 Lv. 4 还有 1 天", "13 active days", 6.0 / 7},
        {29, 4, "crown.fill", "1 day to Lv. 5", "距 Lv. 5 还有 1 天", "29 active days", 15.0 / 16},
        {30, 5, "trophy.fill", "Highest level reached", "已达最高等级", "30 active days", 1},
        {400, 5, "trophy.fill", "Highest level reached", "已达最高等级", "400 active days", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        EXPECT_EQ(activityLevel(c.days), c.level);
        // The symbol is asked for by the expected level, not by the one just computed, so a wrong
        // level and a wrong symbol fail separately.
        EXPECT_EQ(levelSymbol(c.level), c.symbol);
        const auto english = activityPanel(c.days, true);
        EXPECT_EQ(english.nextLevel, c.english);
        EXPECT_EQ(english.activeDays, c.englishDays);
        // Compares within a few units in the last place, so the panel may compute the fraction in
        // another order than the table does.
        EXPECT_DOUBLE_EQ(english.progress, c.progress);
        EXPECT_EQ(activityPanel(c.days, false).nextLevel, c.chinese);
    }
    EXPECT_EQ(activityPanel(29, false).activeDays, "已活跃 29 天");
    EXPECT_EQ(levelLabel(4), "Lv. 4");
}

TEST(WorkspaceBusinessCardTests, EachLevelSymbolIsDrawnWithTheProductsOwnIcon) {
    using boundary::TessoryIconRole;
    // An answer carries either a role or a glyph. Where the catalogue has the shape the glyph is
    // empty; where it has none the role is empty and the glyph is drawn.
    struct Case {
        std::string_view symbol;
        std::optional<TessoryIconRole> role;
        std::string_view glyph;
    };
    // The first five are the symbols of levels 1 to 5. "seal.fill" and "checkmark.seal.fill" share
    // their ending but take different roles, so a lookup by the end of the name would fail here.
    const std::vector<Case> cases{
        // The catalogue names the outlined shapes; the filled ones are drawn with them.
        {"seal.fill", TessoryIconRole::badge, ""},
        {"star.fill", TessoryIconRole::star, ""},
        {"shield.fill", TessoryIconRole::shield, ""},
        {"crown.fill", TessoryIconRole::crown, ""},
        {"trophy.fill", TessoryIconRole::trophy, ""},
        {"checkmark.seal.fill", TessoryIconRole::badgeCheck, ""},
        // A name the catalogue does not know: a dot, never an empty place.
        {"sparkle.magnifyingglass", std::nullopt, "\u2022"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        const auto icon = levelIcon(c.symbol);
        EXPECT_EQ(icon.role, c.role);
        EXPECT_EQ(icon.glyph, c.glyph);
    }
}

TEST(WorkspaceBusinessCardTests, TheSpaceGivenChoosesTheLayoutAndTheEmailWidth) {
    // 244 is the first width of the wide layout. At 243 the avatar is 36 although a height of 150
    // would give a wide card 68: the narrow layout is decided before the height counts.
    EXPECT_TRUE(cardLayout(243, 150, false).narrow);
    EXPECT_EQ(cardLayout(243, 150, false).avatarDiameter, 36);
    EXPECT_FALSE(cardLayout(244, 150, false).narrow);
    for (const auto& [height, diameter] : std::vector<std::pair<double, double>>{{100, 48}, {120, 58}, {200, 68}})
        EXPECT_EQ(cardLayout(300, height, false).avatarDiameter, diameter) << height;
    EXPECT_TRUE(cardLayout(300, 131, false).shortCard);
    // With the size held at 300 by 150, the third argument alone brings the spacing down from 14
    // to 8. A card both narrow and short goes down to 3.
    EXPECT_EQ(cardLayout(300, 150, false).spacing, 14);
    EXPECT_EQ(cardLayout(300, 150, true).spacing, 8);
    EXPECT_EQ(cardLayout(200, 120, false).spacing, 3);
    // On a narrow card the address gives up 4 points and nothing for the avatar: 100 − 4 = 96. On
    // a wide one the avatar and the gap stand beside it: 300 − 8 − 12 − 68 = 212.
    EXPECT_EQ(emailAvailableWidth(100, 150, 12), 96);
    EXPECT_EQ(emailAvailableWidth(300, 140, 12), 212);
    // A very small card may leave nothing or less than nothing. The result need not be clamped,
    // since the address fitting takes 0 and negative widths as room for no text.
    EXPECT_LE(emailAvailableWidth(2, 150, 12), 0);
}

// An off button fades, but its label still reads on its own plate: the
// black label on the accent faded to 0.45 read 1.8:1 on the card.
TEST(WorkspaceBusinessCardTests, AnOffButtonFadesNoFurtherThanItsLabelReadsOnItsPlate) {
    // Components run from 0 to 1, so the panel's values are its 8-bit ones divided by 255.
    const CardInk black{0, 0, 0}, white{1, 1, 1}, grey{0.5, 0.5, 0.5}, panel{28 / 255.0, 28 / 255.0, 30 / 255.0};
    // The label is laid on the plate with its own alpha, the plate on the ground, and the whole
    // button is then drawn at the opacity. The answer must lie from least to most, both included;
    // where the two are equal the answer is exact, otherwise it depends on the accent and only its
    // range is stated.
    const struct {
        const char* name;
        CardInk label;
        double labelAlpha;
        CardInk plate;
        CardInk ground;
        double opacity;
        double least, most;
    } cases[] = {
        {"black on the accent, on black: raised", black, 0.85, kCardAccent, black, 0.45, 0.5, 0.8},
        {"black on the accent, on the panel: raised", black, 0.85, kCardAccent, panel, 0.45, 0.5, 0.8},
        {"white on a faint plate already reads", white, 1, {0.08, 0.08, 0.08}, black, 0.45, 0.45, 0.45},
        {"on stays whole", black, 0.85, kCardAccent, black, 1, 1, 1},
        {"grey on grey never reads: whole", grey, 1, {0.45, 0.45, 0.45}, black, 0.45, 1, 1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // The opacity passed in is the wish. The answer keeps it where the label reads, raises it
        // where it does not, and gives 1 where no fading reads, as with the two greys that are too
        // close even when whole.
        const double answer = offButtonOpacity(each.label, each.labelAlpha, each.plate, each.ground, each.opacity);
        EXPECT_GE(answer, each.least);
        EXPECT_LE(answer, each.most);
        // Only a raised answer is a least one. An answer equal to the wish was not searched for,
        // and 1 may mean that the contrast is out of reach, so neither could pass the check a
        // hundredth below.
        if (answer > each.opacity && answer < 1) {
            // The least such opacity: a hundredth less no longer reads.
            const auto faded = [&](double opacity) {
                // The faded plate comes first because the label is mixed over it, not over the
                // ground. At opacity 0.5 each component is half the plate's and half the ground's.
                const CardInk plate{each.plate.red * opacity + each.ground.red * (1 - opacity),
                                    each.plate.green * opacity + each.ground.green * (1 - opacity),
                                    each.plate.blue * opacity + each.ground.blue * (1 - opacity)};
                // The two alphas multiply: a label of 0.85 on a button at 0.5 covers 0.425, so a
                // black one still lets 57.5 % of the faded plate through.
                const double a = each.labelAlpha * opacity;
                const CardInk label{each.label.red * a + plate.red * (1 - a), each.label.green * a + plate.green * (1 - a),
                                    each.label.blue * a + plate.blue * (1 - a)};
                return cardInkContrast(label, plate);
            };
            // 3.0 is the contrast at which a label counts as reading here. The two checks close in
            // on the answer from both sides, so it is right to within a hundredth.
            EXPECT_GE(faded(answer), 3.0);
            EXPECT_LT(faded(answer - 0.01), 3.0);
        }
    }
    // The card's two looks.
    EXPECT_GT(prominentOffOpacity(), kOffButtonOpacity);
    EXPECT_LT(prominentOffOpacity(), 1);
    EXPECT_EQ(plainOffOpacity(), kOffButtonOpacity);
}

// A wide card whose buttons cannot hold the wider title, at its smallest,
// gives them their short titles, as a narrow card always does.
TEST(WorkspaceBusinessCardTests, TheButtonsTakeTheirShortTitlesWhereTheLongerOneCannotFit) {
    // widestTitle is the wider title at its smallest size, measured by the caller, which is why
    // the table can give plain numbers without a font.
    const struct {
        const char* name;
        double width;
        double height;
        double widestTitle;
        bool shortTitles;
    } cases[] = {
        // (300 − 8 − 12 − 68 − 5) / 2 − 16 = 87.5 for each label.
        {"a wide card's labels hold the title", 300, 150, 87, false},
        {"the title exactly fits", 300, 150, 87.5, false},
        {"the title is wider than its button", 300, 150, 88, true},
        // (263 − 8 − 12 − 68 − 5) / 2 − 16 = 69: the home's card at 1280.
        {"the home's card at 1280 with the Linux face", 263, 150, 80, true},
        {"a narrow card always", 243, 150, 10, true},
        {"a shorter card's smaller avatar gives the labels room", 263, 110, 74, false},
    };
    // The 12 is the same gap that the sums above take off. A title as wide as its label still
    // fits, so 87.5 keeps the long titles and 88 does not. At a height of 110 the avatar is at
    // most 58, and (263 − 8 − 12 − 58 − 5) / 2 − 16 = 74 holds the title of 74 that a 68 avatar
    // would not.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(cardActionsUseShortTitles(each.width, each.height, 12, each.widestTitle), each.shortTitles);
    }
}

// An address stays whole on its line where it fits; on two lines at a line
// break opportunity where one lets the rest fit, else after the last
// character that fits; where it needs three, the row offers the full address.
TEST(WorkspaceBusinessCardTests, TheAddressTakesOneLineTwoLinesOrTheExpandButton) {
    // A made-up face in which each UTF-16 unit is 10 wide, so the widths below can be counted by
    // hand and need no font. A combining accent is a unit of its own and counts 10 as well.
    const TextAdvance tenEach = [](std::u16string_view text) { return 10.0 * static_cast<double>(text.size()); };
    // An empty fitted means that two lines are not enough and the row has to offer the full
    // address. Otherwise it is the text to draw, with the line break already in it.
    struct Case {
        std::u16string address;
        double width;
        std::optional<std::u16string> fitted;
    };
    // The address has 15 units. At 150 it fits whole; at 100 ten units go on the first line and
    // five on the second; at 70 it would take 7 + 7 + 1. In the last case four units fit in 40,
    // but the cut would fall between the e and its accent, so the break moves back before the e,
    // and the four units left still fit.
    const std::vector<Case> cases{
        {u"ada@example.com", 150, u"ada@example.com"},
        {u"ada@example.com", 100, u"ada@exampl\ne.com"},
        {u"ada@example.com", 70, std::nullopt}, // three lines
        {u"ada@example.com", 0, std::nullopt},
        {u"ada@example.com", -5, std::nullopt},
        {u"ada@example.com", 5, std::nullopt}, // not one character fits
        // A combining accent stays with its letter.
        {u"abce\u0301de", 40, u"abc\ne\u0301de"},
    };
    for (const auto& c : cases) {
        // A label for the trace only: each 16-bit unit is cut to one char, so the accent does not
        // survive in it. The check itself uses the full address.
        SCOPED_TRACE(std::string(c.address.begin(), c.address.end()) + " at " + std::to_string(c.width));
        EXPECT_EQ(emailThatFits(c.address, c.width, tenEach), c.fitted);
    }
    // A line break opportunity (after the hyphen) wins over the last cluster that fits.
    const std::u16string hyphenated = u"ab-cdefgh@x.io";
    // The result is an offset in UTF-16 units from the start of the text. Ten units would fit in
    // 100, yet the answer is 3, just after the hyphen.
    EXPECT_EQ(suggestedLineBreak(hyphenated, 0, 100, tenEach), 3U);
    EXPECT_EQ(emailThatFits(hyphenated, 110, tenEach), u"ab-\ncdefgh@x.io");
}

TEST(WorkspaceBusinessCardTests, ThePersonalMarkDrawsSevenBitsOfEachByte) {
    // The mark gets 14 by 16 here. Each byte takes a row and each of its seven low bits a column,
    // so the cell is the smaller of 16 / 1 and 14 / 7.
    const auto dots = personalMark("A", 14, 16);
    // One byte: the cell is the smaller of 16 and 2; 'A' sets bits 0 and 6.
    ASSERT_EQ(dots.size(), 2U);
    // The dot is 0.8 of its cell: 2 × 0.8 = 1.6. Bit 0 stands in the first column, so its x is 0.
    EXPECT_EQ(dots[0], (MarkDot{0, 0, 1.6, 0.46}));
    // Bit 6 stands in the seventh column, at 6 × 2 = 12.
    EXPECT_DOUBLE_EQ(dots[1].x, 12);
    // With eight bytes the height and the width agree on the cell, 16 / 8 = 14 / 7 = 2. The last
    // byte is row 7, so its dots have y = 7 × 2 = 14.
    const auto code = personalMark("ABCDEFGH", 14, 16);
    EXPECT_DOUBLE_EQ(code.back().y, 14);
    EXPECT_DOUBLE_EQ(code.back().size, 1.6);
    // No bytes means no rows. The cell would otherwise be the height divided by zero.
    EXPECT_TRUE(personalMark("", 14, 16).empty());
    EXPECT_TRUE(personalMark("\x80", 14, 16).empty()); // bit 7 is never drawn
}

TEST(WorkspaceBusinessCardTests, APersonalIDShrinksNoFurtherThanItsShare) {
    // scale is the least share of the size that the text may shrink to; smallest is the whole
    // pixel size expected for it.
    struct Case {
        double size, scale;
        int smallest;
    };
    // Pixel sizes are whole: the smallest one not below the share.
    for (const auto& c : std::vector<Case>{{11, 0.82, 10}, {13, 0.82, 11}, {10, 0.8, 8}, {12, 0.5, 6}, {11, 1, 11}}) {
        SCOPED_TRACE(c.size * c.scale);
        // The share is rounded up, since rounding to the nearest would go below it: 11 × 0.82 =
        // 9.02 gives 10 and not 9. An exact product stays as it is, so 10 × 0.8 gives 8.
        EXPECT_EQ(smallestPixelSize(c.size, c.scale), c.smallest);
        // The small tolerance is for products that floating point puts a hair above a whole
        // number; without it an exact share could fail against itself.
        EXPECT_GE(c.smallest, c.size * c.scale - 1e-9);
    }
    // Ties the card's own constants to the rule, so a change of either the font size or the share
    // shows up here.
    EXPECT_EQ(smallestPixelSize(kPersonalIDFontSize, kPersonalIDMinimumScale), 10);
}

TEST(WorkspaceBusinessCardTests, TheCardShowsAndCopiesOnlyForTheCurrentSession) {
    // One authority for the whole test, so that each refusal below comes from the single argument
    // that was changed.
    const auto authority = adaAuthority();
    // Three things must hold together: the flag, an authority, and a profile whose userID is the
    // authority's. The last one keeps one person's card from standing under another person's
    // sign-in.
    EXPECT_TRUE(cardShows(true, authority, ada()));
    EXPECT_FALSE(cardShows(false, authority, ada()));
    EXPECT_FALSE(cardShows(true, std::nullopt, ada()));
    auto other = ada();
    other.userID = "6c1c2a8e-0000-4000-8000-000000000000";
    EXPECT_FALSE(cardShows(true, authority, other));

    // The ID is the code without its prefix and hyphens. A lower-case code is refused and not
    // raised to upper case, and missing details give no ID.
    EXPECT_EQ(personalID(adaDetails()), "ABCDEFGH");
    EXPECT_EQ(personalID(adaDetails("QV-abcd-efgh")), std::nullopt);
    EXPECT_EQ(personalID(std::nullopt), std::nullopt);
    // The ID on the button is compared with the one derived from the details at the time of the
    // press. If the code has changed since the card was drawn, as with the J in the next line,
    // nothing is copied.
    EXPECT_TRUE(copyMayProceed("ABCDEFGH", authority, true, true, adaDetails()));
    EXPECT_FALSE(copyMayProceed("ABCDEFGH", authority, true, true, adaDetails("QV-ABCD-EFGJ")));
    EXPECT_FALSE(copyMayProceed("ABCDEFGH", authority, false, true, adaDetails()));
    EXPECT_FALSE(copyMayProceed("ABCDEFGH", authority, true, false, adaDetails()));
    EXPECT_FALSE(copyMayProceed("ABCDEFGH", std::nullopt, true, true, adaDetails()));

    // Default facts mean viewing, not busy and nothing pending. Each of the three refusals that
    // follow changes one of those facts, so any one of them is enough to block a new edit.
    EXPECT_TRUE(cardCanEdit(true, {}));
    EXPECT_FALSE(cardCanEdit(false, {}));
    EXPECT_FALSE(cardCanEdit(true, {.busy = true}));
    EXPECT_FALSE(cardCanEdit(true, {.hasPending = true}));
    EXPECT_FALSE(cardCanEdit(true, {.mode = EditorMode::editing}));
    const auto english = cardTexts(true);
    for (const auto& text : {english.title, english.levelHelp, english.chooseAvatar, english.edit, english.account,
                             english.copy, english.viewFullEmail, english.closeEmail})
        EXPECT_FALSE(hasChinese(text)) << text;
}

TEST(ProfileRecoveryFeedbackTests, ShowsThePendingBlockNoticeErrorAndRetryByItsOptions) {
    using E = ProfileServiceErrorCase;
    // The options pick the parts of the block: showsRecoveryAction adds the pending change,
    // compact takes the short form, and messageLineLimit caps the lines of a message. The four
    // sets below are used by name through the rest of the test.
    const FeedbackOptions page{.showsRecoveryAction = true, .compact = false};
    const FeedbackOptions compactPage{.showsRecoveryAction = true, .compact = true};
    const FeedbackOptions card{.compact = true, .messageLineLimit = 1};
    const FeedbackOptions full{};

    // In the long form a pending change takes two rows, a sentence and then the button. The short
    // form keeps the button and drops the sentence, which is why it gives one row.
    auto rows = recoveryFeedback({.hasPending = true}, page, true);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].items[0].text, "Your last profile change needs reconciliation.");
    EXPECT_EQ(rows[1].items[0].identifier, "tessory.user.profile-recover");
    EXPECT_EQ(recoveryFeedback({.hasPending = true}, compactPage, true).size(), 1U);
    // While the editor is busy the button stays in place and is switched off, so the block does
    // not jump when the work ends.
    EXPECT_FALSE(find(recoveryFeedback({.busy = true, .hasPending = true}, compactPage, true),
                      "tessory.user.profile-recover")
                     ->enabled);

    // Both an error and a notice, to show how the forms differ: the one-line card gives the error
    // alone, while the full form gives two rows with the notice first.
    const EditorFacts both{.error = E::rateLimited, .notice = EditorNotice::saved};
    rows = recoveryFeedback(both, card, true);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].items[0].text, "Too many attempts. Try again later.");
    EXPECT_EQ(rows[0].items[0].lineLimit, 1);
    // The error is in the block's font (caption2 compact, else callout), secondary.
    EXPECT_EQ(rows[0].items[0].style, ProfileItem::Style::secondaryCaption);
    EXPECT_EQ(find(recoveryFeedback(both, full, true), "tessory.user.profile-error")->style,
              ProfileItem::Style::secondaryCallout);
    rows = recoveryFeedback(both, full, true);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].items[0].text, "Profile saved.");

    // A read error: a retry only while viewing with nothing pending; the error text wins.
    EXPECT_NE(find(recoveryFeedback({.readError = E::unavailable}, full, true), "tessory.user.retry-profile"), nullptr);
    // The same read error while editing: its retry is withheld, though it would be offered while
    // viewing.
    EXPECT_EQ(find(recoveryFeedback({.mode = EditorMode::editing, .readError = E::unavailable}, full, true),
                   "tessory.user.retry-profile"),
              nullptr);
    EXPECT_FALSE(
        find(recoveryFeedback({.busy = true, .readError = E::unavailable}, full, true), "tessory.user.retry-profile")
            ->enabled);
    // Two errors at once. The edit's own error supplies the text, but the retry that belongs to
    // the read error stays available beside it.
    rows = recoveryFeedback({.error = E::conflict, .readError = E::unavailable}, full, true);
    EXPECT_EQ(find(rows, "tessory.user.profile-error")->text, "The profile changed. Cancel and edit again.");
    EXPECT_NE(find(rows, "tessory.user.retry-profile"), nullptr);
    // Switching the messages off leaves an empty list and not an empty row, so the place needs no
    // spacing for the block.
    EXPECT_TRUE(recoveryFeedback(both, {.compact = true, .messageLineLimit = 1, .showsMessages = false}, true).empty());
    // A compact block without a line limit of its own allows two lines.
    EXPECT_EQ(recoveryFeedback({.error = E::conflict}, {.compact = true}, true)[0].items[0].lineLimit, 2);

    // A store of pending changes that cannot be read is reported, and the
    // block offers only its two ways out: nothing that would overwrite it.
    for (const EditorFacts& failed : {EditorFacts{.error = E::storageUnavailable},
                                      EditorFacts{.hasPending = true, .readError = E::storageUnavailable},
                                      EditorFacts{.readError = E::storageUnavailable}}) {
        // Both languages run through the same checks because the text is looked up by language
        // while the actions must not depend on it.
        for (const bool english : {true, false}) {
            const auto rows = recoveryFeedback(failed, full, english);
            // The report has to appear whichever field carries the error, the edit's or the
            // read's, and with or without a pending change.
            EXPECT_EQ(find(rows, "tessory.user.profile-error")->text, message(E::storageUnavailable, english));
            // Tests against a list of permitted actions, not forbidden ones, so an action added to
            // the block later fails here until someone decides on it.
            for (const auto& each : rows) {
                for (const auto& item : each.items) {
                    EXPECT_TRUE(item.action == ProfileAction::none || item.action == ProfileAction::checkPending ||
                                item.action == ProfileAction::retryLoad)
                        << item.text;
                }
            }
            EXPECT_EQ(find(rows, "tessory.user.reset-pending-storage"), nullptr);
        }
    }
    // A name that no action has maps to none, so a press that carries it has no action to run.
    EXPECT_EQ(profileActionNamed("resetPendingStorage"), ProfileAction::none);

    // Some errors share one text: the person can do the same about both, whichever of the two
    // occurred.
    EXPECT_EQ(message(E::unknownCommit, true), message(E::notFound, true));
    EXPECT_EQ(message(E::invalidBinding, false), message(E::sessionInvalid, false));
    // Walks the enumeration by number, so it relies on the values being consecutive from 0 and on
    // invalidBinding being the last. A case added after it is checked only once this bound moves.
    for (int each = 0; each <= static_cast<int>(E::invalidBinding); ++each) {
        const auto error = static_cast<E>(each);
        EXPECT_FALSE(hasChinese(message(error, true))) << toString(error);
        EXPECT_TRUE(hasChinese(message(error, false))) << toString(error);
    }
    // The notices are listed by hand, so a new one has to be added here. The message is optional
    // and is read directly, because each of these is expected to have one.
    for (const auto notice : {EditorNotice::saved, EditorNotice::cancelled, EditorNotice::savedNeedsLogin,
                              EditorNotice::localCleanupPending})
        EXPECT_FALSE(hasChinese(*noticeMessage(notice, true)));
}

TEST(ProfileRecoveryFeedbackTests, TheBlockStandsInAStackOf2WhenCompactAnd8Otherwise) {
    using E = ProfileServiceErrorCase;
    // A pending change with a notice and a read error: every item of the block at once.
    const EditorFacts everything{.hasPending = true, .readError = E::unavailable, .notice = EditorNotice::cancelled};
    struct Case {
        const char* place;
        FeedbackOptions options;
        std::size_t rows;
        double between;
    };
    // The message rows are two in each place: the notice and the error. The account page adds two
    // rows for the pending change, 2 + 2 = 4, and its short form one, 1 + 2 = 3. The other two do
    // not show the recovery action and stay at 2.
    const Case cases[] = {
        {"account page", {.showsRecoveryAction = true, .compact = false}, 4, 8},
        {"account page, short form", {.showsRecoveryAction = true, .compact = true}, 3, 2},
        {"full page", {.compact = false}, 2, 8},
        {"card form", {.compact = true, .messageLineLimit = 1}, 2, 2},
    };
    for (const auto& c : cases) {
        const auto rows = recoveryFeedback(everything, c.options, true);
        // Must stop the test on a mismatch, since front() on an empty list is undefined.
        ASSERT_EQ(rows.size(), c.rows) << c.place;
        // The first keeps the spacing of the page it stands on.
        EXPECT_LT(rows.front().spacingAbove, 0) << c.place;
        // A negative spacing means that the row keeps what its surroundings give; from the second
        // row on the block sets its own distance.
        for (std::size_t index = 1; index < rows.size(); ++index) EXPECT_EQ(rows[index].spacingAbove, c.between) << c.place;
    }
    // On the full page the block follows the page's sections at their 16 and keeps its 8 within.
    const auto page = profilePage({.english = true,
                                   .editor = {.error = E::rateLimited, .notice = EditorNotice::saved},
                                   .profile = ada(),
                                   .showsSocialNavigation = true});
    // Rows may be empty, so that is tested before the first item is read. The search goes by the
    // identifier and not by an index, which leaves the page free to gain sections above the block.
    const auto notice = std::find_if(page.rows.begin(), page.rows.end(), [](const ProfileRow& row) {
        return !row.items.empty() && row.items[0].identifier == "tessory.user.profile-notice";
    });
    ASSERT_NE(notice, page.rows.end());
    EXPECT_LT(notice->spacingAbove, 0);
    // The next row is dereferenced below, so the notice must not be the last row of the page.
    ASSERT_NE(notice + 1, page.rows.end());
    EXPECT_EQ((notice + 1)->items[0].identifier, "tessory.user.profile-error");
    EXPECT_EQ((notice + 1)->spacingAbove, 8);
}

TEST(ProfilePageTests, OnlyTheCardFormsSaveRemoveAndDetailsTabClearTheAvatarFileLine) {
    // The same action can give different answers in the two places, so inCard is half of the
    // question: save clears the line in the card and leaves it on the full page.
    struct Case {
        ProfileAction action;
        bool inCard;
        bool clears;
    };
    const Case cases[] = {
        {ProfileAction::save, true, true},          {ProfileAction::removeAvatar, true, true},
        {ProfileAction::detailsTab, true, true},    {ProfileAction::avatarTab, true, false},
        {ProfileAction::cancelChanges, true, false}, {ProfileAction::chooseAvatar, true, false},
        // The full page's own buttons never do: the next read or the edit's end does.
        {ProfileAction::save, false, false},        {ProfileAction::removeAvatar, false, false},
        {ProfileAction::cancel, false, false},      {ProfileAction::chooseAvatar, false, false},
        {ProfileAction::checkPending, false, false}, {ProfileAction::cancelChanges, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clearsAvatarFileError(c.action, c.inCard), c.clears) << toString(c.action) << (c.inCard ? " in the card" : "");
}

TEST(ProfilePageTests, TheFormFollowsTheEditorModeInEachPlace) {
    using Layout = ProfilePageContent::Layout;
    // The card decides first. Outside it the compact pages are for the plain case only: a pending
    // change, a mode other than viewing or the social navigation each lead to the full page on
    // their own.
    EXPECT_EQ(profilePageLayout({.inWorkspaceCard = true}), Layout::workspaceCard);
    EXPECT_EQ(profilePageLayout({}), Layout::compactPages);
    EXPECT_EQ(profilePageLayout({.editor = {.hasPending = true}}), Layout::fullPage);
    EXPECT_EQ(profilePageLayout({.editor = {.mode = EditorMode::editing}}), Layout::fullPage);
    EXPECT_EQ(profilePageLayout({.showsSocialNavigation = true}), Layout::fullPage);

    // The card form: which block stands first, by mode and pending change.
    struct Case {
        EditorMode mode;
        bool pending;
        std::string_view marker; // an identifier only that block has
    };
    // A pending change replaces the card form only while viewing. An edit already open keeps its
    // fields, and the code steps keep theirs, with the recovery button added to the actions.
    const std::vector<Case> card{
        {EditorMode::viewing, false, "tessory.user.profile-page"},
        {EditorMode::viewing, true, "tessory.user.profile-recover"},
        {EditorMode::editing, false, "tessory.user.edit-details-page"},
        {EditorMode::editing, true, "tessory.user.edit-details-page"},
        {EditorMode::confirmCurrent, false, "tessory.user.profile-code"},
        {EditorMode::sendNew, true, "tessory.user.send-new-code"},
        {EditorMode::confirmNew, true, "tessory.user.profile-code"},
        {EditorMode::unconfirmed, false, "tessory.user.profile-recover"},
        {EditorMode::recoveryRequired, true, "tessory.user.profile-recover"},
    };
    for (const auto& c : card) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // The page is built by a pure call from its inputs, so each mode can be set directly
        // without walking an editor through the steps before it.
        const auto rows = profilePage({.english = true,
                                       .editor = {.mode = c.mode, .hasPending = c.pending},
                                       .profile = ada(),
                                       .inWorkspaceCard = true})
                              .rows;
        EXPECT_NE(find(rows, c.marker), nullptr);
    }
    // The recovery sign-out confirmation stands in for every mode.
    const auto confirming = profilePage({.english = true,
                                         .editor = {.mode = EditorMode::confirmNew},
                                         .inWorkspaceCard = true,
                                         .recoveryLogoutCurrent = true})
                                .rows;
    EXPECT_NE(findText(confirming, "Sign out of this device?"), nullptr);
    EXPECT_EQ(find(confirming, "tessory.user.profile-code"), nullptr);

    // The full page: the edit button, the fields, the actions and the pending row by mode.
    const auto editing = profilePage({.english = true,
                                      .editor = {.mode = EditorMode::editing, .hasPending = true},
                                      .profile = ada(),
                                      .avatarReadInFlight = true})
                             .rows;
    EXPECT_NE(find(editing, "tessory.user.display-name"), nullptr);
    EXPECT_EQ(find(editing, "tessory.user.edit-profile"), nullptr);
    EXPECT_FALSE(find(editing, "tessory.user.choose-avatar")->enabled);
    EXPECT_FALSE(find(editing, "tessory.user.save-profile")->enabled);
    EXPECT_TRUE(find(editing, "tessory.user.cancel-profile")->enabled);
    EXPECT_NE(findText(editing, "Cancel changes"), nullptr);
    // Busy without a profile. The controls must be there all the same and switched off, so the
    // lookups below find each of them.
    const auto busy = profilePage({.english = true, .editor = {.mode = EditorMode::editing, .busy = true}}).rows;
    for (const auto* id : {"tessory.user.choose-avatar", "tessory.user.remove-avatar", "tessory.user.cancel-profile",
                           "tessory.user.save-profile", "tessory.user.display-name"})
        EXPECT_FALSE(find(busy, id)->enabled) << id;
    // Signing out does not wait for the editor: it stays possible while a save is under way.
    EXPECT_TRUE(find(busy, "tessory.user.logout")->enabled);
    const auto social = profilePage({.english = true, .profile = ada(), .showsSocialNavigation = true}).rows;
    EXPECT_NE(find(social, "tessory.user.edit-profile"), nullptr);
    EXPECT_NE(find(social, "tessory.user.open-friends"), nullptr);
    // The personal ID waits for the details with its placeholder and no copy.
    EXPECT_EQ(find(social, "tessory.user.friend-code")->text, "Pending");
    EXPECT_FALSE(find(social, "tessory.user.friend-code")->enabled);
    // The row appears with a pending change and is gone without one, which makes this the
    // counterpart of the check on the editing page.
    EXPECT_EQ(findText(social, "Cancel changes"), nullptr);
}

TEST(ProfilePageTests, ValueRowsSayLoadingUntilKnownAndThePersonalIDShowsItsCopy) {
    // The pages' value rows: the placeholder while loading, a copy menu once there is a value.
    const auto pages = [](bool english, std::optional<useraccounts::UserProfileDetails> details) {
        // hasEdit matters here: the account page shows the personal ID only when editing is
        // offered, so without it the lookups below would find no row.
        return profilePages({.english = english, .profile = ada(), .details = std::move(details), .hasEdit = true,
                             .showsAccountPage = true});
    };
    for (const bool english : {true, false}) {
        // No details yet, but the profile is known. The address comes from the profile and can be
        // copied at once; the ID comes from the details and has to wait.
        const auto loading = pages(english, std::nullopt);
        const auto* id = find(loading, "tessory.user.friend-code");
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(id->text, english ? "Loading\u2026" : "正在获取\u2026");
        EXPECT_EQ(id->help, id->text);
        // An empty label means no copy menu, so the placeholder cannot end up on the clipboard as
        // if it were an ID.
        EXPECT_EQ(id->copyLabel, "");
        EXPECT_EQ(find(loading, "tessory.user.profile-email")->copyLabel, english ? "Copy" : "复制");
        // The address wraps only before its "@", never inside its domain (it
        // read "ada@example.c" / "om", then "ada@example" / ".com").
        const auto* email = find(loading, "tessory.user.profile-email");
        EXPECT_EQ(email->text, "ada@example.com");
        EXPECT_TRUE(email->wraps);
        // A zero-width space is put before the "@" in the shown text alone. The text itself stays
        // the real address, and taking the breaks out of the shown one must give it back
        // unchanged.
        EXPECT_EQ(email->shownText, "ada\u200B@example.com");
        EXPECT_EQ(TextBreaks::plain(email->shownText), email->text);
    }
    useraccounts::UserProfileDetails details;
    details.profile = ada();
    details.friendCode = "QV-ABCD-2345";
    const auto loaded = pages(true, details);
    EXPECT_EQ(find(loaded, "tessory.user.friend-code")->text, "ABCD2345");
    EXPECT_EQ(find(loaded, "tessory.user.friend-code")->copyLabel, "Copy");

    // The full page's personal ID: copy, then the check until the friend code changes.
    const auto idOf = [&](std::optional<std::string> copied, std::string code, bool english) {
        // Works on a copy, so a call with another code does not change the details that the next
        // call starts from.
        auto shown = details;
        shown.friendCode = std::move(code);
        // Returns the item by value. The page is a temporary that ends with this statement, so a
        // pointer from the lookup would not outlive the call.
        return *find(profilePage({.english = english, .profile = ada(), .details = shown,
                                  .showsSocialNavigation = true, .copiedFriendCode = std::move(copied)})
                         .rows,
                     "tessory.user.friend-code");
    };
    EXPECT_FALSE(idOf(std::nullopt, "QV-ABCD-2345", true).selected);
    EXPECT_EQ(idOf(std::nullopt, "QV-ABCD-2345", true).help, "Copy");
    // The mark compares the copied friend code with the current one in full, prefix included. It
    // is therefore not a lasting flag: in the WXYZ case below the same copied value no longer
    // selects the row.
    EXPECT_TRUE(idOf("QV-ABCD-2345", "QV-ABCD-2345", true).selected);
    EXPECT_EQ(idOf("QV-ABCD-2345", "QV-ABCD-2345", true).help, "Copied");
    EXPECT_EQ(idOf("QV-ABCD-2345", "QV-ABCD-2345", false).help, "已复制");
    EXPECT_FALSE(idOf("QV-ABCD-2345", "QV-WXYZ-2345", true).selected);
    // A malformed code is a missing one: the placeholder and no copy.
    EXPECT_EQ(idOf(std::nullopt, "QV-ABCD-234I", true).text, "Pending");
    EXPECT_FALSE(idOf(std::nullopt, "QV-ABCD-234I", true).enabled);
}

TEST(ProfilePageTests, TheFullPagesDetailsCardHoldsTitledRowsAndThePersonalIDWithItsCopyAtTheEnd) {
    // An empty friendCode stands for details that have not arrived, as against a code that has
    // arrived but is malformed. Both must end in the placeholder with the copy switched off.
    struct Case {
        const char* name;
        EditorMode mode;
        bool english;
        std::optional<std::string> friendCode;
        std::vector<std::string> titles;
        std::string shownID;
        bool copyEnabled;
    };
    const std::vector<Case> cases{
        {"viewing, loaded", EditorMode::viewing, true, "QV-ABCD-2345", {"Name", "Email", "Personal ID"}, "ABCD2345", true},
        {"viewing, no details", EditorMode::viewing, true, std::nullopt, {"Name", "Email", "Personal ID"}, "Pending",
         false},
        {"editing, Chinese", EditorMode::editing, false, "QV-ABCD-2345", {"名称", "邮箱", "个人 ID"}, "ABCD2345", true},
        {"malformed code", EditorMode::viewing, true, "QV-ABCD-234I", {"Name", "Email", "Personal ID"}, "Pending", false},
    };
    for (const auto& c : cases) {
        std::optional<UserProfileDetails> details;
        // Details are built only when the row has a code; otherwise they stay empty, because a
        // missing read and an empty code are different inputs.
        if (c.friendCode) details = adaDetails(*c.friendCode);
        const auto rows = profilePage({.english = c.english,
                                       .editor = {.mode = c.mode},
                                       .profile = ada(),
                                       .details = details,
                                       .showsSocialNavigation = true})
                              .rows;
        // Finds the row that holds the personal ID at any position, so that its place at the end
        // is tested below and not assumed by the search.
        const auto card = std::find_if(rows.begin(), rows.end(), [](const ProfileRow& row) {
            return std::any_of(row.items.begin(), row.items.end(),
                               [](const ProfileItem& item) { return item.identifier == "tessory.user.friend-code"; });
        });
        ASSERT_NE(card, rows.end()) << c.name;
        // The page's own card, not the card form's dark frame.
        EXPECT_EQ(card->container, ProfileRow::Container::details) << c.name;
        // Stops here on a mismatch, since the loop indexes the items by the number of titles.
        ASSERT_EQ(card->items.size(), c.titles.size()) << c.name;
        for (std::size_t at = 0; at < c.titles.size(); ++at) {
            EXPECT_EQ(card->items[at].title, c.titles[at]) << c.name;
            // Titled rows, without the pages' symbols.
            EXPECT_EQ(card->items[at].symbol, "") << c.name;
        }
        const ProfileItem& id = card->items.back();
        EXPECT_EQ(id.kind, ProfileItem::Kind::personalID) << c.name;
        EXPECT_EQ(id.style, ProfileItem::Style::monospacedCallout) << c.name;
        EXPECT_TRUE(id.selectable) << c.name;
        // A real ID reads the same in both languages and is compared as written. "Pending" in the
        // table means the placeholder as such, so a Chinese row with it would be compared with the
        // Chinese word.
        EXPECT_EQ(id.text, c.english || c.shownID != "Pending" ? c.shownID : "待获取") << c.name;
        // The copy is the row's own button, no context menu.
        EXPECT_EQ(id.copyLabel, "") << c.name;
        // The row keeps its action and its label while there is nothing to copy; enabled alone
        // tells whether a press counts.
        EXPECT_EQ(id.action, ProfileAction::copyPersonalID) << c.name;
        EXPECT_EQ(id.enabled, c.copyEnabled) << c.name;
        EXPECT_EQ(id.actionLabel, c.english ? "Copy personal ID" : "复制个人 ID") << c.name;
    }
}

TEST(WorkspaceBusinessCardTests, TheAvatarShowsPictureInitialsOrThePersonIconAndTheCardTheGuest) {
    // The two functions look at different inputs: the avatar takes useInitials and knows nothing
    // of stored, the card takes stored and ignores useInitials. So one row can give two faces,
    // such as the icon for the avatar and initials for the card where useInitials is off.
    const struct {
        bool stored, picture, useInitials;
        std::string_view initials;
        AvatarFace avatar, card;
    } rows[] = {
        {true, true, true, "AL", AvatarFace::picture, AvatarFace::picture},
        {true, false, true, "AL", AvatarFace::initials, AvatarFace::initials},
        {true, false, true, "", AvatarFace::icon, AvatarFace::icon},
        {true, false, false, "AL", AvatarFace::icon, AvatarFace::initials},
        {false, false, true, "AL", AvatarFace::initials, AvatarFace::guest},
    };
    for (const auto& row : rows) {
        // A picture wins over initials, and empty initials fall back to the icon. The card asks
        // first whether anyone is stored: if not it shows the guest, even with "AL" at hand.
        EXPECT_EQ(userAvatarFace(row.picture, row.useInitials, row.initials), row.avatar) << row.initials;
        EXPECT_EQ(cardAvatarFace(row.stored, row.picture, row.initials), row.card) << row.initials;
    }
    EXPECT_EQ(avatarFaceName(AvatarFace::icon), "icon");
    EXPECT_EQ(avatarFaceName(AvatarFace::guest), "guest");
}

TEST(ProfilePageTests, TheCardsControlsMoveUnderThePointerAndItsIconButtonsCarryTheirDisc) {
    // A disc of 0 means that the control has none. The controls with a disc are listed as not
    // moving, so the two kinds of feedback do not appear on one control here.
    struct Look {
        const char* identifier;
        bool moves;
        bool avatar;
        double disc;
    };
    // A failed ASSERT leaves this lambda and not the test: the remaining looks of that call are
    // skipped, and the next call still runs.
    const auto check = [](const std::vector<ProfileRow>& rows, std::initializer_list<Look> looks) {
        for (const auto& look : looks) {
            SCOPED_TRACE(look.identifier);
            const auto* item = find(rows, look.identifier);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->pointerFeedback, look.moves);
            EXPECT_EQ(item->feedbackAvatar, look.avatar);
            EXPECT_EQ(item->feedbackDiameter, look.disc);
        }
    };
    // Changed step by step below, first to the avatar page and then to a drop held over it, so
    // each check builds on the state before it.
    ProfilePageInputs editing{.english = true, .editor = {.mode = EditorMode::editing}, .profile = ada(),
                              .details = adaDetails(), .inWorkspaceCard = true};
    check(profilePage(editing).rows, {{"tessory.user.edit-details-page", true, false, 0},
                                      {"tessory.user.edit-avatar-page", true, false, 0},
                                      {"tessory.user.cancel-profile", true, false, 0},
                                      {"tessory.user.save-profile", false, false, 18}});
    editing.editsAvatar = true;
    check(profilePage(editing).rows,
          {{"tessory.user.edit-choose-avatar", true, true, 0}, {"tessory.user.remove-avatar", false, false, 19}});
    // With a file held over it the avatar stops moving under the pointer but is still marked as
    // the avatar.
    editing.avatarDropTargeted = true;
    check(profilePage(editing).rows, {{"tessory.user.edit-choose-avatar", false, true, 0}});

    const ProfilePageInputs viewing{.english = true, .editor = {.mode = EditorMode::viewing}, .profile = ada(),
                                    .details = adaDetails(), .inWorkspaceCard = true};
    check(profilePage(viewing).rows, {{"tessory.user.profile-page", true, false, 0},
                                      {"tessory.user.account-page", true, false, 0},
                                      {"tessory.user.edit-profile", false, false, 18}});
    auto account = viewing;
    account.pagesShowAccount = true;
    // The same viewing card on its account page, which is where the sign-out row stands.
    check(profilePage(account).rows, {{"tessory.user.logout", true, false, 0}});
    // The pending title's sign-out has no disc; Check does not move.
    const ProfilePageInputs pending{.english = true, .editor = {.mode = EditorMode::unconfirmed}, .profile = ada(),
                                    .inWorkspaceCard = true};
    check(profilePage(pending).rows, {{"tessory.user.logout", false, false, 0},
                                      {"tessory.user.profile-recover", false, false, 0},
                                      {"tessory.user.cancel-profile", true, false, 0}});
}

TEST(ProfilePageTests, TheCardFormsVerificationStandsInAStackOf4WithItsButtons5Apart) {
    // The buttons are listed in the order in which they must appear, not merely as a set.
    struct Case {
        EditorMode mode;
        bool pending;
        std::vector<std::string> buttons;
    };
    for (const Case& row : {Case{EditorMode::confirmCurrent, false, {"tessory.user.cancel-profile", "tessory.user.action.submitCode"}},
                            Case{EditorMode::confirmNew, true,
                                 {"tessory.user.cancel-profile", "tessory.user.profile-recover", "tessory.user.action.submitCode"}},
                            Case{EditorMode::sendNew, false, {"tessory.user.cancel-profile", "tessory.user.send-new-code"}}}) {
        SCOPED_TRACE(static_cast<int>(row.mode));
        const auto rows = profilePage({.english = true, .editor = {.mode = row.mode, .hasPending = row.pending},
                                       .profile = ada(), .inWorkspaceCard = true}).rows;
        // Sending has only a title and the actions. Confirming has the code field between them,
        // which makes three rows.
        const std::size_t verification = row.mode == EditorMode::sendNew ? 2 : 3;
        // The block may be followed by other rows, so this asks for at least its own; the indexing
        // below needs them.
        ASSERT_GE(rows.size(), verification);
        EXPECT_LT(rows[0].spacingAbove, 0); // the title stands at the page's spacing
        for (std::size_t index = 1; index < verification; ++index) EXPECT_EQ(rows[index].spacingAbove, 4) << index;
        const auto& actions = rows[verification - 1];
        EXPECT_EQ(actions.spacing, 5);
        std::vector<std::string> shown;
        // The submit button carries no identifier, so it is named by its action. Without that it
        // would appear as an empty string and the comparison could not tell which button it is.
        for (const auto& item : actions.items)
            shown.push_back(item.identifier.empty() ? "tessory.user.action." + std::string(toString(item.action))
                                                    : item.identifier);
        // A pending change puts the recovery button between Cancel and Confirm, which stay first
        // and last.
        EXPECT_EQ(shown, row.buttons);
        // Whatever follows the block goes back to the spacing of the page, so the 4 does not leak
        // into the rows below.
        for (std::size_t index = verification; index < rows.size(); ++index) EXPECT_LT(rows[index].spacingAbove, 0);
    }
}

TEST(ProfilePageTests, TheCardFormsEditPagesAndVerificationRows) {
    const ProfilePageInputs editing{.english = true, .editor = {.mode = EditorMode::editing}, .profile = ada(),
                                    .inWorkspaceCard = true};
    auto rows = profilePage(editing).rows;
    EXPECT_TRUE(find(rows, "tessory.user.edit-details-page")->selected);
    EXPECT_NE(find(rows, "tessory.user.profile-email"), nullptr);
    // The fields follow their symbols; the rows' own spacings.
    EXPECT_EQ(find(rows, "tessory.user.display-name")->symbol, "person");
    EXPECT_EQ(find(rows, "tessory.user.profile-email")->symbol, "envelope");
    // Gives the row and not the item, because the spacing between controls belongs to the row.
    // Like the item lookups it points into the rows passed in and gives null when nothing matches.
    const auto rowHolding = [](const std::vector<ProfileRow>& all, std::string_view identifier) -> const ProfileRow* {
        for (const auto& each : all)
            for (const auto& item : each.items)
                if (item.identifier == identifier) return &each;
        return nullptr;
    };
    // The rows of the card form differ in their own spacing: 5 for the actions here, 4 for the
    // pending title and 6 for the avatar's row further down.
    EXPECT_EQ(rowHolding(rows, "tessory.user.save-profile")->spacing, 5);
    for (const auto mode : {EditorMode::unconfirmed, EditorMode::recoveryRequired}) {
        const auto pending = profilePage({.english = true, .editor = {.mode = mode}, .profile = ada(),
                                          .inWorkspaceCard = true}).rows;
        ASSERT_NE(rowHolding(pending, "tessory.user.profile-recover"), nullptr);
        EXPECT_EQ(rowHolding(pending, "tessory.user.logout")->spacing, 4); // the pending title
        EXPECT_EQ(rowHolding(pending, "tessory.user.profile-recover")->spacing, 5); // Check and Cancel
    }
    // Three things at once on the avatar page: a read under way, a failed file and an error from
    // the editor. That shows which of them wins in each place.
    auto avatarPage = editing;
    avatarPage.editsAvatar = true;
    avatarPage.avatarReadInFlight = true;
    avatarPage.avatarFileError = true;
    // Set so that the absence of the error row below proves something: there is an error to show,
    // and the file line keeps it back.
    avatarPage.editor.error = ProfileServiceErrorCase::invalidAvatar;
    rows = profilePage(avatarPage).rows;
    ASSERT_NE(findText(rows, "Reading image…"), nullptr);
    // The formats stand under the prompt, in the small caption's size and the secondary colour.
    EXPECT_EQ(findText(rows, "Reading image…")->caption, "PNG / JPEG");
    EXPECT_FALSE(find(rows, "tessory.user.remove-avatar")->enabled);
    // The icon buttons' frames: remove 22 x 22, save 20 x 18.
    EXPECT_EQ(find(rows, "tessory.user.remove-avatar")->frameWidth, 22);
    EXPECT_EQ(find(rows, "tessory.user.remove-avatar")->frameHeight, 22);
    EXPECT_EQ(find(rows, "tessory.user.save-profile")->frameWidth, 20);
    EXPECT_EQ(find(rows, "tessory.user.save-profile")->frameHeight, 18);
    // Saving and removing wait for the read, while choosing stays possible, so another file can be
    // picked without waiting.
    EXPECT_FALSE(find(rows, "tessory.user.save-profile")->enabled);
    EXPECT_TRUE(find(rows, "tessory.user.edit-choose-avatar")->enabled);
    EXPECT_EQ(rowHolding(rows, "tessory.user.remove-avatar")->spacing, 6);
    EXPECT_NE(findText(rows, "Could not read the image."), nullptr);
    EXPECT_EQ(findText(rows, "Could not read the image.")->style, ProfileItem::Style::secondary);
    EXPECT_EQ(find(rows, "tessory.user.profile-error"), nullptr); // hidden while the file error shows
    // The full page says it in the callout's size, secondary, in either language.
    for (const bool english : {true, false}) {
        // The full page has its own wording, with "selected" in the English, so looking for the
        // card's sentence would not find it.
        const ProfilePageInputs fullPage{.english = english, .editor = {.mode = EditorMode::editing},
                                         .profile = ada(), .avatarFileError = true};
        const auto page = profilePage(fullPage);
        const auto* line = findText(page.rows, english ? "Could not read the selected image." : "无法读取所选图片。");
        ASSERT_NE(line, nullptr) << english;
        EXPECT_EQ(line->style, ProfileItem::Style::secondaryCallout) << english;
    }
    // The full page's hero: the address under the name in the callout's size, secondary.
    {
        const ProfilePageInputs viewing{.english = true, .profile = ada(), .showsSocialNavigation = true};
        const auto page = profilePage(viewing);
        // The first item with the address, in display order. The page can show the same address
        // again in its details, so the order of the sections decides which one is read here.
        const auto* address = findText(page.rows, ada().email);
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(address->style, ProfileItem::Style::secondaryCallout);
    }

    // Confirm takes exactly eight UTF-8 bytes.
    EXPECT_FALSE(confirmEnabled("1234567"));
    EXPECT_TRUE(confirmEnabled("abcdefgh"));
    EXPECT_FALSE(confirmEnabled("1234567\xC3\xA9"));
    EXPECT_TRUE(confirmEnabled("123456\xC3\xA9"));

    // There is no profile here: the verification form stands without one. The code has eight
    // bytes, so Confirm is on although a change is pending.
    const auto pendingNew = profilePage({.english = true,
                                         .editor = {.mode = EditorMode::confirmNew, .hasPending = true},
                                         .inWorkspaceCard = true,
                                         .code = "12345678"})
                                .rows;
    EXPECT_EQ(pendingNew[0].items[0].text, "Verify new email");
    // Row 0 is the title, row 1 the code field and row 2 the buttons. Confirm is read by its
    // position because it has no identifier to look for.
    const auto& actions = pendingNew[2].items;
    ASSERT_EQ(actions.size(), 3U);
    EXPECT_EQ(actions[0].identifier, "tessory.user.cancel-profile");
    EXPECT_EQ(actions[1].identifier, "tessory.user.profile-recover");
    EXPECT_EQ(actions[2].text, "Confirm");
    EXPECT_TRUE(actions[2].enabled);
    const auto sendNew = profilePage({.english = true, .editor = {.mode = EditorMode::sendNew}, .inWorkspaceCard = true});
    EXPECT_EQ(find(sendNew.rows, "tessory.user.profile-code"), nullptr);
    EXPECT_EQ(find(sendNew.rows, "tessory.user.send-new-code")->text, "Send code");
    // The same step on the full page says where the code goes, while the card has the short label.
    // Busy switches the button off without removing it.
    const auto fullSend = profilePage({.english = true, .editor = {.mode = EditorMode::sendNew, .busy = true}});
    EXPECT_EQ(find(fullSend.rows, "tessory.user.send-new-code")->text, "Send code to new email");
    EXPECT_FALSE(find(fullSend.rows, "tessory.user.send-new-code")->enabled);
}

TEST(ProfilePageTests, ThePagesTabsRowsAndSignOutConfirmation) {
    // Neither an edit nor the account page is asked for, so this is the plain profile page. The
    // variants below start from copies of it.
    const ProfilePagesInputs base{.english = true, .profile = ada(), .details = adaDetails()};
    auto rows = profilePages(base);
    EXPECT_EQ(find(rows, "tessory.user.edit-profile"), nullptr);
    EXPECT_EQ(find(rows, "tessory.user.gender")->text, "Not specified");
    EXPECT_TRUE(find(rows, "tessory.user.profile-page")->selected);
    auto account = base;
    account.showsAccountPage = true;
    // On the account page the personal ID depends on hasEdit: it is missing here and appears once
    // hasEdit is set below, even with the edit button switched off.
    EXPECT_EQ(find(profilePages(account), "tessory.user.friend-code"), nullptr);
    account.hasEdit = true;
    account.editDisabled = true;
    rows = profilePages(account);
    EXPECT_EQ(find(rows, "tessory.user.friend-code")->text, "ABCDEFGH");
    EXPECT_FALSE(find(rows, "tessory.user.edit-profile")->enabled);
    // The first press only asks. The confirmation is a separate state, entered below through
    // logoutCurrent, and only its button carries the action that signs out.
    EXPECT_EQ(find(rows, "tessory.user.logout")->action, ProfileAction::requestSignOut);
    account.logoutCurrent = true;
    rows = profilePages(account);
    // The confirmation takes the place of the pages, tabs included, so nothing else can be pressed
    // while the question is open.
    EXPECT_EQ(find(rows, "tessory.user.profile-page"), nullptr);
    EXPECT_EQ(find(rows, "tessory.user.confirm-logout")->action, ProfileAction::confirmSignOut);
    // Without a profile there is nothing to show, and the result is an empty list and not a page
    // of placeholders.
    EXPECT_TRUE(profilePages({.english = true}).empty());
}

TEST(ProfilePageTests, EnglishShowsNoChineseInAnyFormOrMode) {
    // Goes by number up to recoveryRequired, so it counts on consecutive values with that one
    // last. A mode added after it has to move the bound to be covered.
    for (int mode = 0; mode <= static_cast<int>(EditorMode::recoveryRequired); ++mode)
        for (const bool card : {false, true})
            for (const bool avatarPage : {false, true}) {
                // One flag drives several inputs to keep the loops few: the pending change goes
                // with the odd modes, the social navigation with the full page, and the second
                // page with the file error. Both kinds of error and a notice are set in each case,
                // so the block has texts to show.
                ProfilePageInputs inputs{.english = true,
                                         .editor = {.mode = static_cast<EditorMode>(mode),
                                                    .hasPending = mode % 2 == 1,
                                                    .error = ProfileServiceErrorCase::conflict,
                                                    .readError = ProfileServiceErrorCase::unavailable,
                                                    .notice = EditorNotice::cancelled},
                                         .profile = ada(),
                                         .details = adaDetails(),
                                         .showsSocialNavigation = !card,
                                         .inWorkspaceCard = card,
                                         .avatarFileError = avatarPage,
                                         .editsAvatar = avatarPage,
                                         .pagesShowAccount = avatarPage};
                // Kept in a local because the loop walks pointers into its rows; a page built
                // inside the loop's own expression could be gone before the first item is read.
                const auto english = profilePage(inputs);
                for (const auto* item : itemsOf(english.rows)) {
                    // The three texts are joined so that one check covers the label, its title and
                    // its hover help.
                    EXPECT_FALSE(hasChinese(item->text + item->title + item->help)) << item->text;
                }
                inputs.english = false;
                const auto chineseContent = profilePage(inputs);
                bool chinese = false;
                // One Chinese text is enough. The name, the address and the ID are ASCII in both
                // languages, so not each item can have one. This also shows that the English check
                // can fail.
                for (const auto* item : itemsOf(chineseContent.rows)) chinese |= hasChinese(item->text);
                EXPECT_TRUE(chinese);
            }
    // The loops above set neither of the sign-out flags, so this form has to be checked on its
    // own.
    const auto confirmation = signOutConfirmation(true, ProfileAction::dismissSignOut, ProfileAction::confirmSignOut);
    for (const auto* item : itemsOf(confirmation)) EXPECT_FALSE(hasChinese(item->text));
}

TEST(ProfilePageTests, StalePressesEntriesAndDropsAreRefused) {
    const auto authority = adaAuthority();
    // An authority and both flags are needed. Each of the lines below takes one of them away, and
    // the press is then dropped.
    EXPECT_TRUE(runMayProceed(authority, true, true));
    EXPECT_FALSE(runMayProceed(std::nullopt, true, true));
    EXPECT_FALSE(runMayProceed(authority, false, true));
    EXPECT_FALSE(runMayProceed(authority, true, false));

    using Kind = ProfileEntry::Kind;
    // An entry leads to a step only while the editor is editing and both flags hold. A dropped
    // file goes on to the read and a choice to the file dialog; a plain edit has nothing left to
    // do once the form is open.
    EXPECT_EQ(entryFollowUp({Kind::droppedAvatar, authority, "file:///a.png"}, EditorMode::editing, true, true),
              EntryFollowUp::readDroppedFile);
    EXPECT_EQ(entryFollowUp({Kind::chooseAvatar, authority}, EditorMode::editing, true, true),
              EntryFollowUp::chooseAvatar);
    EXPECT_EQ(entryFollowUp({Kind::edit, authority}, EditorMode::editing, true, true), EntryFollowUp::nothing);
    EXPECT_EQ(entryFollowUp({Kind::droppedAvatar, authority}, EditorMode::editing, true, false),
              EntryFollowUp::nothing);
    EXPECT_EQ(entryFollowUp({Kind::chooseAvatar, authority}, EditorMode::viewing, true, true), EntryFollowUp::nothing);
    EXPECT_EQ(entryFollowUp({Kind::chooseAvatar, authority}, EditorMode::editing, false, true),
              EntryFollowUp::nothing);

    // One file and a file URL are required, besides the two flags. Two files are refused as a
    // whole and the first is not picked, and an empty drop is no drop.
    EXPECT_TRUE(avatarDropTaken({"file:///tmp/a.png"}, true, true));
    EXPECT_TRUE(avatarDropTaken({"file:///tmp/a.txt"}, true, true)); // the read judges the type
    EXPECT_FALSE(avatarDropTaken({"file:///tmp/a.png", "file:///tmp/b.png"}, true, true));
    EXPECT_FALSE(avatarDropTaken({"https://example.com/a.png"}, true, true));
    EXPECT_FALSE(avatarDropTaken({"file:///tmp/a.png"}, false, true));
    EXPECT_FALSE(avatarDropTaken({"file:///tmp/a.png"}, true, false));
    EXPECT_FALSE(avatarDropTaken({}, true, true));
    // A read ends later than it began, so its result counts only if all three conditions still
    // hold at that time; losing any one of them discards it.
    EXPECT_TRUE(avatarReadResultCurrent(true, true, true));
    EXPECT_FALSE(avatarReadResultCurrent(false, true, true));
    EXPECT_FALSE(avatarReadResultCurrent(true, false, true));
    EXPECT_FALSE(avatarReadResultCurrent(true, true, false));
    // The names have to lead back to their actions, which fails as soon as two actions share a
    // name or one has none. The bound counts on copyPersonalID being the last value.
    for (int each = 0; each <= static_cast<int>(ProfileAction::copyPersonalID); ++each) {
        const auto action = static_cast<ProfileAction>(each);
        EXPECT_EQ(profileActionNamed(toString(action)), action);
    }
}

TEST(ProfilePageTests, TheStableSectionOpensCurrentEntriesAndClaimsEachOpeningOnce) {
    using Kind = ProfileEntry::Kind;
    // The two entries differ in what they carry: the drop has the authority it was made under, and
    // the account entry has none.
    const ProfileEntry dropped{Kind::droppedAvatar, adaAuthority(), "file:///a.png"};
    const ProfileEntry account{Kind::account, std::nullopt};
    EXPECT_TRUE(stableSectionOpens(dropped, true, true, true));
    // From here each line turns off one condition. The last argument is about the entry's own
    // authority, so it stops the drop but not the account entry.
    EXPECT_FALSE(stableSectionOpens(dropped, false, true, true)); // the panel may not take focus
    EXPECT_FALSE(stableSectionOpens(dropped, true, false, true));
    EXPECT_FALSE(stableSectionOpens(dropped, true, true, false)); // the drop's sign-in is an earlier one
    EXPECT_TRUE(stableSectionOpens(account, true, true, false)); // only the section's authority counts
    EXPECT_FALSE(stableSectionOpens(account, true, false, true));
    // The first argument tells whether this opening was claimed already. A second claim is refused
    // even when the rest is in order, so one opening cannot run its follow-up twice.
    EXPECT_TRUE(stableSectionClaims(false, true));
    EXPECT_FALSE(stableSectionClaims(true, true));
    EXPECT_FALSE(stableSectionClaims(false, false));
    EXPECT_EQ(stableSectionTexts(true).back, "Back to profile card");
    EXPECT_EQ(stableSectionTexts(false).status, "已登录");
}

TEST(ProfilePageTests, TheWorkspaceCardShowsTheProfilePageAndOnlyTheSettingsPageTheStableSection) {
    using enum AccountPageBody;
    // The three inputs in the order in which the function takes them, with the body that must
    // result.
    struct Case {
        bool inWorkspaceCard, socialNavigation, profileShows;
        AccountPageBody body;
    };
    // Whether a profile shows comes first: without one the account content stands, in the card as
    // well. With one the card takes its profile page whatever the navigation is, and outside the
    // card the social navigation chooses between the account content and the stable section.
    const Case cases[] = {
        {false, false, true, stableSection},
        {true, false, true, cardProfilePage}, // no business card inside the workspace card
        {true, true, true, cardProfilePage},
        {false, true, true, accountContent},
        {false, false, false, accountContent}, // not signed in, or the session to check again
        {true, false, false, accountContent},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accountPageBody(c.inWorkspaceCard, c.socialNavigation, c.profileShows), c.body)
            << c.inWorkspaceCard << c.socialNavigation << c.profileShows;
    }
}

TEST(AvatarFileIntakeTests, ReadsOnlyRegularImageFilesWithinTheLimit) {
    testing::TemporaryDirectory folder("avatar-intake");
    // The files hold only the letter x, so the accepted ones pass by name, kind and size and not
    // by being real pictures. The stream closes when the lambda returns, so the full size is on
    // disk before anything reads it.
    const auto write = [&](const std::string& name, std::size_t size) {
        const auto path = folder.path() / name;
        std::ofstream out(path, std::ios::binary);
        const std::string bytes(size, 'x');
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    // Joins the path as it is, without percent-encoding, which is enough for the plain names in
    // the table. The name with a space and a percent sign is therefore written out encoded at the
    // end.
    const auto url = [](const std::filesystem::path& path) { return "file://" + path.string(); };
    const auto png = write("picture.png", 100);
    // The link leads to a picture that is accepted under its own name, so a refusal can only come
    // from its being a link.
    std::filesystem::create_symlink(png, folder.path() / "link.png");
    // A directory with a picture's ending, so that the ending alone is not enough.
    std::filesystem::create_directory(folder.path() / "folder.png");
    // Opening a pipe for reading normally waits for a writer, and there is none here. A reader
    // that opened it that way would hang this test and not merely fail it, so the kind of file has
    // to be settled without waiting.
    ASSERT_EQ(::mkfifo((folder.path() / "pipe.png").c_str(), 0600), 0);
    struct Case {
        std::string url;
        std::optional<std::size_t> size;
    };
    // The limit itself is allowed and one byte more is not; an empty file is refused. The ending
    // is compared without regard to case. A URL may name no host or localhost, while another host,
    // another scheme or a bare path is refused even though the file exists.
    const std::vector<Case> cases{
        {url(png), 100},
        {url(write("upper.PNG", 7)), 7},
        {url(write("photo.jpg", 9)), 9},
        {url(write("photo.jpeg", 10)), 10},
        {url(write("exact.png", kAvatarFileLimit)), kAvatarFileLimit},
        {url(write("over.png", kAvatarFileLimit + 1)), std::nullopt},
        {url(write("empty.png", 0)), std::nullopt},
        {url(write("anim.gif", 10)), std::nullopt},
        {url(write("photo.heic", 10)), std::nullopt},
        {url(write("noextension", 10)), std::nullopt},
        {url(folder.path() / "link.png"), std::nullopt},
        {url(folder.path() / "folder.png"), std::nullopt},
        {url(folder.path() / "pipe.png"), std::nullopt},
        {url(folder.path() / "missing.png"), std::nullopt},
        {"https://example.com/picture.png", std::nullopt},
        {png.string(), std::nullopt},
        {"file://elsewhere" + png.string(), std::nullopt},
        {"file://localhost" + png.string(), 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto bytes = readAvatarFile(c.url);
        // Only the size is compared, and a refused read counts as an empty size. That keeps a read
        // that gave zero bytes apart from one that gave nothing.
        EXPECT_EQ(bytes ? std::optional(bytes->size()) : std::nullopt, c.size);
    }
    // The name on disk is "a b%.png". The URL's %20 and %25 must each be decoded once; undecoded,
    // the name would point to a file that does not exist.
    write("a b%.png", 5);
    EXPECT_EQ(readAvatarFile(url(folder.path()) + "/a%20b%25.png")->size(), 5U);
}

} // namespace
} // namespace tessory::app::profileviews
