#include "Surface/application/TessoryPreviewApplication.hpp"

#include "CollaborationControlCenter/integrations/CodexIntegrationAdapter.hpp"
#include "CollaborationControlCenter/integrations/SyntheticIntegrationFixtureAdapter.hpp"

#include "Surface/application/PreviewPromotionsRuntime.hpp"

#include "Surface/application/ApplicationActivation.hpp"
#include "Surface/application/ApplicationInstance.hpp"
#include "Surface/application/PanelHeapTuning.hpp"
#include "UserAccountViews/font/PanelFont.hpp"
#include "Surface/application/SessionKeychain.hpp"
#include "Surface/application/StableUserAccountEnvironment.hpp"
#include "Surface/application/SurfaceTerminationWiring.hpp"
#include "Surface/base/QtCompactTextMeasure.hpp"
#include "Surface/panel/PanelContentRetention.hpp"
#include "Surface/panel/PreviewSurfacePanel.hpp"
#include "Surface/modules/NativeModulesRuntime.hpp"
#include "Surface/files/FileImageProviders.hpp"
#include "Surface/guides/CredentialEditorTeardown.hpp"
#include "Surface/clipboard/ClipboardPanelAnswers.hpp"
#include "Surface/clipboard/ClipboardPanelGates.hpp"
#include "Surface/decisions/WorkspaceProfileEntry.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"
#include "Surface/projections/CodexCurrentAccountSurfaceAdapter.hpp"
#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/dbus/LogindWakeMonitor.hpp"
#include "Surface/settings/SettingsRuntime.hpp"
#include "Surface/application/PreviewNotesRuntime.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/files/PathResolution.hpp"
#include "TessoryPlatform/process/RuntimeFolderInstance.hpp"
#include "TessoryPlatform/process/TerminationSignalPipe.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"
#include "TessoryProductModel/preferences/ProductBundleInformation.hpp"
#include "CodexAccounts/host/DesktopApplicationResolver.hpp"
#include "CodexAccounts/host/DesktopProcessCensus.hpp"

#include <set>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>

#include <chrono>
#include <csignal>
#include <malloc.h>
#include <vector>
#include <sys/utsname.h>
#include <unistd.h>

