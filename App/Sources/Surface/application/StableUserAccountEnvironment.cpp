/*
 * Builds an account controller with its service, vaults and device identifier. makeController
 * takes one of two branches, the development service or the build's production configuration, and
 * both go through the same order: device identifier from the defaults suite, HTTP service,
 * deferred keychain, session vault, pending vault, controller. The two vaults of a stack share one
 * DeferredKeychain, so a keychain chosen through either serves both. A failure to open the suite
 * or to use the stored identifier leaves as AccountError storageUnavailable, while a missing
 * production configuration is no error and gives a null controller.
 */
#include "Surface/application/StableUserAccountEnvironment.hpp"

#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPConfiguration.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPExecutor.hpp"
#include "TessoryUserAccountStorage/scope/DevelopmentStorageScopes.hpp"
#include "TessoryUserAccountStorage/scope/StableUserAccountStorageScope.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProfilePendingVault.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp"

#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <mutex>

namespace tessory::app {

using namespace useraccounts;

namespace {

// Given to the HTTP service as its clock. It is wall time, so it can jump when the system clock is
// set.
platform::SwiftDate wallNow() { return platform::SwiftDate::fromSystemTime(std::chrono::system_clock::now()); }

// Being noreturn, it lets callers use the checked value on the very next line, as deviceID does
// with the stored text.
[[noreturn]] void storageUnavailable() { throw AccountError(AccountErrorCase::storageUnavailable); }

// The user's keychain, chosen with its first use: the stack is built on the
// GUI thread at start, and choosing may wait for a Secret Service that starts
// late, so the choice waits for the restore, which runs on a thread of its
// own. While none is reachable every call answers notAvailable (the vault's
// storage failure) and the next call asks again.
class DeferredKeychain final : public platform::Keychain {
public:
    // An empty function is accepted: chosen() then stays null and every call answers notAvailable.
    explicit DeferredKeychain(std::function<std::shared_ptr<platform::Keychain>()> choose)
        : choose_(std::move(choose)) {}

    // chosen() returns its own shared_ptr and releases the lock, so the keychain operation runs
    // outside mutex_ and a slow one does not hold up other callers. The other calls work the same
    // way.
    platform::KeychainStatus add(const platform::KeychainNewItem& item) override {
        const auto keychain = chosen();
        return keychain ? keychain->add(item) : platform::KeychainStatus::notAvailable;
    }
    platform::KeychainStatus update(const platform::KeychainQuery& query,
                                    const platform::KeychainChanges& changes) override {
        const auto keychain = chosen();
        return keychain ? keychain->update(query, changes) : platform::KeychainStatus::notAvailable;
    }
    platform::KeychainCopyResult copyMatching(const platform::KeychainQuery& query, platform::KeychainMatchLimit limit,
                                              bool returnData) override {
        const auto keychain = chosen();
        // Here the failure travels in the result's status, with no items, so it cannot be taken
        // for a search that ran and found nothing.
        if (!keychain) return {.status = platform::KeychainStatus::notAvailable, .items = {}};
        return keychain->copyMatching(query, limit, returnData);
    }
    platform::KeychainStatus deleteMatching(const platform::KeychainQuery& query) override {
        const auto keychain = chosen();
        return keychain ? keychain->deleteMatching(query) : platform::KeychainStatus::notAvailable;
    }
    platform::Expected<bool, platform::KeychainStatus> userInteractionAllowed() const override {
        const auto keychain = chosen();
        // Answers through the error side, which keeps "no keychain" apart from a keychain that
        // answers false.
        if (!keychain) return platform::unexpected(platform::KeychainStatus::notAvailable);
        return keychain->userInteractionAllowed();
    }
    platform::KeychainStatus setUserInteractionAllowed(bool allowed) override {
        const auto keychain = chosen();
        return keychain ? keychain->setUserInteractionAllowed(allowed) : platform::KeychainStatus::notAvailable;
    }

private:
    // The lock is held while choose_ runs, so threads that arrive together wait for one choice
    // instead of each making their own. A null choice leaves keychain_ null and the next call
    // tries again; a keychain once found is kept for good. choose_ must not call back into this
    // object, because std::mutex is not recursive.
    std::shared_ptr<platform::Keychain> chosen() const {
        std::lock_guard guard(mutex_);
        if (!keychain_ && choose_) keychain_ = choose_();
        return keychain_;
    }

