// The platform's own durable files: a user-defaults suite and the keychain's
// file backend, each written for the first time (its folder made by the write)
// and then changed.

#include "PowerLossScenario.hpp"

#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"

#include <stdexcept>
#include <string>

namespace tessory::testing {

namespace {

namespace fs = std::filesystem;
using platform::KeychainChanges;
using platform::KeychainFileBackend;
using platform::KeychainMatchLimit;
using platform::KeychainNewItem;
using platform::KeychainQuery;
using platform::KeychainSecretBytes;
using platform::KeychainStatus;
using platform::UserDefaults;
using platform::UserDefaultsValue;

const char* const kSuite = "app.tessory.powerloss";

fs::path defaultsFolder(const fs::path& root) { return root / "config" / "tessory"; }

// Steps: 1 the first value saved (its folder made), 2 the value changed.
void changeDefaults(const fs::path& root) {
    {
        // The block ends this object before the second one is made, so the change is written by an
        // object that had to load the first value from disk. A save that drops values it did not
        // set itself would lose "kept".
        UserDefaults defaults(defaultsFolder(root), kSuite);
        defaults.set("kept", UserDefaultsValue::integer(7));
        // Throwing keeps the step from being marked; a marked step obliges the check to find its
        // value.
        if (!defaults.synchronize()) throw std::runtime_error("first save stayed pending");
    }
    markPowerLossStep();
    UserDefaults defaults(defaultsFolder(root), kSuite);
    defaults.set("changed", UserDefaultsValue::string("new"));
    if (!defaults.synchronize()) throw std::runtime_error("change stayed pending");
    markPowerLossStep();
}

std::string checkDefaults(const fs::path& root, const PowerLossMoment& moment) {
    UserDefaults defaults(defaultsFolder(root), kSuite);
    // Asked before any value is read, so that a damaged file is reported as damage and not as a
    // lost value.
    if (defaults.fileState() == UserDefaults::FileState::corrupt) return "the suite's file reads as corrupt";
    const auto kept = defaults.integer("kept");
    const auto changed = defaults.string("changed").value_or("absent");
    // An empty optional is unequal to 7, so this catches a missing value as well as a wrong one.
    if (moment.stepsReturned >= 1 && kept != 7) return "the first saved value is lost";
    // Reached with a wrong value only before the first step has returned: then the value may be
    // absent, but if it is there it must be whole.
    if (kept.has_value() && kept != 7) return "the first value is damaged";
    // Once the change has returned, "absent" is no longer an answer; until then either is, as the
    // next line allows.
    if (moment.stepsReturned >= 2) return expectOneOf("changed", changed, {"new"});
    if (auto failure = expectOneOf("changed", changed, {"absent", "new"}); !failure.empty()) return failure;
    // Recovery never fails for good: a write after the power loss must succeed.
    defaults.set("afterwards", UserDefaultsValue::boolean(true));
    if (!defaults.synchronize()) return "a write after recovery stays pending";
    return {};
}

// Setup makes only "support"; what lies below it is left for the first add to make.
fs::path keychainFolder(const fs::path& root) { return KeychainFileBackend::defaultFolder(root / "support"); }

// All items share one service, the same one the queries name, so the account alone tells them
// apart.
KeychainNewItem item(const std::string& account, const std::string& secret) {
    return {.service = "app.tessory.powerloss", .account = account, .data = KeychainSecretBytes(secret), .accessibility = {}, .generic = {}};
}

// Ends the run before the step is marked, so the check is never asked to find a change the backend
// refused.
void expectStatus(KeychainStatus status, const char* what) {
    if (status != KeychainStatus::success) throw std::runtime_error(std::string(what) + " failed");
}

// Steps: 1 first item added (its folder made), 2 second added, 3 first
// changed, 4 second deleted.
void changeKeychain(const fs::path& root) {
    KeychainFileBackend keychain(keychainFolder(root));
    expectStatus(keychain.add(item("first", "first secret, old")), "add first");
    markPowerLossStep();
    expectStatus(keychain.add(item("second", "second secret")), "add second");
    markPowerLossStep();
    // The new secret is longer than the old, 28 characters against 17, so the stored data changes
    // in length and a mix of the two would match neither text.
    expectStatus(keychain.update({.service = "app.tessory.powerloss", .account = "first", .generic = {}},
                                 KeychainChanges{.data = KeychainSecretBytes("first secret, new and longer"), .accessibility = {}, .generic = {}}),
                 "update first");
    markPowerLossStep();
    expectStatus(keychain.deleteMatching({.service = "app.tessory.powerloss", .account = "second", .generic = {}}), "delete second");
    markPowerLossStep();
}

// Turns every outcome into a text that can be compared with the allowed ones. "absent" is the only
// one besides the secrets that a check accepts; an error status or an item without data is in no
// list and so fails.
std::string secretOf(KeychainFileBackend& keychain, const std::string& account) {
    const auto result = keychain.copyMatching({.service = "app.tessory.powerloss", .account = account, .generic = {}},
                                              KeychainMatchLimit::one, true);
    if (result.status == KeychainStatus::itemNotFound) return "absent";
    if (result.status != KeychainStatus::success) return "status " + std::to_string(static_cast<int>(result.status));
    if (result.items.empty() || !result.items.front().data) return "no data";
    const auto bytes = result.items.front().data->bytes();
    return std::string(bytes.begin(), bytes.end());
}

std::string checkKeychain(const fs::path& root, const PowerLossMoment& moment) {
    KeychainFileBackend keychain(keychainFolder(root));
    const std::string first = secretOf(keychain, "first");
    const std::string second = secretOf(keychain, "second");
    const std::size_t steps = moment.stepsReturned;
    // A step in flight may or may not have happened.
    std::vector<std::string> firstAllowed;
    // The old secret is possible until the update has returned, the new one from the moment the
    // update may be in flight. After two steps both are allowed, after three only the new one.
    if (steps < 1) firstAllowed.push_back("absent");
    if (steps < 3) firstAllowed.push_back("first secret, old");
    if (steps >= 2) firstAllowed.push_back("first secret, new and longer");
    std::vector<std::string> secondAllowed;
    // "absent" is right at both ends: before the add has returned (0 or 1 steps) and once the
    // delete may have begun (3 or 4).
    if (steps < 2 || steps >= 3) secondAllowed.push_back("absent");
    // The secret may be there from the add in flight until the delete has returned. So after two
    // steps it must be there, and after four it must not.
    if (steps >= 1 && steps < 4) secondAllowed.push_back("second secret");
    if (auto failure = expectOneOf("first", first, firstAllowed); !failure.empty()) return failure;
    if (auto failure = expectOneOf("second", second, secondAllowed); !failure.empty()) return failure;
    // An account no step uses, so success shows that the recovered file still takes a new item.
    if (keychain.add(item("third", "after recovery")) != KeychainStatus::success) return "an add after recovery failed";
    return {};
}

} // namespace

// The defaults start with no folder at all, while the keychain gets an existing "support" folder,
// so its first add makes only what lies below that.
std::vector<PowerLossScenario> platformScenarios() {
    return {
        {
            .name = "userDefaultsSave",
            .setup = [](const fs::path&) {},
            .act = changeDefaults,
            .check = checkDefaults,
        },
        {
            .name = "keychainFileBackend",
            .setup = [](const fs::path& root) { fs::create_directories(root / "support"); },
            .act = changeKeychain,
            .check = checkKeychain,
        },
    };
}

} // namespace tessory::testing
