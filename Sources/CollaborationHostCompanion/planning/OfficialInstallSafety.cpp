/*
 * Checks single texts against length limits, patterns and a list of forbidden markers, and reports
 * the first broken rule by throwing an error that holds only its case. Validators return nothing
 * on success. Lengths go through characters, and validateIdentifier ends in validatePublicValue,
 * which shares the marker search with validateArgvComponent. A change to the markers therefore
 * affects public values, identifiers and command arguments at once.
 */
#include "CollaborationHostCompanion/planning/OfficialInstallSafety.hpp"

#include "TessoryPlatform/http/UrlComponents.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/TextRegularExpression.hpp"

#include <algorithm>
#include <array>

namespace tessory::hostcompanion {

namespace {

using SafetyCase = OfficialInstallValidationError::Case;

// Never returns, so code after a refusal may rely on the refused condition being false.
[[noreturn]] void refuse(SafetyCase errorCase) { throw OfficialInstallValidationError(errorCase); }

// Markers must be lower case and free of separators, because they are sought in text normalised
// that way. The size must equal the number of entries: a spare slot would be an empty view, which
// is found in every text and would refuse everything.
constexpr std::array<std::string_view, 21> kProjectionMarkers{
    "accesstoken", "refreshtoken", "authorization", "bearer",     "cookie",   "token",   "apikey",
    "password",    "clientsecret", "authjson",      "codexhome",  "keychain", "cloudkit", "detailsref",
    "artifactref", "stdout",       "stderr",        "accountid",  "accountname", "users", "fileurl"};

// The search accepts a match anywhere in the value, so each pattern has to bring its own anchors.
// Without them "a b" would pass a letters-only pattern on its "a".
bool matchesPattern(std::string_view pattern, std::string_view value) {
    // A pattern is compiled per call: the rules keep no state.
    return platform::RegularExpression(pattern).containsMatch(value);
}

bool containsText(std::string_view value, std::string_view needle) { return value.find(needle) != std::string_view::npos; }

// Shared by relative components and refs. It needs at least one character, so empty text fails,
// but it admits dots and slashes, which is why callers test for ".." themselves.
constexpr std::string_view kPathPattern = "^[A-Za-z0-9._/\\-]+$";

} // namespace

const char* OfficialInstallValidationError::what() const noexcept {
    switch (case_) {
    case Case::unsupportedSource: return "unsupported_source";
    case Case::unsafeValue: return "unsafe_value";
    case Case::unsafeArgument: return "invalid_argv";
    case Case::invalidCommandPlan: return "invalid_action";
    case Case::malformedJSON: return "malformed_fixture";
    // Three cases share one text; a caller that must tell them apart has to use errorCase.
    case Case::oversizedInput:
    case Case::oversizedCollection:
    case Case::oversizedString: return "oversized_fixture";
    case Case::unknownField: return "unknown_field";
    case Case::schemaMismatch: return "schema_mismatch";
    }
    // Reached only for a value outside the named cases. Leaving out a default label lets compilers
    // warn when a new case has no text.
    return "unknown";
}

// A letter followed by a combining accent counts as one character although it takes several bytes.
std::size_t OfficialInstallSafety::characters(std::string_view value) {
    return platform::isValidUtf8(value) ? platform::characterCount(value) : value.size();
}

bool OfficialInstallSafety::holdsControlOtherThanLineFeed(std::string_view value) {
    if (!platform::isValidUtf8(value)) return true;
    bool found = false;
    platform::forEachCodePoint(value, [&](char32_t codePoint) {
        // Each visit overwrites the result, so the early stop is what keeps a hit: in a tab
        // followed by "a", going on would reset it to false.
        found = codePoint != U'\n' && platform::isControl(codePoint);
        return !found; // visiting stops at the first
    });
    return found;
}

// Lowers the case, removes separators and then looks for markers as substrings. "Access_Token"
// becomes "accesstoken" and is refused, and so is "tokenizer", since word boundaries play no part.
// Text that is not UTF-8 counts as forbidden.
bool OfficialInstallSafety::containsForbiddenProjectionMarker(std::string_view value) {
    if (!platform::isValidUtf8(value)) return true;
    static const platform::RegularExpression separators("[\\s_\\-.:/=]+");
    auto lower = platform::lowercased(value);
    // The separator class lists "/" but no backslash, so this must come before the removal. UTF-8
    // never uses the backslash byte inside a longer character, so replacing bytes is sound.
    std::replace(lower.begin(), lower.end(), '\\', '/');
    const auto normalised = separators.replacingMatches(lower, "");
    for (const auto marker : kProjectionMarkers) {
        if (containsText(normalised, marker)) return true;
    }
    return containsText(value, "://") && containsText(value, "@");
}

void OfficialInstallSafety::validatePublicValue(std::string_view value) {
    const auto count = characters(value);
    // Empty text is reported under the same case as text that is too long.
    if (count == 0 || count > 256) refuse(SafetyCase::oversizedString);
    if (holdsControlOtherThanLineFeed(value)) refuse(SafetyCase::unsafeValue);
    if (containsForbiddenProjectionMarker(value)) refuse(SafetyCase::unsafeValue);
}

void OfficialInstallSafety::validateIdentifier(std::string_view value) {
    if (characters(value) > 128) refuse(SafetyCase::unsafeValue);
    if (!matchesPattern("^[A-Za-z0-9][A-Za-z0-9._/@+\\-]*$", value)) refuse(SafetyCase::unsafeValue);
    // The pattern lets both sequences through: "a/../b" and "a//b" consist of permitted
    // characters.
    if (containsText(value, "..") || containsText(value, "//")) refuse(SafetyCase::unsafeValue);
    // Adds the marker search: "my-token" fits the pattern but is refused here.
    validatePublicValue(value);
}

void OfficialInstallSafety::validateGitURL(std::string_view value) {
    if (characters(value) > 256) refuse(SafetyCase::unsafeValue);
    const auto url = platform::UrlComponents::parse(value);
    if (!url || url->scheme != "https" || url->host != allowedGitHost) refuse(SafetyCase::unsafeValue);
    // Reading through url is valid here because the line above has already thrown when parsing
    // failed.
    if (url->user || url->password || url->query || url->fragment) refuse(SafetyCase::unsafeValue);
    if (!value.ends_with(".git")) refuse(SafetyCase::unsafeValue);
}

void OfficialInstallSafety::validateRelativeComponent(std::string_view value) {
    if (characters(value) > 128) refuse(SafetyCase::unsafeValue);
    // The leading slash and ".." need their own tests, since the pattern admits both: "plugins/a"
    // passes, "/plugins/a" and "plugins/../a" do not.
    if (value.starts_with('/') || value.starts_with('~') || containsText(value, "..") || containsText(value, "\\")) {
        refuse(SafetyCase::unsafeValue);
    }
    if (!matchesPattern(kPathPattern, value)) refuse(SafetyCase::unsafeValue);
}

// "feature/x-1" passes; "a..b", which git reads as a range, does not.
void OfficialInstallSafety::validateRef(std::string_view value) {
    if (characters(value) > 128 || !matchesPattern(kPathPattern, value) || containsText(value, "..")) refuse(SafetyCase::unsafeValue);
}

void OfficialInstallSafety::validateHexDigest(std::string_view value) {
    const auto count = characters(value);
    // Only full digests of 20 or 32 bytes in hex pass, in either letter case; an abbreviated one
    // of 7 digits is refused.
    if ((count != 40 && count != 64) || !matchesPattern("^[A-Fa-f0-9]+$", value)) refuse(SafetyCase::unsafeValue);
}

// A slash may appear only after a leading "@" scope: "@scope/tool" and "tool" pass, "scope/tool"
// does not.
void OfficialInstallSafety::validateNPMPackage(std::string_view value) {
    if (characters(value) > 128 ||
        !matchesPattern("^(@[A-Za-z0-9][A-Za-z0-9._\\-]*/)?[A-Za-z0-9][A-Za-z0-9._\\-]*$", value)) {
        refuse(SafetyCase::unsafeValue);
    }
}

// Admits range signs, so "^1.2.0" and ">=1.0" pass. The latter would still be refused as a command
// argument, because validateArgvComponent forbids ">".
void OfficialInstallSafety::validateVersion(std::string_view value) {
    if (characters(value) > 64 || !matchesPattern("^[A-Za-z0-9.*+~^<>=\\-/]+$", value) || containsText(value, "..")) {
        refuse(SafetyCase::unsafeValue);
    }
}

void OfficialInstallSafety::validateArgvComponent(std::string_view value) {
    const auto count = characters(value);
    if (count == 0 || count > 160) refuse(SafetyCase::unsafeArgument);
    // The explicit length is needed: built from the literal alone, the view would stop at the null
    // byte and be empty, and an empty needle is found in every text.
    if (containsText(value, std::string_view("\0", 1)) || containsText(value, "\n") || containsText(value, "\r")) {
        refuse(SafetyCase::unsafeArgument);
    }
    if (value.starts_with('/') || value.starts_with('~') || value.starts_with("file://")) refuse(SafetyCase::unsafeArgument);
    if (containsText(value, "..")) refuse(SafetyCase::unsafeArgument);
    if (value.find_first_of(";&|<>`$(){}") != std::string_view::npos) refuse(SafetyCase::unsafeArgument);
    // Option names are searched too, so "--token" is refused. As with every check here, the case
    // is unsafeArgument, whatever the reason.
    if (containsForbiddenProjectionMarker(value)) refuse(SafetyCase::unsafeArgument);
}

} // namespace tessory::hostcompanion