namespace tessory::app {

using boundary::PreviewSurfaceInteractionOrigin;
using boundary::SurfaceMotionPreference;
using boundary::SurfaceRequest;
using storage::DiagnosticFailure;
using storage::DiagnosticModule;
using storage::DiagnosticOperation;
using storage::DiagnosticOutcome;
using storage::DiagnosticPhase;
using storage::DiagnosticSource;

namespace {

// Long enough after the first frame (and after the accounts were restored)
// for the strip's first drawing and the start-up's last work to be done.
constexpr std::chrono::milliseconds kStartUpTrimDelay{1'000};

// The kernel's "major.minor.patch" from its release text ("6.1.0-18-amd64").
std::string operatingSystemVersion() {
    utsname name{};
    if (::uname(&name) != 0) return {};
    std::string release = name.release;
    std::string version;
    int components = 0;
    for (const char c : release) {
        if (c >= '0' && c <= '9') {
            version += c;
        } else if (c == '.' && components < 2 && !version.empty() && version.back() != '.') {
            version += c;
            ++components;
        } else {
            break;
        }
    }
    while (!version.empty() && version.back() == '.') version.pop_back();
    return version;
}

} // namespace

// The version of the desktop application, when exactly one installation of
// it is found in the data folders; a version without components otherwise
// (none, several, or one that cannot be read).
storage::DiagnosticVersion TessoryPreviewApplication::uniquePublicHostVersion(
    const std::vector<std::filesystem::path>& installed, const std::vector<std::filesystem::path>& running) {
    // A copy running from elsewhere is another installation; one running
    // from where it is installed counts once.
    std::vector<std::filesystem::path> candidates = installed;
    candidates.insert(candidates.end(), running.begin(), running.end());
    const auto locations = DesktopApplicationResolver::canonicalURLs(candidates);
    if (locations.size() != 1) return storage::DiagnosticVersion::parse(std::nullopt);
    try {
        const auto application = DesktopApplicationResolver::application(locations.front());
        return storage::DiagnosticVersion::parse(application.version);
    } catch (const std::exception&) {
        return storage::DiagnosticVersion::parse(std::nullopt);
    }
}

std::vector<std::filesystem::path> TessoryPreviewApplication::runningDesktopApplications(
    const std::vector<std::filesystem::path>& executables) {
    std::vector<std::filesystem::path> locations;
    std::set<std::filesystem::path> tried;
    for (const auto& executable : executables) {
        const auto folder = executable.parent_path();
        if (!tried.insert(executable).second) continue;
        try {
            const auto application = DesktopApplicationResolver::application(folder);
            if (platform::standardPath(application.executableURL) == platform::standardPath(executable)) {
                locations.push_back(folder);
            }
        } catch (const std::exception&) {
            // Not the desktop application, or not readable: not one of its copies.
        }
    }
    return locations;
}

storage::DiagnosticEnvironment TessoryPreviewApplication::diagnosticEnvironment(
    const product::ProductBuildConstants& build, std::string_view operatingSystem,
    storage::DiagnosticVersion hostVersion) {
    const auto text = [](std::string_view value) {
        return value.empty() ? std::nullopt : std::optional<std::string_view>(value);
    };
    storage::DiagnosticEnvironment environment;
    environment.appVersion = storage::DiagnosticVersion::parse(text(build.version));
    environment.appBuild = storage::DiagnosticVersion::parse(text(build.buildNumber));
    environment.channel = storage::DiagnosticEnvironment::Channel::stable;
    environment.operatingSystem = storage::DiagnosticVersion::parse(text(operatingSystem));
    environment.hostVersion = std::move(hostVersion);
    environment.cliVersion = storage::DiagnosticVersion::parse(std::nullopt);
    return environment;
}

// Opens the diagnostics session in the stable channel's folder and records
// that it began; without a home folder no session starts and events cost
// nothing.
void TessoryPreviewApplication::startProductDiagnostics(storage::ProductDiagnostics& diagnostics) {
    std::filesystem::path root;
    try {
        root = platform::applicationSupportRoot(platform::UserFolderEnvironment::current());
    } catch (const platform::ApplicationSupportError&) {
        return;
    }
    const auto installed = DesktopApplicationResolver::installedCandidates(
        DesktopApplicationResolver::SearchFolders::fromEnvironment(std::nullopt));
    std::vector<std::filesystem::path> executables;
    try {
        for (const auto& process : DesktopProcessCensus::readProcessTable().processes) {
            if (process.executable && !process.executable.value().deleted) {
                executables.push_back(process.executable.value().path);
            }
        }
    } catch (const std::exception&) {
        // An unreadable process table: the installed copies alone decide.
    }
    diagnostics.start(root / "tessory.mac.stable" / "ProductDiagnostics-v1",
                      diagnosticEnvironment(product::configuredBuildConstants(), operatingSystemVersion(),
                                            uniquePublicHostVersion(installed, runningDesktopApplications(executables))));
    diagnostics.event(DiagnosticModule::application, DiagnosticOperation::session, DiagnosticPhase::began,
                      DiagnosticOutcome::pending, DiagnosticFailure::none, DiagnosticSource::system);
}

namespace {

std::shared_ptr<product::ProductPreferenceStore> standardPreferences() {
    try {
        return std::make_shared<product::ProductPreferenceStore>(product::ProductPreferenceStore::standard(
            boundary::TessoryIdentityDescriptor::stable(), platform::UserFolderEnvironment::current()));
    } catch (const std::exception&) {
        // Without a configuration folder every preference keeps its default.
        return nullptr;
    }
}

// The status item's mark: the notch outline on transparent, in the user's
// icon colour or else the desktop's text colour, so that by default it reads
// on light and on dark trays alike. Drawn at 18 and 36 pixels: the host
// picks the size its panel shows.
StatusIconPixmaps statusMark(const std::optional<product::ProductIconSRGB>& color) {
    const QColor ink = color ? QColor(color->red, color->green, color->blue)
                             : QGuiApplication::palette().color(QPalette::WindowText);
    StatusIconPixmaps pixmaps;
    for (const int scale : {1, 2}) {
        QImage image(18 * scale, 18 * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        painter.setBrush(ink);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(2, 5, 14, 8), 3, 3);
        painter.end();
        pixmaps.push_back(statusIconPixmap(image));
    }
    return pixmaps;
}

} // namespace

int TessoryPreviewApplication::main(int argc, char** argv) { return main(argc, argv, AccountServiceEndpoints{}); }

int TessoryPreviewApplication::main(int argc, char** argv, AccountServiceEndpoints endpoints) {
    return main(argc, argv, std::move(endpoints), boundary::TessoryIdentityDescriptor::stable().bundleIdentifier);
}

int TessoryPreviewApplication::main(int argc, char** argv, AccountServiceEndpoints endpoints,
                                    const std::string& instanceName) {
    tunePanelHeap();
    interpretPanelScripts();
    // The start-up reads no arguments of its own, and Qt gets none of the
    // process's either (no display, style or debugger chosen on the command
    // line): only the program's name and the platform. The panel places
    // itself, which Wayland does not allow a client to do: always the X11
    // platform (XWayland under a Wayland session).
    char fallbackName[] = "tessory";
    char platformFlag[] = "-platform";
    char platformName[] = "xcb";
    std::vector<char*> arguments{argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, platformFlag, platformName,
                                 nullptr};
    int argumentCount = static_cast<int>(arguments.size()) - 1;
    // The panel is flat shapes, text and small images, which Qt Quick's
    // software renderer draws into the window's shared-memory backing store.
    // An OpenGL context costs about 90 MB more (Mesa's software rasteriser
    // without a GPU, the driver's mappings with one) and buys nothing here.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication application(argumentCount, arguments.data());
    QGuiApplication::setApplicationName(QStringLiteral("Tessory"));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    usePanelFont();
    SurfaceShellShapeItem::registerType();
    CredentialEditorTeardown::registerType();

    // Before anything of the user's is opened: a second start of the channel
    // hands over to the running copy and ends.
    auto preferences = standardPreferences();
    auto instance = claimInstance(instanceName, preferences.get());
    if (instance.exitStatus) return *instance.exitStatus;

    const auto& diagnostics = storage::ProductDiagnostics::shared();
    startProductDiagnostics(*diagnostics);

    TessoryPreviewApplication delegate(std::move(preferences), diagnostics, std::move(endpoints));
    delegate.instance_ = std::move(instance.instance);
    QMetaObject::invokeMethod(
        &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); }, Qt::QueuedConnection);
    const int status = QGuiApplication::exec();
    delegate.applicationWillTerminate();
    return status;
}

TessoryPreviewApplication::InstanceClaim TessoryPreviewApplication::claimInstance(const std::string& name, const product::ProductPreferenceStore* preferences) {
    const auto say = [preferences](const char* key) {
        const auto language = product::resolvedForSystem(preferences ? preferences->language()
                                                                     : product::ProductLanguage::system);
        const auto text = product::ProductStrings::text(key, language);
        qInfo("tessory: %.*s", static_cast<int>(text.view().size()), text.view().data());
    };
    ApplicationInstance::Options options{.name = name,
                                         .runtimeFolder = platform::runtimeFolderOfEnvironment(),
                                         .dataFolder = ApplicationInstance::dataFolder(name)};
    auto claim = ApplicationInstance::claim(options);
    switch (claim.outcome) {
    case ApplicationInstance::Outcome::claimed: return {std::move(claim.instance), std::nullopt};
    case ApplicationInstance::Outcome::unguarded:
        say("没有会话总线，也没有私有的运行时文件夹：无法确认 Tessory 是否已在运行。");
        return {};
    case ApplicationInstance::Outcome::handedOver:
        say("Tessory 已在运行：已请它恢复显示。");
        return {nullptr, 0};
    case ApplicationInstance::Outcome::unanswered:
        say("另一个 Tessory 正在运行但没有响应；此次启动已结束。");
        return {nullptr, 1};
    }
    return {};
}

