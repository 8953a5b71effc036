#include "Updates/engine/UpdateEngineError.hpp"

#include <string>

namespace tessory::updates {

std::string_view toString(UpdateEngineError::Case code) noexcept {
    using Case = UpdateEngineError::Case;
    switch (code) {
    case Case::feedUnavailable: return "feed_unavailable";
    case Case::feedSignatureMissing: return "feed_signature_missing";
    case Case::feedSignatureInvalid: return "feed_signature_invalid";
    case Case::feedMalformed: return "feed_malformed";
    case Case::archiveRefused: return "archive_refused";
    case Case::archiveUnavailable: return "archive_unavailable";
    case Case::archiveLengthMismatch: return "archive_length_mismatch";
    case Case::archiveSignatureMissing: return "archive_signature_missing";
    case Case::archiveSignatureInvalid: return "archive_signature_invalid";
    case Case::archiveMalformed: return "archive_malformed";
    case Case::archiveBuildMismatch: return "archive_build_mismatch";
    case Case::installationMissing: return "installation_missing";
    case Case::installFailed: return "install_failed";
    case Case::relaunchFailed: return "relaunch_failed";
    case Case::cancelled: return "cancelled";
    }
    return "unknown";
}

UpdateEngineError::UpdateEngineError(Case code) : CaseError(code, std::string(toString(code))) {}

} // namespace tessory::updates
