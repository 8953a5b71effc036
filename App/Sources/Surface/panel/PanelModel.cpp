#include "Surface/panel/PanelModel.hpp"

#include "UserAccountViews/model/ControllerProfilePageSource.hpp"

#include "Dashboard/catalogue/WorkspaceApplicationIcon.hpp"
#include "Surface/dashboard/DashboardClipboard.hpp"
#include "Surface/decisions/WorkspaceHomeUtilityActions.hpp"
#include "Surface/guides/NotesFolderAccess.hpp"
#include "Surface/workspace/WorkspaceActiveApplicationWatcherX11.hpp"
#include "Surface/workspace/WorkspaceFrontmostApplicationX11.hpp"
#include "Surface/shell/NaturalContentLayout.hpp"
#include "Surface/shell/ProductContentFrameRules.hpp"
#include "Surface/shell/SurfaceMorphShellRules.hpp"

#include <tuple>

namespace tessory::app {

namespace {

// The notes facts the workspace's guards read.
void recordNotesFacts(PreviewSurfaceModel& model, const notes::WorkspaceNotesController& notes) {
    const auto& editor = notes.editor();
    const auto update = [&](WorkspaceNavigationFacts& facts) {
        facts.notesBlocksDeparture = notes.blocksWorkspaceDeparture();
        facts.notesDraftPresent = editor.holdsWork();
        facts.notesBusy = notes.busy();
        facts.notesOverviewReadInFlight = notes.overviewReadInFlight();
        facts.notesEditing = editor.isEditing;
        facts.notesRecoveredDraft = editor.recoveredDraft.has_value();
        facts.notesDeleteConfirmationCandidate = notes.deleteConfirmationCandidate().has_value();
        facts.notesWritePending = editor.writePending;
        facts.notesQuickSaveInFlight = notes.quickSaveInFlight();
    };
    const WorkspaceNavigationFacts before = model.workspaceFacts();
    WorkspaceNavigationFacts after = before;
    update(after);
    const auto notesPart = [](const WorkspaceNavigationFacts& facts) {
        return std::tuple(facts.notesBlocksDeparture, facts.notesDraftPresent, facts.notesBusy,
                          facts.notesOverviewReadInFlight, facts.notesEditing, facts.notesRecoveredDraft,
                          facts.notesDeleteConfirmationCandidate, facts.notesWritePending, facts.notesQuickSaveInFlight);
    };
    if (notesPart(before) != notesPart(after)) model.updateWorkspaceFacts(update);
}

AIWorkspaceModel::Dependencies withLanguage(AIWorkspaceModel::Dependencies ai, PreviewSurfaceModel& model) {
    if (!ai.language) ai.language = [&model] { return model.resolvedLanguage(); };
    return ai;
}

NotesModel::Dependencies withLanguage(NotesModel::Dependencies notes, PreviewSurfaceModel& model) {
    if (!notes.language) notes.language = [&model] { return model.resolvedLanguage(); };
    if (!notes.utilityActionsDisabled) notes.utilityActionsDisabled = [&model] { return model.updateInstallationLocked(); };
    if (!notes.interactionAdmitted) {
        notes.interactionAdmitted = [&model] { return model.renderedMotion().chrome().value().interactionAdmitted; };
    }
    notes.stateChanged = [&model, own = std::move(notes.stateChanged)](const notes::WorkspaceNotesController& notes) {
        recordNotesFacts(model, notes);
        if (own) own(notes);
    };
    return notes;
}

ClipboardModel::Dependencies withLanguage(ClipboardModel::Dependencies clipboard, PreviewSurfaceModel& model) {
    if (!clipboard.language) clipboard.language = [&model] { return model.resolvedLanguage(); };
    return clipboard;
}

DashboardModel::Dependencies dashboardDependencies(NativeModulesModel& native, NotesModel& notes,
                                                  std::shared_ptr<foundation::WorkspacePreferenceStore> store,
                                                  AccountPanelOperations& accounts, const FilesModel& files,
                                                  const ClipboardModel& clipboard, NavigationModel& navigation,
                                                  DashboardModel::ApplicationScan scanApplications) {
    DashboardModel::Dependencies dependencies;
    dependencies.scanApplications = std::move(scanApplications);
    dependencies.openClipboardPage = [&navigation] { navigation.openPage(QStringLiteral("clipboard")); };
    dependencies.trayItemCount = [&files] { return static_cast<std::size_t>(files.count()); };
    dependencies.clipboardSavedItemCount = [&clipboard]() -> std::optional<std::int64_t> {
        return clipboard.service() ? clipboard.service()->state().savedItemCount : std::nullopt;
    };
    dependencies.accountInlineRoute = [&accounts] { return accounts.workspaceInlineRoute(); };
    dependencies.setAccountInlineRoute = [&accounts](const std::string& route) { accounts.setWorkspaceInlineRoute(route); };
    auto watcher = std::make_shared<WorkspaceActiveApplicationWatcherX11>();
    dependencies.subscribeActivations = [watcher](std::function<void(const WorkspaceRunningApplication&)> activated) {
        return watcher->start(std::move(activated));
    };
    dependencies.unsubscribeActivations = [watcher] { watcher->stop(); };
    dependencies.frontmostApplication = [] { return workspaceFrontmostApplication(); };
    dependencies.usageStore = std::move(store);
    dependencies.apps = native.dependencies().apps;
    dependencies.running = std::make_shared<WorkspaceProcessTableApplications>();
    dependencies.environment = WorkspaceDesktopEnvironment::current();
    dependencies.icons = workspaceIconFoldersOf(dependencies.environment);
    dependencies.pollMusic = [&native] { native.refreshMusic(); };
    dependencies.refreshWeather = [&native] { native.prepareWeather(); };
    dependencies.stopMusic = [&native] {
        // The music module went off or the dashboard went away: a running
        // connection ends too.
        native.cancelMusicConnection();
        if (const auto& music = native.dependencies().music) {
            music->cancelBrowsing();
            music->cancelRecommendations(false);
        }
    };
    dependencies.stopWeather = [&native] {
        if (const auto& weather = native.dependencies().weather) weather->cancel();
    };
    dependencies.selectCity = [&native](const WorkspaceWeatherCityChoice& city) {
        native.selectCity(QString::fromStdString(city.name), city.latitude, city.longitude);
    };
    dependencies.quickDraft = [&notes] {
        auto* controller = notes.madeController();
        return controller ? controller->quickDraft() : std::string();
    };
    dependencies.notesEditing = [&notes] {
        auto* controller = notes.madeController();
        return controller != nullptr && (controller->editor().isEditing || controller->editor().isCreating);
    };
    dependencies.writeClipboard = writeConcealedClipboard;
    dependencies.notes = [&notes] { return notes.madeController(); };
    dependencies.cancelMusicBrowsing = [&native] {
        if (const auto& music = native.dependencies().music) music->cancelBrowsing();
    };
    dependencies.fileDropTargeted = [&files] { return files.hovering(); };
    dependencies.tileStatus = [&native] {
        WorkspaceTileStatusFacts facts;
        if (const auto& music = native.dependencies().music) {
            facts.musicHasCurrentEntry = music->playback().hasCurrentEntry;
            facts.musicTitle = music->playback().title;
        }
        if (const auto& weather = native.dependencies().weather) {
            if (const auto& snapshot = weather->snapshot()) {
                facts.weatherCelsius = snapshot->current.celsius;
                facts.weatherCached = weather->isStale() || std::chrono::system_clock::now() >= snapshot->expiresAt;
            }
            if (const auto& city = weather->city()) facts.weatherCity = city->name;
        }
        return facts;
    };
    dependencies.weatherFacts = [&native] {
        WorkspaceWeatherPresentationFacts facts;
        facts.now = std::chrono::system_clock::now();
        if (const auto& weather = native.dependencies().weather) {
            facts.snapshot = weather->snapshot();
            if (const auto& city = weather->city()) facts.city = city->name;
            facts.stale = weather->isStale();
            facts.refreshInFlight = weather->requestedRefreshInFlight();
            facts.state = weather->state();
        }
        return facts;
    };
    return dependencies;
}

// The settings show the coordinator's snapshot and act on it, unless they
// were given an update source of their own.
SettingsModel::Dependencies withUpdates(SettingsModel::Dependencies settings, UpdatesModel& updates) {
    if (settings.updateSnapshot || !updates.hasEngine()) return settings;
    settings.updateSnapshot = [&updates] { return updates.snapshot(); };
    settings.updateActions = {.check = [&updates] { updates.check(); },
                              .install = [&updates] { updates.install(); },
                              .cancel = [&updates] { updates.cancel(); },
                              .retryRelaunch = [&updates] { updates.retryRelaunch(); },
                              .setAutomaticChecks = [&updates](bool enabled) { updates.setAutomaticChecks(enabled); }};
    return settings;
}

// The System section's permissions hint reads the panel's own modules: the
// notes folder's refusal (music players ask no permission here); the quit
// card, whether a notes write is unconfirmed. Read only once the panel model
// is whole; before that nothing needs the user.
SettingsModel::Dependencies withPermissions(SettingsModel::Dependencies settings, const PreviewSurfaceModel& model,
                                            const NotesModel& notes, const bool& whole) {
    if (!settings.notesNeedReconciliation) {
        // The quit card warns while a notes write's result is unconfirmed.
        settings.notesNeedReconciliation = [&notes, &whole] {
            const auto* controller = whole ? notes.madeController() : nullptr;
            return controller && controller->needsReconciliation();
        };
    }
    if (settings.permissions) return settings;
    settings.permissions = [&model, &notes, &whole] {
        SettingsPermissionFacts facts;
        if (!whole) return facts;
        const auto enabled = model.workspaceFacts().enabledModules;
        facts.musicModuleEnabled = enabled.contains(WorkspaceModule::music);
        facts.notesModuleEnabled = enabled.contains(WorkspaceModule::notes);
        facts.notesAccessDenied =
            notesFolderAccess(notes.madeController()) == WorkspacePermissionGuide::NotesAccess::denied;
        return facts;
    };
    return settings;
}

// The request's answer is the guide's to show; the module only waits for it.
platform::Task<> withoutAnswer(platform::Task<WorkspacePermissionAnswer> request) { (void)co_await std::move(request); }

// The guide's notes row reads what the notes module found of its folder, as
// the settings' permissions hint does; its "Allow"/"Retry" has the module
// read the folder again and answers once that read ended. A host that
// answers for the folder itself keeps its own answers.
GuidesModel::Dependencies withNotesFolder(GuidesModel::Dependencies guides, NotesModel& notes) {
    if (guides.notesAccess || guides.recheckNotes) return guides;
    using Access = WorkspacePermissionGuide::NotesAccess;
    guides.notesAccess = [&notes] { return notesFolderAccess(notes.madeController()); };
    guides.recheckNotes = [&notes](QObject* context, std::function<void(Access)> answer) {
        const auto* controller = notes.controller();
        if (!controller) return answer(Access::unavailable);
        // A read already running is answered as it ends; an edit in the
        // notes is never made a kept draft from here, and is answered at once.
        if (!controller->editor().holdsWork()) notes.refresh();
        if (!controller->busy()) return answer(notesFolderAccess(controller));
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(&notes, &NotesModel::changed, context, [&notes, connection, answer] {
            const auto* now = notes.madeController();
            if (now && now->busy()) return;
            QObject::disconnect(*connection);
            answer(notesFolderAccess(now));
        });
    };
    return guides;
}

// The guide's Done goes back to the settings from the permissions page;
// anywhere else it marks the guide as seen.
GuidesModel::Dependencies withPermissionGuideCompletion(GuidesModel::Dependencies guides,
                                                        const PreviewSurfaceModel& model, WorkspaceModel& workspace) {
    guides.finishPermissions = [&model, &workspace, openSettings = std::move(guides.finishPermissions)] {
        switch (ProductContentFrameRules::permissionGuideCompletion(model.productPage())) {
        case ProductContentFrameRules::PermissionGuideCompletion::openSettings:
            if (openSettings) openSettings();
            return;
        case ProductContentFrameRules::PermissionGuideCompletion::markFinished:
            workspace.finishPermissionGuide();
            return;
        }
    };
    // The playback reading's question is a permission request like the
    // rows': its end announces the model, whose change tells the updater.
    if (!guides.beginPermissionRequest) guides.beginPermissionRequest = [&workspace] { return workspace.settings().beginPermissionRequest(); };
    if (!guides.endPermissionRequest) guides.endPermissionRequest = [&workspace] { workspace.settings().endPermissionRequest(); };
    return guides;
}

} // namespace

PanelModel::PanelModel(PreviewSurfaceModel& model, Actions actions, QObject* parent)
    : QObject(parent), model_(model), compact_(model), navigation_(model, std::move(actions.openPage)),
      quit_(model, std::move(actions.quit)), health_(model), seats_(model), facts_(model), user_(model),
      requestStage_(std::move(actions.requestStage)), escape_(std::move(actions.escape)),
      ai_(withLanguage(std::move(actions.ai), model)),
      workspace_(model, actions.settings.preferences ? std::make_shared<foundation::WorkspaceDefaultsPreferenceStore>(
                                                           actions.settings.preferences->sharedDefaults())
                                                     : nullptr),
      updates_(model, std::move(actions.updates)),
      dashboardStore_(actions.settings.preferences ? std::make_shared<foundation::WorkspaceDefaultsPreferenceStore>(
                                                         actions.settings.preferences->sharedDefaults())
                                                   : nullptr),
      settings_(model, withPermissions(withUpdates(std::move(actions.settings), updates_), model, notes_, whole_)),
      accounts_(model),
      rail_(model, navigation_, quit_,
            {.updateSnapshot = [this] { return settings_.updateSnapshot(); },
             .accountInteraction =
                 [this] {
                     auto& operations = accounts_.operations();
                     return AccountInteractionFacts{.accountAwaitingRemoval = operations.accountToRemove().has_value(),
                                                    .jsonImportPresented = operations.importPresented(),
                                                    .addChoicePresented = operations.addPresented()};
                 },
             .canChangeArrangement = [this] { return workspace_.canChangeArrangement(); },
             .toggleArrangement = [this] { workspace_.toggleArrangement(); },
             .aiRevealAvailable = [this] { return ai_.available(); },
             .revealAI = [this] { ai_.revealFromControls(); },
             .offersLaunchAtLoginChoice =
                 [this] { return settings_.values().value("launchAtLoginOffersFirstChoice").toBool(); },
             .dashboardLayout = [this] { return workspace_.dashboardLayout(); }}),
      nativeModules_([&] {
          auto native = std::move(actions.nativeModules);
          if (!native.language) native.language = [&model] { return model.resolvedLanguage(); };
          if (!native.permissionRequest) {
              native.permissionRequest = [this](platform::Task<> operation) {
                  return withoutAnswer(workspace_.settings().requestPermission(std::move(operation)));
              };
          }
          if (!native.musicConnectionAllowed) {
              native.musicConnectionAllowed = [&model] {
                  return model.workspaceFacts().enabledModules.contains(WorkspaceModule::music) &&
                         !model.updateInstallationLocked();
              };
          }
          // The dashboard is made after the modules: asked only when pressed.
          if (!native.appOpenAllowed) native.appOpenAllowed = [this] { return dashboard_.permitsDockUse(); };
          return native;
      }()),
      compactMusic_(model, nativeModules_.dependencies().music, model.scheduler()),
      news_(model,
            [&] {
                auto news = std::move(actions.news);
                // The key field's draft is the AI page's to know: it holds the
                // page open while a key is being typed.
                if (!news.credentialDraftChanged) news.credentialDraftChanged = [this](bool draft) { ai_.setCredentialDraft(draft); };
                return news;
            }()),
      notes_(withLanguage(std::move(actions.notes), model)),
      clipboard_(withLanguage(std::move(actions.clipboard), model)), promotions_(std::move(actions.promotions)),
      plugins_([&] {
          auto plugins = std::move(actions.plugins);
          if (!plugins.english) {
              plugins.english = [&model] { return model.resolvedLanguage() == product::ProductLanguage::english; };
          }
          return plugins;
      }()),
      files_(model, std::move(actions.files)),
      guides_(model, withNotesFolder(withPermissionGuideCompletion(std::move(actions.guides), model, workspace_), notes_)),
      dashboard_(model, workspace_, dashboardDependencies(nativeModules_, notes_, dashboardStore_, accounts_.operations(), files_, clipboard_,
                                                      navigation_, std::move(actions.scanApplications))),
      icons_(model, [this] { return settings_.symbolAppearance(); }) {
    // "Manage" opens the saved sign-ins page through the navigation.
    accounts_.operations().openPage = [this](const std::string& page) {
        navigation_.openPage(QString::fromStdString(page));
    };
    // A modal sized by its content: the first-launch question, or an account
    // dialog off the home page (the home shows those in its accounts card).
    model_.naturalModalSource = [this] {
        auto& operations = accounts_.operations();
        return PreviewSurfaceModel::NaturalModalFacts{
            .offersFirstChoice = settings_.values().value("launchAtLoginOffersFirstChoice").toBool(),
            .addPresented = operations.addPresented(),
            .jsonPresented = operations.importPresented(),
            .accountToRemove = operations.accountToRemove()};
    };
    // The account dialogs live in the accounts' own state: the rail follows
    // it, and the panel's size follows the gap a modal opens beside the rail.
    for (const auto signal : {&AccountsModel::headerChanged, &AccountsModel::cardsChanged, &AccountsModel::formChanged}) {
        connect(&accounts_, signal, &rail_, &RailModel::refresh);
        connect(&accounts_, signal, this, [this] { model_.refreshProductPresentation(); });
    }
    connect(&settings_, &SettingsModel::changed, this, [this] { model_.refreshProductPresentation(); });
    connect(&workspace_, &WorkspaceModel::changed, &rail_, &RailModel::refresh);
    connect(&updates_, &UpdatesModel::changed, &rail_, &RailModel::refresh);
    connect(&settings_, &SettingsModel::changed, &rail_, &RailModel::refresh);
    connect(&updates_, &UpdatesModel::changed, &settings_, &SettingsModel::refresh);
    connect(&settings_, &SettingsModel::changed, &icons_, &IconEnvironmentModel::refresh);
    // The clipboard page is as tall as the history's rows ask. Told once the
    // change is out: the page tells the history it is shown while it is
    // being made for the page just opened, and a size changed then would
    // open that page again inside its own opening.
    connect(
        &clipboard_, &ClipboardModel::changed, this,
        [this] {
            const auto* service = clipboard_.service();
            model_.setClipboardItemCount(service ? service->state().items.size() : 0);
            productShelfChanged();
        },
        Qt::QueuedConnection);
    // The product facts count the tray's files and the history's saved items.
    connect(&files_, &FilesModel::changed, this, [this] { productShelfChanged(); }, Qt::QueuedConnection);
    motionObserver_ = model_.renderedMotion().addObserver([this](const auto&) {
        compact_.refresh();
        icons_.refresh();
        accounts_.activityChanged();
    });
    // The chrome is published after the motion: read again once it is out, so
    // the strip's admission never lags a frame behind.
    chromeObserver_ = model_.renderedMotion().chrome().addObserver([this](const auto& chrome) {
        compact_.refresh();
        accounts_.activityChanged();
        // The quick note's field follows the admission, not every frame.
        if (chrome.interactionAdmitted != notesInteractionAdmitted_) {
            notesInteractionAdmitted_ = chrome.interactionAdmitted;
            notes_.rebuild();
        }
    });
    modelObserver_ = model_.addChangeObserver([this] { refresh(); });
    // What the switch target's observers compare the first change with.
    followAccountSwitchTarget();
    compactMusic_.refresh();
    model_.setNotesDepartureReporter([this] {
        if (auto* notes = notes_.madeController()) notes->reportBlockedDeparture();
    });
    // A quit stores the quick note's draft first; one left unstored holds it.
    model_.setQuickDraftFlush([this] {
        auto* notes = notes_.madeController();
        return notes == nullptr || notes->flushQuickDraft() || !notes->hasUnstoredQuickDraft();
    });
    // Switching the notes off stops an overview read under way.
    model_.presentationHooks().cancelNotesOverviewRead = [this] {
        if (auto* notes = notes_.madeController(); notes && notes->overviewReadInFlight()) notes->cancel();
    };
    // Escape in the quick note, with nothing else of the panel's open,
    // returns to the strip.
    // A change to or from the own account's page may free or hold an installation.
    model_.presentationHooks().notifyUpdater = [this] {
        if (updates_.hasEngine()) QMetaObject::invokeMethod(&updates_, [this] { updates_.transactionStateChanged(); }, Qt::QueuedConnection);
    };
    model_.presentationHooks().quickNoteEditorFocused = [this] {
        const auto* notes = notes_.madeController();
        return notes != nullptr && notes->quickEditorFocused();
    };
    // The permissions hint follows the notes' answer and the modules on.
    connect(&notes_, &NotesModel::changed, &settings_, &SettingsModel::refresh);
    // Writing a note or dragging files over the panel puts the cards' light out.
    // (The dashboard is the receiver, so no call reaches it once it is gone.)
    connect(&notes_, &NotesModel::changed, &dashboard_, &DashboardModel::lightConditionsChanged);
    connect(&files_, &FilesModel::changed, &dashboard_, &DashboardModel::lightConditionsChanged);
    whole_ = true;
    settings_.refresh();
    makeUserAccounts_ = std::move(actions.makeUserAccounts);
    prepareUserAccount();
    if (actions.userAccounts) {
        attachUserAccount(std::move(actions.userAccounts));
    } else {
        retryStableUserAccountSetup();
    }
    productShelfChanged();
}

QVariantMap PanelModel::boundary() {
    const auto& projection = boundary::TessoryBoundaryProjection::preview();
    const auto text = [](const std::string& value) { return QString::fromStdString(value); };
    return {{QStringLiteral("channelLabel"), text(projection.channelLabel)},
            {QStringLiteral("namespaceSummary"), text(projection.namespaceSummary)},
            {QStringLiteral("syntheticRootSummary"), text(projection.syntheticRootSummary)},
            {QStringLiteral("honestySummary"), text(projection.honestySummary)},
            {QStringLiteral("identifier"), text(SurfaceMorphShellRules::surfaceIdentifier(projection))}};
}

PanelModel::~PanelModel() {
    if (profileSource_) profileSource_->setObserver(this, nullptr);
    model_.naturalModalSource = nullptr;
    model_.cancelUserAccountLogin = {};
    model_.userAvatarShown = {};
    model_.recordUserProfileActivity = {};
    model_.presentationHooks().quickNoteEditorFocused = {};
    model_.presentationHooks().notifyUpdater = {};
    model_.presentationHooks().cancelNotesOverviewRead = {};
    model_.setNotesDepartureReporter({});
    model_.setQuickDraftFlush({});
    model_.renderedMotion().removeObserver(motionObserver_);
    model_.renderedMotion().chrome().removeObserver(chromeObserver_);
    model_.removeChangeObserver(modelObserver_);
}

bool PanelModel::performStageAction(const QString& action) {
    const auto stage = model_.state().stage;
    const auto contract = action == QStringLiteral("openQuick") ? SurfaceMorphShellRules::openQuickAction(stage)
                          : action == QStringLiteral("openControlCenter")
                              ? SurfaceMorphShellRules::openControlCenterAction(stage)
                              : SurfaceVisibleActionSafetyContract{};
    if (!SurfaceMorphShellRules::performs(contract) || !requestStage_ || !contract.navigationTarget) return false;
    requestStage_(std::get<boundary::SurfaceRequest>(contract.navigationTarget->target));
    return true;
}

bool PanelModel::openUserProfile() {
    if (!model_.openWorkspaceUserProfile(WorkspaceProfileEntry::profile())) return false;
    if (requestStage_) requestStage_(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter));
    return true;
}

