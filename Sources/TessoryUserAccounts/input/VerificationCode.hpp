#pragma once
// The eight-digit code the service e-mails for a sign-in. Prints as
// "<protected>"; the digits leave it only lent to a function.

#include "TessoryUserAccounts/input/ProtectedText.hpp"

#include <iosfwd>
#include <string_view>

namespace tessory::useraccounts {

class VerificationCode {
public:
    // Exactly eight ASCII digits, stored unchanged. Throws AccountError(invalidCode).
    explicit VerificationCode(std::string_view text);

    template <class Body>
    decltype(auto) withValue(Body&& body) const {
        return value_.withValue(std::forward<Body>(body));
    }

    static constexpr std::string_view description() noexcept { return "<protected>"; }

private:
    ProtectedText value_;
};

std::ostream& operator<<(std::ostream& stream, const VerificationCode& code);

} // namespace tessory::useraccounts
