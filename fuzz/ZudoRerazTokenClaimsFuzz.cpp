// Fuzzes the reading of JSON web token claims: it must never crash, a token it
// reads must be three non-empty pieces whose payload is a JSON object, and the
// functions built on the claims must stay within their bounds.

#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using tessory::app::ZudoRerazTokenClaims;

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view token(reinterpret_cast<const char*>(data), size);
    const auto claims = ZudoRerazTokenClaims::claims(token);
    if (claims) {
        check(claims->is_object());
        std::size_t dots = 0;
        for (const char character : token) dots += character == '.' ? 1 : 0;
        check(dots == 2 && token.front() != '.' && token.back() != '.' && token.find("..") == std::string_view::npos);
        if (const auto* auth = ZudoRerazTokenClaims::authClaims(*claims)) {
            ZudoRerazTokenClaims::userID(*auth);
        }
    }
    if (auto name = ZudoRerazTokenClaims::profileNameFromToken(token)) {
        check(!name->empty() && name->find('@') == std::string::npos);
        check(tessory::platform::characterCount(*name) <= 128);
    }
    const auto date = ZudoRerazTokenClaims::refreshDate(token, tessory::platform::WallTime{});
    check(date.secondsSinceReferenceDate == date.secondsSinceReferenceDate); // never NaN
    tessory::app::ZudoRerazAccount account;
    account.idToken = std::string(token);
    account.accessToken = std::string(token);
    account.accountID = "acct";
    account.userID = "user";
    if (const auto subject = ZudoRerazTokenClaims::displayOIDCSubject(account, false)) {
        check(!subject->empty() && subject->size() <= 255);
    }
    ZudoRerazTokenClaims::matchesWorkspaceIdentity(token, token, "acct", "user");
    return 0;
}
