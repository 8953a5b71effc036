/*
 * Holds the account panel's own state (the expanded card, the removal awaiting an answer, the add
 * and import forms, the page shown) and turns the user's actions into calls on the account
 * controller. A card's action is checked against a snapshot from facts(), looked up among the
 * actions offered for that account, and then carried out by run(). Changes that other parts of the
 * surface must know of end in changed(), which copies the state into the model's workspace facts
 * before anyone is told. accountStateChanged() brings the state back in line with the saved
 * accounts. The object registers itself in the model's hooks for its lifetime, so the model must
 * outlive it.
 */
#include "Surface/accounts/AccountPanelOperations.hpp"

#include "AccountController/ZudoRerazAccountController.hpp"
#include "Surface/accounts/CodexExpandableAccountCard.hpp"
#include "Surface/decisions/WorkspaceNavigationGates.hpp"
#include "Surface/decisions/WorkspaceProfileEntry.hpp"
#include "Surface/shell/AccountInteractionChoice.hpp"
#include "Workspace/modules/WorkspaceModuleSettings.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using Kind = CodexAccountPanelAction::Kind;

} // namespace

// The ids are read at once so that the first accountStateChanged() has a list to compare with and
// reports a change only when the accounts differ from those present here.
AccountPanelOperations::AccountPanelOperations(PreviewSurfaceModel& model) : model_(model) {
    lastAccountIDs_ = savedAccountIDs();
    // The surface closes these itself: on Escape, when it leaves the control
    // centre or the screen, and when the page changes.
    auto& hooks = model_.presentationHooks();
    hooks.accountCardExpanded = [this] { return expandedAccountID_.has_value(); };
    hooks.collapseAccountCard = [this] { setExpanded(std::nullopt); };
    // The test keeps a cancel with nothing pending from running changed() and its refresh; the add
    // hook below does the same.
    hooks.cancelAccountRemoval = [this] {
        if (accountToRemove_) setAccountToRemove(std::nullopt);
    };
    hooks.closeAccountImport = [this] { closeImport(); };
    hooks.closeAccountAdd = [this] {
        if (addPresented_) setAddPresented(false);
    };
}

// The hooks capture `this`, so they are emptied here: the model lives on and would otherwise call
// into a destroyed object.
AccountPanelOperations::~AccountPanelOperations() {
    auto& hooks = model_.presentationHooks();
    hooks.accountCardExpanded = {};
    hooks.collapseAccountCard = {};
    hooks.cancelAccountRemoval = {};
    hooks.closeAccountImport = {};
    hooks.closeAccountAdd = {};
}

// True without a controller as well as in an isolated runtime. A false result therefore also
// proves that controller() is not null, which is why methods that return early on this use the
// pointer without a further test.
bool AccountPanelOperations::isolated() const { return model_.zudoReraz() == nullptr || model_.isolatedRuntime(); }

// May be null. canImportAccount(), closeImport() and facts() do not go through isolated() and test
// the pointer themselves.
ZudoRerazAccountController* AccountPanelOperations::controller() const { return model_.zudoReraz(); }

// Order matters: a position in this vector is the account's card index in cardPacking(), and
// comparing two such lists also notices a mere reordering.
std::vector<std::string> AccountPanelOperations::savedAccountIDs() const {
    std::vector<std::string> ids;
    for (const auto& account : model_.codexAccountsDisplay().savedAccounts()) ids.push_back(account.id);
    return ids;
}

// The facts are written first, so that the refresh and both callbacks already find the new flags
// in the model. Either callback may be unset. State that is not among these facts, such as the
// page or the switch target, is reported through onChange alone.
void AccountPanelOperations::changed() {
    model_.updateWorkspaceFacts([&](WorkspaceNavigationFacts& facts) {
        facts.accountAddPresented = addPresented_;
        facts.accountImportPresented = importPresented_;
        facts.accountRemovalPending = accountToRemove_.has_value();
    });
    model_.refreshProductPresentation();
    if (model_.onProductFactsChanged) model_.onProductFactsChanged();
    if (onChange) onChange();
}

