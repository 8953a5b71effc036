/*
 * Hands the updates model a factory for its coordinator, and the coordinator a factory for its
 * engine. dependencies() builds neither: the outer lambda makes the coordinator when it is called,
 * and the inner one looks up the running executable and makes the engine when it is called. Both
 * lambdas capture this and pass on runtime_, and the coordinator gets *defaults_ by dereference,
 * so this object has to outlive everything they make.
 */
#include "Surface/application/PreviewUpdatesRuntime.hpp"

#include "Updates/engine/UpdateEngineFramework.hpp"

#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TessoryProductModel/preferences/ProductBundleInformation.hpp"

#include <filesystem>
#include <system_error>

namespace tessory::app {

namespace {

// The running build's description with the update keys of this build.
product::ProductBundle updateBundle() {
    const std::string identifier = boundary::TessoryIdentityDescriptor::stable().bundleIdentifier;
    auto bundle = product::mainProductBundle(identifier);
    // A key of the built-in configuration replaces the bundle's value of the same name; the
    // bundle's other keys stay as they were.
    for (auto& [key, value] : updates::ProductUpdateConfiguration::builtInBundle(identifier).infoDictionary) {
        bundle.infoDictionary.insert_or_assign(key, value);
    }
    return bundle;
}

// Empty in two cases: the link to the running executable cannot be read, or its target lies in no
// installation. The error_code overload keeps the first case from throwing.
std::optional<updates::UpdateInstallation> runningInstallation() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return updates::UpdateInstallation::containing(executable);
}

} // namespace

// Members are initialised in the order the class declares them: workers_ stands before runtime_,
// so the pool exists when runtime_ is given it and is destroyed after it.
PreviewUpdatesRuntime::PreviewUpdatesRuntime(platform::MainExecutor& executor, platform::Scheduler& scheduler,
                                             std::shared_ptr<platform::UserDefaults> defaults,
                                             std::shared_ptr<storage::ProductDiagnostics> diagnostics, bool isolated)
    : defaults_(std::move(defaults)), diagnostics_(std::move(diagnostics)), isolated_(isolated), workers_(1),
      runtime_{executor, scheduler, workers_}, http_(std::make_shared<platform::HttpCurlClient>()) {}

PreviewUpdatesRuntime::~PreviewUpdatesRuntime() = default;

UpdatesModel::Dependencies PreviewUpdatesRuntime::dependencies() {
    // An empty result has no makeCoordinator. This check also protects the dereference of
    // defaults_ in the lambda below.
    if (isolated_ || !defaults_) return {};
    return {.makeCoordinator = [this]() -> std::unique_ptr<updates::TessoryUpdateCoordinator> {
        return std::make_unique<updates::TessoryUpdateCoordinator>(updates::TessoryUpdateCoordinator::Dependencies{
            .runtime = runtime_,
            .defaults = *defaults_,
            .bundle = updateBundle(),
            .makeFramework =
                [this](updates::UpdateFrameworkDriver& driver, const updates::ProductUpdateConfiguration& configuration)
                -> std::unique_ptr<updates::UpdateFramework> {
                const auto installation = runningInstallation();
                // Without an installation there is nothing to replace, so the framework is null
                // and no engine is made.
                if (!installation) return nullptr;
                return std::make_unique<updates::UpdateEngineFramework>(
                    updates::UpdateEngineFrameworkOptions{.runtime = runtime_,
                                                          .http = http_,
                                                          .installation = *installation,
                                                          .relaunch = {},
                                                          .relaunchArguments = {"tessory"}},
                    driver, configuration);
            },
            .diagnostics = diagnostics_,
            .synchronize = {},
        });
    }};
}

} // namespace tessory::app
