#pragma once
// The one HTTP client object through which the account controller, the browser
// sign-in and the command line's account reader reach OpenAI's authorization
// service and the ChatGPT backend.
//
// A thin facade: the core (budgeted reads, cool-downs, refused reads, failure
// classes), the token client (authorization URL, code exchange, refresh), the
// account reads (usage, identity) and the pure token and import functions each
// live in their own file; this class joins them behind the two transport
// interfaces. The application makes one instance at start-up (forbidden-read
// limit 256) and shares it, so all reads share one cool-down table and one set
// of refused reads.
//
// Thread-safe: any operation may run from any thread at once. Operations block;
// the main thread runs them through onWorker and passes its task's stop token.

#include "CodexAccounts/accounts/ZudoRerazImportedAccount.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/transport/ZudoRerazTokenClient.hpp"
#include "CodexAccounts/transport/ZudoRerazAccountReads.hpp"
#include "CodexAccounts/transport/ZudoRerazTransportCore.hpp"
#include "CodexAccounts/transport/ZudoRerazTransporting.hpp"

#include <memory>

namespace tessory::app {

class ZudoRerazTransport final : public ZudoRerazTransporting,
                                 public ZudoRerazTokenClaims,
                                 public ZudoRerazImportedAccount {
public:
    ZudoRerazTransport(ZudoRerazTransportSettings settings, ZudoRerazTransportDependencies dependencies);

    // Sign-in.
    static std::string randomSecret() { return ZudoRerazTokenClient::randomSecret(); }
    std::string authorizeURL(std::uint16_t port, std::string_view state, std::string_view verifier) const override;
    ZudoRerazAccount exchange(const std::string& code, const std::string& verifier, std::uint16_t port,
                              std::stop_token stop) override;
    ZudoRerazAccount refreshOnce(const ZudoRerazAccount& account, const ZudoRerazRefreshCheckpoint& checkpoint,
                                 std::stop_token stop) override;

    // Reads.
    ZudoRerazUsage usage(const ZudoRerazAccount& account, std::stop_token stop) override;
    std::optional<std::string> profileName(const ZudoRerazAccount& account, std::stop_token stop) override;
    std::optional<std::string> displayEmail(const ZudoRerazAccount& account, std::stop_token stop) override;
    std::optional<ZudoRerazDisplayIdentity> currentDisplayIdentity(const ZudoRerazAccount& account,
                                                                   std::stop_token stop) override;
    ZudoRerazAccessIdentityProof currentDisplayWorkspace(const ZudoRerazAccount& account,
                                                         std::stop_token stop) override;

    // Failures.
    static std::optional<platform::WallTime> retryAfter(const std::optional<std::string>& header,
                                                        platform::WallTime now) {
        return ZudoRerazTransportCore::retryAfter(header, now);
    }
    static storage::DiagnosticFailure diagnosticFailure(const std::exception_ptr& error) noexcept {
        return ZudoRerazTransportCore::diagnosticFailure(error);
    }
    // Runs `body` inside one diagnostics activity of this transport's recorder.
    template <class Body>
    auto diagnosticOperation(storage::DiagnosticModule module, storage::DiagnosticOperation operation, Body&& body)
        -> decltype(body()) {
        return ZudoRerazTransportCore::diagnosticOperation(core_->diagnostics(), module, operation,
                                                           std::forward<Body>(body));
    }

    ZudoRerazTransportCore& core() noexcept { return *core_; }

private:
    std::unique_ptr<ZudoRerazTransportCore> core_;
    ZudoRerazTokenClient tokens_;
    ZudoRerazAccountReads reads_;
};

} // namespace tessory::app
