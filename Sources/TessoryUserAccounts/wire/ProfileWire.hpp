#pragma once
// The profile contract's tag and its two ways of naming a user: the friend
// code people read and type ("QV-" and two groups of four characters of
// Crockford's upper-case base-32 alphabet) and the public identifier the
// service uses ("qv_" and 32 lower-case hexadecimal digits). Every refusal is
// a bare ProfileServiceError(invalidInput). Pure: safe from any thread.

#include <string>
#include <string_view>

namespace tessory::useraccounts::ProfileWire {

inline constexpr std::string_view contract = "QV_USER_PROFILE_V1";

// The text unchanged when it is a canonical friend code (case-sensitive, untrimmed).
std::string friendCode(std::string_view text);

// The eight code characters of a canonical friend code, without "QV-" and the hyphen.
std::string displayFriendCode(std::string_view code);

// True for "qv_" and 32 lower-case hexadecimal digits.
bool isPublicID(std::string_view text) noexcept;

// What a user typed to invite a friend, as the one form the service takes:
// a public identifier unchanged, or a friend code in its canonical form
// (from "abcdefgh", "qvabcdefgh", "QV-ABCD-EFGH" or "qv-abcd-efgh", trimmed).
std::string inviteTarget(std::string_view typed);

} // namespace tessory::useraccounts::ProfileWire
