#pragma once
// The texts of the sharing wire: constants, one validator or encoder per kind
// of value, and the length-prefixed frames of associated data and signed
// transcripts. Every value on the wire is a canonical text compared byte for
// byte; a validator refuses anything else and never repairs its input.
//
// Every refusal is SharingError, invalidData unless stated; publicKey alone
// tells a malformed text (invalidData) from a well-formed one that is not a
// point (invalidKey). Pure functions: safe from any thread at once.
//
// The strict body decoder is in SharingBody.hpp.

#include "TessorySharingWire/errors/SharingError.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessory::sharing::SharingWire {

inline constexpr std::string_view contract = "QV_CHATGPT_SHARE_V1";
inline constexpr std::string_view suite = "HPKE_P256_HKDF_SHA256_AES256GCM_ECDSA_P256_V1";
inline constexpr std::string_view environment = "dev2";
inline constexpr std::string_view audience = "tessory-user-dev2-v1";

// The largest counter, 2^53 - 1.
inline constexpr std::uint64_t kMaximumCounter = 9'007'199'254'740'991;
// A frame field's limit in bytes, whatever the frame's own limit.
inline constexpr std::size_t kMaximumFrameFieldBytes = 4096;
// A label's limit in bytes, whatever its limit in characters.
inline constexpr std::size_t kMaximumLabelBytes = 4096;

// 64 lower-case hexadecimal digits of the bytes' SHA-256.
std::string digest(platform::ByteView bytes);

// 64 lower-case hexadecimal digits.
void hash(std::string_view text);

// A version-4 UUID in canonical lower case, variant 8, 9, a or b.
void uuid(std::string_view text);

// "yyyy-MM-ddTHH:mm:ss.SSSZ" in UTC, a real calendar moment strictly after
// 1970-01-01T00:00:00.000Z; the result is that moment.
platform::SwiftDate time(std::string_view text);
// The same moment as whole milliseconds since 1970 (exact: the text has no finer part).
std::int64_t timeMilliseconds(std::string_view text);

// base64url without padding.
std::string base64(platform::ByteView bytes);

// Canonical unpadded base64url of minimum ... maximum bytes; the decoded bytes.
// An empty text is refused even when minimum is 0.
platform::Bytes binary(std::string_view text, std::size_t minimum, std::size_t maximum);

// Binary of 65 bytes (else invalidData) that is an uncompressed P-256 point (else invalidKey).
platform::Bytes publicKey(std::string_view text);

// Decimal 1 ... 2^53 - 1 without sign or leading zero; "0" too with allowZero.
void counter(std::string_view text, bool allowZero);

// Absent, or 1 ... limit characters (grapheme clusters), at most 4096 bytes,
// with no control or format character (general categories Cc, Cf). Never
// trimmed or normalised.
void label(const std::optional<std::string>& text, std::size_t limit);
void label(std::optional<std::string_view> text, std::size_t limit);

// The tag (ASCII, ending in a line feed), then per field its length as a
// 4-byte big-endian integer and its bytes. A field is at most 4096 bytes, the
// whole frame at most `limit` (not consulted when there are no fields).
platform::Bytes frame(std::string_view tag, std::span<const std::string_view> fields, std::size_t limit);
platform::Bytes frame(std::string_view tag, std::span<const std::string> fields, std::size_t limit);

} // namespace tessory::sharing::SharingWire
