#include "Surface/settings/SettingsRuntime.hpp"

#include "Surface/settings/QtDiagnosticSaveDialog.hpp"
#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/login/XdgAutostartFile.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"
#include "TessoryProductModel/preferences/ProductBundleInformation.hpp"

#include <QCoreApplication>

namespace tessory::app {

namespace {

// The login item's first choice in the product's defaults suite.
class LaunchAtLoginUserDefaults final : public boundary::LaunchAtLoginDefaults {
public:
    explicit LaunchAtLoginUserDefaults(std::shared_ptr<platform::UserDefaults> defaults)
        : defaults_(std::move(defaults)) {}
    std::optional<std::string> string(std::string_view key) const override { return defaults_->string(key); }
    void setString(std::string_view key, std::string_view value) override {
        defaults_->set(key, platform::UserDefaultsValue::string(std::string(value)));
    }

private:
    std::shared_ptr<platform::UserDefaults> defaults_;
};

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
    if (options_.preferences) {
        loginDefaults = std::make_shared<LaunchAtLoginUserDefaults>(options_.preferences->sharedDefaults());
    }
    launchAtLogin_ = std::make_shared<LaunchAtLoginController>(autostartService(), std::move(loginDefaults));
    launchAtLogin_->refresh();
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

SettingsRuntime::~SettingsRuntime() {
    // The flow's pending results find it gone; the worker finishes first.
    diagnosticExport_.reset();
    workers_.reset();
}

SettingsModel::Dependencies SettingsRuntime::dependencies() const {
    SettingsModel::Dependencies dependencies;
    dependencies.preferences = options_.preferences;
    dependencies.launchAtLogin = launchAtLogin_;
    dependencies.diagnosticExport = diagnosticExport_;
    dependencies.openPage = options_.openPage;
    dependencies.bundle = product::mainProductBundle(boundary::TessoryIdentityDescriptor::stable().bundleIdentifier);
    return dependencies;
}

} // namespace tessory::app
