/*
 * Prints a fixed text for an authentication result, leaving its session and profile out.
 */
#include "TessoryUserAccounts/profile/VerificationResult.hpp"

#include <ostream>

namespace tessory::useraccounts {

std::ostream& operator<<(std::ostream& stream, const AuthenticationResult&) {
    return stream << AuthenticationResult::description();
}

} // namespace tessory::useraccounts
