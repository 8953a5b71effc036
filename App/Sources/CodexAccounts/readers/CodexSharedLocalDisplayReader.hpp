#pragma once
// The account the running ChatGPT desktop application works with, read through
// the command line's account reader only while it can be shown that the
// application instance, its own command-line worker and the shared files of
// the Codex home ("auth.json", "config.toml", the executable and the bundled
// command line, by their file stamps) are still the ones the application
// started with. The evidence of the last accepted read is kept, so that a
// caller can learn without reading again whether a value still describes what
// the application shows.
//
// Failures (CodexCLIAccountQueryError): `unavailable` when there is not one
// usable instance, the Codex home is or lies below a symbolic link, the
// installation has no command line or another executable, a shared file is
// unsafe, or "auth.json" is missing or changed at or after the launch;
// `sharedDisplayWorkerNotReady` before the worker holds its files;
// `sourceChanged` when the instance, the files, the installation or the
// worker change during the read. The account read's own errors pass through
// after a re-check; a 401 remembers the stamp of "auth.json" so that held
// reads resume only once the login file was replaced before the launch.
//
// It never writes a file and never starts or stops a process. Main thread
// only (the installation scan and the worker search run on the worker pool);
// requires: the reader outlives its read tasks.

#include "CodexAccounts/readers/ChatGPTDesktopHostAccess.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReader.hpp"
#include "CodexAccounts/readers/CodexDesktopWorkerProbe.hpp"
#include "CodexAccounts/readers/CodexSharedLocalDisplayStamps.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace tessory::app {

class CodexSharedLocalDisplayReader final : public CodexCLIAccountMetadataReading {
public:
    CodexSharedLocalDisplayReader(std::shared_ptr<CodexCLIAccountMetadataReader> reader,
                                  std::filesystem::path codexHome, std::shared_ptr<ChatGPTDesktopHostAccess> host,
                                  CodexDesktopWorkerProbe probe = CodexDesktopWorkerProbe());

    // The one running instance: exactly one copy, with its launch date, a
    // canonical bundle and its executable as reported.
    static std::optional<ChatGPTDisplayInstance> currentHost(ChatGPTDesktopHostAccess& host);

    platform::Task<boundary::CodexCLIAccountMetadata> read() override;
    bool permitsScheduledRetry(const std::exception_ptr& error) override {
        return CodexCLIUnauthorizedSources::permitsScheduledRetry(error);
    }
    bool usesSharedLocalDisplay() const override { return true; }
    bool matchesSharedLocalDisplayDomain(const boundary::CodexCLIAccountMetadata& metadata) override;
    bool permitsHeldSourceRecovery() override;
    bool failureInvalidatesPreviousObservation(const std::exception_ptr&) override { return true; }
    bool matchesCurrentDisplayCapture(const ZudoRerazAccount&, const boundary::CodexCLIAccountMetadata&) override {
        return false;
    }

private:
    using Stamps = std::vector<CodexSharedLocalDisplayFileStamp>;

    struct Accepted {
        ChatGPTDisplayInstance host;
        CodexDesktopWorker worker;
        std::filesystem::path cli;
        Stamps stamps;
        boundary::CodexCLIAccountMetadata value;
    };

    struct Source {
        ChatGPTDisplayInstance host;
        std::filesystem::path cli;
        Stamps stamps;
        CodexDesktopWorker worker;
    };

    platform::Task<CodexDesktopWorker> verifyDomain(ChatGPTDisplayInstance host, ChatGPTDesktopQualification qualified,
                                                    std::filesystem::path cli, bool beforeRead);
    void verifySourceGeneration(const Source& source, const std::stop_token& stop);
    bool sameHost(const ChatGPTDisplayInstance& host);
    bool sameStamps(const ChatGPTDisplayInstance& host, const std::filesystem::path& cli, const Stamps& stamps) const;
    bool sameWorker(const ChatGPTDisplayInstance& host, const CodexDesktopWorker& worker) const;

    std::shared_ptr<CodexCLIAccountMetadataReader> reader_;
    std::filesystem::path codexHome_;
    std::shared_ptr<ChatGPTDesktopHostAccess> host_;
    CodexDesktopWorkerProbe probe_;
    std::optional<ChatGPTDisplayInstance> qualifiedHost_;
    std::optional<ChatGPTDesktopQualification> qualifiedApplication_;
    std::optional<Accepted> accepted_;
    std::optional<CodexSharedLocalDisplayFileStamp> deniedAuthStamp_;
};

} // namespace tessory::app
