// The names the account tiles show: two accounts whose names are cut at the
// same place would read the same, and the user could not tell which is which.

#include "Surface/accounts/AccountNameElision.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

// A caption that holds `width` characters.
auto holds(qsizetype width) {
    return [width](const QString& text) { return text.size() <= width; };
}

TEST(AccountNameElisionTests, ShownNamesFitAndDiffer) {
    struct Case {
        const char* name;
        QStringList names;
        qsizetype width;
        QStringList shown;
    };
    for (const auto& c : std::vector<Case>{
             {"names that fit show whole", {"Ann", "Bob"}, 8, {"Ann", "Bob"}},
             {"a long name loses its middle", {"Flow Account 1"}, 9, {"Flow\u2026nt 1"}},
             {"names alike at the start differ at the end", {"Flow Account 1", "Flow Account 2"}, 9,
              {"Flow\u2026nt 1", "Flow\u2026nt 2"}},
             {"names alike at both ends show where they differ",
              {"alice.work.smith@example.com", "alice.home.smith@example.com"}, 12,
              {"\u2026.work.smit\u2026", "\u2026.home.smit\u2026"}},
             {"the same name twice stays the same", {"Flow Account", "Flow Account"}, 6,
              {"Flo\u2026nt", "Flo\u2026nt"}},
             {"no room shows the ellipsis", {"Flow"}, 1, {"\u2026"}},
             {"no names", {}, 5, {}},
         }) {
        const auto shown = distinctShownNames(c.names, holds(c.width));
        EXPECT_EQ(shown, c.shown) << c.name;
        for (const auto& text : shown) EXPECT_LE(text.size(), std::max<qsizetype>(c.width, 1)) << c.name;
    }
}

// Accounts whose labels read alike are told apart by their e-mails, so a
// Remove beside one of them plainly names the sign-in it removes; the others
// show nothing more.
TEST(AccountNameElisionTests, AlikeLabelsAreToldApartByTheirEmails) {
    const struct {
        const char* name;
        QStringList labels;
        QStringList emails;
        QStringList lines;
    } cases[] = {
        {"two alike of three",
         {"Alice Longname", "Bob", "Alice Longname"},
         {"alice@one.example", "bob@example.com", "alice@two.example"},
         {"alice@one.example", "", "alice@two.example"}},
        {"all different", {"Ann", "Bea"}, {"a@x", "b@x"}, {"", ""}},
        {"alike, one without an e-mail", {"Same", "Same"}, {"", "s@x"}, {"", "s@x"}},
        {"one account", {"Solo"}, {"solo@x"}, {""}},
        {"no accounts", {}, {}, {}},
        // Shown names cut alike (from names that differ whole) are alike too.
        {"cut alike", {"Flow…nt 1", "Flow…nt 1"}, {"f1@x", "f2@x"}, {"f1@x", "f2@x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tellApartLines(c.labels, c.emails), c.lines) << c.name;
    }
}

} // namespace
} // namespace tessory::app
