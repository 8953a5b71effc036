#pragma once
// What a user types, checked before it is stored or sent: the e-mail address,
// the display name and a public identifier. Each returns the text to use or
// throws AccountError with its one case, never saying which rule failed and
// never carrying the input. Pure: safe from any thread.

#include <string>
#include <string_view>

namespace tessory::useraccounts::AccountInput {

// Trimmed of white space and newlines; the local part as typed, the domain
// lower-cased. Throws AccountError(invalidEmail).
std::string email(std::string_view text);

// 1 to 30 characters as passed (leading and trailing spaces included and kept),
// not only white space, without control, bidirectional or separator
// characters (zero-width joiners allowed). Throws AccountError(invalidDisplayName).
std::string displayName(std::string_view text);

// 1 to 128 bytes of letters, marks, numbers, "-" and "_", unchanged.
// Throws AccountError(invalidIdentifier).
std::string identifier(std::string_view text);

} // namespace tessory::useraccounts::AccountInput
