/*
 * Builds the login item's controller and the diagnostics export once, then hands them out with the
 * stored options as one bundle of dependencies. The constructor first asks whether an installation
 * already exists, then creates and refreshes the controller, and last wires the export flow to the
 * worker pool and the save dialog made in its initialiser list. The destructor takes the flow down
 * before the pool, because the flow holds plain pointers to both helpers.
 */
#include "Surface/settings/SettingsRuntime.hpp"

#include "Surface/settings/QtDiagnosticSaveDialog.hpp"
#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryProductModel/preferences/ProductLaunchAtLoginDefaults.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/login/XdgAutostartFile.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"
#include "TessoryProductModel/preferences/ProductBundleInformation.hpp"

#include <QCoreApplication>

namespace tessory::app {

namespace {

// A std::exception thrown while the folder is looked up or the service is built ends here as a
// null service, so the constructor goes on and passes that null to the controller.
std::shared_ptr<boundary::LaunchAtLoginService> autostartService() {
    try {
        const auto configuration = platform::userConfigurationRoot(platform::UserFolderEnvironment::current());
        const auto& identity = boundary::TessoryIdentityDescriptor::stable();
        return std::make_shared<boundary::LaunchAtLoginXdgAutostart>(boundary::LaunchAtLoginXdgAutostart::Options{
            .autostartFolder = platform::XdgAutostartFile::defaultFolder(configuration),
            .entryName = identity.bundleIdentifier + ".desktop",
            .executable = QCoreApplication::applicationFilePath().toStdString(),
        });
    } catch (const std::exception&) {
        // No configuration folder: no login item to keep.
        return nullptr;
    }
}

} // namespace

SettingsRuntime::SettingsRuntime(Options options)
    : options_(std::move(options)), workers_(std::make_unique<platform::ThreadWorkerPool>(1)),
      dialog_(std::make_unique<QtDiagnosticSaveDialog>()) {
    std::shared_ptr<boundary::LaunchAtLoginDefaults> loginDefaults;
    // Without a preference store the login defaults stay null, and the && below stops before the
    // installation check, so the run counts as a first installation.
    if (options_.preferences) {
        loginDefaults = std::make_shared<product::ProductLaunchAtLoginDefaults>(options_.preferences);
    }
    // Read before anything of this run is stored, so that this run's own
    // preferences do not count as an earlier installation.
    const bool existingInstallation =
        options_.preferences &&
        options_.preferences->hasExistingInstallation(
            product::mainProductBundle(boundary::TessoryIdentityDescriptor::stable().bundleIdentifier),
            platform::UserFolderEnvironment::current());
    launchAtLogin_ = std::make_shared<LaunchAtLoginController>(
        autostartService(), std::move(loginDefaults), existingInstallation,
        boundary::TessoryIdentityDescriptor::stable().bundleIdentifier);
    launchAtLogin_->refresh();
    // The pool and the dialog stay owned by this object and the flow only borrows them, so it must
    // not outlive either.
    diagnosticExport_ = std::make_shared<DiagnosticExportFlow>(DiagnosticExportFlow::Dependencies{
        .diagnostics = options_.diagnostics,
        .main = options_.main,
        .workers = workers_.get(),
        .scheduler = options_.scheduler,
        .clock = &platform::SystemClock::shared(),
        .dialog = dialog_.get(),
        .language = options_.language,
    });
}

// Resetting the flow drops only this object's share. Copies given out by `dependencies()` must be
// gone by now, or the flow would live on with pointers to a destroyed pool and dialog.
SettingsRuntime::~SettingsRuntime() {
    // The flow's pending results find it gone; the worker finishes first.
    diagnosticExport_.reset();
    // Reset by hand, the pool goes while the dialog still exists; implicit destruction runs
    // against the order of declaration and would take the dialog first.
    workers_.reset();
}

SettingsModel::Dependencies SettingsRuntime::dependencies() const {
    SettingsModel::Dependencies dependencies;
    dependencies.preferences = options_.preferences;
    dependencies.launchAtLogin = launchAtLogin_;
    dependencies.diagnosticExport = diagnosticExport_;
    dependencies.openPage = options_.openPage;
    dependencies.damagedSettings = options_.damagedSettings;
    dependencies.bundle = product::mainProductBundle(boundary::TessoryIdentityDescriptor::stable().bundleIdentifier);
    return dependencies;
}

} // namespace tessory::app
