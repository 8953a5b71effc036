#pragma once
// One sign-in attempt, from the request for a code until a session is issued
// or the attempt is abandoned. Prints as "<protected-login>".
//
// Made with revokeOnly false and neither flow nor verificationOperationID; the
// controller fills the flow when the start is confirmed and the verification's
// operation identifier (stored before the code is sent); the vault may set
// revokeOnly, and then refuses to save a session for this login.

#include "TessoryUserAccounts/input/AccountEnvironment.hpp"
#include "TessoryUserAccounts/input/FlowVerifier.hpp"
#include "TessoryUserAccounts/session/EmailFlow.hpp"

#include "TessoryPlatform/text/Uuid.hpp"

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::useraccounts {

struct ProtectedLoginContext {
    std::string email; // normalised by AccountInput::email
    std::string deviceLabel;
    platform::Uuid deviceID;
    bool revokeOnly = false;
    AccountEnvironment environment;
    platform::Uuid startOperationID; // the start's idempotency key, the same for a repeat
    FlowVerifier verifier;
    std::optional<EmailFlow> flow;
    std::optional<platform::Uuid> verificationOperationID;

    // In the order of the original initialiser, which differs from the fields'.
    ProtectedLoginContext(std::string email, std::string deviceLabel, AccountEnvironment environment,
                          platform::Uuid deviceID, bool revokeOnly, platform::Uuid startOperationID,
                          FlowVerifier verifier, std::optional<EmailFlow> flow = std::nullopt,
                          std::optional<platform::Uuid> verificationOperationID = std::nullopt)
        : email(std::move(email)), deviceLabel(std::move(deviceLabel)), deviceID(deviceID), revokeOnly(revokeOnly),
          environment(std::move(environment)), startOperationID(startOperationID), verifier(std::move(verifier)),
          flow(std::move(flow)), verificationOperationID(verificationOperationID) {}

    static constexpr std::string_view description() noexcept { return "<protected-login>"; }
};

std::ostream& operator<<(std::ostream& stream, const ProtectedLoginContext& login);

} // namespace tessory::useraccounts
