#pragma once
// Judges one HTTP request that reached the sign-in listener: is it the
// authorization service's redirect back to us, for this listener and this
// sign-in?
//
// A valid callback is exactly "GET /auth/callback?<query> HTTP/1.1" with one
// Host header naming 127.0.0.1 and the bound port (no other spelling), no
// Origin header, no fragment, exactly one "state" item equal to the expected
// state (compared in time independent of where they differ), and either
// exactly one non-empty "code" of at most 4,096 bytes, or exactly one "error"
// and no "code" (the user refused; the error's value is not used). Everything
// else is not a callback. Pure; any thread; never throws.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tessory::app {

struct ZudoRerazCallbackRequest {
    static constexpr std::string_view kCallbackPath = "/auth/callback";
    static constexpr std::size_t kMaximumCodeBytes = 4'096;

    struct Invalid {};
    struct Code {
        std::string value;
    };
    struct Refused {};
    using Verdict = std::variant<Invalid, Code, Refused>;

    static Verdict callbackCode(std::string_view request, std::uint16_t port, std::string_view state) noexcept;
};

} // namespace tessory::app
