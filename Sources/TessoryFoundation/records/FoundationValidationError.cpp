/*
 * Builds the errors that carry details and supplies the text of what(). Each factory starts from
 * the private constructor, which leaves the text empty and the numbers at 0, then fills only the
 * members its case uses.
 */
#include "TessoryFoundation/records/FoundationValidationError.hpp"

#include <utility>

namespace tessory::foundation {

FoundationValidationError FoundationValidationError::invalidIdentifier(std::string text) {
    FoundationValidationError error(Case::invalidIdentifier);
    error.text_ = std::move(text);
    return error;
}

FoundationValidationError FoundationValidationError::invalidScope(std::string text) {
    FoundationValidationError error(Case::invalidScope);
    error.text_ = std::move(text);
    return error;
}

FoundationValidationError FoundationValidationError::invalidSequence(std::uint64_t expected, std::uint64_t actual) {
    FoundationValidationError error(Case::invalidSequence);
    error.expected_ = expected;
    error.actual_ = actual;
    return error;
}

// The major goes into version_, the member that unsupportedPersistenceVersion also uses, so only
// errorCase() tells which kind of version the number is.
FoundationValidationError FoundationValidationError::unsupportedSchemaVersion(std::int64_t major) {
    FoundationValidationError error(Case::unsupportedSchemaVersion);
    error.version_ = major;
    return error;
}

FoundationValidationError FoundationValidationError::unsupportedPersistenceVersion(std::int64_t version) {
    FoundationValidationError error(Case::unsupportedPersistenceVersion);
    error.version_ = version;
    return error;
}

// Being noexcept, this must not let an exception out: that would end the program through
// std::terminate.
const char* FoundationValidationError::what() const noexcept {
    return platform::rawText(errorCase(), "FoundationValidationError");
}

} // namespace tessory::foundation