// ---- removal ----

void AccountPanelOperations::setAccountToRemove(std::optional<std::string> seatID) {
    // Checks nothing itself; whether a removal may be asked for or dropped is decided by the
    // callers.
    accountToRemove_ = std::move(seatID);
    changed();
}

// Only raises the question. Nothing is removed before confirmRemoveAccount().
void AccountPanelOperations::requestAccountRemoval(const std::string& seatID) {
    if (accountControllerBusy(model_.zudoRerazState()) || model_.updateInstallationLocked()) return;
    setAccountToRemove(seatID);
}

// Refuses while the controller is busy, unlike the presentation hook and the card's cancel action,
// which clear the question directly.
void AccountPanelOperations::cancelAccountRemoval() {
    if (accountControllerBusy(model_.zudoRerazState())) return;
    setAccountToRemove(std::nullopt);
}

// Looks the name up in the current list on each call. Empty both when no removal is pending and
// when the account is no longer saved.
std::optional<std::string> AccountPanelOperations::accountRemovalTargetName() const {
    if (!accountToRemove_) return std::nullopt;
    for (const auto& account : model_.codexAccountsDisplay().savedAccounts()) {
        if (account.id == *accountToRemove_) return account.name;
    }
    return std::nullopt;
}

void AccountPanelOperations::confirmRemoveAccount() {
    // Must stay first: it also covers a missing controller, which the next line would dereference.
    if (isolated()) return;
    if (controller()->removalBlockReason(accountToRemove_)) return;
    if (!accountToRemove_) return;
    // The question closes only when the controller accepts the removal; a refusal leaves it
    // standing.
    if (controller()->remove(*accountToRemove_)) setAccountToRemove(std::nullopt);
}

// ---- add and import ----

bool AccountPanelOperations::accountInteractionPresented() const noexcept {
    return AccountInteractionChoice::presented({.accountAwaitingRemoval = accountToRemove_.has_value(),
                                                .jsonImportPresented = importPresented_,
                                                .addChoicePresented = addPresented_});
}

// One form serves two purposes: with an authorization update under way its text renews that
// account, otherwise it adds accounts. Each has its own block reason, and the absence of a reason
// means the import is allowed.
bool AccountPanelOperations::canImportAccount() const {
    if (!controller()) return false;
    if (model_.zudoRerazState().authorizationUpdateSeatID) return !controller()->authorizationUpdateBlockReason();
    return !controller()->jsonImport().importBlockReason();
}

// True once the text was accepted; on false the presentation flags stay as they were. The branch
// follows the same field as canImportAccount(), so the check and the import agree on the purpose.
bool AccountPanelOperations::importAccount(const std::string& text) {
    if (isolated()) return false;
    if (model_.zudoRerazState().authorizationUpdateSeatID) {
        if (!controller()->submitAuthorizationUpdateJSON(text)) return false;
    } else {
        if (!controller()->jsonImport().prepareAccountJSON(text)) return false;
        // A document that could not be read, or holds no account to add, is
        // refused: its reason is published, and the form keeps the text for
        // the user to correct.
        if (std::ranges::none_of(model_.zudoRerazState().importRows, &ZudoRerazImportPreview::ready)) return false;
        // One ready row is enough: with three rows of which one is ready, none_of is false and the
        // import is confirmed.
        controller()->jsonImport().confirmAccountImport();
    }
    // Closes the add choice only. The import form has its own flag, which closeImport() or
    // setImportPresented(false) clears.
    addPresented_ = false;
    changed();
    return true;
}

// The choice is closed and published before the sign-in starts, so whatever beginAdd() causes
// meets a panel without it.
void AccountPanelOperations::addAccount() {
    if (isolated()) return;
    addPresented_ = false;
    changed();
    controller()->beginAdd(std::nullopt);
}

void AccountPanelOperations::setAddPresented(bool presented) {
    addPresented_ = presented;
    changed();
}

