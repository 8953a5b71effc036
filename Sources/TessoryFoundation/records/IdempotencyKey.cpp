/*
 * Checks and builds the two validated text types, which share one character rule and differ in
 * their byte limit. The validating functions report refused text as a FoundationValidationError,
 * while the public constructors treat it as a broken precondition and throw std::invalid_argument.
 */
#include "TessoryFoundation/records/IdempotencyKey.hpp"

#include "TessoryFoundation/records/FoundationValidationError.hpp"

#include <stdexcept>

namespace tessory::foundation {

namespace {

// Byte checks suffice: any byte outside 0x21..0x7E (every non-ASCII byte
// included) breaks the printable-ASCII rule.
bool isValidKeyText(std::string_view text, std::size_t maximumBytes) noexcept {
    if (text.empty() || text.size() > maximumBytes) return false;
    for (const char raw : text) {
        const auto c = static_cast<unsigned char>(raw);
        // The lower bound also refuses the space (0x20) and the control characters, the upper one
        // DEL (0x7F).
        if (c < 0x21 || c > 0x7E || c == '/' || c == '\\') return false;
    }
    return true;
}

} // namespace

IdempotencyKey IdempotencyKey::validating(std::string_view text) {
    if (!isValidKeyText(text, kMaximumBytes)) throw FoundationValidationError::invalidIdentifier(std::string(text));
    // The Validated tag selects the private constructor, which does not scan the text a second
    // time.
    return IdempotencyKey(Validated{}, std::string(text));
}

IdempotencyKey::IdempotencyKey(std::string_view rawValue) : rawValue_(rawValue) {
    if (!isValidKeyText(rawValue, kMaximumBytes)) throw std::invalid_argument("idempotency key breaks the key rule");
}

FoundationEventStreamID FoundationEventStreamID::validating(std::string_view text) {
    if (!isValidKeyText(text, kMaximumBytes)) throw FoundationValidationError::invalidIdentifier(std::string(text));
    return FoundationEventStreamID(Validated{}, std::string(text));
}

FoundationEventStreamID FoundationEventStreamID::legacy(std::string_view taskID) {
    // The prefix takes 12 of the 192 bytes, leaving 180 for the task identifier. A refused text is
    // reported with the prefix included.
    return validating("legacy-task:" + std::string(taskID));
}

FoundationEventStreamID::FoundationEventStreamID(std::string_view rawValue) : rawValue_(rawValue) {
    if (!isValidKeyText(rawValue, kMaximumBytes)) throw std::invalid_argument("stream identifier breaks the rule");
}

} // namespace tessory::foundation
