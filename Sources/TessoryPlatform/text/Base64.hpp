#pragma once
// Base64 (RFC 4648 section 4) and base64url (section 5), strict both ways.
//
// Encoding is canonical. Decoding accepts only canonical text: no white space,
// no character outside the alphabet, padding exactly as the mode requires, and
// zero bits in the unused low bits of the last character, so every accepted text
// is the one encoding of its bytes. Thread-safe: pure functions.

#include "TessoryPlatform/base/Bytes.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessory::platform {

enum class Base64Padding {
    // "=" pads the last group to four characters (Foundation's Data form).
    padded,
    // No "=" at all; a text whose length is 1 modulo 4 is refused.
    unpadded,
};

class Base64Error : public std::runtime_error {
public:
    Base64Error();
};

// Standard alphabet, padded: how data values are written in JSON.
std::string base64Encode(ByteView bytes);
// Throws Base64Error.
Bytes base64Decode(std::string_view text);
std::optional<Bytes> tryBase64Decode(std::string_view text);
// The same bytes into `out` (its contents replaced, unspecified when refused);
// false where tryBase64Decode gives nullopt.
bool tryBase64DecodeInto(std::string_view text, std::string& out);

// URL and file name safe alphabet ("-" and "_" for "+" and "/").
std::string base64UrlEncode(ByteView bytes, Base64Padding padding = Base64Padding::unpadded);
// Throws Base64Error.
Bytes base64UrlDecode(std::string_view text, Base64Padding padding = Base64Padding::unpadded);
std::optional<Bytes> tryBase64UrlDecode(std::string_view text, Base64Padding padding = Base64Padding::unpadded);

} // namespace tessory::platform
