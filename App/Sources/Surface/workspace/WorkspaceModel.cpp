/*
 * Sits between the panel model, the module settings and the module arrangement, and keeps one
 * snapshot of values for the views. Settings call back through the Host methods: facts() reads the
 * panel's state for their rules, and workspaceChanged() writes their results into the panel.
 * Invokable changes go to settings or the arrangement and end in refresh(), which brings the
 * panel's facts up to date, rebuilds the snapshot and signals only a difference. Module names from
 * the views are parsed first, and unknown ones change nothing.
 */
#include "Surface/workspace/WorkspaceModel.hpp"

#include "Surface/decisions/WorkspaceArrangementProtection.hpp"
#include "Surface/decisions/WorkspaceProfileEntry.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <QGuiApplication>


namespace tessory::app {
namespace {

// The panel's navigation facts and the workspace library name the same nine
// modules in the same case order.
WorkspaceModule toPanel(foundation::WorkspaceModule module) { return static_cast<WorkspaceModule>(module); }
foundation::WorkspaceModule toWorkspace(WorkspaceModule module) { return static_cast<foundation::WorkspaceModule>(module); }

std::optional<foundation::WorkspaceModule> moduleNamed(const QString& name) {
    return foundation::workspaceModuleFromRaw(name.toStdString());
}

QString nameOf(std::optional<foundation::WorkspaceModule> module) {
    return module ? QString::fromUtf8(foundation::workspaceModuleRaw(*module).data()) : QString();
}

} // namespace

// Members are built in declaration order, so store_ is filled, with a memory store if none was
// given, before settings_ takes a reference to it.
WorkspaceModel::WorkspaceModel(PreviewSurfaceModel& model, std::shared_ptr<foundation::WorkspacePreferenceStore> store,
                               QObject* parent)
    : QObject(parent), model_(model),
      store_(store ? std::move(store) : std::make_shared<foundation::WorkspaceMemoryPreferenceStore>()),
      settings_(*store_, *this) {
    // A drag keeps the arrangement alive past this model: the callback keeps
    // the store the arrangement saves into, and finds the model gone.
    std::weak_ptr<WorkspaceModel*> lifetime = lifetime_;
    arrangement_ = WorkspaceModuleArrangement::create(*store_, [lifetime, store = store_](bool present) {
        if (const auto self = lifetime.lock()) (*self)->settings_.setModuleDragPresence(present);
    });
    // This callback captures the bare object, unlike the one above, so the destructor has to clear
    // it.
    arrangement_->setOnChange([this] { refresh(); });
    publishFacts();
    // Filled directly and without a signal, since nothing can be connected to this object yet.
    values_ = computeValues();
}

std::set<WorkspaceModule> WorkspaceModel::panelEnabledModules() const {
    std::set<WorkspaceModule> enabled;
    for (auto module : settings_.enabledModules().members()) enabled.insert(toPanel(module));
    return enabled;
}

void WorkspaceModel::publishFacts() {
    const auto current = model_.workspaceFacts();
    const auto enabled = panelEnabledModules();
    // Writes nothing when all three facts already match, so a refresh without news does not
    // disturb the panel.
    if (current.enabledModules == enabled && current.arrangementUnlocked == settings_.arrangementUnlocked() &&
        current.moduleDragInFlight == settings_.moduleDragInFlight())
        return;
    // The selection is applied only when the set differs; a change of arrangement mode or drag
    // presence alone goes through the update below.
    if (current.enabledModules != enabled) model_.applyWorkspaceModuleSelection(enabled);
    model_.updateWorkspaceFacts([&](WorkspaceNavigationFacts& facts) {
        facts.arrangementUnlocked = settings_.arrangementUnlocked();
        facts.moduleDragInFlight = settings_.moduleDragInFlight();
    });
}

WorkspaceModel::~WorkspaceModel() {
    // From here the presence callback can no longer lock its weak pointer. The arrangement may
    // live on, because drag handles share it, so its change callback is cleared as well.
    lifetime_.reset();
    arrangement_->setOnChange(nullptr);
}

void WorkspaceModel::refresh() {
    // The accounts module follows the account pool, which changes elsewhere.
    publishFacts();
    // Computed after the facts are published, because settings_ can call facts(), which reads the
    // panel's navigation facts back.
    auto next = computeValues();
    if (next == values_) return;
    // Stored before the signal, so a slot that calls values() sees the new map.
    values_ = std::move(next);
    emit changed();
}

QVariantMap WorkspaceModel::computeValues() const {
    QVariantMap values;
    QStringList order;
    for (const auto& raw : arrangement_->order().rawValues()) order << QString::fromStdString(raw);
    values.insert("order", order);
    values.insert("notice", arrangement_->notice() ? QString::fromStdString(*arrangement_->notice()) : QString());
    values.insert("pointerSource", nameOf(arrangement_->pointerSource()));
    values.insert("pointerTarget", nameOf(arrangement_->pointerTarget()));
    values.insert("pointerTranslation",
                  QSizeF(arrangement_->pointerTranslation().width, arrangement_->pointerTranslation().height));
    QStringList enabled;
    for (auto module : settings_.enabledModules().members()) enabled << nameOf(module);
    values.insert("enabledModules", enabled);
    values.insert("modulePreferencesNeedRecovery", settings_.preferencesNeedRecovery());
    values.insert("arrangementUnlocked", settings_.arrangementUnlocked());
    values.insert("moduleDragInFlight", settings_.moduleDragInFlight());
    values.insert("permitsDragStart", settings_.permitsArrangementDragStart());
    values.insert("accountPageIndex", settings_.accountPageIndex());
    values.insert("accountPageNavigationAvailable", settings_.accountPageNavigationAvailable());
    values.insert("permissionGuideDismissed", settings_.permissionGuideDismissed());
    values.insert("permissionRequestInFlight", settings_.permissionRequestInFlight());
    return values;
}

// Gathers the facts afresh on each call and caches nothing, so a rule asked twice can answer
// differently once the panel has changed.
WorkspaceModuleSettings::Facts WorkspaceModel::facts() const {
    const auto navigation = model_.workspaceFacts();
    WorkspaceModuleSettings::Facts facts;
    facts.homePage = model_.productPage() == "home";
    if (navigation.expandedModule) facts.expandedModule = toWorkspace(*navigation.expandedModule);
    facts.accountsPluginEnabled = model_.codexAccountPoolPluginState() == CodexAccountPoolPluginInstallState::enabled;
    facts.canChangeLivePlugin = model_.canChangeLivePlugin();
    facts.updateInstallationLocked = model_.updateInstallationLocked();
    facts.departureBlocked = model_.workspaceDepartureBlocked();
    facts.accountAddPresented = navigation.accountAddPresented;
    facts.accountImportPresented = navigation.accountImportPresented;
    facts.accountRemovalPending = navigation.accountRemovalPending;
    facts.quitConfirmationActive = model_.userQuitConfirmation().holdsSurface();
    facts.textEntryOpen = WorkspaceProfileRules::surfaceTextEntryExceptAccountAddChoice(model_.workspaceProfileFacts(), true);
    facts.notesBlocksDeparture = navigation.notesBlocksDeparture;
    facts.notesDraftPresent = navigation.notesDraftPresent;
    // Uses quitConfirmationActive, so that field has to be set before this call.
    facts.protectedOperation =
        workspaceArrangementHasProtectedOperation(navigation, facts.quitConfirmationActive);
    // Qt reports the buttons as of the last event it processed, not the state of the hardware at
    // this moment.
    facts.primaryMouseButtonPressed = (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
    facts.savedAccountCount = static_cast<int>(model_.codexAccountsDisplay().savedAccounts().size());
    return facts;
}

bool WorkspaceModel::collapseExpandedCard() {
    const auto navigation = model_.workspaceFacts();
    // The empty target stands for no expanded card. If the gates refuse, the panel is left as it
    // was and the caller learns it from false.
    if (!WorkspaceNavigationGates::permitsCardTransition(navigation, std::nullopt, true, true)) return false;
    model_.updateWorkspaceFacts([](WorkspaceNavigationFacts& facts) { facts.expandedModule.reset(); });
    return true;
}

void WorkspaceModel::setLivePluginEnabled(bool enabled) {
    model_.setLivePluginEnabled(enabled);
    // facts() reads the plugin's state from the panel, so answers that depend on it are computed
    // again.
    refresh();
}

void WorkspaceModel::workspaceChanged() {
    // The selection, arrangement mode or drag presence changed: the content
    // revision moves and the facts are announced even when the sets match.
    model_.applyWorkspaceModuleSelection(panelEnabledModules());
    // Also carries permissionRequestInFlight, which publishFacts() neither compares nor writes.
    model_.updateWorkspaceFacts([&](WorkspaceNavigationFacts& facts) {
        facts.arrangementUnlocked = settings_.arrangementUnlocked();
        facts.moduleDragInFlight = settings_.moduleDragInFlight();
        facts.permissionRequestInFlight = settings_.permissionRequestInFlight();
    });
    refresh();
}

std::optional<std::string> WorkspaceModel::productNotice() const { return model_.productNotice(); }

void WorkspaceModel::setProductNotice(std::optional<std::string> notice) { model_.setProductNotice(std::move(notice)); }

std::string WorkspaceModel::localisedText(std::string_view source) const {
    return std::string(product::ProductStrings::text(source, model_.resolvedLanguage()).view());
}

// The page index is part of the view values but not of the panel's facts written here, so a
// refresh is enough.
void WorkspaceModel::accountPageChanged() { refresh(); }

bool WorkspaceModel::canChangeModule(const QString& module) const {
    // An unknown module name answers false and never reaches settings_.
    const auto named = moduleNamed(module);
    return named && settings_.canChangeModule(*named);
}

void WorkspaceModel::setModuleEnabled(const QString& module, bool enabled) {
    if (const auto named = moduleNamed(module)) settings_.setModuleEnabled(*named, enabled);
    // settings_ may already have refreshed through workspaceChanged(); this second pass then finds
    // equal values and emits nothing.
    refresh();
}

void WorkspaceModel::reloadModulePreferences() {
    settings_.reloadPreferences();
    refresh();
}

void WorkspaceModel::resetModulePreferences() {
    settings_.resetPreferences();
    refresh();
}

void WorkspaceModel::toggleArrangement() {
    settings_.toggleArrangement();
    refresh();
}

bool WorkspaceModel::canChangeArrangement() const { return settings_.canChangeArrangement(); }

void WorkspaceModel::reloadArrangement() {
    arrangement_->reloadIfIdle();
    refresh();
}

void WorkspaceModel::finishPermissionGuide() {
    settings_.finishPermissionGuide();
    refresh();
}

void WorkspaceModel::moveAccountPage(int by) {
    settings_.moveAccountPage(by);
    // Harmless after accountPageChanged() has already refreshed, since an equal snapshot sends no
    // signal.
    refresh();
}

foundation::WorkspaceLayout WorkspaceModel::dashboardLayout() const { return model_.workspaceDashboardLayout(); }

} // namespace tessory::app
