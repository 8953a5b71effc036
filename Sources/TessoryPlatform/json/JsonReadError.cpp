/*
 * Composes the message and the path of a JSON read error. Readers grow the path with
 * appendPathKey() and appendPathIndex() as they go down the tree; on failure the constructors join
 * it with the category's text from toString() and also keep it on its own. A key not marked as
 * trusted that does not look like a field name becomes '*', so the message does not repeat it.
 */
#include "TessoryPlatform/json/JsonReadError.hpp"

#include <charconv>

namespace tessory::platform {
namespace {

// A typeMismatch at accounts[3].email reads "JSON: wrong type at accounts[3].email"; a
// description, if there is one, follows after a colon.
std::string describe(JsonReadErrorCategory category, const std::string& path, std::string_view description = {}) {
    std::string text = "JSON: ";
    text += toString(category);
    text += path.empty() ? std::string(" at the top level") : " at " + path;
    if (!description.empty()) {
        text += ": ";
        text += description;
    }
    return text;
}

// Compares plain ASCII ranges, so the locale has no say. "_0" passes; "0a", "first name" and a
// UUID with hyphens do not.
bool looksLikeFieldName(std::string_view key) noexcept {
    if (key.empty() || key.size() > 32 || (key.front() >= '0' && key.front() <= '9')) {
        return false;
    }
    for (const char character : key) {
        const bool allowed = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
            (character >= '0' && character <= '9') || character == '_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string_view toString(JsonReadErrorCategory category) noexcept {
    switch (category) {
    case JsonReadErrorCategory::tooLarge: return "text too large";
    case JsonReadErrorCategory::invalidSyntax: return "invalid syntax";
    case JsonReadErrorCategory::invalidUtf8: return "invalid UTF-8";
    case JsonReadErrorCategory::duplicateKey: return "duplicate key";
    case JsonReadErrorCategory::tooDeep: return "nested too deeply";
    case JsonReadErrorCategory::tooManyValues: return "too many values";
    case JsonReadErrorCategory::numberTooLarge: return "number too large";
    case JsonReadErrorCategory::typeMismatch: return "wrong type";
    case JsonReadErrorCategory::missingKey: return "missing key";
    case JsonReadErrorCategory::unknownKey: return "unknown key";
    case JsonReadErrorCategory::outOfRange: return "number out of range";
    case JsonReadErrorCategory::invalidValue: return "invalid value";
    case JsonReadErrorCategory::dataCorrupted: return "data corrupted";
    }
    // Reached by a value outside the enumerators listed above, since the switch has no default.
    return "error";
}

// The base is initialized first, so describe() reads the path before it is moved into path_.
JsonReadError::JsonReadError(Case errorCase, std::string path)
    : CaseError(errorCase, describe(errorCase, path)), path_(std::move(path)) {}

JsonReadError::JsonReadError(Case errorCase, std::string path, std::string_view description)
    : CaseError(errorCase, describe(errorCase, path, description)), path_(std::move(path)),
      description_(description) {}

void appendPathKey(std::string& path, std::string_view key, bool trusted) {
    // No dot at the start: "email" at the top level, "accounts[3].email" below an element.
    if (!path.empty()) {
        path.push_back('.');
    }
    if (trusted || looksLikeFieldName(key)) {
        path.append(key);
    } else {
        path.push_back('*');
    }
}

void appendPathIndex(std::string& path, std::size_t index) {
    // Room for the 20 digits of a 64-bit index; the length comes from result.ptr.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, index);
    path.push_back('[');
    path.append(digits, static_cast<std::size_t>(result.ptr - digits));
    path.push_back(']');
}

} // namespace tessory::platform