void PanelModel::openWorkspaceClipboard() {
    switch (WorkspaceHomeUtilityActions::clipboardOpening(model_.productPage())) {
    case WorkspaceHomeUtilityActions::ClipboardOpening::expandCardInPlace:
        // A refused expansion says why itself; the focus then finds no card.
        dashboard_.requestExpansion(QStringLiteral("clipboard"));
        model_.focusWorkspaceClipboardCard();
        return;
    case WorkspaceHomeUtilityActions::ClipboardOpening::openClipboardPage:
        navigation_.openPage(QStringLiteral("clipboard"));
        return;
    }
}

bool PanelModel::escape() {
    SurfaceEscapeFacts facts;
    facts.notchVisible = model_.productNotchVisible();
    facts.quitConfirmationOpen = model_.userQuitConfirmation().state != UserQuitConfirmation::State::inactive;
    if (SurfaceMorphShellRules::escapeAction(facts) != SurfaceEscapeAction::cancelUserQuit) {
        if (!facts.notchVisible || !escape_) return false;
        escape_();
        return true;
    }
    quit_.cancel();
    return true;
}

QString PanelModel::pageMeasurementIdentity() const {
    return QString::fromStdString(model_.pageBodyMeasurementIdentity());
}

void PanelModel::recordPageNaturalSize(const QString& identity, double idealWidth, double height) {
    const auto& page = model_.productPage();
    if (ProductContentFrameRules::pageBody({page, false, false}) != ProductPageBody::settingsMeasured) return;
    const auto size = NaturalContentLayout::naturalSize(
        idealWidth, ProductContentFrameRules::pageMaximumWidth(model_.maximumSurfaceWidth(), model_.workspaceNavigationGap()),
        [height](double) { return height; });
    const auto natural = model_.pageBodyNaturalSize();
    const double reserved = ProductContentFrameRules::reservedBodyHeight(
        page, model_.clipboardPageBodyHeight(), model_.maximumSurfaceHeight(), model_.pageChromeHeight(),
        natural ? std::optional<double>(natural->height()) : std::nullopt);
    model_.recordPagePanelNaturalSize(QSizeF(size.width, size.height), reserved, identity.toStdString());
}

