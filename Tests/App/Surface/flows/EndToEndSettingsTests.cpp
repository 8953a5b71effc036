// The test build's own guard: even pointed elsewhere by its environment, it
// sends tokens only to https on the loopback interface, trusts only a named
// authority file and runs only a named program. Faults caught: a remote,
// plain-text or path-carrying origin accepted, a host that merely begins like
// the loopback one, a port out of range, and a relative program or anchor
// path that would depend on the working folder; and the build starting
// at all when refused.

#include "App/Surface/support/ApplicationProcess.hpp"
#include "App/EndToEndApplication/EndToEndSettings.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tessory::app::endtoend {
namespace {

TEST(EndToEndSettingsTests, OnlyHttpsOriginsOnTheLoopbackInterfacePass) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"https://127.0.0.1:8443", true},
        {"https://localhost:1", true},
        {"https://localhost:65535", true},
        {"https://auth.openai.com", false},
        {"https://127.0.0.1", false},
        {"http://127.0.0.1:8443", false},
        {"https://127.0.0.1:8443/", false},
        {"https://127.0.0.1:8443/oauth", false},
        {"https://127.0.0.1.example.com:443", false},
        {"https://localhost.example.com:443", false},
        {"https://user@127.0.0.1:8443", false},
        {"https://127.0.0.1:0", false},
        {"https://127.0.0.1:65536", false},
        {"https://127.0.0.1:84x3", false},
        {"https://[::1]:8443", false},
        {"", false},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports each wrong row, named by its
    // origin.
    for (const auto& [origin, accepted] : cases) EXPECT_EQ(isLoopbackHttpsOrigin(origin), accepted) << origin;
}

