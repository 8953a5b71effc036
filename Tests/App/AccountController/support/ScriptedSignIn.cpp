#include "App/AccountController/support/ScriptedSignIn.hpp"

#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <functional>

namespace tessory::testing {

app::ZudoRerazAccount ScriptedSignIn::authorize(app::ZudoRerazTransporting& transport,
                                                const app::ZudoRerazBrowserOpener& open, std::stop_token stop) {
    std::stop_source own;
    {
        std::lock_guard lock(mutex_);
        if (running_) throw app::ZudoRerazError(app::ZudoRerazError::Case::unavailable);
        running_ = own;
    }
    struct Finish {
        ScriptedSignIn& signIn;
        ~Finish() {
            std::lock_guard lock(signIn.mutex_);
            signIn.running_.reset();
        }
    } finish{*this};
    // Either the caller's stop or cancel() stops the exchange.
    const std::stop_callback forward(stop, std::function<void()>([own]() mutable { own.request_stop(); }));

    const std::string url = transport.authorizeURL(kPort, kState, kVerifier);
    {
        std::lock_guard lock(mutex_);
        opened_.push_back(url);
    }
    if (!open(url)) throw app::ZudoRerazError(app::ZudoRerazError::Case::browserUnavailable);
    if (own.stop_requested()) throw app::ZudoRerazError(app::ZudoRerazError::Case::cancelled);
    return transport.exchange(kCode, kVerifier, kPort, own.get_token());
}

void ScriptedSignIn::cancel() {
    std::lock_guard lock(mutex_);
    ++cancels_;
    if (running_) running_->request_stop();
}

std::vector<std::string> ScriptedSignIn::openedURLs() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

std::size_t ScriptedSignIn::cancelCount() const {
    std::lock_guard lock(mutex_);
    return cancels_;
}

} // namespace tessory::testing
