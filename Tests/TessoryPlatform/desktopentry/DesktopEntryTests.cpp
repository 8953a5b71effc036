// The desktop entry reader decides which program a click starts: Exec must be
// split exactly as the quoting rules say with every field code gone, a file
// that is not plainly one regular entry must be refused before parsing, and
// only the "[Desktop Entry]" group may supply the program.

#include "TessoryPlatform/desktopentry/DesktopEntry.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace tessory::platform {
namespace {

using Arguments = std::vector<std::string>;

// The raw text sits one general escape level above what the splitter sees: it is written as in the
// file, so a row covers both decoding steps. The name is printed on failure, as the rows share one
// loop.
struct ExecCase {
    const char* name;
    const char* raw; // as written after "Exec="
    Arguments expected;
};

TEST(DesktopEntryTests, ExecIsSplitByTheQuotingRulesWithFieldCodesRemoved) {
    // General escapes are undone first, then the quoting rules apply. In "quoted escapes" the text
    // a\\"b\\\\c first becomes a\"b\\c and then a"b\c. In "escape written once" \" is no general
    // escape, so it passes the first step unchanged and still ends as a plain quote. A word that
    // is just a field code gives no argument, while --file=%f leaves "--file=" and "" gives an
    // empty argument, so an empty result alone must not decide whether a word is dropped.
    const ExecCase cases[] = {
        {"plain", "/usr/bin/app --flag", {"/usr/bin/app", "--flag"}},
        {"blanks collapse", "app   a\t b", {"app", "a", "b"}},
        {"lone field codes vanish", "app %U --new %f %F %u %i %c %k", {"app", "--new"}},
        {"deprecated codes vanish", "app %d %D %n %N %v %m", {"app"}},
        {"embedded code removed", "app --file=%f", {"app", "--file="}},
        {"percent literal", "app 100%%", {"app", "100%"}},
        {"quoted keeps spaces", R"(app "two words" x)", {"app", "two words", "x"}},
        {"quoted escapes", R"(app "a\\"b\\\\c\\$d\\`e")", {"app", "a\"b\\c$d`e"}},
        {"escape written once", R"(app "x\"y")", {"app", "x\"y"}},
        {"empty quoted argument kept", R"(app "")", {"app", ""}},
        {"general escapes decode before the split", R"(app\sname arg)", {"app", "name", "arg"}},
        {"shell words are plain text", "sh -c echo;rm", {"sh", "-c", "echo;rm"}},
        {"quote joins with text", R"(app pre"fix")", {"app", "prefix"}},
    };
    for (const auto& testCase : cases) {
        DesktopEntry entry = parseDesktopEntry(std::string("[Desktop Entry]\nExec=") + testCase.raw + "\n");
        const auto arguments = entry.execArguments();
        // An assertion that ends the test is needed here because the next line dereferences the
        // result.
        ASSERT_TRUE(arguments) << testCase.name;
        EXPECT_EQ(*arguments, testCase.expected) << testCase.name;
    }
}

TEST(DesktopEntryTests, ExecThatCannotBeReadSafelyIsRefused) {
    // An empty argument is allowed later in the line, as the table above shows, but not as the
    // program, so "" arg is refused. "%U" is well formed and fails just because removing the code
    // leaves no program.
    const char* refused[] = {
        "app %x",          // unknown field code
        "app %",           // code cut off
        R"(app "open)",    // unterminated quote
        R"(app \x)",       // stray backslash outside quotes
        R"(app "bad\q")",  // unknown escape inside quotes
        "%U",              // nothing left
        "   ",             // nothing at all
        R"("" arg)",       // empty program
    };
    for (const char* raw : refused) {
        // Parsing stands outside the try block: the entry itself must parse, and the refusal has
        // to come from execArguments().
        DesktopEntry entry = parseDesktopEntry(std::string("[Desktop Entry]\nExec=") + raw + "\n");
        try {
            (void)entry.execArguments();
            ADD_FAILURE() << raw;
        } catch (const DesktopEntryError& error) {
            EXPECT_EQ(error.errorCase(), DesktopEntryErrorCase::invalidExec) << raw;
        }
    }
    // A missing Exec key is no error: the result is empty and nothing is thrown, unlike an Exec
    // that holds blanks alone.
    EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nName=x\n").execArguments());
}

