/*
 * Accepts or refuses the origin of a development backend and derives the scope's identifier from
 * it. Both constructors run their checks first, with refuse() throwing at the first failure, and
 * assign the members only after the last one. The identifier is the SHA-256 of newline-terminated
 * lines, the first of which differs between the two scope types, so a fixture and a staging
 * backend never hash the same text. Changing one of those lines moves an existing scope to new
 * storage names.
 */
#include "TessoryUserAccountStorage/scope/DevelopmentStorageScopes.hpp"

#include "TessoryUserAccountStorage/records/ProtectedVaultError.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <algorithm>
#include <charconv>

namespace tessory::useraccounts {
namespace {

[[noreturn]] void refuse() { throw ProtectedVaultError(ProtectedVaultErrorCase::invalidNamespace); }

bool lowerHexDigest(std::string_view text) {
    return text.size() == 64 &&
        std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// One DNS label: 1 to 63 characters with no hyphen at either end. Upper case fails here too.
bool validLabel(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    return std::all_of(label.begin(), label.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

} // namespace

DEV2LocalFixtureScope::DEV2LocalFixtureScope(const Uuid& fixtureID, const std::string& origin,
                                             const std::string& backendSHA256) {
    constexpr std::string_view prefix = "http://127.0.0.1:";
    if (!std::string_view(origin).starts_with(prefix)) refuse();
    const std::string_view port = std::string_view(origin).substr(prefix.size());
    unsigned value = 0;
    const auto parsed = std::from_chars(port.data(), port.data() + port.size(), value);
    // The whole rest of the origin must be the number: "80/" stops before the end, "080" has a
    // leading zero, "70000" parses but is above the range, and a value too large for unsigned sets
    // ec.
    if (port.empty() || port.front() == '0' || parsed.ec != std::errc() || parsed.ptr != port.data() + port.size() ||
        value < 1 || value > 65535) {
        refuse();
    }
    if (!lowerHexDigest(backendSHA256)) refuse();
    fixtureID_ = fixtureID;
    origin_ = origin;
    backendSHA256_ = backendSHA256;
    identifier_ = platform::sha256Hex("QV_USER_ACCOUNT_V1.dev2.local-fixture-scope.v1\n" + fixtureID.lowercaseString() +
                                      "\n" + origin + "\n" + backendSHA256 + "\n");
}

DEV2StagingScope::DEV2StagingScope(const std::string& origin, const AccountEnvironment& environment) {
    const auto development = AccountEnvironment::dev2();
    if (environment.name != development.name || environment.audience != development.audience) refuse();
    constexpr std::string_view scheme = "https://";
    if (!std::string_view(origin).starts_with(scheme)) refuse();
    const std::string_view host = std::string_view(origin).substr(scheme.size());
    if (host.empty() || host.find_first_of("/:?#@[]\\ %") != std::string_view::npos) refuse();
    if (std::any_of(host.begin(), host.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) refuse();
    if (host == "localhost" || host == "127.0.0.1" || host == "::1" || host.size() > 253) refuse();
    std::size_t labels = 0;
    // Walks the labels between dots: "a.example.org" starts at 0, 2 and 10 and counts three. A
    // leading, doubled or trailing dot gives an empty label, which validLabel refuses.
    for (std::size_t start = 0;;) {
        const auto dot = host.find('.', start);
        if (!validLabel(host.substr(start, dot == std::string_view::npos ? host.npos : dot - start))) refuse();
        ++labels;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (labels < 2) refuse();
    if (std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) refuse();
    origin_ = origin;
    environment_ = environment;
    identifier_ = platform::sha256Hex("QV_USER_ACCOUNT_V1.dev2.staging-scope.v1\n" + environment.name + "\n" +
                                      environment.audience + "\n" + origin + "\n");
}

} // namespace tessory::useraccounts
