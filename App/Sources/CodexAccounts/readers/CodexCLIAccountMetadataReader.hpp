#pragma once
// The verified identity of the Codex command line's login: the login is read
// through the source, checked against the refused logins, its user
// information and (when possible) its workspace and usage read through the
// transport, and the login read again twice to make sure it did not change
// meanwhile. The last accepted read is remembered (tokens included, in memory
// only) so that the controller can ask whether a saved account is that very
// login.
//
// Failures: no login is `unavailable`; a login whose grant was refused is an
// HTTP 401 read failure without a network read; after a 403 or an identity
// mismatch every later read is a 403 read failure; a login that changed during
// the read, or an application that failed validation, is `sourceChanged`;
// source, resolver, validator and transport errors pass unchanged. A workspace
// read that fails for any other reason than cancellation, a changed source or
// a rejection leaves the result without usage and unverified.
//
// Main thread only: read() runs there between its suspensions (the network
// reads run on the worker pool through onWorker) and the reader's fields need
// no lock. The refusal set is shared and has its own lock. Requires: the
// reader outlives every read task it started.

#include "CodexAccounts/readers/ChatGPTDesktopHostAccess.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReading.hpp"
#include "CodexAccounts/readers/CodexCLIUnauthorizedSources.hpp"
#include "CodexAccounts/transport/ZudoRerazTransporting.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessory::app {

class CodexCLIAccountMetadataReader final : public CodexCLIAccountMetadataReading {
public:
    using ResolveApplication = std::function<platform::Task<ChatGPTDesktopQualification>()>;
    using ValidateApplication = std::function<platform::Task<bool>(ChatGPTDesktopQualification)>;

    struct Dependencies {
        std::shared_ptr<CodexCLIAccountSourceReading> source;
        std::shared_ptr<CodexCLIAccountIdentityTransporting> transport;
        std::function<platform::WallTime()> now;
        // Without a resolver every read is `unavailable`: no application, no read.
        ResolveApplication resolveApplication;
        // Without a validator every resolved identity is accepted.
        ValidateApplication validateApplication;
        // CodexCLIUnauthorizedSources::shared() and ProductDiagnostics::shared() when null.
        CodexCLIUnauthorizedSources* unauthorized = nullptr;
        std::shared_ptr<storage::ProductDiagnostics> diagnostics;
    };

    // What the last successful read accepted.
    struct Capture {
        storage::DesktopLoginCandidate candidate;
        storage::DesktopCachedLoginGrant grant;
        // Compared by bundle location and generation only.
        ChatGPTDesktopQualification application;
        boundary::CodexCLIAccountMetadata observation;
        bool requiresDisplayOnly = false;
    };

    explicit CodexCLIAccountMetadataReader(Dependencies dependencies);

    platform::Task<boundary::CodexCLIAccountMetadata> read() override;
    // One read; `admitting` is called at five check points and in the re-check
    // after a failure, and its error ends the read.
    platform::Task<boundary::CodexCLIAccountMetadata> performRead(std::function<void()> admitting);

    bool permitsScheduledRetry(const std::exception_ptr& error) override {
        return CodexCLIUnauthorizedSources::permitsScheduledRetry(error);
    }
    bool usesSharedLocalDisplay() const override { return false; }
    bool matchesSharedLocalDisplayDomain(const boundary::CodexCLIAccountMetadata&) override { return false; }
    bool permitsHeldSourceRecovery() override;
    bool failureInvalidatesPreviousObservation(const std::exception_ptr& error) override;
    bool matchesCurrentDisplayCapture(const ZudoRerazAccount& account,
                                      const boundary::CodexCLIAccountMetadata& observation) override;

    static CodexCLIUnauthorizedSources::Fingerprint authorizationFingerprint(const storage::DesktopLoginGrant& grant) {
        return CodexCLIUnauthorizedSources::authorizationFingerprint(grant);
    }
    static bool rejectsObservation(const std::exception_ptr& error) noexcept {
        return CodexCLIUnauthorizedSources::rejectsObservation(error);
    }

    // The remaining share of a quota text ("73%" gives 73); nothing when the
    // text, without its percent signs, is not a decimal number.
    static std::optional<double> remainingPercent(const std::optional<std::string>& text);

    const std::optional<Capture>& capture() const noexcept { return capture_; }

private:
    platform::Task<boundary::CodexCLIAccountMetadata> readCurrentSource(std::function<void()> admitting);
    bool hasNewAuthorizationSource();

    Dependencies dependencies_;
    CodexCLIUnauthorizedSources& unauthorized_;
    std::shared_ptr<storage::ProductDiagnostics> diagnostics_;
    std::optional<Capture> capture_;
    bool changedAcceptedSource_ = false;
    std::optional<CodexCLIUnauthorizedSources::Fingerprint> attemptedFingerprint_;
    CodexCLIUnauthorizedSources::Fingerprint attemptedSubject_{};
    bool sourceRecoveryForbidden_ = false;
};

} // namespace tessory::app