// Sets the flag and informs the controller but does not call changed(). The callers do that, so
// closeImport() and updateLogin() can change both forms and publish once.
void AccountPanelOperations::presentImport(bool presented) {
    importPresented_ = presented;
    // The controller holds back the work the open form would race, so it
    // hears of every change: an opened form starts without the last
    // attempt's feedback, a closed one lets the accounts be read again. A
    // write of the value it already has tells it nothing.
    if (isolated() || controller()->importFormPresented() == presented) return;
    // Comes before the refresh below: while the controller counts the form as open it holds work
    // back.
    controller()->setImportFormPresented(presented);
    if (presented)
        controller()->jsonImport().clearImportFeedback();
    else
        controller()->refresh(std::nullopt, false);
}

void AccountPanelOperations::setImportPresented(bool presented) {
    presentImport(presented);
    changed();
}

// The preview is dropped even when a running import then keeps the forms open.
void AccountPanelOperations::closeImport() {
    if (controller()) controller()->jsonImport().clearImportPreview();
    // The forms stay open while an import runs.
    if (model_.zudoRerazState().phase == ZudoRerazSurfaceState::Phase::importing) return;
    addPresented_ = false;
    presentImport(false);
    changed();
}

// The form opens only after the controller has accepted the update for this account; a refusal
// leaves the panel untouched. The add choice closes in the same step, so the two do not stand
// together.
void AccountPanelOperations::updateLogin(const std::string& seatID) {
    if (isolated()) return;
    if (!controller()->beginAuthorizationUpdate(seatID, false)) return;
    addPresented_ = false;
    presentImport(true);
    changed();
}

void AccountPanelOperations::openWorkspaceAccountAdd() {
    if (!workspaceCanOpenAccountAdd(model_.zudoRerazState(), facts())) return;
    switchTarget_.reset();
    // The add flow opens in the expanded accounts card of the home, where
    // the choice and the form have their room.
    if (model_.productPage() == "home") {
        // Needed on the home only; from other pages the add choice opens without touching the
        // dashboard.
        expandAccountsModule();
        // The dashboard may still refuse the expansion (no room, a drag in
        // progress): the add flow then stays closed, as nothing changed.
        if (model_.workspaceExpandedModule() != WorkspaceModule::accounts) return;
    }
    setAddPresented(true);
}

// Does nothing away from the home, while an add, import or removal is open, or when the accounts
// card may not change its size now. The route is stored before the expansion, as in
// openAccountManagement(), so the card opens on it.
void AccountPanelOperations::openPoolSettings() {
    const auto now = facts();
    if (model_.productPage() != "home" || now.accountInteractionPresented || !now.accountsCardTransitionPermitted) return;
    inlineRoute_ = "settings";
    expandAccountsModule();
    changed();
}

// Writes a request into the workspace facts, which may not be granted. A caller that depends on
// the outcome reads workspaceExpandedModule() afterwards, as openWorkspaceAccountAdd() does.
void AccountPanelOperations::expandAccountsModule() {
    model_.updateWorkspaceFacts([](WorkspaceNavigationFacts& facts) { facts.expandedModule = WorkspaceModule::accounts; });
}

void AccountPanelOperations::openOverviewAdd() {
    if (isolated() || accountAddTileDisabled(model_.zudoRerazState())) return;
    // Closing an expanded card also drops the removal it was asking for, so the add choice does
    // not open beside that question.
    collapseAccount(std::nullopt);
    setAddPresented(true);
}

// ---- switching ----

void AccountPanelOperations::selectAccount(const std::string& seatID) {
    // Each refusal in this method is silent, and all of them come before the notice is cleared, so
    // a refused switch leaves an earlier notice in place.
    if (isolated()) return;
    const auto& state = model_.zudoRerazState();
    if (model_.updateInstallationLocked()) return;
    if (model_.workspaceFacts().externalConfigurationPickerInFlight) return;
    // Only the presence of a hint counts here; its text is discarded, so the language passed does
    // not reach the user.
    if (state.cardSwitchBusyHint(product::ProductLanguage::simplifiedChinese)) return;
    if (state.rebindRecoverySeatIDs.contains(seatID)) return;
    // Cleared before the switch starts; done afterwards it could wipe a notice that the switch
    // itself raised.
    model_.setProductNotice(std::nullopt);
    controller()->switchDesktopAccount(seatID);
}

