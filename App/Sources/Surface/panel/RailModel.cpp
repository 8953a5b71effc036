/*
 * Turns the surface model's state and a set of optional callbacks into the rail's controls, update
 * item, offset and flags, and carries out a press on one of those controls. Facts are gathered
 * afresh on each pass and handed to the rule classes, which decide; what is kept here is the last
 * published result. refresh() publishes it with a single changed() signal, and only when some part
 * differs. This code observes only the chrome motion, so a change in any other input shows at the
 * next refresh(). activate() judges a press on fresh facts, but takes the disabled flag from the
 * last refresh.
 */
#include "Surface/panel/RailModel.hpp"

#include "Surface/decisions/WorkspaceProfileEntry.hpp"
#include "Surface/shell/ProductContentFrameRules.hpp"

namespace tessory::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

} // namespace

// The first refresh() runs in the constructor, so the published values are filled in before anyone
// can connect to changed(). The observer captures this, which ties it to the object's lifetime.
RailModel::RailModel(PreviewSurfaceModel& model, NavigationModel& navigation, QuitConfirmationModel& quit,
                     Sources sources, QObject* parent)
    : QObject(parent), model_(model), navigation_(navigation), quit_(quit), sources_(std::move(sources)) {
    // The install button's pulse follows the workspace opening and closing.
    chromeObserver_ = model_.renderedMotion().chrome().addObserver([this](const auto&) { refresh(); });
    refresh();
}

// Without the removal, the next chrome change would call refresh() on a destroyed object. The
// surface model is held by reference and must still be alive here.
RailModel::~RailModel() { model_.renderedMotion().chrome().removeObserver(chromeObserver_); }

ProductUpdateSnapshot RailModel::updateSnapshot() const {
    return sources_.updateSnapshot ? sources_.updateSnapshot() : unconfiguredUpdateSnapshot();
}

// Shared by refresh() and activate(), so what is shown and what a press may do follow from the
// same inputs. An unset source reads as false, or as default account facts.
WorkspaceGlobalControlFacts RailModel::facts() const {
    const auto workspace = model_.workspaceFacts();
    WorkspaceGlobalControlFacts facts;
    facts.resolvedLanguage = model_.resolvedLanguage();
    facts.languagePreference = model_.productLanguage();
    const auto dialogs = sources_.accountInteraction ? sources_.accountInteraction() : AccountInteractionFacts{};
    facts.accountInteractionPresented = AccountInteractionChoice::presented(dialogs);
    facts.accountAddPresented = dialogs.addChoicePresented;
    facts.departureBlocked = model_.workspaceDepartureBlocked();
    facts.arrangementUnlocked = workspace.arrangementUnlocked;
    facts.canChangeArrangement = sources_.canChangeArrangement && sources_.canChangeArrangement();
    facts.aiRevealAvailable = sources_.aiRevealAvailable && sources_.aiRevealAvailable();
    // Reads two fields of the facts being built, so the account and departure fields must be set
    // before this call.
    facts.canOpenChatGPTPlugins = WorkspaceGlobalControls::canOpenChatGPTPlugins(
        {.accountInteractionPresented = facts.accountInteractionPresented,
         .departureBlocked = facts.departureBlocked,
         .updateInstallationLocked = model_.updateInstallationLocked(),
         .quitConfirmationActive = model_.userQuitConfirmation().holdsSurface(),
         .offersLaunchAtLoginChoice = offersLaunchAtLoginChoice()});
    return facts;
}

bool RailModel::offersLaunchAtLoginChoice() const {
    return sources_.offersLaunchAtLoginChoice && sources_.offersLaunchAtLoginChoice();
}

LanguageGuideFacts RailModel::languageGuideFacts() const {
    const auto dialogs = sources_.accountInteraction ? sources_.accountInteraction() : AccountInteractionFacts{};
    const auto profile = model_.workspaceProfileFacts();
    LanguageGuideFacts facts;
    facts.page = model_.productPage();
    facts.moduleExpanded = model_.workspaceExpandedModule().has_value();
    facts.hasNaturalModal = model_.hasNaturalModal();
    facts.arrangementUnlocked = model_.workspaceFacts().arrangementUnlocked;
    facts.departureBlocked = model_.workspaceDepartureBlocked();
    facts.textEntryActive = WorkspaceProfileRules::surfaceTextEntryExceptAccountAddChoice(profile, true);
    facts.accountAddPresented = dialogs.addChoicePresented;
    facts.updateInstallationLocked = model_.updateInstallationLocked();
    facts.quitConfirmationOpen = model_.userQuitConfirmation().holdsSurface();
    facts.accountInteractionPresented = AccountInteractionChoice::presented(dialogs);
    return facts;
}

// Without a dashboard layout, the four fields taken from it keep their defaults.
ProductRailOffsetFacts RailModel::offsetFacts() const {
    ProductRailOffsetFacts facts;
    facts.page = model_.productPage();
    facts.hasNaturalModal = model_.hasNaturalModal();
    facts.offersLaunchAtLoginChoice = offersLaunchAtLoginChoice();
    facts.navigationGap = model_.workspaceNavigationGap();
    if (sources_.dashboardLayout) {
        const auto layout = sources_.dashboardLayout();
        facts.panelWidth = layout.panelWidth;
        facts.hasInlinePlugins = layout.inlineChatGPTPlugins.has_value();
        facts.layoutGap = layout.gap;
        facts.trailingPaddingLimit = layout.trailingPaddingLimit;
    }
    return facts;
}