TEST(DesktopEntryTests, OnlyTheDesktopEntryGroupCountsAndStructureIsStrict) {
    // The text mixes a comment and a blank line before the group, a CRLF ending, spaces around "="
    // and a localised key, which must all be accepted. The second Exec and Name lie in another
    // group, so they neither count as duplicates nor replace the first ones.
    const auto entry = parseDesktopEntry(
        "# comment\n\n[Desktop Entry]\r\nName = Calculator\nName[de]=Rechner\nExec=calc\n"
        "Hidden=true\nNoDisplay=yes\n[Desktop Action evil]\nExec=rm -rf /\nName=Other\n");
    EXPECT_EQ(entry.stringValue("Name"), "Calculator");
    EXPECT_EQ(entry.stringValue("Name[de]"), "Rechner");
    EXPECT_EQ(entry.execArguments(), (Arguments{"calc"}));
    EXPECT_TRUE(entry.booleanValue("Hidden"));
    // "yes" is not read as true, and the absent Terminal key below also gives false.
    EXPECT_FALSE(entry.booleanValue("NoDisplay"));
    EXPECT_FALSE(entry.booleanValue("Terminal"));

    // The group must come first, so a "[Desktop Entry]" after another group or after a key still
    // counts as missing. Repeated groups are refused even when their name is not the one being
    // read. The row with a zero byte gives its length, 16 bytes for the header line and 9 for the
    // next, because a string built without it would end at "Name=a" and be accepted.
    const std::pair<std::string, DesktopEntryErrorCase> refused[] = {
        {"Name=x\n[Desktop Entry]\n", DesktopEntryErrorCase::missingDesktopEntryGroup},
        {"[Other]\n[Desktop Entry]\n", DesktopEntryErrorCase::missingDesktopEntryGroup},
        {"", DesktopEntryErrorCase::missingDesktopEntryGroup},
        {"[Desktop Entry]\nExec=a\nExec=b\n", DesktopEntryErrorCase::duplicateKey},
        {"[Desktop Entry]\n[A]\n[A]\n", DesktopEntryErrorCase::duplicateGroup},
        {"[Desktop Entry]\n[Desktop Entry]\n", DesktopEntryErrorCase::duplicateGroup},
        {"[Desktop Entry]\njust text\n", DesktopEntryErrorCase::malformedLine},
        {"[Desktop Entry]\nBad Key=x\n", DesktopEntryErrorCase::malformedLine},
        {"[Desktop Entry]\n=x\n", DesktopEntryErrorCase::malformedLine},
        {"[Desktop Entry\n", DesktopEntryErrorCase::malformedLine},
        {"[Desktop Entry]\nName=\xff\n", DesktopEntryErrorCase::invalidEncoding},
        {std::string("[Desktop Entry]\nName=a\0b\n", 25), DesktopEntryErrorCase::invalidEncoding},
    };
    for (const auto& [text, expected] : refused) {
        try {
            (void)parseDesktopEntry(text);
            ADD_FAILURE() << text;
        } catch (const DesktopEntryError& error) {
            EXPECT_EQ(error.errorCase(), expected) << text;
        }
    }
}

TEST(DesktopEntryTests, OnlyARegularFileWithinTheCapIsRead) {
    tessory::testing::TemporaryDirectory folder("tessory-desktop-entry");
    const auto good = folder / "good.desktop";
    // The unnamed stream is destroyed at the end of this statement, so the contents are on file
    // before the read below.
    std::ofstream(good) << "[Desktop Entry]\nType=Application\nExec=/bin/true\n";
    ASSERT_TRUE(readDesktopEntryFile(good));
    EXPECT_FALSE(readDesktopEntryFile(folder / "absent.desktop"));

    const auto link = folder / "link.desktop";
    // The link leads to the file that was just accepted, so a refusal can come from the link
    // alone.
    std::filesystem::create_symlink(good, link);
    const auto fifo = folder / "fifo.desktop";
    // Nothing ever writes to this FIFO, so an ordinary read-only open would wait without end and
    // hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto large = folder / "large.desktop";
    {
        std::ofstream out(large);
        out << "[Desktop Entry]\n";
        // The value alone fills the cap, so the header, the key and the line end put the file 25
        // bytes over it.
        out << "Comment=" << std::string(kMaximumDesktopEntryBytes, 'x') << "\n";
    }
    const auto exact = folder / "exact.desktop";
    {
        std::string text = "[Desktop Entry]\nComment=";
        // The text is 24 bytes long here. Filling up to the cap less 24 and less 1 for the line
        // end gives a file of exactly the cap, which must still be accepted.
        text += std::string(kMaximumDesktopEntryBytes - text.size() - 1, 'y');
        text += "\n";
        std::ofstream(exact) << text;
    }
    EXPECT_TRUE(readDesktopEntryFile(exact));

    const std::pair<std::filesystem::path, DesktopEntryErrorCase> refused[] = {
        {link, DesktopEntryErrorCase::notRegularFile},
        {fifo, DesktopEntryErrorCase::notRegularFile}, // opened without blocking, then refused
        {folder.path(), DesktopEntryErrorCase::notRegularFile},
        {large, DesktopEntryErrorCase::tooLarge},
    };
    for (const auto& [path, expected] : refused) {
        try {
            (void)readDesktopEntryFile(path);
            ADD_FAILURE() << path.filename();
        } catch (const DesktopEntryError& error) {
            EXPECT_EQ(error.errorCase(), expected) << path.filename();
        }
    }
}

} // namespace
} // namespace tessory::platform
