/*
 * Holds what the Codex account controller shares with the rest of the session: the worker pool and
 * task runtime, the chosen desktop host and the lifecycle sources. The constructor settles the
 * host once; dependencies then gives the panel a factory, and makeController assembles transport,
 * keychain and environment when that factory is called. Activation and wake events enter through
 * the lifecycle sources, whose notifications each controller receives. A missing precondition
 * yields a null controller and a logged reason, not an exception.
 */
#include "Surface/application/PreviewAccountRuntime.hpp"

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/lifecycle/ControllerLifecycleSources.hpp"
#include "CodexAccounts/host/ChatGPTDesktopProcess.hpp"
#include "CodexAccounts/host/CodexCommandLineHost.hpp"
#include "CodexAccounts/readers/ChatGPTDesktopHostAccess.hpp"
#include "CodexAccounts/signin/ZudoRerazOAuthAuthorizer.hpp"
#include "CodexAccounts/transport/ZudoRerazTransport.hpp"
#include "Surface/application/SessionKeychain.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/files/CodexHome.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <QDesktopServices>
#include <QUrl>
#include <QtGlobal>

namespace tessory::app {

namespace {

// Blocking store and network work of the controller; a few at once is plenty
// for one user's accounts.
constexpr std::size_t kAccountWorkerThreads = 4;
constexpr const char* kBundleIdentifier = "tessory.mac.stable";

// Only composes the path; whether the file exists is not checked here. An unresolvable home gives
// no path, so dependencies can still be built.
std::optional<std::filesystem::path> codexLoginFile() {
    try {
        return platform::resolveCodexHome(platform::CodexHomeEnvironment::current()).codexHome / "auth.json";
    } catch (const platform::CodexHomeError&) {
        return std::nullopt;
    }
}

void logUnavailable(const char* reason) { qInfo("tessory: the Codex accounts are unavailable: %s", reason); }

// The desktop application as this session finds it. No installation is
// pinned by default, so none qualifies until the publisher's pins are set.
std::optional<ChatGPTDesktopProcessOptions> desktopOptions(std::shared_ptr<storage::ProductDiagnostics> diagnostics) {
    // Without a Codex home there are no options at all: the constructor then sets up no host, and
    // makeController gives up.
    ChatGPTDesktopProcessOptions options;
    try {
        options.home = platform::resolveCodexHome(platform::CodexHomeEnvironment::current()).codexHome;
    } catch (const platform::CodexHomeError&) {
        return std::nullopt;
    }
    options.search = DesktopApplicationResolver::SearchFolders::fromEnvironment(std::nullopt);
    options.clock = &platform::SystemClock::shared();
    options.diagnostics = std::move(diagnostics);
    return options;
}

} // namespace

PreviewAccountRuntime::PreviewAccountRuntime(platform::MainExecutor& executor, platform::Scheduler& scheduler,
                                             std::shared_ptr<platform::UserDefaults> preferences,
                                             std::shared_ptr<storage::ProductDiagnostics> diagnostics,
                                             AccountServiceEndpoints endpoints)
    : preferences_(std::move(preferences)), diagnostics_(std::move(diagnostics)), endpoints_(std::move(endpoints)),
      workers_(kAccountWorkerThreads), runtime_{executor, scheduler, workers_} {
    if (const auto options = desktopOptions(diagnostics_)) {
        // Chosen once for the session, and said once.
        desktopHostKind_ = desktopHostKindFor(options->search);
        if (desktopHostKind_ == DesktopHostKind::commandLine) {
            // No installation: no copy of the application to watch for, so
            // no census wakes the process while it idles.
            qInfo("tessory: no ChatGPT desktop installation was found; account switches hand the login over to the "
                  "Codex command line");
        } else {
            // This one access object goes both to the lifecycle sources and to the controller
            // environment. It stays null for the command line and when no options could be made.
            hostAccess_ =
                std::make_shared<ChatGPTDesktopProcessHostAccess>(std::make_shared<ChatGPTDesktopProcess>(*options));
            qInfo("tessory: account switches quit and relaunch the ChatGPT desktop application");
        }
    }
    // Made even when there is no host access, because applicationActivated and computerWoke use it
    // without a check.
    lifecycle_ = std::make_unique<ControllerLifecycleSources>(
        ControllerLifecycleSources::Options{.host = hostAccess_, .scheduler = &scheduler});
}

PreviewAccountRuntime::~PreviewAccountRuntime() = default;

PreviewRuntimeDependencies PreviewAccountRuntime::dependencies() {
    // The factory captures this and tasks points at a member, so this runtime must outlive
    // whatever uses the returned dependencies.
    return {.makeZudoReraz = [this] { return makeController(); },
            .isolatedClipboard = false,
            .measureFactText = {},
            .compactTextMeasure = {},
            .scheduler = nullptr,
            .tasks = &runtime_,
            .commandLineHost = desktopHostKind_ == DesktopHostKind::commandLine,
            .codexLoginFile = codexLoginFile(),
            .unusableDataFolder = {},
            .makeWorkspaceDailyNews = {}};
}

void PreviewAccountRuntime::applicationActivated() { lifecycle_->applicationActivated(); }

void PreviewAccountRuntime::computerWoke() { lifecycle_->computerWoke(); }

// Each call builds a new controller with its own transport and HTTP client, over the shared task
// runtime, host access and lifecycle. The checks run in the order preferences, Codex home,
// keychain, and the first that fails ends the call with null.
std::shared_ptr<ZudoRerazAccountController> PreviewAccountRuntime::makeController() {
    if (!preferences_) {
        logUnavailable("no preferences");
        return nullptr;
    }
    // Resolved afresh, since the constructor did not keep its options; the Codex home can
    // therefore have become unavailable since then, while desktopHostKind_ remains as chosen.
    const auto options = desktopOptions(diagnostics_);
    if (!options) {
        logUnavailable("no Codex home");
        return nullptr;
    }
    // The logger is passed along for the keychain selection to use, so the null return below adds
    // no message of its own.
    const auto selected = sessionKeychain(logUnavailable);
    if (!selected) return nullptr;
    const auto& keychain = *selected;

    ZudoRerazTransportDependencies transportDependencies;
    transportDependencies.http = std::make_shared<platform::HttpCurlClient>(
        platform::HttpCurlClientOptions{.caBundlePath = endpoints_.trustAnchor, .resolveOverrides = {}});
    transportDependencies.clock = &platform::SystemClock::shared();
    transportDependencies.diagnostics = diagnostics_;

    ZudoRerazAccountControllerParameters parameters;
    parameters.transport = std::make_shared<ZudoRerazTransport>(endpoints_.transport, transportDependencies);
    parameters.preferences = preferences_;
    // Only given ports lead to an authorizer made here; otherwise parameters.oauth keeps its
    // default value.
    if (endpoints_.loopbackPorts) {
        ZudoRerazLoopback::Options loopback;
        loopback.ports = *endpoints_.loopbackPorts;
        parameters.oauth = std::make_shared<ZudoRerazOAuthAuthorizer>(loopback);
    }

    ZudoRerazAccountControllerEnvironment environment;
    environment.runtime = &runtime_;
    environment.clock = &platform::SystemClock::shared();
    environment.keychain = keychain.keychain;
    // On failure applicationSupport keeps its default value and construction goes on, unlike a
    // missing Codex home, which ends it.
    try {
        environment.applicationSupport = platform::applicationSupportRoot(platform::UserFolderEnvironment::current());
    } catch (const platform::ApplicationSupportError&) {
        // The queue is unavailable; the accounts still work.
    }
    environment.bundleIdentifier = kBundleIdentifier;
    environment.desktopOptions = *options;
    environment.desktopHostKind = desktopHostKind_;
    environment.hostAccess = hostAccess_;
    environment.diagnostics = diagnostics_;
    environment.lifecycle = lifecycle_->notifications();
    // The endpoints' own opener takes precedence over the desktop's. Strict parsing makes a
    // malformed address an invalid QUrl instead of repairing it, and openUrl then answers false.
    environment.openURL = endpoints_.openURL ? endpoints_.openURL : [](const std::string& url) {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    };
    // A standard exception during construction ends in the same null result as the checks above,
    // so callers have one failure case to handle.
    try {
        return ZudoRerazAccountController::make(std::move(parameters), std::move(environment));
    } catch (const std::exception&) {
        logUnavailable("the controller could not be built");
        return nullptr;
    }
}

} // namespace tessory::app
