#pragma once
// The strict wire checks every decoder of the host integration shares.
//
// A strict decoder first lists the keys its object holds and refuses any the
// record does not define (before it reads a field, so an unknown key is
// reported even when a required one is missing too), then reads the fields
// through the platform's typed reader. A value that breaks a record's own rule
// is reported as CodexDataCorruptedError with the coding path of the object
// being decoded and a fixed description; errors of the JSON reader itself (a
// missing key, a wrong type, a value that is not an object) pass unchanged as
// platform::JsonReadError.
//
// Pure functions; any thread. Errors never carry the document's content.

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessory::codexintegration {

// A value that reads as JSON but breaks the record's rule.
class CodexDataCorruptedError : public std::runtime_error {
public:
    // `description` is one of the fixed texts below, never input.
    CodexDataCorruptedError(std::string codingPath, std::string_view description);

    // "" for the top level.
    const std::string& codingPath() const noexcept { return codingPath_; }
    const std::string& description() const noexcept { return description_; }

private:
    std::string codingPath_;
    std::string description_;
};

namespace CodexWireDescription {
inline constexpr std::string_view unknownField = "Unknown compatibility field";
inline constexpr std::string_view invalidSemanticVersion = "Invalid semantic version";
inline constexpr std::string_view invalidVersionRange = "Invalid version range";
inline constexpr std::string_view invalidProvenance = "Invalid compatibility provenance";
inline constexpr std::string_view invalidIntegrityMetadata = "Invalid compatibility integrity metadata";
inline constexpr std::string_view invalidCapabilityIdentifier = "Invalid capability identifier";
inline constexpr std::string_view invalidIntegrityArtifact = "Invalid integrity artifact";
inline constexpr std::string_view nonCanonicalManifest = "Non-canonical compatibility manifest";
inline constexpr std::string_view invalidObservation = "Invalid compatibility observation";
} // namespace CodexWireDescription

namespace CodexWireValidation {

// Opens `reader` as an object and throws CodexDataCorruptedError
// ("Unknown compatibility field", at the object's path) when it holds a key
// outside `allowed`. A value that is not an object fails with the reader's
// own typeMismatch. Absent keys are not this check's concern.
platform::JsonObjectReader rejectUnknownKeys(const platform::JsonValueReader& reader,
                                             std::initializer_list<std::string_view> allowed);

// Absent: true. Otherwise true only for a non-empty, well-formed UTF-8 text of
// at most `maximumBytes` bytes holding no scalar of the categories Cc or Cf.
bool boundedString(std::optional<std::string_view> text, std::size_t maximumBytes);

// A text that must be one of the enumeration's raw values; any other text is
// invalidValue at the reader's path.
template <class Enum>
Enum decodeRaw(const platform::JsonValueReader& reader) {
    const auto value = platform::fromRaw<Enum>(reader.stringRef());
    if (!value) reader.fail(platform::JsonReadErrorCategory::invalidValue);
    return *value;
}

} // namespace CodexWireValidation

} // namespace tessory::codexintegration
