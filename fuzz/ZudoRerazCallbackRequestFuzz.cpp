// Fuzzes the sign-in listener's judgement of a request: it must never crash,
// and a request it accepts must be a GET of the callback path over HTTP/1.1
// with a code of 1 to 4,096 bytes.

#include "CodexAccounts/signin/ZudoRerazCallbackRequest.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using tessory::app::ZudoRerazCallbackRequest;

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view request(reinterpret_cast<const char*>(data), size);
    const auto verdict = ZudoRerazCallbackRequest::callbackCode(request, 1455, "state");
    if (const auto* code = std::get_if<ZudoRerazCallbackRequest::Code>(&verdict)) {
        check(!code->value.empty() && code->value.size() <= ZudoRerazCallbackRequest::kMaximumCodeBytes);
        check(request.starts_with("GET /auth/callback?"));
        check(request.find(" HTTP/1.1\r\n") != std::string_view::npos);
    }
    if (std::holds_alternative<ZudoRerazCallbackRequest::Refused>(verdict)) {
        check(request.starts_with("GET /auth/callback?"));
    }
    return 0;
}