TessoryPreviewApplication::TessoryPreviewApplication(std::shared_ptr<product::ProductPreferenceStore> preferences,
                                                     std::shared_ptr<storage::ProductDiagnostics> diagnostics,
                                                     AccountServiceEndpoints endpoints)
    : menuPreferences_(preferences), diagnostics_(std::move(diagnostics)),
      productWebServices_(endpoints.productWebServices) {
    // A settings file that cannot be parsed is set aside before anything reads
    // it, keeping what can still be read; the log says so once, and the
    // settings page for this run.
    std::optional<platform::DamagedSettingsFile> damagedSettings;
    if (preferences && preferences->sharedDefaults()) {
        damagedSettings = preferences->sharedDefaults()->setAsideDamagedFile();
        if (preferences->languageUnrecognised()) {
            qWarning("tessory: the saved language setting is not one Tessory knows; the system language is used");
        }
        // A file that cannot be read at all is said, never written over: the
        // settings page says it too for the run.
        if (const auto unreadable = preferences->unreadableFile()) {
            static constexpr const char* kReasons[] = {"no permission to read it", "it belongs to another user",
                                                       "not a regular file", "too large", "a read error"};
            qWarning("tessory: the settings %s %s cannot be read (%s); default settings are used and nothing is "
                     "written to it",
                     unreadable->folder ? "folder" : "file", unreadable->path.c_str(),
                     kReasons[static_cast<int>(unreadable->reason)]);
            if (diagnostics_) {
                diagnostics_->event(DiagnosticModule::settings, DiagnosticOperation::preference,
                                    DiagnosticPhase::reading, DiagnosticOutcome::failed,
                                    unreadable->reason == platform::UnreadableSettingsReason::permission ||
                                            unreadable->reason == platform::UnreadableSettingsReason::otherOwner
                                        ? DiagnosticFailure::permission
                                        : DiagnosticFailure::storage,
                                    DiagnosticSource::file);
            }
        }
        if (damagedSettings) {
            qWarning("tessory: the settings file %s was damaged; it is kept as %s beside it, and %zu settings read "
                     "from it are kept",
                     preferences->sharedDefaults()->filePath().c_str(), damagedSettings->asideName.c_str(),
                     damagedSettings->keptValues);
            if (diagnostics_) {
                diagnostics_->event(DiagnosticModule::settings, DiagnosticOperation::preference,
                                    DiagnosticPhase::reading, DiagnosticOutcome::partial, DiagnosticFailure::storage,
                                    DiagnosticSource::file);
            }
        }
    }
    // The data folder another user owns, or one the user may not enter, holds
    // the notes, the clipboard history and the saved accounts: said once here,
    // and on the settings page for as long as it stays so.
    if (const auto data = ApplicationInstance::dataFolder(boundary::TessoryIdentityDescriptor::stable().bundleIdentifier)) {
        if (const auto problem = platform::unusableFolder(*data)) {
            static constexpr const char* kProblems[] = {"no permission to read and write it",
                                                        "it belongs to another user", "not a folder"};
            qWarning("tessory: the data folder %s cannot be used (%s); notes, the clipboard history and saved "
                     "accounts cannot be read or saved",
                     data->c_str(), kProblems[static_cast<int>(*problem)]);
        }
    }
    startUpTrim_.setSingleShot(true);
    startUpTrim_.setInterval(kStartUpTrimDelay);
    connect(&startUpTrim_, &QTimer::timeout, this, [] { returnUnusedPages(); });
    const auto userAccountService = endpoints.userAccountService;
    accountRuntime_ = std::make_unique<PreviewAccountRuntime>(executor_, scheduler_,
                                                              preferences ? preferences->sharedDefaults() : nullptr,
                                                              diagnostics_, std::move(endpoints));
    newsRuntime_ = std::make_unique<PreviewNewsRuntime>(executor_, scheduler_,
                                                        preferences ? preferences->sharedDefaults() : nullptr);
    PreviewPanelCoordinator::Dependencies dependencies;
    dependencies.runtime = accountRuntime_->dependencies();
    // The notes, the clipboard history and the saved accounts name their data
    // folder, with why, for as long as it cannot be used (clipboard-only
    // mode keeps its data elsewhere).
    DataFolderCheck unusableDataFolder;
    if (!dependencies.runtime.isolatedClipboard) {
        if (auto data = ApplicationInstance::dataFolder(boundary::TessoryIdentityDescriptor::stable().bundleIdentifier)) {
            const auto home = platform::UserFolderEnvironment::current().home;
            unusableDataFolder = dataFolderCheck(
                std::move(*data), home ? std::optional<std::filesystem::path>(*home) : std::nullopt);
        }
    }
    dependencies.runtime.unusableDataFolder = unusableDataFolder;
    dependencies.runtime.makeWorkspaceDailyNews = [this] { return newsRuntime_->makeController(); };
    dependencies.runtime.measureFactText = qtProductFactTextWidth;
    dependencies.runtime.compactTextMeasure = std::make_shared<QtCompactTextMeasure>();
    dependencies.scheduler = &scheduler_;
    dependencies.displays = &displays_;
    dependencies.diagnostics = diagnostics_;
    dependencies.preferences = std::move(preferences);
    dependencies.workers = &accountRuntime_->workers();
    dependencies.accountSeatReader = std::make_shared<AccountSeatPoolSurfaceAdapter>();
    dependencies.accountSeatPreferenceSelector = std::make_shared<AccountSeatPreferenceSelectionAdapter>();
    // The start hands every launch selection an empty argument list: the
    // live Codex adapter, the local preview and no preview receipts.
    const std::vector<std::string> noArguments;
    dependencies.codexCurrentAccountReader =
        std::make_shared<CodexCurrentAccountSurfaceAdapter>(CodexCurrentAccountSurfaceAdapter::bootstrap(noArguments));
    const auto integrationSelection = collaboration::PreviewIntegrationLaunchSelection::resolve(noArguments);
    const auto clock = [] { return std::chrono::system_clock::now(); };
    std::shared_ptr<collaboration::LocalIntegrationDiscovering> integrationDiscoverer;
    if (integrationSelection.syntheticRecordCount) {
        integrationDiscoverer =
            std::make_shared<collaboration::SyntheticIntegrationFixtureAdapter>(*integrationSelection.syntheticRecordCount, clock);
    } else {
        integrationDiscoverer = std::make_shared<collaboration::CodexIntegrationAdapter>(
            collaboration::CodexIntegrationAdapter::defaultCandidateRoots(),
            collaboration::CodexIntegrationAdapter::defaultBundleNames(), clock);
    }
    auto initialIntegrations = integrationDiscoverer->discover();
    auto initialConsole = collaboration::CollaborationLocalMetadataBootstrap::projection(noArguments, clock());
    const auto receiptSelection = collaboration::PreviewSubagentReceiptLaunchSelection::resolve(noArguments);
    auto initialReceipts = receiptSelection.scenario
                               ? collaboration::SubagentReceiptProjection::synthetic(*receiptSelection.scenario)
                               : collaboration::SubagentReceiptProjection::empty();
    dependencies.integrationDiscoverer = integrationDiscoverer;
    const auto codexHealth = std::make_shared<CodexHealthSurfaceAdapter>(CodexHealthSurfaceAdapter::bootstrap(noArguments));
    dependencies.codexHealthDiscoverer = [codexHealth] { return codexHealth->discover(); };
    dependencies.initialDisplaySelection = boundary::PreviewSurfaceDisplayLaunchSelection::resolve(noArguments);
    dependencies.motionPreferenceOverride = boundary::PreviewSurfaceMotionLaunchSelection::resolve(noArguments);
    dependencies.makePanel = [this](PreviewPanelCoordinator& coordinator) {
        auto panel = std::make_unique<PreviewSurfacePanel>(coordinator, *panelModel_);
        FileImageProviders::install(*panel->engine());
        connect(panel.get(), &QQuickWindow::frameSwapped, this, [this] {
            if (firstFrameLogged_) return;
            firstFrameLogged_ = true;
            qInfo("tessory: first panel frame");
            releaseStartUpMemory();
            restoreUserAccount();
        });
        return panel;
    };
    panelCoordinator_ = std::make_unique<PreviewPanelCoordinator>(std::move(dependencies));
    panelCoordinator_->surfaceModel().completeIntegrationRefresh(std::move(initialIntegrations));
    panelCoordinator_->surfaceModel().setCollaboration(std::move(initialConsole), std::move(initialReceipts));
    // The host's metadata is read once, before the panel exists.
    panelCoordinator_->surfaceModel().setCodexHealth(codexHealth->discover());
    panelCoordinator_->surfaceModel().setOperationalHealthEvidence(
        OperationalHealthSupportEvidenceSurfaceAdapter{PreviewOperationalHealthLaunchSelection::resolve(noArguments)}
            .projection());
    panelCoordinator_->surfaceModel().setStorageBootstrap(
        StorageBootstrapSurfaceAdapter::projection(PreviewStorageBootstrapLaunchSelection::resolve(noArguments)));
    PanelModel::Actions actions;
    actions.openPage = [this](const std::string& page) { panelCoordinator_->openProductPage(page); };
    actions.quit.request = [this] { panelCoordinator_->requestUserQuit(); };
    actions.escape = [this] { panelCoordinator_->handleSurfaceInteraction(boundary::SurfaceStage2InteractionEvent::escape, panelCoordinator_->surfaceModel().motionPreference()); };
    actions.quit.cancel = [this] { panelCoordinator_->cancelUserQuitIfPresented(); };
    actions.quit.confirm = [this] { panelCoordinator_->confirmUserQuit(); };
    actions.requestStage = [this](boundary::SurfaceRequest request) {
        panelCoordinator_->request(request, panelCoordinator_->surfaceModel().motionPreference(),
                                   boundary::PreviewSurfaceInteractionOrigin::assistiveActivation);
    };
    settingsRuntime_ = std::make_unique<SettingsRuntime>(SettingsRuntime::Options{
        .preferences = menuPreferences_,
        .diagnostics = diagnostics_,
        .main = &executor_,
        .scheduler = &scheduler_,
        .language = [this] { return panelCoordinator_->surfaceModel().resolvedLanguage(); },
        .openPage = [this](const std::string& page) { panelCoordinator_->openProductPage(page); },
        .damagedSettings = damagedSettings,
    });
    actions.settings = settingsRuntime_->dependencies();
    // Escape over the settings and the termination end a running export; an
    // idle one ignores it.
    if (auto flow = actions.settings.diagnosticExport) {
        panelCoordinator_->onCancelDiagnosticExport = [flow] { flow->cancel(); };
    }
    // Escape over the first-launch question declines it (the choice is made
    // after the key's turn).
    if (auto login = actions.settings.launchAtLogin) {
        panelCoordinator_->surfaceModel().presentationHooks().dismissFirstLaunchChoice = [this, login] {
            if (!login->shouldOfferFirstChoice()) return false;
            if (!login->busy()) {
                executor_.post([weak = std::weak_ptr<LaunchAtLoginController>(login)] {
                    if (const auto controller = weak.lock()) controller->chooseFirstLaunch(false);
                });
            }
            return true;
        };
    }
    actions.settings.isolated = accountRuntime_->dependencies().isolatedClipboard;
    actions.settings.reviewAccountRecovery = [this](bool fromDiagnostics) {
        panelCoordinator_->surfaceModel().reviewUpdateAccountRecovery(fromDiagnostics);
    };
    nativeModulesRuntime_ = std::make_unique<NativeModulesRuntime>(NativeModulesRuntime::Options{
        .preferences = menuPreferences_, .main = &executor_, .scheduler = &scheduler_});
    actions.nativeModules = nativeModulesRuntime_->dependencies();
    // A quick note's focus pauses automatic capture at once.
    actions.notes.lifecycleChanged = [this] {
        if (clipboardRuntime_) clipboardRuntime_->panelChanged();
    };
    actions.notes.unusableDataFolder = unusableDataFolder;
    actions.notes.makeController = [this] {
        return makePreviewNotesController(platform::TaskRuntime{executor_, scheduler_, accountRuntime_->workers()},
                                          platform::UserFolderEnvironment::current(),
                                          accountRuntime_->dependencies().isolatedClipboard);
    };
    clipboardRuntime_ = std::make_unique<PreviewClipboardRuntime>(
        executor_, menuPreferences_ ? menuPreferences_->sharedDefaults() : nullptr);
    actions.clipboard = clipboardRuntime_->dependencies();
    actions.clipboard.unusableDataFolder = unusableDataFolder;
    if (auto* service = actions.clipboard.service) {
        auto& hooks = panelCoordinator_->surfaceModel().presentationHooks();
        hooks.hideClipboard = [service] { service->hide(); };
        // The page opened anew: back to its list, not managing.
        hooks.reopenClipboardList = [service] {
            service->setPrimaryListEntryID(platform::Uuid::random());
            service->openList(false);
        };
        // A press that gave the panel the keyboard: the history looks again
        // whether it may show and capture.
        hooks.focusClipboardCard = [service] { service->contextChanged(); };
        // An update's installation waits for the history's work and
        // suspends it until the installation ends.
        panelCoordinator_->surfaceModel().setClipboardInstallationLease(
            {.blockReason = [service] { return service->updateInstallationBlockReason(); },
             .acquire = [service] { return service->acquireInstallationLease(); },
             .release = [service] { service->releaseInstallationLease(); }});
    }
    fileTrayRuntime_ = std::make_unique<FileTrayRuntime>(FileTrayRuntime::Options{
        .main = &executor_, .model = &panelCoordinator_->surfaceModel(), .diagnostics = diagnostics_});
    fileTrayRuntime_->installDragHost(panelCoordinator_->fileDragHost());
    actions.files = fileTrayRuntime_->dependencies();
    actions.guides.defaults = menuPreferences_ ? menuPreferences_->sharedDefaults() : nullptr;
    actions.guides.playerRunning = [](QObject* context, std::function<void(std::optional<bool>)> answer) {
        GuidesModel::askMediaPlayerRunning(QDBusConnection::sessionBus(), context, std::move(answer));
    };
    actions.guides.finishPermissions = [this] { panelCoordinator_->openProductPage("settings"); };
    // Without preferences the AI page has no controller and fetches nothing.
    aiRuntime_ = std::make_unique<PreviewAIRuntime>(
        executor_, scheduler_,
        PreviewAIRuntime::Options{
            .preferences = menuPreferences_ && productWebServices_ ? menuPreferences_->sharedDefaults() : nullptr,
            .allowsSystemNotifications = !accountRuntime_->dependencies().isolatedClipboard,
            .language = panelCoordinator_->surfaceModel().resolvedLanguage(),
            .credentialEditorActive = [this](bool active) { clipboardRuntime_->setCredentialEntryActive(active); }});
    actions.ai = aiRuntime_->dependencies([this] { panelCoordinator_->openProductPage("home"); });
    // Leaving the AI page ends the credential editor's hold on the clipboard.
    auto& pageHooks = panelCoordinator_->surfaceModel().presentationHooks();
    pageHooks.aiCredentialEditorActive = [this] { return clipboardRuntime_ && clipboardRuntime_->credentialEntryActive(); };
    pageHooks.endAICredentialEditor = [this] {
        if (clipboardRuntime_) clipboardRuntime_->setCredentialEntryActive(false);
    };
    if (const auto& ai = aiRuntime_->controller()) {
        panelCoordinator_->surfaceModel().addChangeObserver([this, weak = std::weak_ptr<WorkspaceAI>(ai)] {
            if (const auto controller = weak.lock()) controller->setLanguage(panelCoordinator_->surfaceModel().resolvedLanguage());
        });
    }
    if (productWebServices_) {
        pluginsRuntime_ = std::make_unique<PreviewPluginsRuntime>(executor_, scheduler_);
        actions.plugins = pluginsRuntime_->dependencies();
        actions.promotions = previewPromotionsDependencies(
            [this] {
                if (panelCoordinator_->surfaceModel().permitsHomePageChange("marketCalvessa")) {
                    panelCoordinator_->openProductPage("marketCalvessa");
                }
            },
            executor_, scheduler_);
        updatesRuntime_ = std::make_unique<PreviewUpdatesRuntime>(
            executor_, scheduler_, menuPreferences_ ? menuPreferences_->sharedDefaults() : nullptr, diagnostics_,
            accountRuntime_->dependencies().isolatedClipboard);
        actions.updates = updatesRuntime_->dependencies();
    }
    // Built by the panel model, which offers to build it again when it fails.
    actions.makeUserAccounts = [this, userAccountService,
                                isolated = accountRuntime_->dependencies().isolatedClipboard] {
        return makeUserAccounts(userAccountService, isolated);
    };
    panelModel_ = std::make_unique<PanelModel>(panelCoordinator_->surfaceModel(), std::move(actions));
    clipboardRuntime_->attach(panelModel_->clipboard());
    clipboardRuntime_->setPanel({
        .facts =
            [this] {
                const auto& model = panelCoordinator_->surfaceModel();
                return ClipboardPanelFacts{.profile = model.workspaceProfileFacts(),
                                           .notchVisible = model.productNotchVisible(),
                                           .surfaceVisible = model.productSurfaceVisible(),
                                           .accountPhase = model.zudoRerazState().phase};
            },
        .activateHomeCopy = [this] { panelCoordinator_->activateClipboardHomeCopy(); },
        .language = [this] { return panelCoordinator_->surfaceModel().resolvedLanguage(); },
        .pausesAutomaticCapture =
            [this] {
                auto& model = panelCoordinator_->surfaceModel();
                const auto& focused = model.presentationHooks().quickNoteEditorFocused;
                return ClipboardPanelGates::pausesAutomaticCapture(
                    {.notesTextEntryPresented = model.workspaceProfileFacts().notesTextEntryPresented,
                     .quickEditorFocused = focused && focused(),
                     .quickSaveInFlight = model.workspaceFacts().notesQuickSaveInFlight});
            },
        // An installation waiting for the history's work looks again. Asked
        // from the event loop: taking its lease suspends the history, which
        // must not happen inside the history's own re-evaluation.
        .onBusyChange =
            [this] {
                auto* updates = panelModel_ ? panelModel_->updates() : nullptr;
                if (updates && updates->hasEngine())
                    QMetaObject::invokeMethod(updates, [updates] { updates->transactionStateChanged(); },
                                              Qt::QueuedConnection);
            },
    });
    panelCoordinator_->surfaceModel().addChangeObserver([this] {
        if (clipboardRuntime_) clipboardRuntime_->panelChanged();
    });
    fileTrayRuntime_->attach(panelModel_->files());
    panelModel_->updates()->start();
    panelCoordinator_->onConfirmedUserQuit = [this] { requestTermination(); };
    // Escape on the panel while the tray's menu is open ends the menu's
    // tracking and takes the key. The host's menu cannot be shut from here:
    // the choice made in it is carried out as when it closes, and later
    // choices at once (a host that never says the menu closed leaves no
    // choice waiting for good).
    panelCoordinator_->onCancelNativeMenu = [this] {
        if (!choices_.isTracking()) return false;
        executor_.post([this] { statusMenuClosed(); });
        return true;
    };
    panelCoordinator_->prepareFilesForTermination = [this](std::function<void()> done) {
        return fileTrayRuntime_->reception().prepareForTermination(std::move(done));
    };
    panelCoordinator_->prepareClipboardForTermination = [this](std::function<void()> done) {
        return clipboardRuntime_->prepareForTermination(std::move(done));
    };
    // Said once in the log, whether the restoration finished while the model
    // was built or later.
    const auto logRestoredAccounts = [this] {
        const auto& accounts = panelCoordinator_->surfaceModel().zudoRerazState();
        if (accountsRestoredLogged_ || !accounts.loaded) return;
        accountsRestoredLogged_ = true;
        qInfo("tessory: %zu saved accounts restored", accounts.accounts.size());
        releaseStartUpMemory();
    };
    panelCoordinator_->surfaceModel().addChangeObserver(logRestoredAccounts);
    logRestoredAccounts();
    panelCoordinator_->surfaceModel().addChangeObserver([this] {
        if (statusItem_ == nullptr) return;
        const auto& model = panelCoordinator_->surfaceModel();
        // The host shows the menu it last read: a change of what decides the
        // items is announced at once, not only when the menu opens.
        if (model.productNotchVisible() != statusMenuNotchVisible_ ||
            panelCoordinator_->canConfirmHiddenQuit() != statusMenuCanConfirmQuit_) {
            rebuildStatusMenu();
        }
        const auto& color = model.productIconColor();
        if (color == statusMarkColor_) return;
        statusMarkColor_ = color;
        statusItem_->setIcon(statusMark(color));
    });
    panelCoordinator_->onStageSettled = [](boundary::SurfaceStage stage) {
        const auto raw = platform::toRaw(stage);
        qInfo("tessory: stage %.*s settled", static_cast<int>(raw.size()), raw.data());
    };

    SurfaceTerminationSeal seal;
    seal.recordSealingEvent = [this] {
        diagnostics_->event(DiagnosticModule::application, DiagnosticOperation::session, DiagnosticPhase::stopping,
                            DiagnosticOutcome::pending, DiagnosticFailure::none, DiagnosticSource::system);
    };
    seal.finishDiagnostics = [this](std::function<void()> completion) {
        diagnostics_->finishSession([completion = std::move(completion)](storage::DiagnosticStatus) { completion(); });
    };
    auto termination = surfaceTerminationDependencies(*panelCoordinator_, scheduler_, std::move(seal),
                                                      [] { QCoreApplication::exit(0); });
    termination_ = std::make_unique<ApplicationTermination>(std::move(termination));
    installSignalHandlers();
}

