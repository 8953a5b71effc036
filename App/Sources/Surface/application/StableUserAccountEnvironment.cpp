#include "Surface/application/StableUserAccountEnvironment.hpp"

#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPConfiguration.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPExecutor.hpp"
#include "TessoryUserAccountStorage/scope/StableUserAccountStorageScope.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp"

#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

namespace tessory::app {

using namespace useraccounts;

namespace {

platform::SwiftDate wallNow() { return platform::SwiftDate::fromSystemTime(std::chrono::system_clock::now()); }

[[noreturn]] void storageUnavailable() { throw AccountError(AccountErrorCase::storageUnavailable); }

std::shared_ptr<platform::Keychain> requiredKeychain(const StableUserAccountEnvironment::Inputs& inputs) {
    auto keychain = inputs.keychain ? inputs.keychain() : nullptr;
    if (!keychain) storageUnavailable();
    return keychain;
}

// The client over its own HTTP client; libcurl loads with the first request.
std::shared_ptr<accounthttp::HTTPUserAccountService>
makeService(accounthttp::AccountHTTPConfiguration configuration, std::optional<std::filesystem::path> trustAnchor) {
    auto http = std::make_shared<platform::HttpCurlClient>(
        platform::HttpCurlClientOptions{.caBundlePath = std::move(trustAnchor), .resolveOverrides = {}});
    return std::make_shared<accounthttp::HTTPUserAccountService>(
        std::move(configuration), std::make_shared<accounthttp::EphemeralAccountHTTPExecutor>(http),
        std::make_shared<accounthttp::EphemeralProfileHTTPExecutor>(http), wallNow);
}

// The pending-profile vault of the scope and device joins the stack here
// when profile editing arrives; until then the controller is built without.
std::shared_ptr<UserAccountController> makeAccountController(std::shared_ptr<UserAccountService> service,
                                                             std::shared_ptr<AtomicProtectedSessionVault> vault,
                                                             const AccountEnvironment& environment,
                                                             platform::Uuid deviceID) {
    auto reset = [vault] { return vault->resetUnreadableStorage(); };
    return std::make_shared<UserAccountController>(std::move(service), std::move(vault), environment, deviceID,
                                                   platform::SystemClock::shared(), std::move(reset));
}

} // namespace

platform::Uuid StableUserAccountEnvironment::deviceID(platform::UserDefaults& suite, const std::string& key) {
    const auto stored = suite.object(key);
    if (!stored) {
        const auto created = platform::Uuid::random();
        suite.set(key, platform::UserDefaultsValue::string(created.lowercaseString()));
        if (!suite.synchronize()) storageUnavailable();
        return created;
    }
    const std::string* text = stored->asString();
    if (text == nullptr) storageUnavailable();
    const auto parsed = platform::Uuid::parse(*text);
    if (!parsed) storageUnavailable();
    return *parsed;
}

std::shared_ptr<UserAccountController> StableUserAccountEnvironment::makeController(const Inputs& inputs) {
    if (inputs.developmentService) {
        // The test build's local service: the development environment, with
        // the development vault's fixed names in this user's folders.
        const auto root = platform::applicationSupportRoot(inputs.folders);
        accounthttp::AccountHTTPConfiguration configuration{inputs.developmentService->origin,
                                                            AccountEnvironment::dev2()};
        std::optional<platform::UserDefaults> suite;
        try {
            suite.emplace(kDefaultsSuite, inputs.folders);
        } catch (const std::exception&) {
            storageUnavailable();
        }
        const auto device = deviceID(*suite, kDevelopmentDeviceIDKey);
        auto service = makeService(configuration, inputs.developmentService->trustAnchor);
        auto vault = AtomicProtectedSessionVault::dev2(root / "tessory.mac.dev2" / "UserSession" / "v1", root,
                                                       requiredKeychain(inputs));
        return makeAccountController(std::move(service), std::move(vault), AccountEnvironment::dev2(), device);
    }
    auto configuration = accounthttp::AccountHTTPConfiguration::production();
    if (!configuration) return nullptr;
    const UserAccountStoragePlacement placement{
        .runningBundleIdentifier = std::string(StableUserAccountStorageScope::bundleIdentifier),
        .productionOrigin = configuration->origin,
        .applicationSupportRoot = platform::applicationSupportRoot(inputs.folders)};
    const StableUserAccountStorageScope scope(configuration->origin, configuration->accountEnvironment, placement);
    std::optional<platform::UserDefaults> suite;
    try {
        suite.emplace(kDefaultsSuite, inputs.folders);
    } catch (const std::exception&) {
        storageUnavailable();
    }
    const auto device = deviceID(*suite, scope.deviceIDPreferenceKey());
    auto service = makeService(*configuration, std::nullopt);
    auto vault = AtomicProtectedSessionVault::production(scope, requiredKeychain(inputs));
    return makeAccountController(std::move(service), std::move(vault), scope.environment(), device);
}

} // namespace tessory::app
