#pragma once
// The secret of one sign-in attempt: 32 random bytes as 43 characters of
// unpadded base64url. The start sends its challenge (S256: the base64url
// SHA-256 of the 43-character text), the verification the verifier itself.
// Prints as "<protected>"; the text leaves it only lent to a function.

#include "TessoryUserAccounts/input/ProtectedText.hpp"

#include <iosfwd>
#include <string>
#include <string_view>

namespace tessory::useraccounts {

class FlowVerifier {
public:
    // A new verifier from the secure generator. Throws AccountError(randomUnavailable).
    FlowVerifier();
    // A stored or received verifier: exactly the canonical text of 32 bytes.
    // Throws AccountError(invalidSession).
    static FlowVerifier fromProtectedValue(std::string_view text);

    // 43 characters; never fails.
    std::string challenge() const;

    template <class Body>
    decltype(auto) withValue(Body&& body) const {
        return value_.withValue(std::forward<Body>(body));
    }

    static constexpr std::string_view description() noexcept { return "<protected>"; }

private:
    explicit FlowVerifier(ProtectedText value) : value_(std::move(value)) {}

    ProtectedText value_;
};

std::ostream& operator<<(std::ostream& stream, const FlowVerifier& verifier);

} // namespace tessory::useraccounts
