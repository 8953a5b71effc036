/*
 * Builds a record's provenance and refuses a source name that is empty, too long or contains one
 * of a fixed list of words.
 */
#include "TessoryFoundation/records/RecordProvenance.hpp"

#include "TessoryFoundation/records/FoundationTextSupport.hpp"
#include "TessoryFoundation/records/FoundationValidationError.hpp"

#include <array>
#include <string_view>

namespace tessory::foundation {

namespace {

constexpr std::size_t kMaximumSourceBytes = 128;
constexpr std::array<std::string_view, 6> kSecretWords{"token",      "cookie",   "password",
                                                       "credential", "keychain", "secret"};

bool isAcceptableSource(const std::string& source) {
    if (source.empty() || source.size() > kMaximumSourceBytes) return false;
    const auto lower = text::lowercased(source);
    if (!lower) return false;
    // The match is on substrings of the lower-cased text, so "Tokenizer-1" is refused because it
    // contains "token".
    for (const auto word : kSecretWords) {
        if (lower->find(word) != std::string::npos) return false;
    }
    return true;
}

} // namespace

RecordProvenance::RecordProvenance(FoundationComponent producer, std::optional<std::string> sourceRecordID)
    : producer_(producer), sourceRecordID_(std::move(sourceRecordID)) {
    // An absent source passes unchecked, but a present empty one throws. The member is read here
    // because the parameter has already been moved from.
    if (sourceRecordID_ && !isAcceptableSource(*sourceRecordID_)) {
        throw FoundationValidationError::invalidIdentifier(*sourceRecordID_);
    }
}

} // namespace tessory::foundation
