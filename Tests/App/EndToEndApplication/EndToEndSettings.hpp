#pragma once
// The account services of the end-to-end build, read from its environment:
//   TESSORY_E2E_AUTHORIZATION_ORIGIN  sign-in, token and user information
//   TESSORY_E2E_BACKEND_ORIGIN        usage
//   TESSORY_E2E_TRUST_ANCHOR          PEM file of the only authority trusted
//   TESSORY_E2E_LOOPBACK_PORTS        "<port>,<port>" of the sign-in listener
//   TESSORY_E2E_BROWSER               program run with the sign-in URL
// Every one is required. The application's own accounts are reached only when
// both of these are set (otherwise the build has no own-account service):
//   TESSORY_E2E_USER_ACCOUNT_ORIGIN        the account service
//   TESSORY_E2E_USER_ACCOUNT_TRUST_ANCHOR  PEM file of the only authority its certificate may chain to An origin must be https on the loopback interface
// (127.0.0.1 or localhost, with a port): even this build never sends tokens
// anywhere else.

#include "Surface/application/AccountServiceEndpoints.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tessory::app::endtoend {

// An https origin on 127.0.0.1 or localhost with an explicit port, without
// path, query, user information or anything else.
bool isLoopbackHttpsOrigin(const std::string& origin);
// "<port>,<port>", both 1 ... 65535.
std::optional<std::array<std::uint16_t, 2>> parsePorts(const std::string& text);

// The endpoints, or the reason they cannot be built (a missing or refused
// variable). `lookup` answers a variable's value.
struct EndToEndSettings {
    std::optional<AccountServiceEndpoints> endpoints;
    std::string refusal;
};
EndToEndSettings readEndToEndSettings(const std::function<std::optional<std::string>(const char*)>& lookup);

} // namespace tessory::app::endtoend
