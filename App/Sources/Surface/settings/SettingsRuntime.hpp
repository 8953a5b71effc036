#pragma once
// What the settings need from the running application, built once at start:
// the login item (the XDG autostart entry of this executable), the
// diagnostics export with its save dialog and its worker, and the defaults
// the login item's first choice lives in. The application passes
// `dependencies()` to the settings sub-model.
//
// GUI thread only; outlives the settings sub-model.

#include "Surface/settings/DiagnosticExportFlow.hpp"
#include "Surface/settings/LaunchAtLoginController.hpp"
#include "Surface/settings/SettingsModel.hpp"

#include <memory>

namespace tessory::platform {
class ThreadWorkerPool;
} // namespace tessory::platform

namespace tessory::app {

class QtDiagnosticSaveDialog;

class SettingsRuntime {
public:
    struct Options {
        std::shared_ptr<product::ProductPreferenceStore> preferences = nullptr; // may be null
        std::shared_ptr<storage::ProductDiagnostics> diagnostics = nullptr; // may be null
        platform::Executor* main = nullptr;
        platform::Scheduler* scheduler = nullptr;
        std::function<product::ProductLanguage()> language = {};
        std::function<void(const std::string& page)> openPage = {};
        std::optional<platform::DamagedSettingsFile> damagedSettings = {};
    };

    explicit SettingsRuntime(Options options);
    ~SettingsRuntime();

    SettingsModel::Dependencies dependencies() const;

private:
    Options options_;
    std::unique_ptr<platform::ThreadWorkerPool> workers_;
    std::unique_ptr<QtDiagnosticSaveDialog> dialog_;
    std::shared_ptr<LaunchAtLoginController> launchAtLogin_;
    std::shared_ptr<DiagnosticExportFlow> diagnosticExport_;
};

} // namespace tessory::app
