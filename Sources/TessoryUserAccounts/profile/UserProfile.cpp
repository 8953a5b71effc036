/*
 * Chooses the name shown for the signed-in user, falling back from the stored name to the address.
 */
#include "TessoryUserAccounts/profile/UserProfile.hpp"

#include "TessoryUserAccounts/errors/AccountError.hpp"
#include "TessoryUserAccounts/input/AccountInput.hpp"

#include "TessoryPlatform/text/Text.hpp"

namespace tessory::useraccounts {

std::string UserProfile::ownDisplayName() const {
    // Validity is tested first, so trimming sees only valid UTF-8; an invalid name counts as
    // blank.
    const bool blank = !platform::isValidUtf8(displayName) || platform::trimWhitespaceAndNewlines(displayName).empty();
    if (!blank && displayName != kPlaceholderName) return displayName;
    try {
        const std::string address = AccountInput::email(email);
        return address.substr(0, address.find('@'));
    } catch (const AccountError&) {
        // The stored name is returned here even if blank.
        return displayName;
    }
}

} // namespace tessory::useraccounts