TessoryPreviewApplication::~TessoryPreviewApplication() {
    // The panel's views read the panel model's QML side, which reads the
    // model: the panel goes first, the model last.
    sleepMonitor_.reset();
    termination_.reset();
    panelCoordinator_->closePanel();
    clipboardRuntime_->attach(nullptr);
    // From here the history hears that nothing may show while it ends.
    clipboardRuntime_->setPanel({});
    fileTrayRuntime_->attach(nullptr);
    // The clipboard's service goes before the model.
    panelCoordinator_->surfaceModel().presentationHooks().hideClipboard = {};
    panelCoordinator_->surfaceModel().presentationHooks().reopenClipboardList = {};
    panelCoordinator_->surfaceModel().presentationHooks().focusClipboardCard = {};
    panelCoordinator_->surfaceModel().setClipboardInstallationLease({});
    panelModel_.reset();
    fileTrayRuntime_.reset();
    aiRuntime_.reset();
    clipboardRuntime_.reset();
    pluginsRuntime_.reset();
    updatesRuntime_.reset();
    settingsRuntime_.reset();
    panelCoordinator_.reset();
}

void TessoryPreviewApplication::applicationDidFinishLaunching() {
    diagnostics_->event(DiagnosticModule::application, DiagnosticOperation::session, DiagnosticPhase::finished,
                        DiagnosticOutcome::succeeded, DiagnosticFailure::none, DiagnosticSource::system);
    // An opened offer alert brings the AI page forward, unless the panel is
    // busy with something the user must finish first.
    aiRuntime_->start([this] {
        const auto& ai = aiRuntime_->controller();
        PreviewPanelCoordinator::AIWorkspaceRevealFacts facts;
        if (ai) {
            facts.protectsCredentialEntry = ai->protectsCredentialEntry();
            facts.hasCredentialDraft = ai->hasCredentialDraft();
        }
        return panelCoordinator_->revealAIWorkspace(facts, [this, &ai] {
            if (ai) ai->setLanguage(panelCoordinator_->surfaceModel().resolvedLanguage());
        });
    });
    // Sleep and wake come from logind; a session without a system bus has neither.
    sleepMonitor_ = std::make_unique<platform::LogindWakeMonitor>(
        platform::LogindWakeMonitor::Options{.busAddress = std::nullopt, .onSleep = [this] { computerWillSleep(); }},
        executor_, [this] { computerWoke(); });
    // The first-launch question, decided once; while it is offered the
    // shell shows it in place of the home page's content.
    if (const auto login = settingsRuntime_->dependencies().launchAtLogin) {
        login->prepareFirstChoice();
        if (login->shouldOfferFirstChoice()) panelCoordinator_->openProductPage("home");
    }
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        activation_ = new ApplicationActivation(
            *application,
            [this] {
                accountRuntime_->applicationActivated();
                if (const auto& ai = aiRuntime_->controller()) ai->refreshOnActivation();
            },
            this);
        connect(application, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { requestTermination(); });
        const auto observeScreen = [this](QScreen* screen) {
            connect(screen, &QScreen::geometryChanged, this,
                    [this] { panelCoordinator_->reconcileDisplayPlacement(); });
            connect(screen, &QScreen::availableGeometryChanged, this,
                    [this] { panelCoordinator_->reconcileDisplayPlacement(); });
            connect(screen, &QScreen::physicalDotsPerInchChanged, this,
                    [this] { panelCoordinator_->reconcileDisplayPlacement(); });
        };
        for (QScreen* screen : QGuiApplication::screens()) observeScreen(screen);
        connect(application, &QGuiApplication::screenAdded, this, [this, observeScreen](QScreen* screen) {
            observeScreen(screen);
            panelCoordinator_->reconcileDisplayPlacement();
        });
        connect(application, &QGuiApplication::screenRemoved, this,
                [this] { panelCoordinator_->reconcileDisplayPlacement(); });
        connect(application, &QGuiApplication::primaryScreenChanged, this,
                [this] { panelCoordinator_->reconcileDisplayPlacement(); });
    }
    installStatusItem();
    panelCoordinator_->prepareInitialSurface();
    panelCoordinator_->request(SurfaceRequest::showPresence(), SurfaceMotionPreference::standard,
                               PreviewSurfaceInteractionOrigin::passiveUpdate);
    // Another start of this channel asks the running copy to show itself.
    if (instance_) {
        instance_->setActivation([this] {
            if (termination_->prepared()) return false;
            applicationShouldHandleReopen();
            return true;
        });
    }
}