void RailModel::refresh() {
    const auto current = facts();
    QVariantList controls;
    for (const auto& control : WorkspaceGlobalControls::controls(current)) {
        controls << QVariantMap{
            {"identifier", qs(control.identifier)}, {"iconRole", qs(control.iconRole)},
            {"glyph", qs(control.glyph)},           {"accent", qs(control.accent)},
            {"label", qs(control.label)},           {"help", qs(control.help)},
            {"value", qs(control.value)},           {"enabled", control.enabled},
            {"spacerBefore", control.spacerBefore},
        };
    }
    // Stays an empty map when there is no update to show; the pulse below relies on that.
    QVariantMap item;
    if (const auto update = WorkspaceGlobalControls::updateItem(updateSnapshot(), current.resolvedLanguage)) {
        item = QVariantMap{
            {"kind", update->kind == WorkspaceUpdateRailItem::Kind::offer ? "offer" : "status"},
            {"title", qs(update->title)},     {"version", qs(update->version)}, {"percent", qs(update->percent)},
            {"symbol", qs(update->symbol)},   {"color", qs(update->color)},     {"help", qs(update->help)},
            {"label", qs(update->label)},
        };
        // Only an offer carries the tooltip key; a status item has none.
        if (update->kind == WorkspaceUpdateRailItem::Kind::offer)
            item.insert("tooltip", qs(WorkspaceGlobalControls::updateRailButtonTooltip(*update)));
    }
    const bool disabled = ProductContentFrameRules::railDisabled(
        {.updateInstallationLocked = model_.updateInstallationLocked(),
         .quitConfirmationOpen = model_.userQuitConfirmation().holdsSurface(),
         .accountInteractionPresented = current.accountInteractionPresented,
         .offersLaunchAtLoginChoice = offersLaunchAtLoginChoice()});
    const bool guide = ProductContentFrameRules::languageGuideMayAppear(languageGuideFacts());
    const double gap = model_.workspaceNavigationGap();
    const double offset = sources_.dashboardLayout ? ProductContentFrameRules::railOffset(offsetFacts()) : 0;
    // An empty item has no kind, which reads as an empty string, so the pulse is false without
    // asking the rule. For an offer, the rule gets the disabled flag negated: disabled true is
    // passed as false.
    const bool pulses = item.value("kind").toString() == QLatin1String("offer") &&
        WorkspaceGlobalControls::updateRailButtonPulses(
                            model_.renderedMotion().chrome().value().workspaceFullyExpanded, !disabled,
                            model_.motionPreference() == boundary::SurfaceMotionPreference::reduceMotion);
    // Chrome notifications can arrive while nothing here changes, and this return keeps them from
    // emitting changed(). Every published value must be part of the comparison: one left out would
    // stay stale when it alone changes.
    if (controls == controls_ && item == updateItem_ && disabled == disabled_ && guide == languageGuideMayAppear_ &&
        gap == navigationGap_ && offset == offset_ && pulses == updatePulses_) {
        return;
    }
    // All the members are stored before the signal, so a slot that reads several of them sees one
    // consistent state.
    updatePulses_ = pulses;
    navigationGap_ = gap;
    offset_ = offset;
    controls_ = std::move(controls);
    updateItem_ = std::move(item);
    disabled_ = disabled;
    languageGuideMayAppear_ = guide;
    emit changed();
}

// An identifier that matches no current control does nothing. A match ends the loop, since each
// case returns.
void RailModel::activate(const QString& identifier) {
    const auto current = facts();
    if (disabled_) return;
    for (const auto& control : WorkspaceGlobalControls::controls(current)) {
        if (qs(control.identifier) != identifier) continue;
        switch (control.id) {
        case WorkspaceGlobalControlID::settings:
            // An open account dialog is tested first, so with a blocked departure as well the
            // press is ignored without a report. This case does not look at control.enabled.
            if (current.accountInteractionPresented) return;
            // Refused with the reason the workspace gives.
            if (current.departureBlocked) return model_.reportBlockedWorkspaceDeparture();
            return navigation_.openPage(QStringLiteral("settings"));
        case WorkspaceGlobalControlID::language:
            // Toggles from the resolved language, not from the stored preference that the facts
            // also carry.
            return model_.setProductLanguage(WorkspaceGlobalControls::toggledLanguage(current.resolvedLanguage));
        case WorkspaceGlobalControlID::quit:
            if (!control.enabled) return;
            return quit_.request();
        case WorkspaceGlobalControlID::arrangement:
            // The control comes from the rules and the action from an optional source, so both are
            // tested before the call.
            if (!control.enabled || !sources_.toggleArrangement) return;
            return sources_.toggleArrangement();
        case WorkspaceGlobalControlID::ai:
            if (!control.enabled || !sources_.revealAI) return;
            return sources_.revealAI();
        case WorkspaceGlobalControlID::chatGPTPlugins:
            if (!control.enabled) return;
            if (current.departureBlocked) return model_.reportBlockedWorkspaceDeparture();
            // The expanded module is cleared before the page opens, so the navigation never starts
            // with a module still marked as expanded. This comes after the departure test: a
            // blocked press leaves the module as it was.
            model_.updateWorkspaceFacts([](WorkspaceNavigationFacts& facts) { facts.expandedModule.reset(); });
            return navigation_.openPage(QStringLiteral("plugins"));
        }
    }
}

} // namespace tessory::app
