#include "CodexAccounts/readers/CodexDefaultCLILocalIdentityReader.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

namespace tessory::app {

CodexDefaultCLILocalIdentityReader::CodexDefaultCLILocalIdentityReader(
    std::shared_ptr<CodexCLIAccountSourceReading> desktop, std::function<platform::WallTime()> now)
    : desktop_(std::move(desktop)), now_(std::move(now)) {}

boundary::CodexCLIAccountMetadata
CodexDefaultCLILocalIdentityReader::metadata(const std::optional<storage::DesktopLoginCandidate>& candidate,
                                             platform::WallTime now) {
    using Metadata = boundary::CodexCLIAccountMetadata;
    Metadata fields;
    fields.mode = candidate ? Metadata::Mode::chatGPT : Metadata::Mode::signedOut;
    if (candidate) {
        fields.workspaceID = candidate->accountID;
        fields.verifiedUserID = candidate->userID;
    }
    fields.sourceInstance = platform::Uuid::random();
    fields.observedAt = platform::swiftDate(now);
    fields.identitySource = Metadata::IdentitySource::defaultCLIFile;
    fields.workspaceVerified = true;
    return Metadata::make(std::move(fields));
}

platform::Task<boundary::CodexCLIAccountMetadata> CodexDefaultCLILocalIdentityReader::read() {
    const auto candidate = desktop_->loginCandidate();
    co_return metadata(candidate, now_());
}

} // namespace tessory::app
