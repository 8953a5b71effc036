#pragma once
// The strict reader of JSON texts that can carry credentials.
//
// Stricter than an ordinary parser where secrets need it: a caller-chosen size
// cap checked before any parsing, duplicate member names refused (after their
// escapes are decoded, compared as canonically equivalent text), nesting
// bounded at 16 levels, nothing allowed after the value, and only an object or
// an array at the top level. For text a person pasted it can peel off a
// Markdown code fence and a byte-order mark, and repair the no-break spaces
// that rich-text copying leaves between tokens (never inside strings).
// Errors carry no text of the input. Pure functions; any thread.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <exception>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tessory::foundation {

enum class CredentialJSONErrorCase { tooLarge, invalidSyntax, duplicateKey, tooDeep };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::CredentialJSONErrorCase> {
    static constexpr std::array<std::pair<foundation::CredentialJSONErrorCase, std::string_view>, 4> entries{{
        {foundation::CredentialJSONErrorCase::tooLarge, "tooLarge"},
        {foundation::CredentialJSONErrorCase::invalidSyntax, "invalidSyntax"},
        {foundation::CredentialJSONErrorCase::duplicateKey, "duplicateKey"},
        {foundation::CredentialJSONErrorCase::tooDeep, "tooDeep"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

class CredentialJSONError : public platform::CaseError<CredentialJSONErrorCase> {
public:
    using Case = CredentialJSONErrorCase;
    using CaseError::CaseError;
};

namespace CredentialJSONEnvelope {

// The 17 lower-case member names that carry secrets.
const std::unordered_set<std::string>& secretFieldNames();

// Extracts the JSON payload: trims, drops one leading byte-order mark, peels a
// ``` or ```json fence; with allowingCopiedWhitespace also accepts CRLF fence
// lines and turns U+00A0 and U+202F between tokens into spaces.
// Throws CredentialJSONError::invalidSyntax.
std::string payload(std::string_view text, bool allowingCopiedWhitespace);

} // namespace CredentialJSONEnvelope

namespace CredentialJSONDocument {

inline constexpr std::int64_t maximumBytes = 1'048'576;
inline constexpr int maximumDepth = 16;

// Returns an object or an array; throws CredentialJSONError.
nlohmann::json decode(std::string_view text, std::int64_t maximumBytes = CredentialJSONDocument::maximumBytes,
                      bool allowingCopiedWhitespace = false);

// True when some object member name, decoded and lower-cased, is a secret
// field name. Tolerant: never throws, needs no valid JSON.
bool containsSecretField(std::string_view text);

} // namespace CredentialJSONDocument

} // namespace tessory::foundation