void PanelModel::followAccountSwitchTarget() {
    const auto& state = model_.zudoRerazState();
    AccountSwitchTargetObservation now{.page = model_.productPage(),
                                       .displayedSeat = state.currentDisplayMatchedSeatID(),
                                       .hostRunning = state.desktopHostIsRunning,
                                       .switching = state.phase == ZudoRerazSurfaceState::Phase::switching,
                                       .commandLineHost = model_.commandLineHost()};
    auto& operations = accounts_.operations();
    if (switchTargetObservation_ &&
        SurfaceMorphShellRules::clearsAccountSwitchTarget(operations.switchTarget(), *switchTargetObservation_, now)) {
        operations.setSwitchTarget(std::nullopt);
    }
    switchTargetObservation_ = std::move(now);
}

QString PanelModel::modalMeasurementIdentity() const {
    return QString::fromStdString(model_.modalMeasurementIdentity());
}

void PanelModel::recordModalNaturalSize(const QString& identity, double idealWidth, double laidOutWidth,
                                        double height) {
    // At most the widest a page may be beside the rail.
    const double widest =
        ProductContentFrameRules::pageMaximumWidth(model_.maximumSurfaceWidth(), model_.workspaceNavigationGap());
    const auto size = NaturalContentLayout::measuredAt(idealWidth, widest, laidOutWidth, height);
    if (!size) return;
    model_.recordModalNaturalSize(QSizeF(size->width, size->height), identity.toStdString());
}