void TessoryPreviewApplication::applicationShouldHandleReopen() {
    qInfo("tessory: reopened by another start");
    if (const auto login = settingsRuntime_->dependencies().launchAtLogin) login->refresh();
    auto& model = panelCoordinator_->surfaceModel();
    // A hidden surface comes back at the stage it left; a shown one stays as it is.
    panelCoordinator_->request(SurfaceRequest::restore(), model.motionPreference(),
                               PreviewSurfaceInteractionOrigin::assistiveActivation);
}

void TessoryPreviewApplication::releaseStartUpMemory() {
    // What start-up allocated and freed (the views' compilation, the account
    // restoration) goes back to the system once the event loop is idle again,
    // and what it mapped of the code and fonts once the strip has been drawn:
    // the strip at rest touches little of it.
    executor_.post([] { ::malloc_trim(0); });
    startUpTrim_.start();
}

std::shared_ptr<useraccounts::UserAccountController>
TessoryPreviewApplication::makeUserAccounts(const std::optional<UserAccountServiceEndpoint>& developmentService,
                                            bool isolated) {
    // The end-to-end build reaches only the services it names.
    if (isolated || (!developmentService && !productWebServices_)) return nullptr;
    StableUserAccountEnvironment::Inputs inputs{
        .developmentService = developmentService,
        .folders = platform::UserFolderEnvironment::current(),
        .keychain = [] {
            const auto selected = sessionKeychain([](const char* reason) {
                qInfo("tessory: the own account is unavailable: %s", reason);
            });
            return selected ? selected->keychain : nullptr;
        }};
    try {
        return StableUserAccountEnvironment::makeController(inputs);
    } catch (const std::exception& error) {
        qInfo("tessory: the own account is unavailable: %s", error.what());
        throw;
    }
}

