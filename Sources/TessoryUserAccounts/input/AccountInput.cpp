/*
 * Checks account text and returns the form to use, or throws AccountError. Each of the three entry
 * points reports a single error case, so a caller learns which input was refused but not which
 * rule it broke. The email check also normalises, while display names and identifiers come back
 * unchanged.
 */
#include "TessoryUserAccounts/input/AccountInput.hpp"

#include "TessoryUserAccounts/errors/AccountError.hpp"

#include "TessorySharingWire/accounts/AccountIdentifier.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <vector>

namespace tessory::useraccounts::AccountInput {
namespace {

[[noreturn]] void refuse(AccountErrorCase errorCase) { throw AccountError(errorCase); }

// The pieces are views into text, which must outlive them. Empty pieces are kept so that callers
// can refuse them: "a..b" gives "a", "" and "b", and empty text gives one empty piece.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto found = text.find(separator, start);
        if (found == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, found - start));
        start = found + 1;
    }
}

bool isLocalPartCharacter(char character) noexcept {
    static constexpr std::string_view kSpecials = ".!#$%&'*+-/=?^_`{|}~";
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
        (character >= '0' && character <= '9') || kSpecials.find(character) != std::string_view::npos;
}

// Has no capitals, so the domain must be lowercased before this test. Bytes of non-ASCII
// characters fail too.
bool isDomainLabelByte(char character) noexcept {
    return (character >= 'a' && character <= 'z') || (character >= '0' && character <= '9') || character == '-';
}

bool isForbiddenInDisplayName(char32_t scalar) noexcept {
    // The two joiners return before the isControl test, so they pass whatever it answers.
    switch (scalar) {
    case 0x200C: // zero width non-joiner and joiner: part of how some scripts and emoji are written
    case 0x200D: return false;
    case 0x061C:
    case 0x200E:
    case 0x200F:
    case 0x2028:
    case 0x2029: return true;
    default: break;
    }
    // Bidirectional embeddings, overrides and isolates, which could reorder the text shown around
    // a name.
    if ((scalar >= 0x202A && scalar <= 0x202E) || (scalar >= 0x2066 && scalar <= 0x2069)) return true;
    return platform::isControl(scalar);
}

} // namespace

std::string email(std::string_view text) {
    constexpr auto kRefused = AccountErrorCase::invalidEmail;
    // Comes first because the trimming and the code point walk below read the text as UTF-8.
    if (!platform::isValidUtf8(text)) refuse(kRefused);
    const std::string_view trimmed = platform::trimWhitespaceAndNewlines(text);
    if (trimmed.size() > 254) refuse(kRefused);
    bool clean = true;
    platform::forEachCodePoint(trimmed, [&clean](char32_t scalar) {
        // Holds the latest scalar's verdict alone, so the result relies on the walk ending at the
        // first false.
        clean = !platform::isWhitespaceOrNewline(scalar) && !platform::isControl(scalar);
        return clean;
    });
    if (!clean) refuse(kRefused);
    const auto pieces = splitKeepingEmpty(trimmed, '@');
    // Exactly one @: none gives one piece, two give three.
    if (pieces.size() != 2) refuse(kRefused);
    const std::string_view local = pieces[0];
    if (local.empty() || local.size() > 64) refuse(kRefused);
    if (!std::all_of(local.begin(), local.end(), isLocalPartCharacter)) refuse(kRefused);
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) refuse(kRefused);
    // Just the domain is lowercased; the local part keeps its case. The labels below are views
    // into this string, so it must stay alive and unchanged while they are used.
    const std::string domain = platform::lowercased(pieces[1]);
    const auto labels = splitKeepingEmpty(domain, '.');
    if (labels.size() < 2) refuse(kRefused);
    for (const auto label : labels) {
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') refuse(kRefused);
        if (!std::all_of(label.begin(), label.end(), isDomainLabelByte)) refuse(kRefused);
    }
    std::string result(local);
    result += '@';
    result += domain;
    return result;
}

std::string displayName(std::string_view text) {
    constexpr auto kRefused = AccountErrorCase::invalidDisplayName;
    // The byte cap is tested first, so oversized text is refused before it is decoded or counted.
    if (text.empty() || text.size() > 4096 || !platform::isValidUtf8(text)) refuse(kRefused);
    const std::size_t characters = platform::characterCount(text);
    if (characters < 1 || characters > 30) refuse(kRefused);
    // Trimming serves this test alone: a name of nothing but spaces is refused, but spaces around
    // other text are kept in the result and count towards the 30.
    if (platform::trimWhitespaceAndNewlines(text).empty()) refuse(kRefused);
    bool allowed = true;
    platform::forEachCodePoint(text, [&allowed](char32_t scalar) {
        allowed = !isForbiddenInDisplayName(scalar);
        return allowed;
    });
    if (!allowed) refuse(kRefused);
    return std::string(text);
}

std::string identifier(std::string_view text) {
    if (!isAccountIdentifier(text)) refuse(AccountErrorCase::invalidIdentifier);
    return std::string(text);
}

} // namespace tessory::useraccounts::AccountInput
