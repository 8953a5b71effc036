#pragma once
// The command line's identity as its login file holds it, with no network
// read: signed out without a login candidate, else the candidate's account and
// user, marked verified. Permits every retry and never matches a capture or
// the shared display. Main thread only.

#include "CodexAccounts/readers/CodexCLIAccountMetadataReading.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <functional>
#include <memory>

namespace tessory::app {

class ChatGPTDesktopBridging;

class CodexDefaultCLILocalIdentityReader final : public CodexDefaultCLIIdentityReading {
public:
    CodexDefaultCLILocalIdentityReader(std::shared_ptr<CodexCLIAccountSourceReading> desktop,
                                       std::function<platform::WallTime()> now);

    // The reader of the login the bridge's Codex home holds: which account
    // is current is read for display, without "auth.lock"; a cached grant
    // is handed out under the lock.
    static std::shared_ptr<CodexDefaultCLILocalIdentityReader>
    overBridge(std::weak_ptr<ChatGPTDesktopBridging> bridge, std::function<platform::WallTime()> now);

    // Fails only with the source's error.
    platform::Task<boundary::CodexCLIAccountMetadata> read() override;
    bool permitsScheduledRetry(const std::exception_ptr&) override { return true; }
    bool usesSharedLocalDisplay() const override { return false; }
    bool matchesSharedLocalDisplayDomain(const boundary::CodexCLIAccountMetadata&) override { return false; }
    bool permitsHeldSourceRecovery() override { return false; }
    bool matchesCurrentDisplayCapture(const ZudoRerazAccount&, const boundary::CodexCLIAccountMetadata&) override {
        return false;
    }

    // The reading of a candidate (or of none) at a time; what read() returns.
    static boundary::CodexCLIAccountMetadata metadata(const std::optional<storage::DesktopLoginCandidate>& candidate,
                                                      platform::WallTime now);

private:
    std::shared_ptr<CodexCLIAccountSourceReading> desktop_;
    std::function<platform::WallTime()> now_;
};

} // namespace tessory::app
