/*
 * Turns environment values into the endpoints of the end-to-end build, or into one sentence saying
 * why it will not. Values come through the caller's lookup, are checked in a fixed order, and are
 * copied into the endpoints only once the whole set has passed. The origin check and the port-pair
 * check share one strict port parser, so a port is judged alike in both. Paths are checked for
 * being absolute, not for whether the file exists.
 */
#include "EndToEndSettings.hpp"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <charconv>
#include <filesystem>

namespace tessory::app::endtoend {

namespace {

// Writes `port` only on success.
bool parsePort(std::string_view text, std::uint16_t& port) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "8443/" stops at the slash and is refused, as are "", "+80"
    // and "0". The range is checked before the cast, which would otherwise turn 65537 into 1.
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65'535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

bool isLoopbackHttpsOrigin(const std::string& origin) {
    constexpr std::string_view scheme = "https://";
    if (!origin.starts_with(scheme)) return false;
    const std::string_view authority = std::string_view(origin).substr(scheme.size());
    for (const std::string_view host : {std::string_view("127.0.0.1:"), std::string_view("localhost:")}) {
        std::uint16_t port = 0;
        if (authority.starts_with(host) && parsePort(authority.substr(host.size()), port)) return true;
    }
    return false;
}

std::optional<std::array<std::uint16_t, 2>> parsePorts(const std::string& text) {
    const auto comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    std::array<std::uint16_t, 2> ports{};
    // Splits at the first comma only; in "5001,5002,5003" the second part is "5002,5003", which
    // the parser refuses.
    if (!parsePort(std::string_view(text).substr(0, comma), ports[0]) ||
        !parsePort(std::string_view(text).substr(comma + 1), ports[1])) {
        return std::nullopt;
    }
    return ports;
}

EndToEndSettings readEndToEndSettings(const std::function<std::optional<std::string>(const char*)>& lookup) {
    EndToEndSettings result;
    const auto authorization = lookup("TESSORY_E2E_AUTHORIZATION_ORIGIN");
    const auto backend = lookup("TESSORY_E2E_BACKEND_ORIGIN");
    const auto anchor = lookup("TESSORY_E2E_TRUST_ANCHOR");
    const auto ports = lookup("TESSORY_E2E_LOOPBACK_PORTS");
    const auto browser = lookup("TESSORY_E2E_BROWSER");
    const auto userAccountOrigin = lookup("TESSORY_E2E_USER_ACCOUNT_ORIGIN");
    const auto userAccountAnchor = lookup("TESSORY_E2E_USER_ACCOUNT_TRUST_ANCHOR");
    // The first failing check wins, so one problem is reported at a time.
    if (!authorization || !isLoopbackHttpsOrigin(*authorization)) {
        result.refusal = "TESSORY_E2E_AUTHORIZATION_ORIGIN must be an https origin on the loopback interface";
    } else if (!backend || !isLoopbackHttpsOrigin(*backend)) {
        result.refusal = "TESSORY_E2E_BACKEND_ORIGIN must be an https origin on the loopback interface";
    } else if (!anchor || !std::filesystem::path(*anchor).is_absolute()) {
        result.refusal = "TESSORY_E2E_TRUST_ANCHOR must name a PEM file by its absolute path";
    } else if (!ports || !parsePorts(*ports)) {
        result.refusal = "TESSORY_E2E_LOOPBACK_PORTS must be two ports, \"<port>,<port>\"";
    } else if (!browser || !std::filesystem::path(*browser).is_absolute()) {
        result.refusal = "TESSORY_E2E_BROWSER must name a program by its absolute path";
    } else if ((userAccountOrigin || userAccountAnchor) &&
               (!userAccountOrigin || !isLoopbackHttpsOrigin(*userAccountOrigin))) {
        // Setting either variable of the own-account pair makes both required.
        result.refusal = "TESSORY_E2E_USER_ACCOUNT_ORIGIN must be an https origin on the loopback interface";
    } else if ((userAccountOrigin || userAccountAnchor) &&
               (!userAccountAnchor || !std::filesystem::path(*userAccountAnchor).is_absolute())) {
        result.refusal = "TESSORY_E2E_USER_ACCOUNT_TRUST_ANCHOR must name a PEM file by its absolute path";
    }
    // Past here the five required values are present, so the dereferences below hold.
    if (!result.refusal.empty()) return result;

    AccountServiceEndpoints endpoints;
    endpoints.transport.authorizationOrigin = *authorization;
    endpoints.transport.backendOrigin = *backend;
    endpoints.trustAnchor = std::filesystem::path(*anchor);
    endpoints.loopbackPorts = parsePorts(*ports);
    // The program is captured by value because the callback outlives this function's locals.
    endpoints.openURL = [program = QString::fromStdString(*browser)](const std::string& url) {
        // As a desktop's handler does: started on its own, never waited for.
        return QProcess::startDetached(program, QStringList{QString::fromStdString(url)});
    };
    // Testing the origin is enough: the checks above refused a lone anchor.
    if (userAccountOrigin) {
        endpoints.userAccountService =
            UserAccountServiceEndpoint{*userAccountOrigin, std::filesystem::path(*userAccountAnchor)};
    }
    result.endpoints = std::move(endpoints);
    return result;
}

} // namespace tessory::app::endtoend
