#pragma once
// The boundary's thin layer over the platform text helpers: ASCII fast paths
// for the hot loops of the parser and the source scan, and lossy decoding for
// source files that need not be valid UTF-8. Pure functions; any thread.

#include <string>
#include <string_view>

namespace tessory::boundary::text {

bool isAscii(std::string_view text) noexcept;

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text) noexcept;

// Locale-independent Unicode lower-casing; invalid sequences are repaired first.
std::string lowercased(std::string_view text);

// NFC. Requires: valid UTF-8.
std::string canonicalComposition(std::string_view text);

// Canonical equivalence, without normalising when both texts are ASCII.
// Requires: valid UTF-8.
bool canonicallyEquivalent(std::string_view left, std::string_view right);

// Decodes the scalar at `offset` and advances past it; an invalid sequence
// gives U+FFFD and consumes one byte, so any bytes can be walked.
char32_t nextScalar(std::string_view text, std::size_t& offset) noexcept;

// The text with every invalid sequence replaced by U+FFFD.
std::string repairedUtf8(std::string_view bytes);

} // namespace tessory::boundary::text
