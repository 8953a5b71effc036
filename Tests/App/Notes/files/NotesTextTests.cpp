// The text rules of a note: the HTML body form and its limits, CR LF as one
// line break, the title.

#include "Notes/files/NotesText.hpp"
#include "Notes/records/WorkspaceNotesError.hpp"

#include <gtest/gtest.h>

namespace tessory::notes {
namespace {

// Text goes in as plain text, not HTML, so an ampersand that already looks like an entity is
// escaped again: "&amp;" comes out as "&amp;amp;". Empty text still yields the bare div pair,
// which is 11 characters long.
TEST(NotesTextTest, EncodedBodies) {
    struct Case {
        std::string text;
        std::string body;
    };
    const Case cases[] = {
        {"a<b & c>d", "<div>a&lt;b &amp; c&gt;d</div>"},
        {"line1\nline2", "<div>line1<br>line2</div>"},
        {"", "<div></div>"},
        {"&amp;", "<div>&amp;amp;</div>"},
    };
    for (const auto& c : cases) EXPECT_EQ(encodedHTML(c.text), c.body) << c.text;
}

TEST(NotesTextTest, WriteLimitsCountCharacters) {
    const auto tooLarge = [](const std::string& text) {
        try {
            encodedHTML(text);
            return false;
        } catch (const WorkspaceNotesError& error) {
            // Any other WorkspaceNotesError case returns false and so reads as "fits".
            return error.errorCase() == WorkspaceNotesError::Case::contentTooLarge;
        }
    };
    EXPECT_TRUE(tooLarge(std::string(65'536, 'a'))) << "the div tags push the body past the limit";
    // The two tags take 5 + 6 = 11 characters: 65,525 + 11 is exactly 65,536 and passes, while one
    // more character makes 65,537 and is refused.
    EXPECT_FALSE(tooLarge(std::string(65'525, 'a')));
    EXPECT_TRUE(tooLarge(std::string(65'526, 'a')));
    // Each ampersand becomes five characters, so 20,000 of them make 100,000 before the tags.
    EXPECT_TRUE(tooLarge(std::string(20'000, '&'))) << "escaping grows the body past the limit";
    // Characters, not bytes: 65,525 four-byte characters fit.
    std::string wide;
    // This is 262,100 bytes, and twice 65,525 in UTF-16 units, so a limit counted either way would
    // refuse it.
    for (int index = 0; index < 65'525; ++index) wide += "\xF0\x9F\x98\x80";
    EXPECT_FALSE(tooLarge(wide));
}

TEST(NotesTextTest, CarriageReturnLineFeedIsOneLineBreak) {
    struct Case {
        std::string text;
        std::string normalized;
    };
    const Case cases[] = {
        {"a\r\nb", "a\nb"},
        {"a\r\n\r\nb\r\n", "a\n\nb\n"},
        {"a\rb", "a\rb"},
        {"a\n\rb", "a\n\rb"},
        {"\r", "\r"},
    };
    // A lone CR stays, and so does one that follows the LF; only CR directly before LF is folded.
    for (const auto& c : cases) EXPECT_EQ(normalizedLineBreaks(c.text), c.normalized);
    EXPECT_EQ(encodedHTML(normalizedLineBreaks("x\r\ny")), "<div>x<br>y</div>");
}

TEST(NotesTextTest, Titles) {
    // The title is the first line that is not blank, trimmed at both ends; text of blanks alone
    // gives an empty title.
    EXPECT_EQ(noteTitle("Groceries\nmilk"), "Groceries");
    EXPECT_EQ(noteTitle("\n  \n  Plan  \nrest"), "Plan");
    EXPECT_EQ(noteTitle(" \n\t"), "");
    EXPECT_EQ(noteTitle(std::string(200, 'x')), std::string(160, 'x'));
}

TEST(NotesTextTest, ReadBackConfirmation) {
    EXPECT_TRUE(confirmsWrittenText("abc", "abc"));
    // Exactly one extra line break at the end of the first argument is tolerated; a second one, a
    // trailing space or lost text is not.
    EXPECT_TRUE(confirmsWrittenText("abc\n", "abc"));
    EXPECT_FALSE(confirmsWrittenText("abc\n\n", "abc"));
    EXPECT_FALSE(confirmsWrittenText("abc ", "abc"));
    EXPECT_FALSE(confirmsWrittenText("ab", "abc"));
}

} // namespace
} // namespace tessory::notes