void TessoryPreviewApplication::restoreUserAccount() {
    // The stored session is confirmed with the service off the GUI thread,
    // once the panel has drawn; an empty vault sends nothing.
    if (auto* account = panelModel_ ? panelModel_->userAccount() : nullptr; account && account->configured()) {
        account->act(QStringLiteral("restore"));
    }
}

void TessoryPreviewApplication::computerWillSleep() {
    diagnostics_->event(DiagnosticModule::application, DiagnosticOperation::sleep, DiagnosticPhase::transition,
                        DiagnosticOutcome::succeeded, DiagnosticFailure::none, DiagnosticSource::system);
}

void TessoryPreviewApplication::computerWoke() {
    diagnostics_->event(DiagnosticModule::application, DiagnosticOperation::wake, DiagnosticPhase::transition,
                        DiagnosticOutcome::succeeded, DiagnosticFailure::none, DiagnosticSource::system);
    panelCoordinator_->scheduleWakeReconcile();
    accountRuntime_->computerWoke();
    panelModel_->updates()->systemDidWake();
}

product::ProductLanguage TessoryPreviewApplication::menuLanguage() const {
    const auto language = menuPreferences_ ? menuPreferences_->language() : product::ProductLanguage::system;
    return product::resolvedForSystem(language);
}

