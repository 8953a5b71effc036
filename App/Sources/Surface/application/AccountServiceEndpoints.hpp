#pragma once
// Where the account controller's sign-in, token, user information and usage
// requests go, which authorities their TLS peers must chain to, the loopback
// ports the sign-in listens on, and what opens the sign-in page.
//
// The shipped application builds it with no arguments: OpenAI's fixed
// origins, the system's authorities, the listener's own ports and the
// desktop's URL handler. Nothing here is read from the environment; only a
// separate test build of the application fills it in, for a local issuer.

#include "CodexAccounts/transport/ZudoRerazTransportEnvironment.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tessory::app {

// A development account service of the application's own accounts, named by
// the test build: an https origin and the only authority its certificate may
// chain to.
struct UserAccountServiceEndpoint {
    std::string origin;
    std::optional<std::filesystem::path> trustAnchor;
};

struct AccountServiceEndpoints {
    // The origins of the two services, with the transport's own limits.
    ZudoRerazTransportSettings transport;
    // PEM file of the only authorities to trust; none: the system's.
    std::optional<std::filesystem::path> trustAnchor;
    // The sign-in listener's ports; none: the listener's own.
    std::optional<std::array<std::uint16_t, 2>> loopbackPorts;
    // Opens the sign-in page; empty: the desktop's URL handler.
    std::function<bool(const std::string& url)> openURL;
    // False in the end-to-end build: the run reaches the account services
    // only, so the offers, promotions, plugin releases and updates, which
    // fetch on their own, are not built.
    bool productWebServices = true;
    // The application's own account service; none: the origin the build
    // names, if any (none at all without the product's web services).
    std::optional<UserAccountServiceEndpoint> userAccountService;
};

} // namespace tessory::app
