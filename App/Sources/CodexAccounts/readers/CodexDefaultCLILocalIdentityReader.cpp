#include "CodexAccounts/readers/CodexDefaultCLILocalIdentityReader.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <stdexcept>

namespace tessory::app {

CodexDefaultCLILocalIdentityReader::CodexDefaultCLILocalIdentityReader(
    std::shared_ptr<CodexCLIAccountSourceReading> desktop, std::function<platform::WallTime()> now)
    : desktop_(std::move(desktop)), now_(std::move(now)) {}

std::shared_ptr<CodexDefaultCLILocalIdentityReader>
CodexDefaultCLILocalIdentityReader::overBridge(std::weak_ptr<ChatGPTDesktopBridging> bridge,
                                               std::function<platform::WallTime()> now) {
    auto source = std::make_shared<CodexCLIReadOnlyBridgeSource>(
        [bridge]() -> std::optional<storage::DesktopLoginCandidate> {
            auto strong = bridge.lock();
            if (!strong) return std::nullopt;
            // Display only: which account is current needs no lock.
            return strong->cliDisplayLoginCandidate();
        },
        [bridge](const storage::DesktopLoginCandidate& candidate) {
            auto strong = bridge.lock();
            if (!strong) throw std::runtime_error("desktop bridge is gone");
            return strong->grantForAllowedCLICandidate(candidate);
        });
    return std::make_shared<CodexDefaultCLILocalIdentityReader>(std::move(source), std::move(now));
}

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
