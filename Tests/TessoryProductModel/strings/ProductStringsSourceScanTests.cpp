// Every Chinese text the code looks up has its English row: scans Sources/ and
// App/ for string literals passed directly to ProductStrings::text or
// ProductStrings::source and fails for any literal the table does not hold.
// To clear a finding, add the row to ProductStringsTable.cpp.

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tessory::product {
namespace {

namespace fs = std::filesystem;

// Going up twice assumes TESSORY_TEST_SOURCE_DIR lies exactly two levels below the root and has no
// trailing slash, since parent_path of "a/b/" removes only the slash.
fs::path repositoryRoot() { return fs::path(TESSORY_TEST_SOURCE_DIR).parent_path().parent_path(); }

// The text of one lookup call after its adjacent literals are joined. line is 1-based and is that
// of the opening quote, which may be below the call itself.
struct LookupLiteral {
    std::string file;
    std::size_t line = 0;
    std::string text;
    // The literal uses an escape this scan does not decode.
    bool unreadable = false;
};

// Decodes a run of adjacent plain string literals starting at `at` (the
// opening quote); advances `at` past them.
LookupLiteral readLiterals(std::string_view contents, std::size_t& at) {
    LookupLiteral literal;
    // Each pass reads one literal, so "缓存 " followed by "· " on the next line gives the single key
    // "缓存 · ", joined as the compiler joins them.
    while (at < contents.size() && contents[at] == '"') {
        ++at;
        // Stopping at a line break keeps a literal without a closing quote from swallowing the
        // rest of the file.
        while (at < contents.size() && contents[at] != '"' && contents[at] != '\n') {
            char character = contents[at++];
            if (character == '\\' && at < contents.size()) {
                switch (const char escaped = contents[at++]) {
                case '\\': character = '\\'; break;
                case '"': character = '"'; break;
                case '\'': character = '\''; break;
                case 'n': character = '\n'; break;
                case 't': character = '\t'; break;
                // An escape such as \x41 leaves "x41" in text, which is not what the program would
                // look up. The flag makes findingsOf report the place without searching the table.
                default:
                    literal.unreadable = true;
                    character = escaped;
                    break;
                }
            }
            literal.text += character;
        }
        if (at < contents.size() && contents[at] == '"') ++at;
        // Only white space may separate joined literals; if anything else follows, at stays just
        // past the last closing quote.
        const std::size_t next = contents.find_first_not_of(" \t\r\n", at);
        if (next == std::string_view::npos || contents[next] != '"') break;
        at = next;
    }
    return literal;
}

std::vector<LookupLiteral> lookupLiterals(const std::string& file, std::string_view contents) {
    std::vector<LookupLiteral> literals;
    // Matching is on raw characters: the name and parenthesis must be written exactly like this,
    // and a call inside a comment counts as well.
    for (const std::string_view call : {"ProductStrings::text(", "ProductStrings::source("}) {
        for (std::size_t found = contents.find(call); found != std::string_view::npos;
             found = contents.find(call, found + 1)) {
            std::size_t at = contents.find_first_not_of(" \t\r\n", found + call.size());
            if (at == std::string_view::npos || contents[at] != '"') continue; // not a literal: not checked here
            // The line has to be counted before readLiterals runs, because that moves at past the
            // whole run.
            const std::size_t line =
                1 + static_cast<std::size_t>(std::count(contents.begin(), contents.begin() + at, '\n'));
            LookupLiteral literal = readLiterals(contents, at);
            literal.file = file;
            literal.line = line;
            literals.push_back(std::move(literal));
        }
    }
    // The text calls are all collected before the source calls, so this sort is what puts findings
    // in line order.
    std::sort(literals.begin(), literals.end(),
              [](const auto& left, const auto& right) { return left.line < right.line; });
    return literals;
}

std::vector<LookupLiteral> repositoryLookupLiterals() {
    const fs::path root = repositoryRoot();
    std::vector<LookupLiteral> literals;
    for (const char* folder : {"Sources", "App"}) {
        // A missing folder adds nothing, so a wrong root would give an empty list; the second test
        // below fails in that case.
        if (!fs::is_directory(root / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
            std::ifstream stream(entry.path(), std::ios::binary);
            std::ostringstream contents;
            contents << stream.rdbuf();
            // Forward slashes on every platform let the test below compare the file name as plain
            // text.
            auto found = lookupLiterals(entry.path().lexically_relative(root).generic_string(), contents.str());
            literals.insert(literals.end(), found.begin(), found.end());
        }
    }
    return literals;
}

std::vector<std::string> findingsOf(const std::vector<LookupLiteral>& literals) {
    std::vector<std::string> findings;
    for (const auto& literal : literals) {
        const std::string place = literal.file + ":" + std::to_string(literal.line);
        if (literal.unreadable) {
            findings.push_back(place + ": literal with an escape the scan cannot read");
        } else if (!ProductStrings::english(literal.text)) {
            findings.push_back(place + ": no English row for \"" + literal.text + "\"");
        }
    }
    return findings;
}

TEST(ProductStringsSourceScanTests, EveryLookedUpLiteralHasAnEnglishRow) {
    const auto findings = findingsOf(repositoryLookupLiterals());
    std::ostringstream report;
    for (const auto& finding : findings) report << "\n  " << finding;
    EXPECT_TRUE(findings.empty()) << findings.size() << " text(s) without English:" << report.str();
}

TEST(ProductStringsSourceScanTests, TheScanSeesTheRepositoryAndCatchesAMissingRow) {
    const auto literals = repositoryLookupLiterals();
    // Unless a known literal turns up in a known file, a scan that read nothing would report no
    // findings and pass.
    EXPECT_TRUE(std::any_of(literals.begin(), literals.end(), [](const LookupLiteral& literal) {
        return literal.file == "Sources/TessoryProductModel/preferences/ProductBuildInfo.cpp" &&
            literal.text == "正式版";
    }));

    const std::string snippet = "auto a = ProductStrings::text(\"保存\", language);\n"
                                "auto b = ProductStrings::text(\n    \"缓存 \"\n    \"· \", language);\n"
                                "auto c = ProductStrings::source(\"没有这一行\");\n"
                                "auto d = ProductStrings::text(variable, language);\n"
                                "auto e = ProductStrings::text(\"\\x41\", language);\n";
    const auto found = lookupLiterals("Injected.cpp", snippet);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[1].text, "缓存 · ");
    EXPECT_EQ(findingsOf(found),
              (std::vector<std::string>{
                  "Injected.cpp:5: no English row for \"没有这一行\"",
                  "Injected.cpp:7: literal with an escape the scan cannot read",
              }));
}

} // namespace
} // namespace tessory::product
