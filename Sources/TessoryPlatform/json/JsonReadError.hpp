#pragma once
// The one error type of strict JSON reading and typed decoding. It names what
// went wrong (a category) and where (the coding path, e.g. "accounts[3].email",
// empty for the top level), never the document's content: keys read from the
// document appear in a path only when they look like field names (see
// appendPathKey); any other key is written as "*".

#include "TessoryPlatform/base/CaseError.hpp"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessory::platform {

enum class JsonReadErrorCategory {
    // The text
    tooLarge, // longer than the caller's byte cap
    invalidSyntax, // not RFC 8259 JSON, or trailing content, or a lone surrogate escape
    invalidUtf8, // bytes that are not well-formed UTF-8
    duplicateKey, // a member name twice in one object
    tooDeep, // a value inside more containers than allowed
    tooManyValues, // more values in the text than allowed
    numberTooLarge, // a number whose magnitude no double holds
    // The typed decoding
    typeMismatch, // the value has another JSON type than the field needs
    missingKey, // a required member is absent
    unknownKey, // a member the record does not define
    outOfRange, // a number outside the field's integer range, or not exact in a double
    invalidValue, // a well-typed value the field refuses (bad UUID, Base64, date, case...)
    dataCorrupted, // a record refused as a whole, with a fixed description of the refusal
};

std::string_view toString(JsonReadErrorCategory category) noexcept;

class JsonReadError : public CaseError<JsonReadErrorCategory, std::runtime_error> {
public:
    JsonReadError(Case errorCase, std::string path);
    // A refusal with a description fixed by the decoder (never document content).
    JsonReadError(Case errorCase, std::string path, std::string_view description);

    // The coding path, "" for the top level.
    const std::string& path() const noexcept { return path_; }
    // The decoder's fixed description; "" when it gave none.
    const std::string& description() const noexcept { return description_; }

    friend bool operator==(const JsonReadError& left, const JsonReadError& right) noexcept {
        return left.errorCase() == right.errorCase() && left.path_ == right.path_ &&
            left.description_ == right.description_;
    }

private:
    std::string path_;
    std::string description_;
};

// Appends ".key" (or "key" at the top level). A key taken from a document is
// written only when it is 1 to 32 ASCII letters, digits and "_" not starting
// with a digit; otherwise "*", so map keys such as e-mail addresses stay out of
// error texts. Keys the program names itself may pass `trusted`.
void appendPathKey(std::string& path, std::string_view key, bool trusted = false);
// Appends "[index]".
void appendPathIndex(std::string& path, std::size_t index);

} // namespace tessory::platform
