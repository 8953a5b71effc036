#pragma once
// One browser sign-in at a time: a PKCE verifier and a state, the loopback
// listener, the authorization URL handed to the browser opener, the wait for
// the callback, and the exchange of the code for a new account.
//
// The browser is opened through an injected opener: the application passes one
// that asks the desktop's URL handler to open the URL; tests pass one that
// follows it as a browser would. The opener answers whether it could open it.
//
// authorize blocks until the sign-in ends (run it on a worker and pass the
// task's stop token); cancel() may be called from any thread and ends a
// running sign-in with cancelled. A second authorize while one runs fails with
// unavailable and leaves the running one alone. Whatever way the sign-in ends,
// its listener is closed before authorize returns. Nothing is saved here.

#include "CodexAccounts/signin/ZudoRerazLoopback.hpp"
#include "CodexAccounts/transport/ZudoRerazTransporting.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

namespace tessory::app {

using ZudoRerazBrowserOpener = std::function<bool(const std::string& url)>;

class ZudoRerazOAuthAuthorizing {
public:
    virtual ~ZudoRerazOAuthAuthorizing() = default;
    virtual ZudoRerazAccount authorize(ZudoRerazTransporting& transport, const ZudoRerazBrowserOpener& open,
                                       std::stop_token stop) = 0;
    virtual void cancel() = 0;
};

class ZudoRerazOAuthAuthorizer final : public ZudoRerazOAuthAuthorizing {
public:
    ZudoRerazOAuthAuthorizer() = default;
    explicit ZudoRerazOAuthAuthorizer(ZudoRerazLoopback::Options loopbackOptions) : options_(loopbackOptions) {}

    // Throws ZudoRerazError (unavailable, portInUse, browserUnavailable,
    // expired, cancelled, or the exchange's error) or CancellationError.
    ZudoRerazAccount authorize(ZudoRerazTransporting& transport, const ZudoRerazBrowserOpener& open,
                               std::stop_token stop) override;
    void cancel() override;

private:
    ZudoRerazLoopback::Options options_;
    std::mutex mutex_;
    std::shared_ptr<ZudoRerazLoopback> callback_;
};

} // namespace tessory::app
