#pragma once
// The two interfaces through which the account controller, the browser sign-in
// and the command line's account reader hold the transport (never by its
// class), and the value a token refresh hands to its checkpoint.
//
// Every operation is synchronous and blocking, takes the account by value-like
// const reference and returns new values (none mutates the account), and stops
// promptly when `stop` is requested (surfacing as ZudoRerazError::cancelled or
// platform::CancellationError). Callers on the main thread run them through
// onWorker and pass their task's stop token. Implementations are thread-safe:
// operations may run concurrently for different accounts.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/transport/ZudoRerazIdentityProof.hpp"
#include "CodexAccounts/transport/ZudoRerazUsage.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tessory::app {

// What a refresh hands its checkpoint before the answer is judged.
struct ZudoRerazImportRotation {
    // The account as the refresh returns it if the checks after the checkpoint pass.
    ZudoRerazAccount account;
    bool freshIdentity = false;
    bool malformed = false;
    bool latestRefreshKnown = false;
    std::vector<std::string> returnedFields;
};

// Records a rotation durably; may throw to end the refresh with its own error.
// Called on the thread that runs the refresh.
using ZudoRerazRefreshCheckpoint = std::function<void(const ZudoRerazImportRotation&)>;

class CodexCLIAccountIdentityTransporting {
public:
    virtual ~CodexCLIAccountIdentityTransporting() = default;

    virtual std::optional<ZudoRerazDisplayIdentity> currentDisplayIdentity(const ZudoRerazAccount& account,
                                                                           std::stop_token stop) = 0;
    virtual ZudoRerazAccessIdentityProof currentDisplayWorkspace(const ZudoRerazAccount& account,
                                                                 std::stop_token stop) = 0;
};

class ZudoRerazTransporting : public CodexCLIAccountIdentityTransporting {
public:
    // The browser URL of the authorization service for a sign-in on this port.
    virtual std::string authorizeURL(std::uint16_t port, std::string_view state, std::string_view verifier) const = 0;
    virtual ZudoRerazAccount exchange(const std::string& code, const std::string& verifier, std::uint16_t port,
                                      std::stop_token stop) = 0;
    virtual ZudoRerazAccount refreshOnce(const ZudoRerazAccount& account, const ZudoRerazRefreshCheckpoint& checkpoint,
                                         std::stop_token stop) = 0;
    virtual ZudoRerazUsage usage(const ZudoRerazAccount& account, std::stop_token stop) = 0;
    virtual std::optional<std::string> profileName(const ZudoRerazAccount& account, std::stop_token stop) = 0;
    virtual std::optional<std::string> displayEmail(const ZudoRerazAccount& account, std::stop_token stop) = 0;

    // A usage read that proves the tokens reach this very account: the reading
    // must name the account's workspace and user. Calls only usage(); errors
    // pass unchanged (the read's, identityUnavailable, identityMismatch).
    ZudoRerazAccessIdentityProof verifyCurrentAccess(const ZudoRerazAccount& account, std::stop_token stop);
};

} // namespace tessory::app
