// The official-install input rules, one table of values per rule with the
// case each gives ("" for accepted).

#include "CollaborationHostCompanion/planning/OfficialInstallSafety.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::hostcompanion {
namespace {

using Rule = std::function<void(std::string_view)>;

// Turns the result of a void rule into text, so that acceptance and refusal can be compared by the
// same EXPECT_EQ. Only OfficialInstallValidationError counts as a refusal. Another exception type
// leaves this function and ends the test, and the rows after it are then not run.
std::string outcomeOfRule(const Rule& rule, std::string_view value) {
    try {
        // The rules return nothing, so coming back from this call without a throw is the only sign
        // that the value was accepted.
        rule(value);
        // The empty string is reserved for acceptance, which is why each refusing row of the table
        // names a non-empty code.
        return "";
    } catch (const OfficialInstallValidationError& error) {
        // The return type is std::string, so the text is copied before the caught error is
        // destroyed at the end of the handler.
        return error.what();
    }
}

// Rows are independent of each other: each names its own rule and value, and no state passes
// between them, so a row can be added or moved freely.
TEST(OfficialInstallSafetyTests, EachRuleAcceptsAndRefusesAsItsTableSays) {
    // Exactly 128 characters, the longest identifier the table accepts. The next row appends one
    // "a" to make 129 and expects unsafe_value, so the pair pins the limit from both sides.
    const std::string name128(128, 'a');
    // Limits are shown by neighbouring lengths: a public value passes at 256 and fails at 257, and
    // a hex digest passes at 40 and 64 but fails at 39, 41 and 63. The code depends on the rule as
    // well as on the value. "a..b" is unsafe_value for an identifier or a ref but invalid_argv for
    // argv, and an empty value is oversized_fixture for the public rule, unsafe_value for an
    // identifier and invalid_argv for argv.
    const struct {
        // Used only as a label in the failure message. The function that runs is the one in check,
        // so the two must be kept in step by hand when a row is added.
        const char* rule;
        // Wrapping in std::function gives the different validators one type, so a single array can
        // hold them. They are named without an object, so a validator listed here must be callable
        // with the value alone.
        Rule check;
        // An owning string, not a view: rows such as std::string(257, 'x') are built from
        // temporaries, and the std::string_view handed to the rule must point at bytes that
        // outlive the call.
        std::string value;
        // Compared with the whole of what(), so rewording an error code breaks the rows that
        // expect it. A row also fails when the value is refused, but under a different code.
        std::string outcome;
    } cases[] = {
        {"identifier", OfficialInstallSafety::validateIdentifier, "owner/repo-1.2_x@y+z", ""},
        {"identifier", OfficialInstallSafety::validateIdentifier, name128, ""},
        {"identifier", OfficialInstallSafety::validateIdentifier, name128 + "a", "unsafe_value"},
        {"identifier", OfficialInstallSafety::validateIdentifier, "-a", "unsafe_value"},
        {"identifier", OfficialInstallSafety::validateIdentifier, ".a", "unsafe_value"},
        {"identifier", OfficialInstallSafety::validateIdentifier, "@a", "unsafe_value"},
        {"identifier", OfficialInstallSafety::validateIdentifier, "a b", "unsafe_value"},
        {"identifier", OfficialInstallSafety::validateIdentifier, "a..b", "unsafe_value"},
        {"identifier", OfficialInstallSafety::validateIdentifier, "a//b", "unsafe_value"},
        {"identifier", OfficialInstallSafety::validateIdentifier, "myTOKENs", "unsafe_value"},
        {"identifier", OfficialInstallSafety::validateIdentifier, "Users/repo", "unsafe_value"},
        {"identifier", OfficialInstallSafety::validateIdentifier, "", "unsafe_value"},
        {"public", OfficialInstallSafety::validatePublicValue, std::string(256, 'x'), ""},
        {"public", OfficialInstallSafety::validatePublicValue, "line\nfeed", ""},
        {"public", OfficialInstallSafety::validatePublicValue, std::string(257, 'x'), "oversized_fixture"},
        {"public", OfficialInstallSafety::validatePublicValue, "", "oversized_fixture"},
        {"public", OfficialInstallSafety::validatePublicValue, "a\tb", "unsafe_value"},
        {"public", OfficialInstallSafety::validatePublicValue, "a\rb", "unsafe_value"},
        {"public", OfficialInstallSafety::validatePublicValue, "a\u200Bb", "unsafe_value"},
        {"public", OfficialInstallSafety::validatePublicValue, "Access_Token", "unsafe_value"},
        {"public", OfficialInstallSafety::validatePublicValue, "api.Key-x", "unsafe_value"},
        {"public", OfficialInstallSafety::validatePublicValue, "CODEX_HOME", "unsafe_value"},
        {"public", OfficialInstallSafety::validatePublicValue, "https://u@host", "unsafe_value"},
        {"public", OfficialInstallSafety::validatePublicValue, "https://host", ""},
        {"public", OfficialInstallSafety::validatePublicValue, "a@b", ""},
        {"git", OfficialInstallSafety::validateGitURL, "https://github.com/o/r.git", ""},
        {"git", OfficialInstallSafety::validateGitURL, "https://github.com:443/o/r.git", ""},
        {"git", OfficialInstallSafety::validateGitURL, "http://github.com/o/r.git", "unsafe_value"},
        {"git", OfficialInstallSafety::validateGitURL, "HTTPS://github.com/o/r.git", "unsafe_value"},
        {"git", OfficialInstallSafety::validateGitURL, "https://gitlab.com/o/r.git", "unsafe_value"},
        {"git", OfficialInstallSafety::validateGitURL, "https://me@github.com/o/r.git", "unsafe_value"},
        {"git", OfficialInstallSafety::validateGitURL, "https://github.com/o/r.git?", "unsafe_value"},
        {"git", OfficialInstallSafety::validateGitURL, "https://github.com/o/r.git#", "unsafe_value"},
        {"git", OfficialInstallSafety::validateGitURL, "https://github.com/o/r", "unsafe_value"},
        {"relative", OfficialInstallSafety::validateRelativeComponent, "plugins/companion", ""},
        {"relative", OfficialInstallSafety::validateRelativeComponent, "/abs", "unsafe_value"},
        {"relative", OfficialInstallSafety::validateRelativeComponent, "~/x", "unsafe_value"},
        {"relative", OfficialInstallSafety::validateRelativeComponent, "a/../b", "unsafe_value"},
        {"relative", OfficialInstallSafety::validateRelativeComponent, "a\\b", "unsafe_value"},
        {"relative", OfficialInstallSafety::validateRelativeComponent, "", "unsafe_value"},
        {"ref", OfficialInstallSafety::validateRef, "v1.2.3", ""},
        {"ref", OfficialInstallSafety::validateRef, "feature/x", ""},
        {"ref", OfficialInstallSafety::validateRef, "a..b", "unsafe_value"},
        {"ref", OfficialInstallSafety::validateRef, "a b", "unsafe_value"},
        {"hex", OfficialInstallSafety::validateHexDigest, std::string(40, 'A'), ""},
        {"hex", OfficialInstallSafety::validateHexDigest, std::string(64, 'f'), ""},
        {"hex", OfficialInstallSafety::validateHexDigest, std::string(39, 'a'), "unsafe_value"},
        {"hex", OfficialInstallSafety::validateHexDigest, std::string(41, 'a'), "unsafe_value"},
        {"hex", OfficialInstallSafety::validateHexDigest, std::string(63, 'a'), "unsafe_value"},
        {"hex", OfficialInstallSafety::validateHexDigest, std::string(39, 'a') + "g", "unsafe_value"},
        {"npm", OfficialInstallSafety::validateNPMPackage, "left-pad", ""},
        {"npm", OfficialInstallSafety::validateNPMPackage, "@scope/name", ""},
        {"npm", OfficialInstallSafety::validateNPMPackage, "@scope/", "unsafe_value"},
        {"npm", OfficialInstallSafety::validateNPMPackage, ".name", "unsafe_value"},
        {"npm", OfficialInstallSafety::validateNPMPackage, "_name", "unsafe_value"},
        {"npm", OfficialInstallSafety::validateNPMPackage, "a name", "unsafe_value"},
        {"version", OfficialInstallSafety::validateVersion, "1.2.3", ""},
        {"version", OfficialInstallSafety::validateVersion, "^1.2.0", ""},
        {"version", OfficialInstallSafety::validateVersion, "~1.2", ""},
        {"version", OfficialInstallSafety::validateVersion, ">=1.0.0", ""},
        {"version", OfficialInstallSafety::validateVersion, "*", ""},
        {"version", OfficialInstallSafety::validateVersion, "1.0 - 2.0", "unsafe_value"},
        {"version", OfficialInstallSafety::validateVersion, "1||2", "unsafe_value"},
        {"version", OfficialInstallSafety::validateVersion, "1..2", "unsafe_value"},
        {"version", OfficialInstallSafety::validateVersion, std::string(65, '1'), "unsafe_value"},
        {"argv", OfficialInstallSafety::validateArgvComponent, "plugin", ""},
        {"argv", OfficialInstallSafety::validateArgvComponent, "--json", ""},
        {"argv", OfficialInstallSafety::validateArgvComponent, "git:https://github.com/o/r.git", ""},
        {"argv", OfficialInstallSafety::validateArgvComponent, "/bin", "invalid_argv"},
        {"argv", OfficialInstallSafety::validateArgvComponent, "~x", "invalid_argv"},
        {"argv", OfficialInstallSafety::validateArgvComponent, "file://x", "invalid_argv"},
        {"argv", OfficialInstallSafety::validateArgvComponent, "a..b", "invalid_argv"},
        {"argv", OfficialInstallSafety::validateArgvComponent, "a;b", "invalid_argv"},
        {"argv", OfficialInstallSafety::validateArgvComponent, "$x", "invalid_argv"},
        {"argv", OfficialInstallSafety::validateArgvComponent, "`x`", "invalid_argv"},
        {"argv", OfficialInstallSafety::validateArgvComponent, "a\nb", "invalid_argv"},
        {"argv", OfficialInstallSafety::validateArgvComponent, std::string(161, 'a'), "invalid_argv"},
        {"argv", OfficialInstallSafety::validateArgvComponent, "", "invalid_argv"},
        {"argv", OfficialInstallSafety::validateArgvComponent, "bearer", "invalid_argv"},
    };
    // Taken by reference because a row holds a std::function and two strings that need not be
    // copied.
    for (const auto& test : cases) {
        // EXPECT_EQ rather than ASSERT_EQ lets the loop go on after a mismatch, so one run reports
        // each wrong row. All rows share this line, so the label and value are what identify the
        // one that failed.
        EXPECT_EQ(outcomeOfRule(test.check, test.value), test.outcome) << test.rule << ": " << test.value;
    }
}

} // namespace
} // namespace tessory::hostcompanion
