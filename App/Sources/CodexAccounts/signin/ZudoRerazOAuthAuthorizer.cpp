/*
 * Runs one browser sign-in from fresh secrets to a new account, blocking its caller throughout.
 * The running loopback is kept in a member under the mutex, which both marks the authorizer as
 * busy and lets cancel() reach it from another thread. The mutex is not held while waiting.
 */
#include "CodexAccounts/signin/ZudoRerazOAuthAuthorizer.hpp"

#include "CodexAccounts/transport/ZudoRerazTokenClient.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

namespace tessory::app {

namespace {

void checkCancellation(const std::stop_token& stop) {
    if (stop.stop_requested()) throw platform::CancellationError();
}

} // namespace

ZudoRerazAccount ZudoRerazOAuthAuthorizer::authorize(ZudoRerazTransporting& transport,
                                                     const ZudoRerazBrowserOpener& open, std::stop_token stop) {
    std::string verifier;
    std::string state;
    std::shared_ptr<ZudoRerazLoopback> loopback;
    {
        std::lock_guard guard(mutex_);
        // Thrown before Release exists, so a refused second call does not cancel or clear the
        // running sign-in's loopback.
        if (callback_) throw ZudoRerazError(ZudoRerazError::Case::unavailable);
        verifier = ZudoRerazTokenClient::randomSecret();
        state = ZudoRerazTokenClient::randomSecret();
        loopback = std::make_shared<ZudoRerazLoopback>(state, options_);
        callback_ = loopback;
    }
    // Every exit closes the listener and frees the authorizer for the next sign-in.
    struct Release {
        ZudoRerazOAuthAuthorizer& owner;
        std::shared_ptr<ZudoRerazLoopback>& loopback;
        ~Release() {
            // Cancelled before the member is cleared. The local pointer still holds the loopback
            // here, so its destructor, which joins the listener thread, does not run under this
            // mutex.
            loopback->cancel();
            std::lock_guard guard(owner.mutex_);
            owner.callback_.reset();
        }
    } release{*this, loopback};

    const std::uint16_t port = loopback->start(stop);
    checkCancellation(stop);
    if (!open(transport.authorizeURL(port, state, verifier))) {
        throw ZudoRerazError(ZudoRerazError::Case::browserUnavailable);
    }
    const std::string code = loopback->waitForCode(stop);
    checkCancellation(stop);
    // The port is the one used in the authorization URL, as OAuth expects the same redirect
    // address in both requests.
    auto account = transport.exchange(code, verifier, port, stop);
    checkCancellation(stop);
    return account;
}

void ZudoRerazOAuthAuthorizer::cancel() {
    std::lock_guard guard(mutex_);
    if (callback_) callback_->cancel();
}

} // namespace tessory::app
