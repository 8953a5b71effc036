// The own account's session storage: a logout, then a new session, each
// fenced by the quarantine marker, over the owner-only keychain files.

#include "PowerLossScenario.hpp"

#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp"

#include <algorithm>
#include <stdexcept>

namespace tessory::testing {

namespace {

namespace fs = std::filesystem;
using namespace tessory::useraccounts;

// One scope and one vault over the same root. Setup, act and check each build their own, so what
// carries from one phase to the next is what lies on disk below root, as it would be after a
// restart.
struct AccountStorage {
    // Must stay declared before vault: members are initialised in declaration order, and the vault
    // is built from this scope.
    StableUserAccountStorageScope scope;
    std::shared_ptr<AtomicProtectedSessionVault> vault;

    explicit AccountStorage(const fs::path& root)
        : scope("https://accounts.tessory.test", AccountEnvironment::production(),
                {.runningBundleIdentifier = "tessory.mac.stable",
                 .productionOrigin = "https://accounts.tessory.test",
                 .applicationSupportRoot = root}),
          vault(AtomicProtectedSessionVault::production(
              scope, std::make_shared<platform::KeychainFileBackend>(root / "tessory-keychain"))) {}
};

// Both expiries are fixed, the idle one earlier than the absolute one, so two sessions differ in
// their credential alone and the check can tell them apart by that text.
ProtectedSession accountSession(const std::string& credential) {
    return {.credential = OpaqueCredential(credential),
            .environment = AccountEnvironment::production(),
            .absoluteExpiresAt = platform::SwiftDate{900'000'000.0},
            .idleExpiresAt = platform::SwiftDate{800'000'000.0}};
}

void setupSessionVault(const fs::path& root) { AccountStorage(root).vault->saveSession(accountSession("token-a")); }

// Step 1 the logout returned, step 2 the next sign-in's session was saved.
void actSessionVault(const fs::path& root) {
    AccountStorage storage(root);
    storage.vault->fenceLogout(std::nullopt);
    markPowerLossStep();
    storage.vault->saveSession(accountSession("token-b"));
    markPowerLossStep();
}

// Returns an empty string when the state is acceptable, otherwise the reason it is not.
std::string checkSessionVault(const fs::path& root, const PowerLossMoment& moment) {
    ProtectedVaultContents contents;
    try {
        contents = AccountStorage(root).vault->read();
    } catch (const std::exception& error) {
        // A vault that throws on read fails the scenario; it does not count as an empty one.
        return std::string("the session storage cannot be read: ") + error.what();
    }
    const auto text = [](const ProtectedSession& session) {
        return session.credential.withValue([](std::string_view value) { return std::string(value); });
    };
    const auto queued = [&](const std::string& credential) {
        return std::ranges::count_if(contents.revocations,
                                     [&](const PendingRevocation& entry) { return text(entry.session) == credential; });
    };
    // An empty string stands for no active session, which is acceptable after the logout and
    // before the new session is saved.
    const auto active = contents.session ? text(*contents.session) : std::string();
    if (queued("token-a") > 1 || queued("token-b") > 1) return "a session is queued twice";
    // With no step returned, token-a may be active still or queued already; both pass. From the
    // first step on it must no longer be active.
    if (active == "token-a" && moment.stepsReturned >= 1) return "the signed-out session is still active";
    // Whatever replaced token-a, it must wait exactly once among the revocations, or the logout
    // would have forgotten a session nobody revoked.
    if (active != "token-a" && queued("token-a") != 1) return "the signed-out session was neither kept nor queued";
    if (moment.stepsReturned >= 2 && active != "token-b") return "the saved session is lost";
    if (active == "token-b" && queued("token-b") != 0) return "the active session is also queued";
    return {};
}

} // namespace

std::vector<PowerLossScenario> userAccountStorageScenarios() {
    return {
        {
            .name = "userAccountSessionVault",
            .setup = setupSessionVault,
            .act = actSessionVault,
            .check = checkSessionVault,
        },
    };
}

} // namespace tessory::testing