void PanelModel::recordPageBodyNaturalSize(const QString& identity, double idealWidth, double laidOutWidth,
                                           double height) {
    if (ProductContentFrameRules::pageBodyLayout(model_.productPage()) != PageBodyLayout::scrolling) return;
    const auto size = NaturalContentLayout::measuredAt(idealWidth, model_.pageBodyMaximumWidth(), laidOutWidth, height);
    if (!size) return;
    model_.recordPageBodyNaturalSize(QSizeF(size->width, size->height), identity.toStdString());
}

void PanelModel::productShelfChanged() {
    const auto* service = clipboard_.service();
    model_.setProductShelfCounts(static_cast<std::size_t>(files_.count()),
                                 service ? service->state().savedItemCount : std::nullopt);
}

void PanelModel::refresh() {
    ai_.setPanelShowsPage(SurfaceMorphShellRules::aiPageVisible(model_.productPage(), model_.productSurfaceVisible(),
                                                                model_.state().stage, model_.contentTransitionPhase()));
    followAccountSwitchTarget();
    compact_.refresh();
    navigation_.refresh();
    quit_.refresh();
    health_.refresh();
    seats_.refresh();
    facts_.refresh();
    user_.refresh();
    if (userAccount_) userAccount_->setEnglish(model_.resolvedLanguage() == product::ProductLanguage::english);
    // The clipboard's texts, and those of an AI page without its controller,
    // follow the product language; their own changes come from elsewhere, so
    // a language change is told here.
    if (const auto language = model_.resolvedLanguage(); language != clipboardLanguage_) {
        clipboardLanguage_ = language;
        clipboard_.languageChanged();
        if (!ai_.available()) ai_.refresh();
    }
    if (stableProfile_ && stableProfile_->english() != (model_.resolvedLanguage() == product::ProductLanguage::english))
        stableProfile_->setEnglish(model_.resolvedLanguage() == product::ProductLanguage::english);
    if (stableProfile_) stableProfile_->setPanelAllowsFocus(panelAllowsLoginFocus());
    followWorkspaceFormSignOut();
    takeWorkspaceEntry();
    refreshSummaryCard();
    rail_.refresh();
    icons_.refresh();
    accounts_.refresh();
    nativeModules_.refresh();
    compactMusic_.refresh();
    news_.modelChanged();
    notes_.rebuild();
    plugins_.refresh();
    workspace_.refresh();
    dashboard_.refresh();
    files_.refresh();
    guides_.refresh();
    // Work that held an installation may have ended; asked from the event
    // loop, since taking the lease changes the model again.
    if (updates_.hasEngine()) QMetaObject::invokeMethod(&updates_, [this] { updates_.transactionStateChanged(); }, Qt::QueuedConnection);
}

} // namespace tessory::app