    std::function<std::shared_ptr<platform::Keychain>()> choose_;
    // Guards keychain_ and lets one choose_ call run at a time. Both are mutable because the const
    // userInteractionAllowed() may be the call that makes the choice.
    mutable std::mutex mutex_;
    mutable std::shared_ptr<platform::Keychain> keychain_;
};

// Copies the function out of the inputs, so the Inputs object may go away after makeController.
// Whatever the function captures by reference must still live as long as the vaults do.
std::shared_ptr<platform::Keychain> deferredKeychain(const StableUserAccountEnvironment::Inputs& inputs) {
    return std::make_shared<DeferredKeychain>(inputs.keychain);
}

// The client over its own HTTP client; libcurl loads with the first request.
std::shared_ptr<accounthttp::HTTPUserAccountService>
makeService(accounthttp::AccountHTTPConfiguration configuration, std::optional<std::filesystem::path> trustAnchor) {
    // One client serves both executors, so account and profile requests go out under the same
    // trust anchor setting.
    auto http = std::make_shared<platform::HttpCurlClient>(
        platform::HttpCurlClientOptions{.caBundlePath = std::move(trustAnchor), .resolveOverrides = {}});
    return std::make_shared<accounthttp::HTTPUserAccountService>(
        std::move(configuration), std::make_shared<accounthttp::EphemeralAccountHTTPExecutor>(http),
        std::make_shared<accounthttp::EphemeralProfileHTTPExecutor>(http), wallNow);
}

// The test build's local service keeps its pending profile change in the
// user's keychain beside its session, under the development service's names;
// the scope only labels what a stored change is bound to.
std::shared_ptr<ProfilePendingVault> developmentPendingVault(std::shared_ptr<platform::Keychain> keychain,
                                                             platform::Uuid device) {
    // Built on the first call and kept until the program ends, so a vault can refer to it at any
    // time.
    static const DEV2StagingScope scope("https://local.tessory.test", AccountEnvironment::dev2());
    // The device identifier is part of the item's name, so a pending change saved under one
    // identifier is not found under another.
    auto item = std::make_shared<ProfilePendingKeychainBlob>(
        std::move(keychain), "tessory.mac.dev2.user-session.v1",
        "QV_USER_PROFILE_V1.dev2.local.device." + device.lowercaseString() + ".pending", std::nullopt);
    return std::make_shared<AtomicProfilePendingVault>(scope, device, std::move(item));
}

std::shared_ptr<UserAccountController> makeAccountController(std::shared_ptr<UserAccountService> service,
                                                             std::shared_ptr<AtomicProtectedSessionVault> vault,
                                                             const AccountEnvironment& environment,
                                                             platform::Uuid deviceID,
                                                             std::shared_ptr<ProfilePendingVault> pendingVault) {
    // Must come before the call below: the lambda copies the pointer, and after std::move(vault)
    // it would capture an empty one. The copy also keeps the vault alive as long as the reset
    // function exists.
    auto reset = [vault] { return vault->resetUnreadableStorage(); };
    return std::make_shared<UserAccountController>(std::move(service), std::move(vault), environment, deviceID,
                                                   platform::SystemClock::shared(), std::move(reset),
                                                   std::move(pendingVault));
}

} // namespace

platform::Uuid StableUserAccountEnvironment::deviceID(platform::UserDefaults& suite, const std::string& key) {
    const auto stored = suite.object(key);
    if (!stored) {
        const auto created = platform::Uuid::random();
        suite.set(key, platform::UserDefaultsValue::string(created.lowercaseString()));
        // The new identifier is returned only after it has been written. Otherwise data could be
        // stored under an identifier that the next start does not know.
        if (!suite.synchronize()) storageUnavailable();
        return created;
    }
    const std::string* text = stored->asString();
    // A stored value of another type, such as a number, is refused like unreadable text. Creating
    // a new identifier here would cut the user off from what was stored under the old one.
    if (text == nullptr) storageUnavailable();
    const auto parsed = platform::Uuid::parse(*text);
    if (!parsed) storageUnavailable();
    return *parsed;
}

// A null result means only that the build has no production configuration; every other failure
// throws.
std::shared_ptr<UserAccountController> StableUserAccountEnvironment::makeController(const Inputs& inputs) {
    if (inputs.developmentService) {
        // The test build's local service: the development environment, with
        // the development vault's fixed names in this user's folders.
        const auto root = platform::applicationSupportRoot(inputs.folders);
        accounthttp::AccountHTTPConfiguration configuration{inputs.developmentService->origin,
                                                            AccountEnvironment::dev2()};
        // The optional lets the try block cover just the opening of the suite, while the suite
        // itself stays in scope for deviceID.
        std::optional<platform::UserDefaults> suite;
        try {
            suite.emplace(kDefaultsSuite, inputs.folders);
        } catch (const std::exception&) {
            storageUnavailable();
        }
        const auto device = deviceID(*suite, kDevelopmentDeviceIDKey);
        auto service = makeService(configuration, inputs.developmentService->trustAnchor);
        auto keychain = deferredKeychain(inputs);
        // With a root of /r the vault's folder is /r/tessory.mac.dev2/UserSession/v1. The keychain
        // is passed as a copy because the pending vault below needs the same object.
        auto vault = AtomicProtectedSessionVault::dev2(root / "tessory.mac.dev2" / "UserSession" / "v1", root, keychain);
        return makeAccountController(std::move(service), std::move(vault), AccountEnvironment::dev2(), device,
                                     developmentPendingVault(keychain, device));
    }
    auto configuration = accounthttp::AccountHTTPConfiguration::production();
    if (!configuration) return nullptr;
    const UserAccountStoragePlacement placement{
        .runningBundleIdentifier = std::string(StableUserAccountStorageScope::bundleIdentifier),
        .productionOrigin = configuration->origin,
        .applicationSupportRoot = platform::applicationSupportRoot(inputs.folders)};
    // Built before the suite is opened, since it names the preference key read below. Its errors
    // pass to the caller unchanged.
    const StableUserAccountStorageScope scope(configuration->origin, configuration->accountEnvironment, placement);
    std::optional<platform::UserDefaults> suite;
    try {
        suite.emplace(kDefaultsSuite, inputs.folders);
    } catch (const std::exception&) {
        storageUnavailable();
    }
    // Both branches open the same suite and differ in the key: the scope names this one,
    // kDevelopmentDeviceIDKey the other.
    const auto device = deviceID(*suite, scope.deviceIDPreferenceKey());
    auto service = makeService(*configuration, std::nullopt);
    auto keychain = deferredKeychain(inputs);
    auto vault = AtomicProtectedSessionVault::production(scope, keychain);
    auto pendingVault = AtomicProfilePendingVault::production(scope, device, keychain);
    return makeAccountController(std::move(service), std::move(vault), scope.environment(), device,
                                 std::move(pendingVault));
}

} // namespace tessory::app