// The target is not part of the workspace facts, so onChange is enough. An equal value returns
// early and causes no redraw.
void AccountPanelOperations::setSwitchTarget(std::optional<std::string> target) {
    if (switchTarget_ == target) return;
    switchTarget_ = std::move(target);
    if (onChange) onChange();
}

// ---- expansion ----

void AccountPanelOperations::setExpanded(std::optional<std::string> seatID) {
    // This method is the one place that assigns expandedAccountID_. Any real change, whether
    // opening, closing or moving to another card, also drops a pending removal; a repeated value
    // returns here and leaves that removal alone.
    if (expandedAccountID_ == seatID) return;
    expandedAccountID_ = std::move(seatID);
    model_.recordAccountCardExpansion(expandedAccountID_.has_value());
    // expandAccount() stores its anchor before calling, so only a collapse may clear it here.
    if (!expandedAccountID_) anchor_.reset();
    accountToRemove_.reset();
    changed();
}

// `displayedSlot` is where the card stands on screen; without it the slot comes from the packing.
// An account that is already expanded or no longer saved is ignored.
void AccountPanelOperations::expandAccount(const std::string& seatID,
                                           std::optional<CodexAccountCardSlot> displayedSlot) {
    if (model_.updateInstallationLocked()) return;
    if (model_.codexAccountPoolPluginState() != CodexAccountPoolPluginInstallState::enabled) return;
    if (expandedAccountID_ == seatID) return;
    const auto ids = savedAccountIDs();
    const auto found = std::find(ids.begin(), ids.end(), seatID);
    if (found == ids.end()) return;
    const auto index = static_cast<std::size_t>(found - ids.begin());
    // Computed before setExpanded(), so the packing still describes the grid without this card
    // expanded. It covers one slot more than there are accounts: with five, the last account has
    // index 4 in a packing of six.
    const auto slot = displayedSlot ? *displayedSlot : cardPacking().cardSlots.at(index);
    // The whole id list is kept with the slot, so that expandedAccountSlot() can tell when the
    // grid has changed beneath it.
    anchor_ = ExpansionAnchor{seatID, ids, slot};
    setExpanded(seatID);
}

// With an id it closes that card only if it is the expanded one; without an id it closes whichever
// is open.
void AccountPanelOperations::collapseAccount(const std::optional<std::string>& seatID) {
    if (seatID && expandedAccountID_ != seatID) return;
    setExpanded(std::nullopt);
}

// The slot holds only for the account it was taken for and for exactly the same ids in the same
// order. Otherwise the result is empty and the packing gets no fixed place.
std::optional<CodexAccountCardSlot> AccountPanelOperations::expandedAccountSlot() const {
    if (!anchor_ || !expandedAccountID_ || *expandedAccountID_ != anchor_->accountID) return std::nullopt;
    if (savedAccountIDs() != anchor_->accountIDs) return std::nullopt;
    return anchor_->slot;
}

CodexAccountCardPacking AccountPanelOperations::cardPacking() const {
    const auto ids = savedAccountIDs();
    std::optional<int> expanded;
    if (expandedAccountID_) {
        // An expanded id that has left the list is treated as no expansion, so the grid can be
        // drawn before accountStateChanged() collapses it.
        const auto found = std::find(ids.begin(), ids.end(), *expandedAccountID_);
        if (found != ids.end()) expanded = static_cast<int>(found - ids.begin());
    }
    return CodexAccountCardPacking::make(static_cast<int>(ids.size()) + 1,
                                         CodexAccountGridLayout::columnCount(gridWidth()), expanded,
                                         expandedAccountSlot());
}

double AccountPanelOperations::gridWidth() const { return model_.workspaceAccountGridWidth(); }

// ---- pages ----

