/*
 * Keeps the panel's state and derives its size, content phase and presentation from requests,
 * preferences, account states and what the views measured. apply() moves between stages, while the
 * setters mostly store a value, recalculate the presentation where its size may change, raise the
 * content revision and tell the facts callback and the observers. Natural sizes come back from the
 * views under an identity text and are looked up under the present one, so a size measured for
 * another page, language or display width is not used. Observers run synchronously inside the call
 * that made the change.
 */
#include "Surface/model/PreviewSurfaceModel.hpp"

#include "AccountController/ZudoRerazAccountController.hpp"
#include "NewsDigest/controller/WorkspaceDailyNews.hpp"
#include "Surface/decisions/CodexAccountCardPacking.hpp"
#include "Surface/decisions/PanelDerivedSizes.hpp"
#include "Surface/decisions/ProductFactLayout.hpp"
#include "TessoryAppBoundary/surface/ContentDrivenPanelLayout.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "Surface/shell/NaturalContentLayout.hpp"
#include "Surface/shell/ProductContentFrameRules.hpp"
#include "TessoryFoundation/workspace/WorkspaceLauncherDock.hpp"
#include "TessoryFoundation/workspace/WorkspaceLayout.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tessory::app {

using boundary::SurfaceRequest;
using boundary::SurfaceStage;
using boundary::VisibleSurfaceStage;
using storage::DiagnosticFailure;
using storage::DiagnosticModule;
using storage::DiagnosticOperation;
using storage::DiagnosticOutcome;
using storage::DiagnosticPhase;
using storage::DiagnosticSource;

