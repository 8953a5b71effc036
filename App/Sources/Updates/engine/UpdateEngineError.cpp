#include "Updates/engine/UpdateEngineError.hpp"

#include <string>

namespace tessory::updates {

std::string_view toString(UpdateEngineError::Code code) noexcept {
    using Code = UpdateEngineError::Code;
    switch (code) {
    case Code::feedUnavailable: return "feed_unavailable";
    case Code::feedSignatureMissing: return "feed_signature_missing";
    case Code::feedSignatureInvalid: return "feed_signature_invalid";
    case Code::feedMalformed: return "feed_malformed";
    case Code::archiveRefused: return "archive_refused";
    case Code::archiveUnavailable: return "archive_unavailable";
    case Code::archiveLengthMismatch: return "archive_length_mismatch";
    case Code::archiveSignatureMissing: return "archive_signature_missing";
    case Code::archiveSignatureInvalid: return "archive_signature_invalid";
    case Code::archiveMalformed: return "archive_malformed";
    case Code::archiveBuildMismatch: return "archive_build_mismatch";
    case Code::installationMissing: return "installation_missing";
    case Code::installFailed: return "install_failed";
    case Code::relaunchFailed: return "relaunch_failed";
    case Code::cancelled: return "cancelled";
    }
    return "unknown";
}

UpdateEngineError::UpdateEngineError(Code code) : std::runtime_error(std::string(toString(code))), code_(code) {}

} // namespace tessory::updates
