#pragma once
// The contract of every reader of the account the Codex command line is
// signed in with, its errors, and the source of the command line's login.
//
// A reader is an object used from the main thread: read() is a task that runs
// there between its suspensions, the other operations are synchronous and
// never throw. After a failed read the account controller asks
// permitsScheduledRetry and holds further scheduled reads while it answers
// false; while held, each scheduled read first asks permitsHeldSourceRecovery.
// No reader changes a login or writes a file of the Codex home.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "TessoryAppBoundary/accounts/CodexCLIAccountMetadata.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopCachedLoginGrant.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginCandidate.hpp"
#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace tessory::app {

enum class CodexCLIAccountQueryErrorCase {
    unavailable,
    noChildStarted,
    timedOut,
    cancelled,
    transport,
    processExit,
    sourceChanged,
    sharedDisplayWorkerNotReady,
};

} // namespace tessory::app

template <>
struct tessory::platform::RawValueTable<tessory::app::CodexCLIAccountQueryErrorCase> {
    using Case = tessory::app::CodexCLIAccountQueryErrorCase;
    static constexpr std::array<std::pair<Case, std::string_view>, 8> entries{{
        {Case::unavailable, "unavailable"},
        {Case::noChildStarted, "noChildStarted"},
        {Case::timedOut, "timedOut"},
        {Case::cancelled, "cancelled"},
        {Case::transport, "transport"},
        {Case::processExit, "processExit"},
        {Case::sourceChanged, "sourceChanged"},
        {Case::sharedDisplayWorkerNotReady, "sharedDisplayWorkerNotReady"},
    }};
};

namespace tessory::app {

class CodexCLIAccountQueryError : public platform::CaseError<CodexCLIAccountQueryErrorCase> {
public:
    using Case = CodexCLIAccountQueryErrorCase;
    using CaseError::CaseError;
    const char* what() const noexcept override;
};

class CodexCLIAccountMetadataReading {
public:
    virtual ~CodexCLIAccountMetadataReading() = default;

    // Reads the command line's account now. Requires: the reader outlives the task.
    virtual platform::Task<boundary::CodexCLIAccountMetadata> read() = 0;
    // May the next scheduled read proceed after this error.
    virtual bool permitsScheduledRetry(const std::exception_ptr& error) = 0;
    virtual bool usesSharedLocalDisplay() const = 0;
    virtual bool matchesSharedLocalDisplayDomain(const boundary::CodexCLIAccountMetadata& metadata) = 0;
    // May reads resume while the controller holds the observation.
    virtual bool permitsHeldSourceRecovery() = 0;
    // Must the previously published observation be dropped. By default: the
    // login changed while it was read (sourceChanged, changedDuringRead,
    // notificationAfterSnapshot).
    virtual bool failureInvalidatesPreviousObservation(const std::exception_ptr& error);
    // Is the saved account the login this reader last accepted for exactly this observation.
    virtual bool matchesCurrentDisplayCapture(const ZudoRerazAccount& account,
                                              const boundary::CodexCLIAccountMetadata& observation) = 0;
};

// Marks a reader whose results are the login file's identity only.
class CodexDefaultCLIIdentityReading : public CodexCLIAccountMetadataReading {};

// The command line's login as the desktop account bridge reads it.
// Implementations are used from the main thread; both calls may throw.
class CodexCLIAccountSourceReading {
public:
    virtual ~CodexCLIAccountSourceReading() = default;
    // The current login candidate; nothing when the command line is not signed in.
    virtual std::optional<storage::DesktopLoginCandidate> loginCandidate() = 0;
    // The cached grant of an allowed candidate.
    virtual storage::DesktopCachedLoginGrant cachedGrant(const storage::DesktopLoginCandidate& candidate) = 0;
};

// The source over the desktop bridge: two closures that call the bridge's
// command-line candidate and allowed-candidate grant, results and errors
// passed through unchanged. No state of its own.
class CodexCLIReadOnlyBridgeSource final : public CodexCLIAccountSourceReading {
public:
    using Candidate = std::function<std::optional<storage::DesktopLoginCandidate>()>;
    using Grant = std::function<storage::DesktopCachedLoginGrant(const storage::DesktopLoginCandidate&)>;

    CodexCLIReadOnlyBridgeSource(Candidate candidate, Grant grant)
        : candidate_(std::move(candidate)), grant_(std::move(grant)) {}

    std::optional<storage::DesktopLoginCandidate> loginCandidate() override { return candidate_(); }
    storage::DesktopCachedLoginGrant cachedGrant(const storage::DesktopLoginCandidate& candidate) override {
        return grant_(candidate);
    }

private:
    Candidate candidate_;
    Grant grant_;
};

} // namespace tessory::app