void AccountPanelOperations::movePage(int delta) {
    // Only the home's grid pages, with the pool on and nothing holding the
    // accounts; a refused move is silent.
    if (model_.codexAccountPoolPluginState() != CodexAccountPoolPluginInstallState::enabled ||
        !model_.workspaceFacts().enabledModules.contains(WorkspaceModule::accounts) ||
        !workspaceAccountNavigationAvailable(facts()))
        return;
    // A stored page past the last (the list was not loaded since accounts
    // went) counts as the last one; a move that lands where it stands keeps
    // the stored page.
    const auto next = WorkspaceModuleSettings::movedAccountPage(
        pageIndex_, delta, static_cast<int>(model_.codexAccountsDisplay().savedAccounts().size()), slotsPerPage());
    if (!next) return;
    pageIndex_ = *next;
    if (onChange) onChange();
}

void AccountPanelOperations::setGridFit(const WorkspaceAccountGridFit& fit) {
    if (fit == gridFit_) return;
    // With another number of slots a page the first account shown stays on
    // the page shown; a change of scale alone keeps the stored page.
    if (fit.slotsPerPage() != gridFit_.slotsPerPage()) {
        const auto count = static_cast<int>(model_.codexAccountsDisplay().savedAccounts().size());
        // Uses the old fit, which is why gridFit_ is replaced only at the end. With 20 accounts,
        // page 2 of six slots starts at account 12.
        const int first =
            WorkspaceAccountPage::clampedPage(pageIndex_, count, gridFit_.slotsPerPage()) * gridFit_.slotsPerPage();
        // Integer division finds the page that holds that account: 12 / 4 gives page 3, which
        // starts at 12 again, while 12 / 5 gives page 2, which shows 10 to 14. The new fit must
        // have at least one slot a page.
        pageIndex_ = first / fit.slotsPerPage();
    }
    gridFit_ = fit;
    if (onChange) onChange();
}

// ---- actions ----

AccountPanelFacts AccountPanelOperations::facts() const {
    // The result is a snapshot. Methods that test several fields take it once and judge them all
    // by the same moment; after a change it must be taken anew.
    const auto workspace = model_.workspaceFacts();
    AccountPanelFacts facts;
    facts.isolatedRuntime = isolated();
    facts.updateInstallationLocked = model_.updateInstallationLocked();
    facts.externalConfigurationPickerInFlight = workspace.externalConfigurationPickerInFlight;
    facts.arrangementUnlocked = workspace.arrangementUnlocked;
    facts.departureBlocked = model_.workspaceDepartureBlocked();
    facts.accountInteractionPresented = accountInteractionPresented();
    facts.textEntryActive = workspace.notesEditing;
    facts.addPresented = addPresented_;
    facts.quitConfirmationInactive = model_.userQuitConfirmation().state == UserQuitConfirmation::State::inactive;
    facts.loginItemOffersFirstChoice = workspace.loginItemOffersFirstChoice;
    facts.pageEligible = model_.productPage() == "home" || model_.productPage() == "accountOverview";
    facts.onHome = model_.productPage() == "home";
    facts.surfaceTextEntry = WorkspaceProfileRules::surfaceTextEntryExceptAccountAddChoice(model_.workspaceProfileFacts(), true);
    facts.recoveryReviewPresented = recoveryReviewPresented_;
    facts.activity = SurfaceAccountActivity::of(model_.renderedMotion().chrome().value());
    facts.accountsCardTransitionPermitted = WorkspaceNavigationGates::permitsCardTransition(
        workspace, WorkspaceModule::accounts, true, model_.workspaceHasRoomFor(WorkspaceModule::accounts));
    facts.accountToRemove = accountToRemove_;
    if (auto* account = controller()) {
        // Asked without an account, this is the general reason against removals; the next line
        // asks about the pending account. Without a controller both keep their defaults.
        facts.removalBlockReason = account->removalBlockReason(std::nullopt);
        if (accountToRemove_) facts.pendingRemovalBlockReason = account->removalBlockReason(accountToRemove_);
    }
    facts.savedAccountIDs = savedAccountIDs();
    return facts;
}

