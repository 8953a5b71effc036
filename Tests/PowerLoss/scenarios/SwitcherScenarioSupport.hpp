/*
 * Lays out a home with a login file, makes login texts, and builds a switcher over that home on a
 * manual clock. makeHome comes first, and each later process then builds its own Switching over
 * the same folder. Paths, times and texts follow from the arguments and one fixed time, so a check
 * can rebuild the exact text a setup wrote and compare it byte for byte.
 */
#pragma once
// What the switcher's scenarios share: a Codex home below the scenario's
// folder, ChatGPT logins for it and a switcher over it with a fake host that
// runs.

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"
#include "TessoryAppStorageRuntime/switcher/SwitcherTestSupport.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace tessory::testing::switcher_scenarios {

// The clock starts here and the logins expire 3600 seconds later, so they are still valid when a
// scenario begins.
inline const platform::WallTime kNow{std::chrono::seconds(1'754'500'000)};

inline std::filesystem::path userHome(const std::filesystem::path& root) { return root / "home"; }
inline std::filesystem::path codexHome(const std::filesystem::path& root) { return userHome(root) / ".codex"; }

inline std::string authText(const std::string& account) {
    storage::testing::ChatGptLogin login;
    login.account = account;
    // The token follows the account, "acct-0001" giving "rt_acct-0001", so logins of two accounts
    // differ in both.
    login.refreshToken = "rt_" + account;
    login.expiry = storage::testing::secondsSince1970(kNow) + 3600;
    return storage::testing::chatgptAuthJson(login).dump(2);
}

// A login as the issuer writes it: the handoff reads "exp" as plain digits.
inline std::string handoffAuthText(const std::string& account, const std::string& refreshToken) {
    storage::testing::ChatGptLogin login;
    login.account = account;
    login.refreshToken = refreshToken;
    login.expiry = storage::testing::secondsSince1970(kNow) + 3600;
    auto claims = storage::testing::chatgptClaims(account, "user-AAAA", std::nullopt);
    // The cast makes it an integer; as a floating-point value the JSON library would write it with
    // a decimal point.
    claims["exp"] = static_cast<std::int64_t>(storage::testing::secondsSince1970(kNow)) + 3600;
    nlohmann::json auth = storage::testing::chatgptAuthJson(login);
    // Both tokens are replaced by ones carrying these claims; the rest of the login stays as
    // chatgptAuthJson made it.
    auth["tokens"]["id_token"] = storage::testing::makeJwt(claims);
    auth["tokens"]["access_token"] = storage::testing::makeJwt(claims);
    return auth.dump(2);
}

struct Switching {
    // The switcher keeps a pointer to this runtime's clock, so the runtime is declared before it
    // and outlives it.
    platform::ManualTaskRuntime runtime;
    std::shared_ptr<storage::testing::FakeDesktopHost> host = std::make_shared<storage::testing::FakeDesktopHost>();
    std::unique_ptr<storage::DesktopAccountSwitcher> switcher;

    explicit Switching(const std::filesystem::path& root) {
        // Set before the switcher is built, so it never sees another time.
        runtime.clock.setWall(kNow);
        host->running = true;
        storage::DesktopAccountSwitcher::Configuration configuration;
        configuration.home = codexHome(root);
        configuration.host = host;
        configuration.ownerIdentifier = std::string(storage::DesktopAccountSwitcher::kStableOwner);
        configuration.configurationUserHome = userHome(root);
        configuration.clock = &runtime.clock;
        switcher = std::make_unique<storage::DesktopAccountSwitcher>(std::move(configuration));
    }
};

// The user's home and its Codex home, with `account` logged in.
inline void makeHome(const std::filesystem::path& root, const std::string& account) {
    storage::testing::makeDirectory(userHome(root));
    storage::testing::makeDirectory(codexHome(root));
    storage::testing::writeFile(codexHome(root) / "auth.json", authText(account));
}

// Answers no for every login, for scenarios in which no account counts as held.
inline bool neverHeld(const storage::DesktopLoginGrant&) { return false; }

} // namespace tessory::testing::switcher_scenarios