void TessoryPreviewApplication::installStatusItem() {
    // The host draws the menu and says when it opens and closes: "opened" on
    // the root stands for the menu about to show (the choices made from then
    // on wait), "closed" for the menu hidden. The choice waiting runs on the
    // next turn of the event loop, after any click the host sent with the
    // close; a click that comes after the close, or from a host that never
    // says "opened", is carried out at once, the host's menu being shut by then.
    StatusNotifierItem::Handlers handlers;
    handlers.aboutToShow = [this] { rebuildStatusMenu(); };
    handlers.opened = [this] {
        choices_.beginTracking();
        rebuildStatusMenu();
    };
    handlers.closed = [this] { executor_.post([this] { statusMenuClosed(); }); };
    handlers.chosen = [this](StatusMenuAction action) { perform(action); };
    statusItem_ = new StatusNotifierItem(QDBusConnection::sessionBus(), std::move(handlers), this);
    if (!statusItem_->watcherPresent()) {
        const auto text = product::ProductStrings::text("没有可用的系统托盘：单击屏幕顶部中央的细条即可打开 Tessory。",
                                                        menuLanguage());
        qInfo("tessory: %.*s", static_cast<int>(text.view().size()), text.view().data());
    }
    statusMarkColor_ = panelCoordinator_->surfaceModel().productIconColor();
    statusItem_->setIcon(statusMark(statusMarkColor_));
    statusItem_->setToolTip(QStringLiteral("Tessory"));
    rebuildStatusMenu();
}

