// The home tile's values: rows or the button to the page, when rows may be
// clicked, and a colour that stays with its item.

#include "ClipboardHistory/home/ClipboardHomeTile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace tessory::clipboard {
namespace {

using product::ProductLanguage;

// Builds a UUID whose first byte is exactly the given value by overwriting the first two hex
// digits: 255 gives "FF", 5 gives "05". The template is already a well-formed identifier and only
// hex digits replace its digits, which is what lets the parse result be dereferenced unchecked.
platform::Uuid idStartingWith(std::uint8_t first, std::uint8_t rest = 0x11) {
    std::string text = "00000000-0000-4000-8000-000000000000";
    const char* hex = "0123456789ABCDEF";
    text[0] = hex[first >> 4];
    text[1] = hex[first & 15];
    // Only the low four bits of the second argument are kept, in the last digit: the default 0x11
    // ends the identifier in 1, and 0x5 ends it in 5.
    text[35] = hex[rest & 15];
    return *platform::Uuid::parse(text);
}

// The empty braces leave the saved time at its default, so tests that care about the time build
// the item themselves.
foundation::ClipboardHistoryPreview preview(const platform::Uuid& id, std::string text) {
    return {id, std::move(text), foundation::ClipboardHistoryKind::text, {}, false};
}

TEST(ClipboardHomeTile, WithoutRowsTheTileOffersThePage) {
    const struct {
        bool available;
        bool withItems;
        ProductLanguage language;
        std::string text;
    } cases[] = {
        {true, false, ProductLanguage::simplifiedChinese, "暂无已保存文字"},
        {false, false, ProductLanguage::simplifiedChinese, "查看已保存文字"},
        // Unavailable wins over rows the service still holds.
        {false, true, ProductLanguage::simplifiedChinese, "查看已保存文字"},
        {true, false, ProductLanguage::english, "No saved text"},
    };
    for (const auto& [available, withItems, language, text] : cases) {
        ClipboardHomeTileInputs inputs;
        inputs.homeAvailable = available;
        if (withItems) inputs.homeItems = {preview(idStartingWith(1), "kept")};
        inputs.language = language;
        const auto values = clipboardHomeTile(inputs);
        EXPECT_TRUE(values.rows.empty());
        EXPECT_EQ(values.emptyStateText, text);
    }
}

// The way to the page is the list's one entry: at its top, however tall
// the card, centred across it, its label inset 10 on every side.
TEST(ClipboardHomeTile, TheWayToThePageStandsAtTheTopOfTheList) {
    // The expected width is the label plus 20, capped at the card, and the left edge is half of
    // what remains: 100 + 20 = 120, then (300 - 120) / 2 = 90. The height is 16 + 20 = 36 in each
    // case. A label of 200 would need 220 and is held to 120, and a card of width 0 gives width 0
    // and not a negative left edge.
    const struct {
        const char* name;
        double tileWidth, labelWidth, labelHeight;
        foundation::WorkspaceRect place;
    } cases[] = {
        {"a label narrower than the card", 300, 100, 16, {.x = 90, .y = 0, .width = 120, .height = 36}},
        {"a label as wide as the card less its inset", 300, 280, 16, {.x = 0, .y = 0, .width = 300, .height = 36}},
        {"a label wider than the card", 120, 200, 16, {.x = 0, .y = 0, .width = 120, .height = 36}},
        {"a card not laid out yet", 0, 100, 16, {.x = 0, .y = 0, .width = 0, .height = 36}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(clipboardHomeEmptyStatePlace(row.tileWidth, row.labelWidth, row.labelHeight), row.place);
    }
}

TEST(ClipboardHomeTile, RowsAreClickableOnlyWhenNothingElseRuns) {
    ClipboardHomeTileInputs allowed;
    allowed.homeAvailable = true;
    allowed.homeCopyAllowed = true;
    allowed.homeItems = {preview(idStartingWith(7), "a\r\nb\tc")};
    EXPECT_TRUE(clipboardHomeTile(allowed).rowsEnabled);
    // Pointers to members let one loop raise each flag alone, so a failure cannot be hidden by
    // another flag that also blocks. A new blocking flag needs its own entry here.
    const std::vector<bool ClipboardHomeTileInputs::*> blockers = {
        &ClipboardHomeTileInputs::busy,        &ClipboardHomeTileInputs::providerBusy,
        &ClipboardHomeTileInputs::searching,   &ClipboardHomeTileInputs::homeLoading,
        &ClipboardHomeTileInputs::homeCopyPending};
    for (const auto blocker : blockers) {
        // A fresh copy for each flag keeps the one raised before from carrying over.
        auto inputs = allowed;
        inputs.*blocker = true;
        EXPECT_FALSE(clipboardHomeTile(inputs).rowsEnabled);
    }
    // This flag works the other way round from the blockers, since clicks need it true, so it is
    // checked apart from them.
    auto refused = allowed;
    refused.homeCopyAllowed = false;
    EXPECT_FALSE(clipboardHomeTile(refused).rowsEnabled);

    const auto values = clipboardHomeTile(allowed);
    ASSERT_EQ(values.rows.size(), 1u);
    const auto& row = values.rows[0];
    // Each control character becomes one space: the carriage return and the line feed give two,
    // the tab gives one.
    EXPECT_EQ(row.text, "a  b c");
    EXPECT_EQ(row.contentIdentifier, "tessory.clipboard.home.content." + row.id.uuidString());
    EXPECT_EQ(row.copyIdentifier, "tessory.clipboard.home.copy." + row.id.uuidString());
    // Only the length is compared, because the text itself depends on the time zone of the machine
    // running the test.
    EXPECT_EQ(row.savedTime.size(), std::string("yyyy-MM-dd HH:mm:ss").size());
}

// The five colours repeat with the first byte modulo 5: 5 returns to the colour of 0, and so does
// 255, which is 51 times 5.
TEST(ClipboardHomeTile, AnItemsColourFollowsItsFirstByte) {
    const struct {
        std::uint8_t first;
        ClipboardRowColor color;
    } cases[] = {
        {0, {0.22, 0.34, 0.47}}, {1, {0.38, 0.29, 0.48}}, {2, {0.20, 0.39, 0.37}},
        {3, {0.46, 0.33, 0.26}}, {4, {0.43, 0.28, 0.37}}, {5, {0.22, 0.34, 0.47}},
        {255, {0.22, 0.34, 0.47}},
    };
    for (const auto& [first, color] : cases) {
        EXPECT_EQ(clipboardRowColor(idStartingWith(first)), color) << int(first);
        // The rest of the identifier plays no part.
        EXPECT_EQ(clipboardRowColor(idStartingWith(first, 0x5)), color);
    }
}

// The saved time in the zone the system has at each call, seconds cut off,
// the same text the page's rows show.
TEST(ClipboardHomeTile, TheSavedTimeFollowsTheZoneAsItChanges) {
    const char* before = std::getenv("TZ");
    // The value is copied because a later setenv may invalidate the pointer getenv returned. An
    // empty optional records that the variable was not set at all, which differs from being set to
    // an empty text.
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    // This is 23:30:00.999 UTC on the last day of 2026, so rounding in place of cutting would show
    // 23:30:01.
    const foundation::ClipboardHistoryTime lateOnNewYearsEve{std::chrono::milliseconds(1'798'759'800'999)};
    // POSIX zone texts count hours west of Greenwich, so "CST-8" is eight hours ahead and crosses
    // into the new year, while "EST5" is five behind. UTC comes back at the end to catch a zone
    // kept from an earlier call.
    const struct {
        const char* zone;
        const char* shown;
    } cases[] = {{"UTC0", "2026-12-31 23:30:00"},
                 {"CST-8", "2027-01-01 07:30:00"},
                 {"EST5", "2026-12-31 18:30:00"},
                 {"UTC0", "2026-12-31 23:30:00"}};
    for (const auto& [zone, shown] : cases) {
        ::setenv("TZ", zone, 1);
        // The test does not call tzset after changing the variable, so the formatter has to notice
        // the new zone itself.
        EXPECT_EQ(savedTimeFormatter(lateOnNewYearsEve), shown) << zone;
        const auto tile = clipboardHomeTile(
            {.homeAvailable = true,
             .homeItems = {{idStartingWith(0x10), "a", foundation::ClipboardHistoryKind::text, lateOnNewYearsEve, false}}});
        ASSERT_EQ(tile.rows.size(), 1u);
        EXPECT_EQ(tile.rows.front().savedTime, shown) << zone;
    }
    // The environment belongs to the whole process, so the earlier zone is put back for the tests
    // that run after this one.
    if (kept)
        ::setenv("TZ", kept->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// A scroll reports the row now at the top of the list (34 high, 4 apart),
// or none where no row stands there.
TEST(ClipboardHomeTile, TheRowAtTheTopOfAScrollOrNone) {
    // Rows start 38 apart (34 high plus the gap of 4), and a row gives way to the next once more
    // than half its height has gone: 17 still reports row 0, 18 reports row 1. The last of five
    // starts at 4 * 38 = 152, so 170, which is 18 past it, reports none. The huge offset and the
    // NaN matter because converting either to an integer is undefined in C++.
    const struct {
        const char* name;
        double offset;
        std::size_t rows;
        std::optional<std::size_t> top;
    } cases[] = {
        {"at rest on the first", 0, 5, 0},
        {"an overshoot above the first", -12, 5, 0},
        {"the first still half in view", 17, 5, 0},
        {"the first less than half in view", 18, 5, 1},
        {"in the gap below the first", 36, 5, 1},
        {"on the third", 76, 5, 2},
        {"the last", 152, 5, 4},
        {"past the last", 170, 5, std::nullopt},
        {"far past the last", 1e300, 5, std::nullopt},
        {"no rows", 0, 0, std::nullopt},
        {"no offset that is a number", std::nan(""), 5, std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(clipboardHomeRowAtTop(row.offset, row.rows, 34, 4), row.top) << row.name;
    }
}

} // namespace
} // namespace tessory::clipboard
