#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherTestSupport.hpp"

#include <fstream>
#include <sstream>

namespace tessory::storage::testing {

namespace {

ChatGptLogin loginFor(const std::string& account, const std::string& refreshToken) {
    ChatGptLogin login;
    login.account = account;
    login.refreshToken = refreshToken;
    login.expiry = secondsSince1970(kSwitchNow) + 3600;
    return login;
}

} // namespace

SwitcherFixture::SwitcherFixture(std::optional<std::string> ownerIdentifier) : owner(std::move(ownerIdentifier)) {
    runtime.clock.setWall(kSwitchNow);
    switcher = makeSwitcher();
}

std::unique_ptr<DesktopAccountSwitcher> SwitcherFixture::makeSwitcher() const {
    DesktopAccountSwitcher::Configuration configuration;
    configuration.home = sandbox.codex;
    configuration.host = host;
    configuration.ownerIdentifier = owner;
    configuration.configurationUserHome = sandbox.home;
    configuration.clock = &runtime.clock;
    return std::make_unique<DesktopAccountSwitcher>(std::move(configuration));
}

std::string SwitcherFixture::authText(const std::string& account, const std::string& refreshToken) const {
    return chatgptAuthJson(loginFor(account, refreshToken)).dump(2);
}

DesktopLoginGrant SwitcherFixture::grant(const std::string& account, const std::string& refreshToken) const {
    return DesktopLoginGrant::decodeAuth(platform::toBytes(authText(account, refreshToken)));
}

void SwitcherFixture::writeAuth(const std::string& account, const std::string& refreshToken) const {
    writeFile(auth(), authText(account, refreshToken));
}

std::optional<std::string> SwitcherFixture::read(const std::filesystem::path& path) const {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::nullopt;
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

platform::Task<void> SwitcherFixture::switchTo(const DesktopLoginGrant& target,
                                               DesktopAccountSwitcher::PrepareGrant prepare) {
    return switcher->switchAccount(
        target, false, std::move(prepare), [](const DesktopLoginGrant&) { return false; },
        [](const DesktopLoginGrant&) {});
}

} // namespace tessory::storage::testing
