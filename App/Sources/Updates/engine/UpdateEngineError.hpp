#pragma once
// Why the update engine refused or could not finish a step. Messages are the
// code's snake_case name: never a URL, a path or text of the feed.

#include "TessoryPlatform/base/CaseError.hpp"
#include <stdexcept>
#include <string_view>

namespace tessory::updates {

enum class UpdateEngineErrorCase {
    feedUnavailable, // the feed or its signature could not be fetched
    feedSignatureMissing,
    feedSignatureInvalid,
    feedMalformed,
    archiveRefused, // no archive, or one from a place downloads never come from
    archiveUnavailable,
    archiveLengthMismatch, // truncated, or longer than the feed says
    archiveSignatureMissing,
    archiveSignatureInvalid,
    archiveMalformed, // not an archive, or an entry that could leave its folder
    archiveBuildMismatch, // the archive holds another build than the feed offered
    installationMissing, // this copy does not run from an installation folder
    installFailed,
    relaunchFailed,
    cancelled,
};

class UpdateEngineError : public platform::CaseError<UpdateEngineErrorCase, std::runtime_error> {
public:
    explicit UpdateEngineError(Case code);
};

std::string_view toString(UpdateEngineError::Case code) noexcept;

} // namespace tessory::updates
