// The clipboard history values: kinds derived from the text, times in whole
// milliseconds, previews of 512 scalars, and the history order of matching.

#include "TessoryFoundation/clipboard/ClipboardCapturePolicy.hpp"
#include "TessoryFoundation/clipboard/ClipboardHistoryItem.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tessory::foundation {
namespace {

using Kind = ClipboardHistoryKind;

// Counts from the clock's epoch, so negative values give times before it.
platform::SystemTime at(std::int64_t milliseconds) {
    return platform::SystemTime(std::chrono::milliseconds(milliseconds));
}

// Every byte but the last is zero, so ids order by their argument: uuid(2) comes before uuid(3),
// which the tie-break in the matching test relies on.
platform::Uuid uuid(std::uint8_t last) {
    platform::Uuid::Storage bytes{};
    bytes[15] = last;
    return platform::Uuid(bytes);
}

TEST(ClipboardHistoryItem, LinksAreWholeWebOrMailUrls) {
    struct Case {
        std::string text;
        Kind kind;
    };
    // A link must be the entire text: a leading space, a trailing newline or words before the URL
    // make it plain text. The scheme ignores case, a port must be numeric and an IPv6 bracket must
    // be closed. The literal with the umlaut is split because a hex escape takes in every hex
    // digit after it, and the c that follows is one.
    const Case cases[] = {
        {"https://example.com/path?q=1#top", Kind::link},
        {"HTTP://EXAMPLE.COM", Kind::link},
        {"mailto:someone@example.com", Kind::link},
        {"https://[::1]:8080/", Kind::link},
        {"https://b\xC3\xBC"
         "cher.example/",
         Kind::link},
        {" https://example.com", Kind::text},
        {"https://example.com\n", Kind::text},
        {"https://example.com/a b", Kind::text},
        {"see https://example.com", Kind::text},
        {"ftp://example.com/file", Kind::text},
        {"file:///etc/passwd", Kind::text},
        {"https://example.com:port/", Kind::text},
        {"https://[::1/", Kind::text},
        {"1https://example.com", Kind::text},
        {"example.com", Kind::text},
        {"plain words", Kind::text},
    };
    for (const auto& [text, kind] : cases) {
        EXPECT_EQ(ClipboardHistoryItem(platform::Uuid(), text, at(0), false).kind, kind) << text;
    }
}

TEST(ClipboardHistoryItem, TimesAreTruncatedTowardZeroToWholeMilliseconds) {
    // 1,234.999 ms becomes 1,234.
    const auto after = ClipboardHistoryItem(uuid(1), "a", at(1'234) + std::chrono::microseconds(999), false);
    EXPECT_EQ(after.createdAt.time_since_epoch().count(), 1'234);
    // The negative side tells truncation from flooring: -1,234.999 ms must give -1,234, where
    // flooring would give -1,235.
    const auto before = ClipboardHistoryItem(uuid(1), "a", at(-1'234) - std::chrono::microseconds(999), false);
    EXPECT_EQ(before.createdAt.time_since_epoch().count(), -1'234);

    std::ostringstream printed;
    printed << after;
    EXPECT_EQ(printed.str(), "ClipboardHistoryItem(contents: redacted)");
}

TEST(ClipboardHistoryItem, PreviewsKeepTheFirst512Scalars) {
    std::string text;
    // 520 scalars of four bytes are 2,080 bytes, so the text is over the limit by eight scalars.
    for (int index = 0; index < 520; ++index) text += "\xF0\x9F\x98\x80"; // four bytes each
    const ClipboardHistoryPreview preview(ClipboardHistoryItem(uuid(1), text, at(0), true));
    // 512 scalars keep 2,048 bytes. The limit counts scalars and not bytes, so the cut falls
    // between characters and leaves valid UTF-8.
    EXPECT_EQ(preview.preview.size(), 512u * 4);
    EXPECT_TRUE(preview.favorite);
    EXPECT_EQ(ClipboardHistoryPreview(ClipboardHistoryItem(uuid(1), "short", at(0), false)).preview, "short");

    // Printed (a failing test's message, a log), a preview shows none of its text.
    std::ostringstream printed;
    printed << ClipboardHistoryPreview(ClipboardHistoryItem(uuid(1), "secret text", at(0), false));
    EXPECT_EQ(printed.str(), "ClipboardHistoryPreview(contents: redacted)");
}

TEST(ClipboardHistoryItem, MatchingFiltersAndSortsInHistoryOrder) {
    // Two items share time 10 and are listed with the higher id first, so a result that merely
    // kept the input order would be noticed.
    const std::vector<ClipboardHistoryItem> items{
        {uuid(3),
         "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
         "e",
         at(10), false},
        {uuid(2), "creme fraiche", at(10), false},
        {uuid(1), "https://example.com/creme", at(5), true},
        {uuid(4), "tea", at(20), false},
    };
    const auto ids = [](const std::vector<ClipboardHistoryItem>& list) {
        std::vector<platform::Uuid> result;
        for (const auto& item : list) result.push_back(item.id);
        return result;
    };
    // The favorite leads although it is the oldest, at 5. The rest run from newest to oldest, 20
    // before 10, and the tie at 10 goes to the lower id.
    EXPECT_EQ(ids(ClipboardHistoryItem::matching(items, "", std::nullopt, false)),
              (std::vector{uuid(1), uuid(4), uuid(2), uuid(3)}));
    // The search ignores case and accents, so CREME also finds the text spelled with è, and it
    // looks inside links too. Only tea drops out.
    EXPECT_EQ(ids(ClipboardHistoryItem::matching(items, "CREME", std::nullopt, false)),
              (std::vector{uuid(1), uuid(2), uuid(3)}));
    EXPECT_EQ(ids(ClipboardHistoryItem::matching(items, "creme", Kind::text, false)), (std::vector{uuid(2), uuid(3)}));
    // The last argument keeps favorites only; with false, favorites and others are both returned.
    EXPECT_EQ(ids(ClipboardHistoryItem::matching(items, "", std::nullopt, true)), std::vector{uuid(1)});
}

TEST(ClipboardCapturePolicy, RefusesEmptyAndOversizedTexts) {
    // The limit itself is still accepted; one byte more is refused below.
    EXPECT_NO_THROW(ClipboardCapturePolicy::validateText(std::string(ClipboardCapturePolicy::kMaximumTextBytes, 'a')));
    for (const auto& [text, code] : {std::pair{std::string(), ClipboardCaptureRejection::Case::empty},
                                     std::pair{std::string(ClipboardCapturePolicy::kMaximumTextBytes + 1, 'a'),
                                               ClipboardCaptureRejection::Case::tooLarge}}) {
        try {
            ClipboardCapturePolicy::validateText(text);
            // Without this line a text that was accepted would skip the catch block and the test
            // would pass having checked nothing.
            ADD_FAILURE() << "accepted";
        } catch (const ClipboardCaptureRejection& rejection) {
            EXPECT_EQ(rejection.errorCase(), code);
        }
    }
}

} // namespace
} // namespace tessory::foundation