// A refused text gives nullopt rather than a partly filled pair, so comparing whole optionals
// covers both outcomes. The text must hold exactly two numbers from 1 to 65535 with no leading
// blank. 70000 matters because it does not fit 16 bits: narrowed unchecked it would become 4464
// and look valid.
TEST(EndToEndSettingsTests, TheLoopbackPortsAreTwoPortsInRange) {
    using Ports = std::optional<std::array<std::uint16_t, 2>>;
    const std::vector<std::pair<std::string, Ports>> cases{
        {"1455,1457", Ports({1455, 1457})},
        {"1,65535", Ports({1, 65535})},
        {"1455", std::nullopt},
        {"1455,", std::nullopt},
        {"0,1457", std::nullopt},
        {"1455,70000", std::nullopt},
        {"1455,1457,1459", std::nullopt},
        {" 1455,1457", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parsePorts(text), expected) << text;
}

// Starts from a set that passes, then spoils or removes one variable at a time, so a refusal can
// only come from that variable.
TEST(EndToEndSettingsTests, EverySettingIsRequiredAndChecked) {
    const std::map<std::string, std::string> complete{
        {"TESSORY_E2E_AUTHORIZATION_ORIGIN", "https://127.0.0.1:8443"},
        {"TESSORY_E2E_BACKEND_ORIGIN", "https://localhost:9443"},
        {"TESSORY_E2E_TRUST_ANCHOR", "/run/issuer/ca.pem"},
        {"TESSORY_E2E_LOOPBACK_PORTS", "2455,2457"},
        {"TESSORY_E2E_BROWSER", "/opt/test/browser"},
    };
    // The settings reader takes its lookup as a parameter, so a map stands in for the process
    // environment and the cases need not change real variables.
    const auto read = [](const std::map<std::string, std::string>& variables) {
        return readEndToEndSettings([&](const char* name) -> std::optional<std::string> {
            const auto found = variables.find(name);
            // An unset variable is reported as nullopt, which keeps it distinct from one set to an
            // empty string.
            if (found == variables.end()) return std::nullopt;
            return found->second;
        });
    };
    const auto settings = read(complete);
    // Must be an ASSERT: the lines below dereference the optional.
    ASSERT_TRUE(settings.endpoints) << settings.refusal;
    EXPECT_EQ(settings.endpoints->transport.authorizationOrigin, "https://127.0.0.1:8443");
    EXPECT_EQ(settings.endpoints->transport.backendOrigin, "https://localhost:9443");
    EXPECT_EQ(settings.endpoints->trustAnchor, std::filesystem::path("/run/issuer/ca.pem"));
    EXPECT_EQ(settings.endpoints->loopbackPorts, (std::array<std::uint16_t, 2>{2455, 2457}));
    // Only checks that an opener was set. It is not called, so the browser path need not exist.
    EXPECT_TRUE(settings.endpoints->openURL);

    const std::vector<std::pair<std::string, std::string>> refused{
        {"TESSORY_E2E_AUTHORIZATION_ORIGIN", "https://auth.openai.com"},
        {"TESSORY_E2E_BACKEND_ORIGIN", "https://chatgpt.com"},
        {"TESSORY_E2E_TRUST_ANCHOR", "ca.pem"},
        {"TESSORY_E2E_LOOPBACK_PORTS", "2455"},
        {"TESSORY_E2E_BROWSER", "browser"},
    };
    for (const auto& [name, value] : refused) {
        // A fresh copy each round; otherwise the previous bad value would remain and could cause
        // the refusal instead.
        auto variables = complete;
        variables[name] = value;
        const auto changed = read(variables);
        EXPECT_FALSE(changed.endpoints) << name;
        // The refusal text has to contain the variable's name, so whoever set it can tell which
        // one to correct.
        EXPECT_NE(changed.refusal.find(name), std::string::npos) << changed.refusal;
        // The same copy now lacks the variable altogether, four entries instead of five, which
        // must be refused as well.
        variables.erase(name);
        EXPECT_FALSE(read(variables).endpoints) << name << " missing";
    }
}

// These two settings are optional only as a pair. With neither, the endpoints are valid and hold
// no account service; with both valid, it is filled in. One alone, or one bad value, refuses the
// whole set instead of quietly dropping the service.
TEST(EndToEndSettingsTests, TheOwnAccountServiceIsReachedOnlyWhenBothOfItsSettingsPass) {
    const std::map<std::string, std::string> base{
        {"TESSORY_E2E_AUTHORIZATION_ORIGIN", "https://127.0.0.1:8443"},
        {"TESSORY_E2E_BACKEND_ORIGIN", "https://localhost:9443"},
        {"TESSORY_E2E_TRUST_ANCHOR", "/run/issuer/ca.pem"},
        {"TESSORY_E2E_LOOPBACK_PORTS", "2455,2457"},
        {"TESSORY_E2E_BROWSER", "/opt/test/browser"},
    };
    const auto read = [](const std::map<std::string, std::string>& variables) {
        return readEndToEndSettings([&](const char* name) -> std::optional<std::string> {
            const auto found = variables.find(name);
            if (found == variables.end()) return std::nullopt;
            return found->second;
        });
    };
    const auto without = read(base);
    ASSERT_TRUE(without.endpoints) << without.refusal;
    EXPECT_FALSE(without.endpoints->userAccountService) << "no own-account service unless named";

    auto named = base;
    named["TESSORY_E2E_USER_ACCOUNT_ORIGIN"] = "https://127.0.0.1:7443";
    named["TESSORY_E2E_USER_ACCOUNT_TRUST_ANCHOR"] = "/run/accounts/ca.pem";
    const auto with = read(named);
    // The endpoints are tested first because the account service is reached through them.
    ASSERT_TRUE(with.endpoints && with.endpoints->userAccountService) << with.refusal;
    EXPECT_EQ(with.endpoints->userAccountService->origin, "https://127.0.0.1:7443");
    EXPECT_EQ(with.endpoints->userAccountService->trustAnchor, std::filesystem::path("/run/accounts/ca.pem"));

    // A list of pairs rather than a map, since the origin appears twice with different faults and
    // a map would keep just one.
    const std::vector<std::pair<std::string, std::string>> refused{
        {"TESSORY_E2E_USER_ACCOUNT_ORIGIN", "https://accounts.example.com"},
        {"TESSORY_E2E_USER_ACCOUNT_ORIGIN", "http://127.0.0.1:7443"},
        {"TESSORY_E2E_USER_ACCOUNT_TRUST_ANCHOR", "ca.pem"},
    };
    for (const auto& [name, value] : refused) {
        auto variables = named;
        variables[name] = value;
        const auto changed = read(variables);
        EXPECT_FALSE(changed.endpoints) << name << "=" << value;
        EXPECT_NE(changed.refusal.find(name), std::string::npos) << changed.refusal;
        // The copy came from the full pair, so erasing one leaves its valid partner alone: without
        // the origin, for example, only the trust anchor remains.
        variables.erase(name);
        EXPECT_FALSE(read(variables).endpoints) << name << " alone is refused";
    }
}

// Unlike the tests above, this one runs the built executable, checking that a refusal really ends
// the process.
TEST(EndToEndSettingsTests, TheTestBuildDoesNotStartWhenRefused) {
    using namespace tessory::testing::application;
    auto child = spawn({TESSORY_E2E_EXECUTABLE}, {"DISPLAY=", "TESSORY_E2E_AUTHORIZATION_ORIGIN=https://auth.openai.com"},
                       true);
    LogReader log(child.output);
    // The message is awaited while the output descriptor is still open; once closed, nothing more
    // could be read from it.
    EXPECT_TRUE(log.waitForLine("TESSORY_E2E_AUTHORIZATION_ORIGIN must be an https origin")) << log.seen();
    ::close(child.output);
    const int status = waitFor(child.pid);
    // The exit code has meaning only after a normal exit, hence the order of the two checks. A
    // child killed by a signal fails the first, and one that ends with 0 fails the second.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << log.seen();
}

} // namespace
} // namespace tessory::app::endtoend
