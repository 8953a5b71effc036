#pragma once
// The one JSON writer for records, digests and every file whose bytes matter.
//
// Output is compact UTF-8 with no white space, written as Foundation's JSONEncoder
// writes it:
//   - object members sorted at every depth (UTF-8 byte order by default; see
//     JsonKeyOrder), array elements in their own order;
//   - strings as raw UTF-8; escapes only for '"', '\\', the control characters
//     U+0000..U+001F (\b \f \n \r \t, the rest as \u00xx with lower-case hex) and,
//     unless turned off, "/" as "\/". DEL, U+2028 and U+2029 are written raw;
//   - integers (signed and unsigned 64-bit) in plain decimal, exactly;
//   - doubles in the shortest text that reads back to the identical double, an
//     integral value without a fraction ("7", not "7.0"). Magnitudes above 2^53 and
//     below 1e-4 use the exponent form "1e+16", "1.5e-05" (at least two exponent
//     digits, sign always written); -0.0 is written "-0". Non-finite doubles are
//     refused;
//   - true, false and null as literals.
// Invalid UTF-8 in a key or a string, a non-finite double, a binary or discarded
// value, and nesting deeper than kMaximumWriteDepth are refused with
// CanonicalJsonError; nothing partial is returned (the append form leaves the
// buffer as it was).
//
// The same value always gives the same bytes; digests depend on that, so the
// forms above never change. Thread-safe: no shared state.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace tessory::platform {

enum class JsonKeyOrder {
    // Ascending UTF-8 byte order of the keys (the record kernel's order).
    utf8Bytes,
    // Ascending order of the keys with ASCII letters folded to lower case, as the
    // Codex credential file is written ("auth_mode" < "last_refresh" <
    // "OPENAI_API_KEY" < "tokens"). Non-ASCII bytes compare by value. Two keys that
    // fold to the same text are ordered by their UTF-8 bytes ("A" before "a").
    caseInsensitive,
    // The value's own iteration order: insertion order for ordered_json, byte
    // order for json. For documents whose key order is free.
    asGiven,
};

struct CanonicalJsonOptions {
    JsonKeyOrder keyOrder = JsonKeyOrder::utf8Bytes;
    // Foundation escapes "/" unless told not to.
    bool escapeSlashes = true;
};

inline constexpr std::size_t kMaximumWriteDepth = 512;

enum class CanonicalJsonErrorCase { nonFiniteNumber, invalidUtf8, unsupportedValue, tooDeep };

class CanonicalJsonError : public CaseError<CanonicalJsonErrorCase, std::runtime_error> {
public:
    explicit CanonicalJsonError(Case errorCase);
};

// Appends the value's bytes to `out`. On error `out` is restored to its size on entry.
void appendCanonicalJson(std::string& out, const nlohmann::json& value, const CanonicalJsonOptions& options = {});
void appendCanonicalJson(std::string& out, const nlohmann::ordered_json& value,
                         const CanonicalJsonOptions& options = {});

std::string canonicalJson(const nlohmann::json& value, const CanonicalJsonOptions& options = {});
std::string canonicalJson(const nlohmann::ordered_json& value, const CanonicalJsonOptions& options = {});

Bytes canonicalJsonBytes(const nlohmann::json& value, const CanonicalJsonOptions& options = {});
Bytes canonicalJsonBytes(const nlohmann::ordered_json& value, const CanonicalJsonOptions& options = {});

// SHA-256 of the value's bytes, written in chunks rather than held whole: the
// same digest as sha256(canonicalJson(value, options)), for large values.
Sha256Digest canonicalJsonSha256(const nlohmann::json& value, const CanonicalJsonOptions& options = {});
Sha256Digest canonicalJsonSha256(const nlohmann::ordered_json& value, const CanonicalJsonOptions& options = {});

// Appends one double in the number form above. Throws nonFiniteNumber.
void appendJsonDouble(std::string& out, double value);

// The most bytes one double takes in that form ("-2.2250738585072014e-308"
// is 24).
inline constexpr std::size_t kJsonDoubleRoom = 32;
// Writes one double in that form at `out`, which has kJsonDoubleRoom bytes of
// room, and returns the end of what it wrote. Throws nonFiniteNumber, having
// written nothing.
char* writeJsonDouble(char* out, double value);

// Appends one JSON string literal (with its quotation marks). Throws invalidUtf8.
void appendJsonString(std::string& out, std::string_view text, bool escapeSlashes = true);

// The key order as a comparison, for callers that sort keys themselves.
bool jsonKeyLess(std::string_view left, std::string_view right, JsonKeyOrder order) noexcept;

} // namespace tessory::platform
