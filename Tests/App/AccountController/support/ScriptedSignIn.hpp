#pragma once
// A browser sign-in without a browser or a listener: authorize() opens the
// transport's authorization URL through the given opener and, when the
// opener could open it, exchanges a fixed code on the given transport, so a
// scripted transport's exchange call is where the sign-in waits for the test.
//
// cancel() (from any thread) ends a running sign-in as a stop request does;
// a second authorize while one runs fails with unavailable, as the real one.
// The opener refusing ends it with browserUnavailable. Thread-safe.

#include "CodexAccounts/signin/ZudoRerazOAuthAuthorizer.hpp"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tessory::testing {

class ScriptedSignIn final : public app::ZudoRerazOAuthAuthorizing {
public:
    static constexpr std::uint16_t kPort = 1455;
    static constexpr const char* kCode = "scripted-authorization-code";
    static constexpr const char* kVerifier = "scripted-verifier";
    static constexpr const char* kState = "scripted-state";

    app::ZudoRerazAccount authorize(app::ZudoRerazTransporting& transport, const app::ZudoRerazBrowserOpener& open,
                                    std::stop_token stop) override;
    void cancel() override;

    // The URLs handed to the opener, in order.
    std::vector<std::string> openedURLs() const;
    std::size_t cancelCount() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::stop_source> running_;
    std::vector<std::string> opened_;
    std::size_t cancels_ = 0;
};

} // namespace tessory::testing