// Fills only some of the panel's facts and spares the controller queries and the id list of
// facts(). The other fields keep their defaults, so a field that accountPageNavigationAvailable()
// newly reads must be filled here too.
AccountPanelOperations::GridFacts AccountPanelOperations::gridFacts() const {
    const auto workspace = model_.workspaceFacts();
    AccountPanelFacts paging;
    paging.updateInstallationLocked = model_.updateInstallationLocked();
    paging.arrangementUnlocked = workspace.arrangementUnlocked;
    paging.departureBlocked = model_.workspaceDepartureBlocked();
    paging.quitConfirmationInactive = model_.userQuitConfirmation().state == UserQuitConfirmation::State::inactive;
    paging.addPresented = addPresented_;
    paging.accountInteractionPresented = accountInteractionPresented();
    paging.accountToRemove = accountToRemove_;
    return {.navigationAvailable = accountPageNavigationAvailable(paging),
            .textEntryOpen = WorkspaceProfileRules::surfaceTextEntryExceptAccountAddChoice(model_.workspaceProfileFacts(), true),
            .addChoiceOpen = addPresented_};
}

std::vector<CodexAccountPanelAction> AccountPanelOperations::actions(const std::string& seatID) const {
    return accountPanelActions(seatID, model_.zudoRerazState(), facts());
}

void AccountPanelOperations::performAction(const std::string& seatID, const std::string& actionID) {
    if (!workspaceStableAccountActionAllowed(seatID, facts())) return;
    // The id is looked up among the actions offered now, so a press on a card drawn earlier does
    // nothing if its action has since gone or been disabled.
    const auto action = enabledAction(actions(seatID), actionID);
    if (!action) return;
    // Set before the action runs; any action other than a switch clears the previous target.
    setSwitchTarget(action->kind == Kind::switchAccount ? std::optional<std::string>(seatID) : std::nullopt);
    run(*action, seatID);
}

// The account must be both the expanded one and still saved. Unlike performAction(), this leaves
// the switch target alone.
void AccountPanelOperations::performExpandedAction(const std::string& seatID, const std::string& actionID) {
    const auto now = facts();
    if (!now.pageEligible || !now.activity.acceptsInteraction) return;
    if (expandedAccountID_ != seatID) return;
    if (std::find(now.savedAccountIDs.begin(), now.savedAccountIDs.end(), seatID) == now.savedAccountIDs.end()) return;
    const auto action = enabledAction(actions(seatID), actionID);
    if (!action) return;
    run(*action, seatID);
}

void AccountPanelOperations::expandOverviewCard(const std::string& seatID) {
    const auto now = facts();
    if (!now.pageEligible || !now.activity.acceptsInteraction || !overviewExpansionFits()) return;
    // May refuse without saying so, hence the check of expandedAccountID_ below before a scroll is
    // requested.
    expandAccount(seatID, std::nullopt);
    // Expanded from the overview page: the page scrolls to it once.
    if (model_.productPage() == "accountOverview" && expandedAccountID_ == seatID && overviewScrollEntry_ != seatID) {
        overviewScrollEntry_ = seatID;
        changed();
    }
}

void AccountPanelOperations::clearOverviewScrollEntry() {
    if (!overviewScrollEntry_) return;
    overviewScrollEntry_.reset();
    changed();
}

// Measures the grid as if nothing were expanded, so the answer does not depend on the card now
// open. At most three columns count: a grid of five is tested with 3, a grid of two with 2.
bool AccountPanelOperations::overviewExpansionFits() const noexcept {
    const CodexExpandableAccountGrid grid{.availableWidth = gridWidth(),
                                          .expandedIndex = std::nullopt,
                                          .expandedAnchor = std::nullopt,
                                          .tileSizeOverride = std::nullopt,
                                          .columnCountOverride = std::nullopt};
    return codexCardExpansionFits(grid.tileSize(), std::min(3, grid.columnCount()));
}