namespace {

// Joins the parts of a measurement identity. Without a separator, the neighbouring parts "a" and
// "bc" would give the same key as "ab" and "c".
constexpr char kUnitSeparator = '\x1f';

// A number as the identities spell it: "1200.0", "976.5".
std::string decimalDescription(double value) {
    // to_chars writes the shortest text that reads back as the same number, whatever the locale,
    // so equal widths give equal keys. 64 characters are ample for that form of a double.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // Whole numbers get a fraction: 1200 is written as "1200" and becomes "1200.0", while 976.5
    // stays as it is. A text with an exponent, such as "1e+05" for 100000, and the texts for
    // infinity and NaN are left alone.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// Rounds to steps of 0.05: 0.33 * 20 is 6.6, which rounds to 7 and gives 0.35.
double roundedToTwentieths(double value) { return std::round(value * 20) / 20; }

} // namespace

PreviewSurfaceModel::PreviewSurfaceModel(boundary::PreviewSurfaceState initialState,
                                         std::shared_ptr<product::ProductPreferenceStore> preferences,
                                         std::shared_ptr<storage::ProductDiagnostics> diagnostics,
                                         PreviewRuntimeDependencies runtime)
    : preferences_(std::move(preferences)), diagnostics_(std::move(diagnostics)), state_(initialState),
      contentPhase_(SurfaceContentTransitionPhase::stable(initialState.lastVisibleStage)),
      runtime_(std::move(runtime)) {
    // Set before the next line, which builds the shell model from it.
    displayNow_ = wallNow();
    codexOAuthShell_ = CodexOAuthShellModel::localPreview(displayNow_);
    if (runtime_.makeZudoReraz) zudoReraz_ = runtime_.makeZudoReraz();
    // Without a preference store the fields keep their declared defaults, and later setters change
    // them in memory only.
    if (preferences_) {
        preferences_->removeRetiredKeys();
        productNotchVisible_ = preferences_->notchVisible();
        productLanguage_ = preferences_->language();
        productAnimation_ = preferences_->animation();
        productHoverExitDelay_ = preferences_->hoverExitDelaySeconds();
        productMotionDuration_ = preferences_->motionDurationSeconds();
        workspacePreferredWidth_ = preferences_->workspacePreferredWidth();
        productIconColor_ = preferences_->iconColor();
    }
    // A starting value from the catalogue. Its bounds are replaced by this model's own sizes at
    // the first apply() or refreshProductPresentation().
    presentation_ = boundary::SurfacePresentationCatalog::target(initialState);
    renderedMotion_.update([&] {
        auto value = renderedMotion_.value();
        value.targetStage = state_.stage;
        return value;
    }());
    // The plug-in starts enabled only if there is a controller, its own preference says so and the
    // mode is not clipboard-only; otherwise the member keeps its declared default.
    if (!runtime_.isolatedClipboard && zudoReraz_ && zudoReraz_->enabledPreference()) {
        codexAccountPoolPluginState_ = CodexAccountPoolPluginInstallState::enabled;
    }
    if (!runtime_.isolatedClipboard && zudoReraz_) {
        // The callback holds only a weak reference to self_, which the destructor drops. A state
        // that arrives afterwards fails to lock and is ignored instead of reaching a destroyed
        // model.
        zudoReraz_->setOnChange([weak = std::weak_ptr<PreviewSurfaceModel*>(self_)](ZudoRerazSurfaceState state) {
            if (const auto self = weak.lock()) (*self)->accountStateChanged(std::move(state));
        });
        // Comes after setOnChange, so that a state published while the controller is being enabled
        // already finds the callback in place.
        zudoReraz_->setEnabled(codexAccountPoolPluginState_ == CodexAccountPoolPluginInstallState::enabled);
    }
    scheduleCompactRefresh();
    // The digest's daily schedule starts with the model.
    if (auto* news = workspaceDailyNews()) news->startSchedule();
}

// The flag, not the pointer, records that the factory was asked, so a factory that is absent or
// returns null is not tried again at each call. It is set before the factory runs, so a call made
// from inside the factory gets null instead of building a second controller.
WorkspaceDailyNews* PreviewSurfaceModel::workspaceDailyNews() {
    if (!workspaceDailyNewsMade_) {
        workspaceDailyNewsMade_ = true;
        if (runtime_.makeWorkspaceDailyNews) workspaceDailyNews_ = runtime_.makeWorkspaceDailyNews();
    }
    return workspaceDailyNews_.get();
}

PreviewSurfaceModel::~PreviewSurfaceModel() {
    // A controller kept alive elsewhere (a task still holds it) publishes into
    // nothing from now on.
    self_.reset();
    displayRefreshTimer_.cancel();
    if (zudoReraz_) zudoReraz_->setOnChange({});
}

// ---- accounts ----

void PreviewSurfaceModel::accountStateChanged(ZudoRerazSurfaceState state) {
    // The controller hands over its state after every read, also one that
    // found nothing new (the command line's login, every few seconds): an
    // unchanged state changes nothing shown, so nothing is redrawn, laid out
    // or settled again.
    if (state == zudoRerazState_) return;
    // A review's outcome answers for the recovery that was waiting then.
    if (state.desktopRecoveryAvailable != zudoRerazState_.desktopRecoveryAvailable) updateAccountRecoveryReview_.reset();
    // Takes the snapshot from the new state before the next line moves that state away; swapped,
    // it would read a moved-from object.
    codexAccountsDisplay_ = state.accountsDisplaySnapshot();
    zudoRerazState_ = std::move(state);
    published();
    refreshProductPresentation();
    bumpContentRevision();
    announceFactChange();
    refreshCompactClock();
}

// Refuses while the controller is in any phase but idle, an application launch or recovery review
// is running, a desktop recovery is waiting, an update holds the lock, or the configuration picker
// is open. Each of these alone is enough to refuse.
bool PreviewSurfaceModel::canChangeLivePlugin() const {
    const auto& state = zudoRerazState_;
    const bool busy = state.phase != ZudoRerazSurfaceState::Phase::idle || state.appLaunchInProgress ||
                      state.reviewingAccountRecovery;
    return !updateInstallationLocked_ && !workspaceFacts_.externalConfigurationPickerInFlight && !busy &&
           !state.desktopRecoveryAvailable;
}

bool PreviewSurfaceModel::setLivePluginEnabled(bool enabled) {
    if (runtime_.isolatedClipboard || !zudoReraz_ || !canChangeLivePlugin()) return false;
    // The controller is asked before the member changes. If it declines, the model still shows the
    // old plug-in state and nobody is notified.
    if (!zudoReraz_->requestEnabledChange(enabled)) return false;
    codexAccountPoolPluginState_ =
        enabled ? CodexAccountPoolPluginInstallState::enabled : CodexAccountPoolPluginInstallState::installedDisabled;
    refreshCompactClock();
    published();
    refreshProductPresentation();
    bumpContentRevision();
    announceFactChange();
    return true;
}

// ---- requests ----

SurfaceRequest PreviewSurfaceModel::productRequest(const SurfaceRequest& request) const {
    // With the notch switched off, a request for any stage turns into hide, so apply() cannot open
    // the panel until the preference is on again.
    if (!productNotchVisible_) return SurfaceRequest::hide();
    return boundary::SurfaceProductStagePolicy::normalizedRequest(request);
}

// Plans the move from the present stage, stores the result and then brings what depends on the
// stage into line. The order matters: the plan and the diagnostics compare against the old state_,
// while the closings, the presentation and the content phase need the new one. Observers are told
// at the end, once the presentation, phase, plan and transaction agree.
boundary::SurfaceTransitionPlan PreviewSurfaceModel::apply(const SurfaceRequest& request,
                                                           boundary::SurfaceMotionPreference motion,
                                                           const boundary::SurfacePresentationValues& current) {
    // A copy, since state_ is overwritten below and the profile rule and the content phase still
    // need the stage that was left.
    const auto source = state_;
    const auto plan = boundary::SurfaceTransitionReducer::plan(productRequest(request), state_);
    const auto transaction = morphEngine_.begin(plan, current, motion);
    // Recorded only when the stage really changes, and as pending, because state_ has not taken
    // the result yet.
    if (state_.stage != plan.result.stage && diagnostics_) {
        diagnostics_->event(DiagnosticModule::panel, DiagnosticOperation::presentation, DiagnosticPhase::applying,
                            DiagnosticOutcome::pending, DiagnosticFailure::none, DiagnosticSource::user);
    }
    // Asked before state_ changes and before the closings below, so the answer describes the
    // profile as it was when the request came in. With a yes, going from the control centre to
    // presence keeps the profile open; going to quick or hidden closes it either way.
    const bool profileAllowsHoverCollapse = workspaceUserProfileAllowsHoverCollapse();
    state_ = plan.result;
    // The strip shows a title only at presence; the observation finds it again there.
    if (state_.stage != SurfaceStage::presence) observedMusicTitle_.reset();
    stateChanged(source);
    // An account card opens only in the control centre.
    if (state_.stage != SurfaceStage::controlCenter) collapseAccountCard();
    // The dock's picker is the control centre's too.
    if (state_.stage != SurfaceStage::controlCenter) setWorkspaceDockPickerPresented(false);
    // Leaving the control centre closes the profile, unless the pointer only
    // left it for the strip and the profile lets it.
    if (source.stage == SurfaceStage::controlCenter && state_.stage != SurfaceStage::controlCenter &&
        !(state_.stage == SurfaceStage::presence && profileAllowsHoverCollapse)) {
        closeWorkspaceUserProfile();
    }
    // Keeps the transaction's target but replaces its bounds with the size for the new
    // state_.stage, so this has to follow the assignment of state_.
    presentation_ = productPresentation(transaction.target, std::nullopt);
    contentPhase_ = transitionPhase(source.stage, plan.result.stage);
    lastPlan_ = plan;
    activeTransaction_ = transaction;
    motionPreference_ = motion;
    if (state_.stage == SurfaceStage::hidden) cancelProductIconColorEditor();
    published();
    return plan;
}

void PreviewSurfaceModel::stateChanged(const boundary::PreviewSurfaceState&) {
    updateRenderedMotion([&](auto& value) { value.targetStage = state_.stage; });
}

// ---- visibility and content ----

void PreviewSurfaceModel::setProductSurfaceVisible(bool visible) {
    // There is no early return for an unchanged value: a repeated false runs the closings again,
    // and observers are told in either case.
    productSurfaceVisible_ = visible;
    updateRenderedMotion([&](auto& value) { value.isVisible = visible; });
    if (!visible) {
        // Nothing stays open, or shown, on a surface no one sees: an editor
        // there would take input unseen.
        collapseAccountCard();
        cancelExternalConfigurationSelection();
        // The home opens again at its own height, then grows as its cards ask.
        homeRoom_.reset();
        cancelProductIconColorEditor();
        if (presentationHooks_.hideClipboard) presentationHooks_.hideClipboard();
    }
    published();
}

// Without the hook, the card counts as collapsed, and collapseAccountCard() then does nothing.
bool PreviewSurfaceModel::accountCardExpanded() const {
    return presentationHooks_.accountCardExpanded && presentationHooks_.accountCardExpanded();
}

void PreviewSurfaceModel::collapseAccountCard() {
    if (accountCardExpanded() && presentationHooks_.collapseAccountCard) presentationHooks_.collapseAccountCard();
}

// Stores the preference and closes the open editors but does not move the stage itself. apply()
// sees the new value through productRequest(), which turns the next request into hide.
void PreviewSurfaceModel::setProductNotchVisible(bool visible) {
    if (productNotchVisible_ == visible) return;
    if (preferences_) preferences_->setNotchVisible(visible);
    productNotchVisible_ = visible;
    if (!visible) {
        cancelExternalConfigurationSelection();
        cancelProductIconColorEditor();
    }
    recordPreferenceEvent();
    bumpContentRevision();
    published();
}

void PreviewSurfaceModel::setHoverEffectActive(bool active) {
    // The effect exists only at presence: a true that arrives at quick or in the control centre
    // counts as false. Comparing this effective value keeps such calls from telling observers of a
    // change that did not happen.
    const bool effective = active && state_.stage == SurfaceStage::presence;
    if (effective == hoverEffectActive_) return;
    hoverEffectActive_ = effective;
    published();
}

// Ends a cross-fade by settling on the last visible stage. A second call finds the phase already
// settled and tells nobody; while hidden, the phase is left as it is.
void PreviewSurfaceModel::completeContentTransition() {
    if (state_.stage == SurfaceStage::hidden) return;
    const auto settled = SurfaceContentTransitionPhase::stable(state_.lastVisibleStage);
    if (contentPhase_ == settled) return;
    contentPhase_ = settled;
    published();
}

// Picks the cross-fade from the pair of stages. Quick to control centre gives
// toControlCenter(quick), presence to quick gives revealingQuick, and hidden to quick has nothing
// to fade from and is stable(quick) at once.
SurfaceContentTransitionPhase PreviewSurfaceModel::transitionPhase(SurfaceStage from, SurfaceStage to) const {
    using Phase = SurfaceContentTransitionPhase;
    switch (to) {
    // Hiding keeps the last visible content in place, so the panel does not switch to other
    // content while it goes.
    case SurfaceStage::hidden: return Phase::stable(state_.lastVisibleStage);
    case SurfaceStage::presence:
        return from == SurfaceStage::controlCenter ? Phase::fromControlCenter(VisibleSurfaceStage::presence)
                                                   : Phase::stable(VisibleSurfaceStage::presence);
    case SurfaceStage::quick:
        if (from == SurfaceStage::presence) return Phase::revealingQuick();
        if (from == SurfaceStage::controlCenter) return Phase::fromControlCenter(VisibleSurfaceStage::quick);
        return Phase::stable(VisibleSurfaceStage::quick);
    case SurfaceStage::controlCenter:
        if (from == SurfaceStage::presence) return Phase::toControlCenter(VisibleSurfaceStage::presence);
        if (from == SurfaceStage::quick) return Phase::toControlCenter(VisibleSurfaceStage::quick);
        return Phase::stable(VisibleSurfaceStage::controlCenter);
    }
    // Reached only if the value matches none of the enumerators; it gives the function a result
    // there too.
    return Phase::stable(state_.lastVisibleStage);
}

void PreviewSurfaceModel::setProductNotice(std::optional<std::string> notice) {
    // Compared before the new notice is moved in. Facts are announced only when a notice appears
    // or goes; replacing one text with another just raises the revision and tells the observers.
    const bool appearedOrWent = notice.has_value() != productNotice_.has_value();
    productNotice_ = std::move(notice);
    if (appearedOrWent) announceFactChange();
    bumpContentRevision();
    published();
}

void PreviewSurfaceModel::setRenderedSurfaceCenterOffsetX(double offset) {
    updateRenderedMotion([&](auto& value) { value.centerOffsetX = offset; });
}

void PreviewSurfaceModel::updateRenderedMotion(
    const std::function<void(boundary::SurfaceRenderedMotionValue&)>& change) {
    // Changes a copy and hands it over whole, so fields the caller does not touch keep their
    // values and the several changes of one call arrive as a single update.
    auto value = renderedMotion_.value();
    change(value);
    renderedMotion_.update(value);
}

// ---- presentation and sizing ----

bool PreviewSurfaceModel::refreshProductPresentation() {
    // Starts from the present presentation, so only the bounds can differ. The result says whether
    // observers were told: callers that must notify in any case publish themselves on false, which
    // avoids telling them twice.
    const auto candidate = productPresentation(presentation_, std::nullopt);
    if (candidate == presentation_) return false;
    presentation_ = candidate;
    published();
    return true;
}

double PreviewSurfaceModel::compactSurfaceHeight() const {
    // The system font's line at 11 points, at least 18, plus the strip's padding.
    return 18 + 10;
}

// Returns the given values with bounds calculated for a stage; without an explicit stage, the
// present one counts. Hidden shares the size of presence, so the surface keeps the strip's
// measures while it is hidden.
boundary::SurfacePresentationValues
PreviewSurfaceModel::productPresentation(const boundary::SurfacePresentationValues& values,
                                         std::optional<SurfaceStage> stage) const {
    auto result = values;
    double width = 0;
    double height = 0;
    const double compactWidth = std::min(compactBudget().surfaceWidth, maximumSurfaceWidth_);
    switch (stage.value_or(state_.stage)) {
    case SurfaceStage::hidden:
    case SurfaceStage::presence:
        width = compactWidth;
        height = compactSurfaceHeight();
        break;
    case SurfaceStage::quick:
        width = std::min(compactWidth + ProductFactLayout::kQuickExtraWidth, maximumSurfaceWidth_);
        height = ProductFactLayout::quickHeight(productFactRows().rows.size(), productFactColumnCount(),
                                                maximumSurfaceHeight_);
        break;
    case SurfaceStage::controlCenter: {
        const auto size = productExpandedSurfaceSize();
        width = size.width();
        height = size.height();
        break;
    }
    }
    // Centred on x = 0 with the top edge at 0: a surface 600 wide gets x = -300 and width 600 and
    // grows evenly to both sides.
    result.bounds = {-width / 2, 0, width, height};
    return result;
}

double PreviewSurfaceModel::workspaceNavigationGap() const {
    return ProductContentFrameRules::navigationGap(productPage_, hasNaturalModal());
}

double PreviewSurfaceModel::workspacePanelWidth() const {
    // The workspace's layout for the display's room, keeping the margin it
    // reserves from the screen's edges.
    return foundation::WorkspaceLayout(maximumSurfaceWidth_, workspacePreferredWidth_, true).panelWidth;
}

// Gives the width without looking at the height or the dock. productExpandedSurfaceSize() and
// workspaceLauncherDock() both build on it.
double PreviewSurfaceModel::productExpandedSurfaceWidth() const {
    const double gap = workspaceNavigationGap();
    if (productPage_ == "settings") {
        return boundary::ContentDrivenPanelLayout::boundedSize(gap + 36 + 1148, 360, 44, 0, maximumSurfaceWidth_,
                                                               maximumSurfaceHeight_)
            .width;
    }
    // The pages that draw themselves or keep a fixed frame take the
    // workspace's width, whatever was measured under their identity.
    const bool ownWidth = productPage_ == "home" || productPage_ == "files" || productPage_ == "aiWorkspace";
    if (const auto panel = pagePanelNaturalSize(); panel && !ownWidth) {
        // Adds the rail side and the padding to the measured panel. With a gap of 10, a panel 700
        // wide asks for 700 + 44 + 10 + 36 = 790, or for the display's maximum if that is less.
        return std::min(maximumSurfaceWidth_, panel->width() + 44 + gap + 36);
    }
    return workspacePanelWidth();
}

// Takes the width alone. productExpandedSurfaceSize() asks this dock for its height, so reading
// the full size here would recurse without end on the home page.
foundation::WorkspaceLauncherDock PreviewSurfaceModel::workspaceLauncherDock(bool forHome) const {
    // Only the home hangs the dock, and not under a modal sized by its content.
    const bool enabled = forHome && !hasNaturalModal() && workspaceFacts_.enabledModules.contains(WorkspaceModule::apps);
    return foundation::WorkspaceLauncherDock(productExpandedSurfaceWidth(), maximumSurfaceHeight_, launcherPinnedCount_,
                                             enabled, launcherSuggestionCount_, true);
}

void PreviewSurfaceModel::setWorkspaceLauncherContent(int pinnedCount, int suggestionCount) {
    if (pinnedCount == launcherPinnedCount_ && suggestionCount == launcherSuggestionCount_) return;
    launcherPinnedCount_ = pinnedCount;
    launcherSuggestionCount_ = suggestionCount;
    // The surface follows through the facts' reconcile, after the caller's turn.
    announceFactChange();
}

// The most that the home may add to its base body height. If that base were 500, a maximum height
// of 800 would leave 300, and one of 450 would leave 0 rather than a negative room.
double PreviewSurfaceModel::homeRoomCeiling() const {
    // Never past the screen.
    return std::max(maximumSurfaceHeight_ - foundation::WorkspaceLauncherDock::homeBodyHeight, 0.0);
}

// Passes the request on together with the ceiling and whether an account dialog is open. Only a
// true from the room's own bookkeeping is announced, so an ask that changes nothing causes no new
// layout.
void PreviewSurfaceModel::askHomeRoom(HomeBodyRoom::Asker asker, double needed, double has) {
    if (homeRoom_.ask(asker, needed, has, homeRoomCeiling(), homeShowsAccountDialog())) homeRoomChanged();
}

void PreviewSurfaceModel::askHomeAllowance(HomeBodyRoom::Asker asker, double allowance) {
    if (homeRoom_.askFor(asker, allowance, homeRoomCeiling(), homeShowsAccountDialog())) homeRoomChanged();
}

void PreviewSurfaceModel::homeRoomChanged() {
    // The surface takes the new height, and the home's cards, which are laid
    // out by the allowance the panel's facts publish, take it with it: told
    // only to the surface, the cards would wait for some other change.
    announceFactChange();
    published();
}

// Stays at 0 even where the allowance stands above the ceiling.
double PreviewSurfaceModel::homeRoomToGrow() const { return std::max(homeRoomCeiling() - homeBodyAllowance(), 0.0); }

void PreviewSurfaceModel::showHomeAccountsNotice(bool shown) {
    if (homeRoom_.noticeShows(shown, homeShowsAccountDialog())) homeRoomChanged();
}

bool PreviewSurfaceModel::homeShowsAccountDialog() const {
    const auto facts = naturalModalFacts();
    return facts.addPresented || facts.jsonPresented;
}

// Decides whether a dialog's size takes over the panel's. The first choice does so on any page.
// The add, JSON and removal dialogs do so except on the home, which keeps its own size and grows
// through its room instead.
bool PreviewSurfaceModel::hasNaturalModal() const {
    const auto facts = naturalModalFacts();
    if (facts.offersFirstChoice) return true;
    if (productPage_ == "home") return false;
    return facts.addPresented || facts.jsonPresented || facts.accountToRemove.has_value();
}

// Names what the dialog's size depends on: which dialogs are open, the account to remove, the
// language and the display width. Storing and looking up both use this text, so a changed field
// makes an older size unfindable instead of wrongly used.
std::string PreviewSurfaceModel::modalMeasurementIdentity() const {
    const auto facts = naturalModalFacts();
    const auto flag = [](bool value) { return value ? "true" : "false"; };
    std::string identity;
    for (const std::string& field :
         {std::string(flag(facts.offersFirstChoice)), std::string(flag(facts.addPresented)),
          std::string(flag(facts.jsonPresented)), facts.accountToRemove.value_or(std::string()),
          std::string(platform::toRaw(resolvedLanguage())), decimalDescription(maximumSurfaceWidth_)}) {
        // The separator follows an empty field too, so a missing account still takes up its place
        // and the later fields cannot slip into it.
        identity += field;
        identity += kUnitSeparator;
    }
    identity += "false";
    return identity;
}

// Empty until the dialogs open now have been measured in this language and at this width;
// productExpandedSurfaceSize() then uses a provisional size.
std::optional<QSizeF> PreviewSurfaceModel::modalNaturalSize() const {
    const auto found = modalSizes_.find(modalMeasurementIdentity());
    if (found == modalSizes_.end()) return std::nullopt;
    return found->second;
}

// The branches are ordered by precedence: a modal overrides the page, then come the pages with
// sizes of their own, and only the remaining pages use measurements. The dock branch limits its
// height itself; the others leave the limits to boundedSize.
QSizeF PreviewSurfaceModel::productExpandedSurfaceSize() const {
    using boundary::ContentDrivenPanelLayout;
    const double width = productExpandedSurfaceWidth();
    const double gap = workspaceNavigationGap();
    // Never lower than the rail beside it needs.
    const double leastContentHeight = ProductContentFrameRules::leastContentHeight(productUpdate_.railItem);
    if (hasNaturalModal()) {
        // The dialog's own size beside the rail; until it was measured, the
        // full width and the least height.
        const auto modal = modalNaturalSize();
        const double contentWidth = modal ? modal->width() + gap + 36 : width - 44;
        const double contentHeight = modal ? modal->height() : 1;
        const auto size = ContentDrivenPanelLayout::boundedSize(contentWidth, std::max(contentHeight, leastContentHeight), 44, 20,
                                                                maximumSurfaceWidth_, maximumSurfaceHeight_);
        return {size.width, size.height};
    }
    if (productPage_ == "settings") {
        // The same figures as the settings branch of productExpandedSurfaceWidth(); change both
        // together, or the width used for the layout parts from the surface's.
        const auto size = ContentDrivenPanelLayout::boundedSize(gap + 36 + 1148, 360, 44, 0, maximumSurfaceWidth_,
                                                                maximumSurfaceHeight_);
        return {size.width, size.height};
    }
    if (productPage_ == "files" || productPage_ == "aiWorkspace" || productPage_ == "home") {
        // The launcher dock hangs below the home's body, while the
        // applications module is on.
        const auto dock = workspaceLauncherDock(true);
        // Only the home adds the granted allowance. Files and the AI workspace share its base
        // height and dock, so they do not grow with it.
        const double body = foundation::WorkspaceLauncherDock::homeBodyHeight +
            (productPage_ == "home" ? homeBodyAllowance() : 0.0);
        return {width, std::min(dock.size.height + body, maximumSurfaceHeight_)};
    }
    double contentWidth = 0;
    double contentHeight = 0;
    if (const auto panel = pagePanelNaturalSize()) {
        contentWidth = panel->width() + gap + 36;
        contentHeight = panel->height();
    } else {
        contentWidth = width - 44;
        const double body = pageBodyNaturalSize() ? pageBodyNaturalSize()->height() : 1;
        const double room = maximumSurfaceHeight_ - pageChromeHeight();
        // The body shows at most what the chrome leaves free. With a maximum height of 800 and a
        // chrome of 100, a body of 900 is cut to 700. If less than 1 point is free, the body still
        // counts for up to 1.
        const double visibleBody = room >= 1 ? std::min(room, body) : std::min(body, 1.0);
        // Reverses the calculation in recordPagePanelNaturalSize(), which adds the 20 when it
        // derives the chrome. The cut body above gives 100 + 700 - 20 = 780.
        contentHeight = pageChromeHeight() + visibleBody - 20;
    }
    const auto size = ContentDrivenPanelLayout::boundedSize(contentWidth, std::max(contentHeight, leastContentHeight), 44, 20,
                                                            maximumSurfaceWidth_, maximumSurfaceHeight_);
    return {size.width, size.height};
}

void PreviewSurfaceModel::updateWorkspaceAvailableSize(double width, double height) {
    bool changed = false;
    if (maximumSurfaceWidth_ != width) {
        // Taken before the maximum changes. The workspace may keep its width on a wider display,
        // and the home's granted room is then still valid and is not reset.
        const double homeWidth = workspacePanelWidth();
        maximumSurfaceWidth_ = width;
        // The home laid out at another width asks for its room anew.
        if (workspacePanelWidth() != homeWidth) homeRoom_.layoutChanged();
        changed = true;
    }
    if (maximumSurfaceHeight_ != height) {
        maximumSurfaceHeight_ = height;
        changed = true;
    }
    // Without an expanded card the room always suffices.
    const auto& expanded = workspaceFacts_.expandedModule;
    const bool insufficient = expanded && workspaceRoomInsufficient && workspaceRoomInsufficient(*expanded, width, height);
    if (workspaceViewportInsufficient_ != insufficient) {
        workspaceViewportInsufficient_ = insufficient;
        changed = true;
    }
    // Two equal sizes in a row stay silent. The bounds in presentation_ are not recalculated here;
    // refreshProductPresentation() or apply() does that.
    if (changed) published();
}

void PreviewSurfaceModel::setMenuBarHeight(double height) {
    if (menuBarHeight_ == height) return;
    menuBarHeight_ = height;
    published();
}

void PreviewSurfaceModel::setScreenEdgeContentInset(double inset) {
    if (screenEdgeContentInset_ == inset) return;
    screenEdgeContentInset_ = inset;
    published();
}

product::ProductLanguage PreviewSurfaceModel::resolvedLanguage() const {
    return product::resolvedForSystem(productLanguage_);
}

// The common key for body, panel and chrome sizes, made of page, language and display width. A
// page called "files" at 1200 points gives a key that starts with "files" and ends with "1200.0".
std::string PreviewSurfaceModel::pageBodyMeasurementIdentity() const {
    std::string identity = productPage_;
    identity += kUnitSeparator;
    identity += platform::toRaw(resolvedLanguage());
    identity += kUnitSeparator;
    identity += decimalDescription(maximumSurfaceWidth_);
    return identity;
}

std::optional<QSizeF> PreviewSurfaceModel::pageBodyNaturalSize() const {
    const auto found = pageBodySizes_.find(pageBodyMeasurementIdentity());
    if (found == pageBodySizes_.end()) return std::nullopt;
    return found->second;
}

std::optional<QSizeF> PreviewSurfaceModel::pagePanelNaturalSize() const {
    const auto found = pagePanelSizes_.find(pageBodyMeasurementIdentity());
    if (found == pagePanelSizes_.end()) return std::nullopt;
    return found->second;
}

// Until the page's panel was measured, the default height stands in, so the fallback in
// productExpandedSurfaceSize() has something to calculate with.
double PreviewSurfaceModel::pageChromeHeight() const {
    const auto found = pageChromeSizes_.find(pageBodyMeasurementIdentity());
    return found == pageChromeSizes_.end() ? kDefaultPageChromeHeight : found->second;
}

double PreviewSurfaceModel::pageBodyMaximumWidth() const {
    const double rail = workspaceNavigationGap() + ProductContentFrameRules::kRailWidth;
    // If gap and rail together took 200, a display of 1200 would leave 1200 - 44 - 48 - 200 = 908.
    // The floor of 1 keeps the width positive on a very narrow display.
    return std::max(maximumSurfaceWidth_ - 44 - 48 - rail, 1.0);
}

double PreviewSurfaceModel::scrollPageBodyWidth() const {
    const double rail = workspaceNavigationGap() + ProductContentFrameRules::kRailWidth;
    const auto natural = pageBodyNaturalSize();
    // Before the first measurement, the width comes from the workspace's natural one without
    // padding and rail. Either value is then capped, so a measured body cannot run past the
    // display.
    const double body = natural ? natural->width() : std::max(workspaceNaturalWidth() - 44 - rail, 1.0);
    return std::min(body, pageBodyMaximumWidth());
}

double PreviewSurfaceModel::pageBodyViewportHeight() const {
    const auto natural = pageBodyNaturalSize();
    return ProductContentFrameRules::reservedBodyHeight(productPage_, clipboardPageBodyHeight(), maximumSurfaceHeight_,
                                                        pageChromeHeight(),
                                                        natural ? std::optional(natural->height()) : std::nullopt);
}

double PreviewSurfaceModel::clipboardPageBodyHeight() const {
    return PanelDerivedSizes::clipboardPageBodyHeight(maximumSurfaceHeight_, pageChromeHeight(), clipboardItemCount_);
}

double PreviewSurfaceModel::workspaceNaturalWidth() const {
    const auto& list = codexAccountsDisplay_.savedAccountList();
    return PanelDerivedSizes::workspaceNaturalWidth(
        maximumSurfaceWidth_, codexAccountPoolPluginState_ == CodexAccountPoolPluginInstallState::enabled,
        list.accounts().size());
}

foundation::WorkspaceLayout PreviewSurfaceModel::workspaceDashboardLayout() const {
    const foundation::WorkspaceLayout limits(maximumSurfaceWidth_, workspacePreferredWidth_, true);
    // The dashboard lies inside the panel: a panel width of 1000 leaves 1000 - 34 - 36 = 930, and
    // never less than 1.
    return foundation::WorkspaceLayout::dashboard(std::max(1.0, limits.panelWidth - 34 - 36), {},
                                                  {true, false, std::nullopt, true});
}

double PreviewSurfaceModel::workspaceUtilityHeight() const {
    return PanelDerivedSizes::workspaceUtilityHeight(maximumSurfaceWidth_, workspaceDashboardLayout().moduleHeight);
}

double PreviewSurfaceModel::workspaceAccountGridWidth() const {
    return PanelDerivedSizes::accountGridWidth(productExpandedSurfaceWidth(), maximumSurfaceWidth_,
                                               workspaceNavigationGap(), productPage_ == "accountOverview");
}

double PreviewSurfaceModel::workspaceAccountExtrasHeight() const {
    using Phase = ZudoRerazSurfaceState::Phase;
    return PanelDerivedSizes::accountExtrasHeight(zudoRerazState_.hasDiscoveredLocalLogin,
                                                  zudoRerazState_.phase == Phase::authorizing,
                                                  zudoRerazState_.phase == Phase::importing);
}

// Works out the height the grid would like, then lets the overload below limit it. With no saved
// accounts, the add tile alone still makes one item.
double PreviewSurfaceModel::workspaceAccountGridHeight() const {
    // The add tile counts as an item; the width is the panel's grid width
    // outside the overview's own cap.
    const auto saved = static_cast<int>(codexAccountsDisplay_.savedAccounts().size());
    const double width = PanelDerivedSizes::accountGridWidth(productExpandedSurfaceWidth(), maximumSurfaceWidth_,
                                                             workspaceNavigationGap(), false);
    return workspaceAccountGridHeight(CodexAccountGridLayout::visibleHeight(saved + 1, width, 0));
}

// Limits any natural height by the room left once the utility area and the account extras have
// their share, so the grid gets less while a login is being authorized or imported.
double PreviewSurfaceModel::workspaceAccountGridHeight(double naturalHeight) const {
    return PanelDerivedSizes::accountGridHeight(
        naturalHeight, PanelDerivedSizes::accountGridHeightLimit(maximumSurfaceHeight_, workspaceUtilityHeight(),
                                                                 workspaceAccountExtrasHeight()));
}

double PreviewSurfaceModel::settingsControlNaturalWidth() const {
    const auto measure = runtime_.compactTextMeasure;
    return PanelDerivedSizes::settingsControlNaturalWidth(resolvedLanguage(), [&measure](std::string_view text) {
        // The regular control size's system font.
        return measure ? measure->width(text, 13, boundary::CompactTextMeasure::Weight::regular) : 0.0;
    });
}

void PreviewSurfaceModel::setClipboardItemCount(std::size_t count) {
    if (count == clipboardItemCount_) return;
    clipboardItemCount_ = count;
    published();
}

void PreviewSurfaceModel::setProductShelfCounts(std::size_t trayItemCount,
                                                std::optional<std::int64_t> clipboardSavedItemCount) {
    // The saved count is optional, and an unknown count is not equal to 0. A first known count of
    // 0 therefore passes this check and is announced.
    if (trayItemCount == trayItemCount_ && clipboardSavedItemCount == clipboardSavedItemCount_) return;
    trayItemCount_ = trayItemCount;
    clipboardSavedItemCount_ = clipboardSavedItemCount;
    refreshProductPresentation();
    bumpContentRevision();
    announceFactChange();
    published();
}

namespace {
// Turns away empty, negative, infinite and NaN sizes, which a view can report before it is laid
// out. Stored, such a size would feed straight into the panel's bounds.
bool isUsableSize(QSizeF size) {
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
}
} // namespace

void PreviewSurfaceModel::recordModalNaturalSize(QSizeF size, const std::string& identity) {
    if (!hasNaturalModal() || !isUsableSize(size)) return;
    // Rounded up so that the content fits: 400.2 becomes 401. Tiny differences between two
    // measurements also vanish here and do not count as a new size.
    const QSizeF rounded(std::ceil(size.width()), std::ceil(size.height()));
    // Only a measurement of the dialogs open now, and only a new one, counts.
    constexpr const char* channel = "modal";
    const PanelNaturalMeasurements measured{{channel, {identity, {rounded.width(), rounded.height()}, std::nullopt}}};
    std::optional<PanelNaturalMeasurement> last;
    if (const auto found = modalSizes_.find(identity); found != modalSizes_.end()) {
        last = PanelNaturalMeasurement{identity, {found->second.width(), found->second.height()}, std::nullopt};
    }
    // An empty result means there is nothing to record, and the stored size and the panel stay as
    // they are.
    if (!NaturalContentLayout::delivery(measured, channel, modalMeasurementIdentity(), last)) return;
    // Stored before the refresh, because the refresh reads the modal's size from this map.
    modalSizes_[identity] = rounded;
    if (!refreshProductPresentation()) published();
    bumpContentRevision();
    announceFactChange();
}

void PreviewSurfaceModel::recordPageBodyNaturalSize(QSizeF size, const std::string& identity) {
    // A measurement can arrive after the page, language or display width has changed. Its identity
    // no longer matches then, and it is dropped.
    if (identity != pageBodyMeasurementIdentity() || !isUsableSize(size)) return;
    const QSizeF rounded(std::ceil(size.width()), std::ceil(size.height()));
    const auto found = pageBodySizes_.find(identity);
    // Ends the cycle of measuring and laying out: publishing makes the views lay out and measure
    // again, and the same rounded size stops here.
    if (found != pageBodySizes_.end() && found->second == rounded) return;
    pageBodySizes_[identity] = rounded;
    // The body's viewport and width follow the measured size even where the
    // panel keeps its own (a page shorter than the rail): the views hear of it.
    if (!refreshProductPresentation()) published();
    bumpContentRevision();
    announceFactChange();
}

void PreviewSurfaceModel::recordPagePanelNaturalSize(QSizeF size, double bodyViewportHeight,
                                                     const std::string& identity) {
    // The settings page has a fixed size, so its measurement would have no use.
    if (productPage_ == "settings") return;
    if (identity != pageBodyMeasurementIdentity() || !isUsableSize(size)) return;
    const double height = std::ceil(size.height());
    const QSizeF rounded(std::ceil(size.width()), height);
    // What the panel needs apart from the body's viewport. A panel 600 high with a viewport of 450
    // gives 600 - 450 + 20 = 170, and the fallback gets back to 170 + 450 - 20 = 600. A viewport
    // taller than the panel by more than 20 gives 0.
    const double chrome = std::max(height - bodyViewportHeight + 20, 0.0);
    const auto panel = pagePanelSizes_.find(identity);
    const auto chromeFound = pageChromeSizes_.find(identity);
    // Both values must match. The panel can keep its size while the viewport inside it changes,
    // and the chrome is then new although the panel is not.
    if (panel != pagePanelSizes_.end() && panel->second == rounded && chromeFound != pageChromeSizes_.end() &&
        chromeFound->second == chrome) {
        return;
    }
    pagePanelSizes_[identity] = rounded;
    pageChromeSizes_[identity] = chrome;
    // The chrome bounds the body's viewport.
    if (!refreshProductPresentation()) published();
    bumpContentRevision();
    announceFactChange();
}

// ---- preferences ----

void PreviewSurfaceModel::recordAccountCardExpansion(bool expanded) {
    // Diagnostics are optional, and without them nothing is recorded. The last argument tells the
    // direction: 1 for opened, 0 for closed.
    if (!diagnostics_) return;
    diagnostics_->event(DiagnosticModule::panel, DiagnosticOperation::navigation, DiagnosticPhase::appliedInMemory,
                        DiagnosticOutcome::succeeded, DiagnosticFailure::none, DiagnosticSource::system,
                        expanded ? 1 : 0);
}

void PreviewSurfaceModel::recordPreferenceEvent() {
    // Records that the user changed a preference, but neither which one nor its value.
    if (!diagnostics_) return;
    diagnostics_->event(DiagnosticModule::settings, DiagnosticOperation::preference, DiagnosticPhase::appliedInMemory,
                        DiagnosticOutcome::succeeded, DiagnosticFailure::none, DiagnosticSource::user);
}

void PreviewSurfaceModel::setProductLanguage(product::ProductLanguage language) {
    // Kept for the diagnostics only. Setting the same language again still saves it, refreshes the
    // clock and tells the views, but records no event.
    const auto previous = productLanguage_;
    productLanguage_ = language;
    if (preferences_) preferences_->setLanguage(language);
    // Ages and reset times are spelled anew in the language, against the
    // present time.
    refreshCompactClock();
    if (language != previous) recordPreferenceEvent();
    refreshProductPresentation();
    bumpContentRevision();
    announceFactChange();
    // The views show every text in the language: they read it again.
    published();
}

void PreviewSurfaceModel::productSymbolAppearanceChanged() {
    // Another weight or fill can change what the views measure.
    bumpContentRevision();
    announceFactChange();
    published();
}

void PreviewSurfaceModel::setMotionPreference(boundary::SurfaceMotionPreference motion) {
    if (motion == motionPreference_) return;
    motionPreference_ = motion;
    published();
}

void PreviewSurfaceModel::setProductAnimation(product::ProductAnimationPreference animation) {
    const auto previous = productAnimation_;
    productAnimation_ = animation;
    if (preferences_) preferences_->setAnimation(animation);
    // The views and the coordinator's own requests read the new motion at
    // once, not from the next stage change on.
    if (shellMotion) motionPreference_ = shellMotion();
    bumpContentRevision();
    announceFactChange();
    if (animation != previous) recordPreferenceEvent();
    published();
}

void PreviewSurfaceModel::setProductHoverExitDelay(double seconds) {
    // Anything not finite falls back to 0.2. Otherwise the delay is held between 0 and 1 in steps
    // of 0.05: -1 gives 0, 0.33 gives 0.35 and 3 gives 1.
    double normalised = 0.2;
    if (std::isfinite(seconds)) normalised = seconds < 0 ? 0 : roundedToTwentieths(std::min(seconds, 1.0));
    // Compares the normalised value, so moving from 0.35 to 0.34, which also rounds to 0.35,
    // neither saves nor publishes.
    if (normalised == productHoverExitDelay_) return;
    productHoverExitDelay_ = normalised;
    if (preferences_) preferences_->setHoverExitDelaySeconds(normalised);
    bumpContentRevision();
    published();
}

void PreviewSurfaceModel::setProductMotionDuration(double seconds) {
    // Falls back to 0.5 if not finite. The range is 0.2 to 1.5 in steps of 0.05: 0.1 gives 0.2,
    // 0.72 gives 0.7 and 9 gives 1.5.
    double normalised = 0.5;
    if (std::isfinite(seconds)) {
        normalised = seconds < 0.2 ? 0.2 : std::clamp(roundedToTwentieths(std::min(seconds, 1.5)), 0.2, 1.5);
    }
    if (normalised == productMotionDuration_) return;
    productMotionDuration_ = normalised;
    if (preferences_) preferences_->setMotionDurationSeconds(normalised);
    bumpContentRevision();
    published();
}

void PreviewSurfaceModel::setSettingsPanelDetailsExpanded(bool expanded) {
    if (expanded == settingsPanelDetailsExpanded_) return;
    settingsPanelDetailsExpanded_ = expanded;
    bumpContentRevision();
    published();
}

void PreviewSurfaceModel::setWorkspacePreferredWidth(double width) {
    double normalised = kDefaultPreferredWidth;
    // Snaps to steps of 50 and then limits: 1234 gives 1250, 570 first gives 550 and is raised to
    // 600, and 5000 gives 2000. A width that is not finite takes the default.
    if (std::isfinite(width)) normalised = std::clamp(std::round(width / 50) * 50, 600.0, 2000.0);
    if (normalised == workspacePreferredWidth_) return;
    // An expanded card the narrower workspace no longer holds keeps the
    // width, and the user is told why.
    // In the user's language, as every notice is kept.
    const std::string noRoom(
        product::ProductStrings::text("当前可用空间不足，请扩大面板后重试。", resolvedLanguage()).view());
    const auto& expanded = workspaceFacts_.expandedModule;
    // Checked before anything is stored, so a refused width reaches neither the member nor the
    // preferences. Without the callback or an expanded card, no width is refused.
    if (expanded && workspaceHoldsExpandedCard && !workspaceHoldsExpandedCard(*expanded, normalised)) {
        setProductNotice(noRoom);
        return;
    }
    // The panel's width may stay the same although the preferred one changes, for instance when
    // the display limits both. The home's room is reset only if the width really differs.
    const double homeWidth = workspacePanelWidth();
    workspacePreferredWidth_ = normalised;
    // The home laid out at another width asks for its room anew.
    if (workspacePanelWidth() != homeWidth) homeRoom_.layoutChanged();
    if (preferences_) preferences_->setWorkspacePreferredWidth(normalised);
    // Takes back only the refusal given above; a notice about something else stays.
    if (productNotice_ == noRoom) setProductNotice(std::nullopt);
    refreshProductPresentation();
    bumpContentRevision();
    announceFactChange();
}

// ---- callbacks and observers ----

void PreviewSurfaceModel::bumpContentRevision() { ++contentRevision_; }

void PreviewSurfaceModel::announceFactChange() {
    if (onProductFactsChanged) onProductFactsChanged();
}

std::size_t PreviewSurfaceModel::addChangeObserver(std::function<void()> observer) {
    // Ids count upwards and are not reused after a removal, so removing an observer late cannot
    // hit one added since.
    observers_.emplace_back(++lastObserverID_, std::move(observer));
    return lastObserverID_;
}

void PreviewSurfaceModel::removeChangeObserver(std::size_t id) {
    // An id that is unknown or already removed matches nothing, so removing twice does no harm.
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void PreviewSurfaceModel::published() {
    // Goes through the list itself, not a copy, in the order of registration. An observer must not
    // add or remove observers while it runs, since that would invalidate the iteration. It may
    // read the model, which is why callers set their fields before publishing.
    for (const auto& [id, observer] : observers_) {
        if (observer) observer();
    }
}

} // namespace tessory::app
