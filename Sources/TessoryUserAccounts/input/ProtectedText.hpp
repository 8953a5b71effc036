#pragma once
// The one home of a secret text (a code, a session token, a flow verifier):
// heap bytes wiped whenever they are released, lent to a function for the
// length of a call and never printed. Copies are independent and wiped too.

#include "TessoryPlatform/keychain/KeychainSecretBytes.hpp"

#include <string_view>
#include <type_traits>

namespace tessory::useraccounts {

class ProtectedText {
public:
    explicit ProtectedText(std::string_view text) : bytes_(text) {}

    template <class Body>
    std::invoke_result_t<Body&, std::string_view> withValue(Body&& body) const {
        return body(bytes_.view());
    }

    std::size_t size() const noexcept { return bytes_.size(); }

private:
    platform::KeychainSecretBytes bytes_;
};

} // namespace tessory::useraccounts