void AccountPanelOperations::openAccountManagement() {
    const auto now = facts();
    switch (accountManagementDestination(model_.productPage(), now)) {
    case AccountManagementDestination::savedSignInsPage:
        if (openPage) openPage("accounts");
        break;
    case AccountManagementDestination::workspaceManagement:
        // The accounts card of the workspace home shows its management tab
        // once expanded; the route survives a collapse. The route is set
        // first, so the card the expansion draws already shows it.
        inlineRoute_ = "management";
        expandAccountsModule();
        changed();
        break;
    case AccountManagementDestination::nothing: break;
    }
}

void AccountPanelOperations::setWorkspaceInlineRoute(const std::string& route) {
    if (route == inlineRoute_) return;
    inlineRoute_ = route;
    changed();
}

// Expects an action the caller has found enabled. The cases that use the controller here test
// isolated() themselves; the others go through methods that do so, or touch only the panel's
// state.
void AccountPanelOperations::run(const CodexAccountPanelAction& action, const std::string& seatID) {
    switch (action.kind) {
    case Kind::switchAccount:
        // Collapsing first returns the card to the grid and drops its pending removal before the
        // switch begins.
        collapseAccount(seatID);
        selectAccount(seatID);
        break;
    case Kind::refreshStatus:
        if (!isolated()) controller()->refreshAccountStatus(seatID);
        break;
    case Kind::updateLogin:
        collapseAccount(seatID);
        if (!isolated()) controller()->rebindAccount(seatID);
        break;
    case Kind::remove: setAccountToRemove(seatID); break;
    case Kind::reconcileRebind:
        if (!isolated()) controller()->reconcileRebindResult(seatID);
        break;
    case Kind::continueUpdate:
        collapseAccount(seatID);
        updateLogin(seatID);
        break;
    case Kind::confirmRemoval:
        // A confirmation counts only for the account the question is about: confirming on one card
        // while another is pending does nothing.
        if (accountToRemove_ == seatID) confirmRemoveAccount();
        break;
    case Kind::cancelRemoval: setAccountToRemove(std::nullopt); break;
    }
}

// The compact card's way to the same two steps as the switch action, under its own check.
void AccountPanelOperations::activateCard(const std::string& seatID) {
    if (!compactCardCanActivate(seatID, model_.zudoRerazState(), facts(), model_.resolvedLanguage())) return;
    setSwitchTarget(seatID);
    selectAccount(seatID);
}

void AccountPanelOperations::accountStateChanged() {
    const auto ids = savedAccountIDs();
    bool changedHere = false;
    bool collapses = false;
    if (ids != lastAccountIDs_) {
        lastAccountIDs_ = ids;
        // The slot was taken in the old list. If the expanded account is still saved its card
        // stays open, and the packing places it afresh.
        anchor_.reset();
        if (expandedAccountID_ && std::find(ids.begin(), ids.end(), *expandedAccountID_) == ids.end()) collapses = true;
        changedHere = true;
    }
    // Each loaded list limits the stored page to its pages.
    if (model_.codexAccountsDisplay().savedAccountList().isLoaded()) {
        // Limited only for a loaded list, as a list still loading may look shorter than it is and
        // would lose the user's page. With three slots a page, going from seven accounts to six
        // turns a stored page 2 into 1.
        const int clamped = WorkspaceAccountPage::clampedPage(pageIndex_, static_cast<int>(ids.size()), slotsPerPage());
        if (clamped != pageIndex_) {
            pageIndex_ = clamped;
            changedHere = true;
        }
    }
    // An account pool switched off leaves no card expanded.
    if (model_.codexAccountPoolPluginState() != CodexAccountPoolPluginInstallState::enabled && expandedAccountID_)
        collapses = true;
    // A card that goes closes as a collapse does: a removal it was asking
    // for goes with it, and the panel hears of the change.
    if (collapses) {
        // setExpanded() already reports through changed(), so returning here avoids a second
        // onChange.
        setExpanded(std::nullopt);
        return;
    }
    // Only the page or the list changed on this path, not the flags that changed() publishes, so
    // telling the panel is enough.
    if (changedHere && onChange) onChange();
}

} // namespace tessory::app
