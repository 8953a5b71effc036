#pragma once
// The application's delegate: it builds the panel coordinator at start-up,
// finishes launching (diagnostics events, sleep and wake observation, the
// status item, the first surface), offers the status menu (over D-Bus, drawn
// by the desktop's tray) whose choices are carried out only after the menu
// has closed, and runs the termination
// handshake, which every way of quitting reaches: the menu, SIGTERM and the
// end of the desktop session.
//
// An accessory application: no taskbar entry and no main window; the panel is
// its only window. Where the desktop offers no tray, the panel's strip stays
// reachable and the application says so once in its log.
//
// GUI thread only. One instance per process, created by `main`.

#include "Surface/application/ApplicationTermination.hpp"
#include "Surface/application/PreviewAIRuntime.hpp"
#include "Surface/application/PreviewAccountRuntime.hpp"
#include "Surface/application/PreviewClipboardRuntime.hpp"
#include "Surface/application/PreviewPluginsRuntime.hpp"
#include "Surface/application/PreviewNewsRuntime.hpp"
#include "Surface/application/PreviewUpdatesRuntime.hpp"
#include "Surface/coordinator/PreviewPanelCoordinator.hpp"
#include "Surface/files/FileTrayRuntime.hpp"
#include "Surface/application/QtMainExecutor.hpp"
#include "Surface/application/StatusNotifierItem.hpp"
#include "Surface/menu/StatusMenuModel.hpp"
#include "Surface/panel/SurfaceQtDisplays.hpp"
#include "TessoryPlatform/runtime/SchedulerThread.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticEnvironment.hpp"
#include "TessoryProductModel/preferences/ProductBundleInformation.hpp"

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QSocketNotifier;

namespace tessory::platform {
class LogindWakeMonitor;
}

namespace tessory::useraccounts {
class UserAccountController;
}

namespace tessory::app {

class ApplicationActivation;
class ApplicationInstance;
class PanelModel;
class SettingsRuntime;
class NativeModulesRuntime;

class TessoryPreviewApplication final : public QObject {
    Q_OBJECT

public:
    // Runs the application; returns when its event loop has ended. The
    // account services are the fixed ones unless `endpoints` name others.
    static int main(int argc, char** argv);
    static int main(int argc, char** argv, AccountServiceEndpoints endpoints);
    // `instanceName` names the one running copy on the session (the channel's
    // bundle identifier; the test build has its own).
    static int main(int argc, char** argv, AccountServiceEndpoints endpoints, const std::string& instanceName);

    TessoryPreviewApplication(std::shared_ptr<product::ProductPreferenceStore> preferences,
                              std::shared_ptr<storage::ProductDiagnostics> diagnostics,
                              AccountServiceEndpoints endpoints = {});
    ~TessoryPreviewApplication() override;

