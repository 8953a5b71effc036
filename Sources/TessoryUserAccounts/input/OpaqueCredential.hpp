#pragma once
// The bearer credential of a signed-in session, as the service issued it.
// Prints as "<protected>"; the text leaves it only lent to a function.

#include "TessoryUserAccounts/input/ProtectedText.hpp"

#include <iosfwd>
#include <string_view>

namespace tessory::useraccounts {

class OpaqueCredential {
public:
    // 1 to 4096 bytes with no white space, newline or control character,
    // stored unchanged. Throws AccountError(invalidSession).
    explicit OpaqueCredential(std::string_view text);

    template <class Body>
    decltype(auto) withValue(Body&& body) const {
        return value_.withValue(std::forward<Body>(body));
    }

    static constexpr std::string_view description() noexcept { return "<protected>"; }

private:
    ProtectedText value_;
};

std::ostream& operator<<(std::ostream& stream, const OpaqueCredential& credential);

} // namespace tessory::useraccounts
