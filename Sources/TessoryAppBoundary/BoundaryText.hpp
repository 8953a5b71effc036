#pragma once
// Text helpers of the identity boundary: UTF-8 validation, locale-independent
// Unicode lower-casing and canonical equivalence (NFC), with fast paths for
// ASCII, which is nearly everything the boundary sees. Pure functions; any
// thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace tessory::boundary::text {

bool isAscii(std::string_view text) noexcept;

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text) noexcept;

// Unicode lower-casing independent of locale. Requires: valid UTF-8.
std::string lowercased(std::string_view text);

// Canonical composition (NFC); two texts are canonically equivalent exactly when
// their NFC forms are equal. Requires: valid UTF-8.
std::string canonicalComposition(std::string_view text);

// Canonical equivalence, without normalising when both texts are ASCII.
bool canonicallyEquivalent(std::string_view left, std::string_view right);

// Decodes the scalar at `offset` and advances it; U+FFFD for an invalid
// sequence (one byte is consumed then), so any byte string can be walked.
char32_t nextScalar(std::string_view text, std::size_t& offset) noexcept;

// Appends the UTF-8 form of a scalar.
void appendScalar(std::string& out, char32_t scalar);

// Repairs invalid sequences with U+FFFD, as a lossy decoder would.
std::string repairedUtf8(std::string_view bytes);

} // namespace tessory::boundary::text