    void applicationDidFinishLaunching();
    // The diagnostics session's description of this run: the build's version
    // and number, the stable channel, the system's version and the desktop
    // application's, each without components when it is not known.
    static storage::DiagnosticEnvironment diagnosticEnvironment(const product::ProductBuildConstants& build,
                                                                std::string_view operatingSystem,
                                                                storage::DiagnosticVersion hostVersion);
    // The desktop application's version when the installed and the running
    // copies together (after links are resolved and duplicates dropped) are
    // exactly one installation.
    static storage::DiagnosticVersion uniquePublicHostVersion(const std::vector<std::filesystem::path>& installed,
                                                             const std::vector<std::filesystem::path>& running = {});
    // The installation folders the desktop application's processes run
    // from, in the order of the process table: a process whose executable is
    // the one its folder's description names.
    static std::vector<std::filesystem::path> runningDesktopApplications(
        const std::vector<std::filesystem::path>& executables);
    // Opens the session and records that it began.
    static void startProductDiagnostics(storage::ProductDiagnostics& diagnostics);
    // Asks to quit; the handshake answers once, later.
    void requestTermination();
    void applicationWillTerminate();
    // A second start handed over to this copy: the login item's status is read
    // again, a hidden surface is restored, and where the strip shows the
    // panel opens.
    void applicationShouldHandleReopen();

private:
    // This start's claim of the one copy, or the exit status of a start that
    // handed over (0) or found a copy that does not answer (1).
    struct InstanceClaim {
        std::unique_ptr<ApplicationInstance> instance;
        std::optional<int> exitStatus;
    };
    static InstanceClaim claimInstance(const std::string& name, const product::ProductPreferenceStore* preferences);
    void releaseStartUpMemory();
    // The application's own account: its controller for the panel, or none
    // (no service configured, the clipboard-only mode, or a stack that could
    // not be built, which the log says). Restoring waits for the first frame.
    std::shared_ptr<useraccounts::UserAccountController>
    makeUserAccounts(const std::optional<UserAccountServiceEndpoint>& developmentService, bool isolated);
    void restoreUserAccount();
    void computerWillSleep();
    void computerWoke();
    void installStatusItem();
    void rebuildStatusMenu();
    void statusMenuClosed();
    void perform(StatusMenuAction action);
    void openStatusPage(const std::string& page);
    void installSignalHandlers();
    product::ProductLanguage menuLanguage() const;

    // The claim of the one copy on this session; released last.
    std::unique_ptr<ApplicationInstance> instance_;
    std::shared_ptr<product::ProductPreferenceStore> menuPreferences_;
    std::shared_ptr<storage::ProductDiagnostics> diagnostics_;
    QtMainExecutor executor_;
    platform::ThreadScheduler scheduler_{executor_};
    SurfaceQtDisplayEnvironment displays_;
    // Made before the panel model builds the account controller with it, and
    // destroyed after the model.
    std::unique_ptr<PreviewAccountRuntime> accountRuntime_;
    std::unique_ptr<PreviewNewsRuntime> newsRuntime_;
    // Made before the panel model and destroyed after it.
    std::unique_ptr<PreviewClipboardRuntime> clipboardRuntime_;
    std::unique_ptr<PreviewAIRuntime> aiRuntime_;
    std::unique_ptr<PreviewPluginsRuntime> pluginsRuntime_;
    // Off in the end-to-end build (see AccountServiceEndpoints).
    bool productWebServices_ = true;
    // Made before the panel model and destroyed after it.
    std::unique_ptr<PreviewUpdatesRuntime> updatesRuntime_;
    std::unique_ptr<PreviewPanelCoordinator> panelCoordinator_;
    // Made after the coordinator whose drags it takes; destroyed after the
    // panel model and before the coordinator.
    std::unique_ptr<FileTrayRuntime> fileTrayRuntime_;
    std::unique_ptr<SettingsRuntime> settingsRuntime_;
    // Destroyed after the panel model that shows its modules.
    std::unique_ptr<NativeModulesRuntime> nativeModulesRuntime_;
    std::unique_ptr<PanelModel> panelModel_;
    std::unique_ptr<ApplicationTermination> termination_;
    StatusNotifierItem* statusItem_ = nullptr;
    // The colour the status item's mark is drawn in now.
    std::optional<product::ProductIconSRGB> statusMarkColor_;
    // What the status menu's items were last made for.
    bool statusMenuNotchVisible_ = false;
    bool statusMenuCanConfirmQuit_ = false;
    StatusMenuChoices choices_;
    QSocketNotifier* signalNotifier_ = nullptr;
    ApplicationActivation* activation_ = nullptr;
    // Sleep and wake, for the panel and the account controller alike.
    std::unique_ptr<platform::LogindWakeMonitor> sleepMonitor_;
    bool firstFrameLogged_ = false;
    // Gives back the pages start-up mapped once the strip has been drawn.
    QTimer startUpTrim_;
    bool accountsRestoredLogged_ = false;
};

} // namespace tessory::app
