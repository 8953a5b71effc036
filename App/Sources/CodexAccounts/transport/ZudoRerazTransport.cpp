#include "CodexAccounts/transport/ZudoRerazTransport.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"

namespace tessory::app {

ZudoRerazTransport::ZudoRerazTransport(ZudoRerazTransportSettings settings, ZudoRerazTransportDependencies dependencies)
    : core_(std::make_unique<ZudoRerazTransportCore>(std::move(settings), std::move(dependencies))), tokens_(*core_),
      reads_(*core_) {}

std::string ZudoRerazTransport::authorizeURL(std::uint16_t port, std::string_view state,
                                             std::string_view verifier) const {
    return ZudoRerazTokenClient::authorizeURL(core_->settings().authorizationOrigin, port, state, verifier);
}

ZudoRerazAccount ZudoRerazTransport::exchange(const std::string& code, const std::string& verifier, std::uint16_t port,
                                              std::stop_token stop) {
    return tokens_.exchange(code, verifier, port, stop);
}

ZudoRerazAccount ZudoRerazTransport::refreshOnce(const ZudoRerazAccount& account,
                                                 const ZudoRerazRefreshCheckpoint& checkpoint, std::stop_token stop) {
    return tokens_.refreshOnce(account, checkpoint, stop);
}

ZudoRerazUsage ZudoRerazTransport::usage(const ZudoRerazAccount& account, std::stop_token stop) {
    return reads_.usage(account, stop);
}

std::optional<std::string> ZudoRerazTransport::profileName(const ZudoRerazAccount& account, std::stop_token stop) {
    return reads_.profileName(account, stop);
}

std::optional<ZudoRerazDisplayIdentity> ZudoRerazTransport::currentDisplayIdentity(const ZudoRerazAccount& account,
                                                                                   std::stop_token stop) {
    return reads_.currentDisplayIdentity(account, stop);
}

ZudoRerazAccessIdentityProof ZudoRerazTransport::currentDisplayWorkspace(const ZudoRerazAccount& account,
                                                                         std::stop_token stop) {
    return reads_.currentDisplayWorkspace(account, stop);
}

std::optional<std::string> ZudoRerazTransport::displayEmail(const ZudoRerazAccount& account, std::stop_token stop) {
    core_->checkForbiddenRead(ZudoRerazDisplayEndpoint::userInfo, account);
    const auto subject = displayOIDCSubject(account, true);
    if (!subject) return std::nullopt;
    const auto proof = verifyCurrentAccess(account, stop);
    if (!ZudoRerazProtectedValue::same(proof.account(), account)) return std::nullopt;
    const auto identity = reads_.readDisplayIdentity(account, *subject, stop);
    return identity ? std::optional<std::string>(identity->email) : std::nullopt;
}

} // namespace tessory::app
