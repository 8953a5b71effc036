#include "TessoryUserAccounts/wire/ProfileWire.hpp"

#include "TessoryUserAccounts/session/ProfileServiceError.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>

namespace tessory::useraccounts::ProfileWire {
namespace {

[[noreturn]] void refuse() { throw ProfileServiceError(ProfileServiceErrorCase::invalidInput); }

bool isCodeCharacter(char character) noexcept {
    static constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    return character != '\0' && kAlphabet.find(character) != std::string_view::npos;
}

bool isCodeGroup(std::string_view text) noexcept { return std::all_of(text.begin(), text.end(), isCodeCharacter); }

bool isCanonicalFriendCode(std::string_view text) noexcept {
    return text.size() == 12 && text.substr(0, 3) == "QV-" && text[7] == '-' && isCodeGroup(text.substr(3, 4)) &&
        isCodeGroup(text.substr(8, 4));
}

bool isBareFriendCode(std::string_view text) noexcept { return text.size() == 8 && isCodeGroup(text); }

} // namespace

std::string friendCode(std::string_view text) {
    if (!isCanonicalFriendCode(text)) refuse();
    return std::string(text);
}

std::string displayFriendCode(std::string_view code) {
    if (!isCanonicalFriendCode(code)) refuse();
    return std::string(code.substr(3, 4)) + std::string(code.substr(8, 4));
}

bool isPublicID(std::string_view text) noexcept {
    return text.size() == 35 && text.substr(0, 3) == "qv_" &&
        std::all_of(text.begin() + 3, text.end(),
                    [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string inviteTarget(std::string_view typed) {
    if (!platform::isValidUtf8(typed)) refuse();
    const std::string_view trimmed = platform::trimWhitespaceAndNewlines(typed);
    if (isPublicID(trimmed)) return std::string(trimmed);
    if (std::any_of(trimmed.begin(), trimmed.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        refuse();
    }
    std::string upper(trimmed);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    std::string_view rest = upper;
    if (rest.size() == 10 && rest.substr(0, 2) == "QV") rest.remove_prefix(2);
    if (isBareFriendCode(rest)) return "QV-" + std::string(rest.substr(0, 4)) + "-" + std::string(rest.substr(4));
    return friendCode(upper);
}

} // namespace tessory::useraccounts::ProfileWire