void TessoryPreviewApplication::rebuildStatusMenu() {
    if (statusItem_ == nullptr) return;
    statusMenuNotchVisible_ = panelCoordinator_->surfaceModel().productNotchVisible();
    statusMenuCanConfirmQuit_ = panelCoordinator_->canConfirmHiddenQuit();
    statusItem_->setMenu(StatusMenuModel::items(statusMenuNotchVisible_, statusMenuCanConfirmQuit_, menuLanguage()));
}

void TessoryPreviewApplication::statusMenuClosed() {
    if (!choices_.isTracking()) return;
    const auto deferred = choices_.endTracking();
    if (deferred.notchVisibility) {
        panelCoordinator_->setProductNotchVisible(*deferred.notchVisibility);
    } else if (deferred.confirmedHiddenQuit) {
        if (!panelCoordinator_->surfaceModel().productNotchVisible() && panelCoordinator_->canConfirmHiddenQuit()) {
            requestTermination();
        }
    } else if (deferred.userQuit) {
        if (panelCoordinator_->surfaceModel().productNotchVisible()) {
            panelCoordinator_->requestUserQuit();
        } else {
            requestTermination();
        }
    } else if (deferred.page) {
        openStatusPage(*deferred.page);
    }
}

void TessoryPreviewApplication::perform(StatusMenuAction action) {
    auto& model = panelCoordinator_->surfaceModel();
    switch (action) {
    case StatusMenuAction::toggleProductNotchVisibility: {
        const bool visible = !model.productNotchVisible();
        if (choices_.chooseNotchVisibility(visible)) panelCoordinator_->setProductNotchVisible(visible);
        return;
    }
    case StatusMenuAction::confirmHiddenQuit:
        if (model.productNotchVisible() || !panelCoordinator_->canConfirmHiddenQuit()) return;
        if (choices_.chooseConfirmedHiddenQuit()) requestTermination();
        return;
    case StatusMenuAction::quitApplication:
        // With the notch shown the quit is confirmed in the panel first; its
        // confirm ends in the termination handshake, like SIGTERM and the
        // session's end.
        if (!choices_.chooseUserQuit()) return;
        if (model.productNotchVisible()) {
            panelCoordinator_->requestUserQuit();
        } else {
            requestTermination();
        }
        return;
    default: break;
    }
    const auto page = StatusMenuModel::page(action);
    if (!page || !model.productNotchVisible()) return;
    if (choices_.choosePage(*page)) openStatusPage(*page);
}

void TessoryPreviewApplication::openStatusPage(const std::string& page) { panelCoordinator_->openProductPage(page); }

void TessoryPreviewApplication::requestTermination() { termination_->shouldTerminate(); }

void TessoryPreviewApplication::applicationWillTerminate() {
    // A wake it already posted may still run; it finds the panel as it was.
    sleepMonitor_.reset();
    delete statusItem_;
    statusItem_ = nullptr;
    panelCoordinator_->invalidateStorageSession();
}

void TessoryPreviewApplication::installSignalHandlers() {
    if (!platform::TerminationSignalPipe::install({SIGTERM, SIGINT, SIGHUP})) return;
    signalNotifier_ =
        new QSocketNotifier(platform::TerminationSignalPipe::readDescriptor(), QSocketNotifier::Read, this);
    connect(signalNotifier_, &QSocketNotifier::activated, this, [this] {
        if (platform::TerminationSignalPipe::drain() > 0) requestTermination();
    });
}

} // namespace tessory::app
