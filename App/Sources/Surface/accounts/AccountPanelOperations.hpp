#pragma once
// The panel's account operations: what the account views ask of the panel
// model, with their guards in order, what they hand to the account
// controller, and the panel state they keep (the pending removal, the
// expanded card with its anchor in the packing, the add choice and the import
// form, the workspace page, the switch target).
//
// The controller does the real work (sign-in, import, removal, switching)
// and reports through its published state; these operations only gate,
// forward and keep what the panel shows. A refused operation changes nothing
// and says nothing: its reason is the controller's notice or block reason.
// In an isolated runtime nothing reaches the controller.
//
// Main thread only; the panel model must outlive it.

#include "Surface/accounts/AccountPanelRules.hpp"
#include "Surface/decisions/CodexAccountCardPacking.hpp"
#include "Surface/model/PreviewSurfaceModel.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

class AccountPanelOperations {
public:
    // Installs the account presentations the surface closes itself
    // (the model's presentation hooks) until destroyed.
    explicit AccountPanelOperations(PreviewSurfaceModel& model);
    ~AccountPanelOperations();
    AccountPanelOperations(const AccountPanelOperations&) = delete;
    AccountPanelOperations& operator=(const AccountPanelOperations&) = delete;

    // Called after every change of the state below.
    std::function<void()> onChange;

    // ---- removal ----
    void requestAccountRemoval(const std::string& seatID);
    void cancelAccountRemoval();
    void confirmRemoveAccount();
    const std::optional<std::string>& accountToRemove() const noexcept { return accountToRemove_; }
    std::optional<std::string> accountRemovalTargetName() const;

    // ---- add and import ----
    bool canImportAccount() const;
    bool importAccount(const std::string& text);
    void addAccount();
    void setAddPresented(bool presented);
    bool addPresented() const noexcept { return addPresented_; }
    void setImportPresented(bool presented);
    bool importPresented() const noexcept { return importPresented_; }
    // An account dialog holds the accounts: a removal waiting for its
    // answer, the import form or the add choice.
    bool accountInteractionPresented() const noexcept;
    void closeImport();
    void updateLogin(const std::string& seatID);
    // Opens the add choice on the workspace when the rules allow it.
    void openWorkspaceAccountAdd();
    // The overview's add tile: collapses the expanded card and opens the add
    // choice, unless the tile is disabled.
    void openOverviewAdd();

    // ---- switching ----
    void selectAccount(const std::string& seatID);
    const std::optional<std::string>& switchTarget() const noexcept { return switchTarget_; }
    void setSwitchTarget(std::optional<std::string> target);

    // ---- expansion ----
    void expandAccount(const std::string& seatID, std::optional<CodexAccountCardSlot> displayedSlot);
    // An overview card asks to expand: only while its page is eligible and
    // the panel admits interaction.
    void expandOverviewCard(const std::string& seatID);
    void collapseAccount(const std::optional<std::string>& seatID);
    const std::optional<std::string>& expandedAccountID() const noexcept { return expandedAccountID_; }
    // The card the accounts overview scrolls to once: the one the user last
    // expanded there, until the page has scrolled to it.
    const std::optional<std::string>& overviewScrollEntry() const noexcept { return overviewScrollEntry_; }
    void clearOverviewScrollEntry();
    std::optional<CodexAccountCardSlot> expandedAccountSlot() const;
    CodexAccountCardPacking cardPacking() const;
    // The overview grid's width: the panel model's account grid width,
    // which follows the panel's room and the page shown.
    double gridWidth() const;
    // Whether the overview grid at its width leaves an expanded card room for
    // its facts and actions; without it no card of the grid expands.
    bool overviewExpansionFits() const noexcept;

    // ---- pages ----
    int pageIndex() const noexcept { return pageIndex_; }
    // The account operation's recovery review over the grid: no paging under it.
    void setRecoveryReviewPresented(bool presented) noexcept { recoveryReviewPresented_ = presented; }
    bool recoveryReviewPresented() const noexcept { return recoveryReviewPresented_; }
    void movePage(int delta);
    // The slots a page of the workspace grid holds at the room it has; the
    // shown page is clamped again to the new count of pages.
    const WorkspaceAccountGridFit& gridFit() const noexcept { return gridFit_; }
    void setGridFit(const WorkspaceAccountGridFit& fit);
    int slotsPerPage() const noexcept { return gridFit_.slotsPerPage(); }

    // ---- actions of a card ----
    // The rules' facts as the panel holds them now.
    AccountPanelFacts facts() const;
    // What the account grid's report reads of the panel, without the room the
    // accounts card would have (a plan of the whole home), which `facts`
    // works out: the report is made again on every frame of a morph.
    struct GridFacts {
        // The grid's pages may be turned (the paging rule).
        bool navigationAvailable = false;
        // A text entry of the surface other than the add choice is open.
        bool textEntryOpen = false;
        bool addChoiceOpen = false;
    };
    GridFacts gridFacts() const;
    std::vector<CodexAccountPanelAction> actions(const std::string& seatID) const;
    // Runs the action `actionID` of the account when it still exists and is
    // enabled now; the workspace gate is checked first.
    void performAction(const std::string& seatID, const std::string& actionID);
    // The compact card's click.
    void activateCard(const std::string& seatID);
    // An action of the expanded overview card: only while the page is
    // eligible, the panel admits interaction, the card is still the expanded
    // one and its account is saved; then the action when it still exists and
    // is enabled now.
    void performExpandedAction(const std::string& seatID, const std::string& actionID);

    // ---- account management ----
    // Where "Manage" leads from here (accountManagementDestination); the
    // page is opened through `openPage`.
    std::function<void(const std::string&)> openPage;
    void openAccountManagement();
    // What the expanded accounts card of the workspace home shows.
    const std::string& workspaceInlineRoute() const noexcept { return inlineRoute_; }
    // The pool notice's "settings": the home's accounts card, expanded on
    // its settings route, where the pool is switched on.
    void openPoolSettings();
    // The card's tab row chooses the route.
    void setWorkspaceInlineRoute(const std::string& route);

    // Follows a new account state from the controller.
    void accountStateChanged();

private:
    bool isolated() const;
    ZudoRerazAccountController* controller() const;
    std::vector<std::string> savedAccountIDs() const;
    void changed();
    void setAccountToRemove(std::optional<std::string> seatID);
    // Opens or closes the import form and tells the controller; the caller
    // announces the change.
    void presentImport(bool presented);
    void setExpanded(std::optional<std::string> seatID);
    void run(const CodexAccountPanelAction& action, const std::string& seatID);

    struct ExpansionAnchor {
        std::string accountID;
        std::vector<std::string> accountIDs;
        CodexAccountCardSlot slot;
    };

    PreviewSurfaceModel& model_;
    std::optional<std::string> accountToRemove_;
    std::optional<std::string> expandedAccountID_;
    std::optional<std::string> overviewScrollEntry_;
    std::optional<ExpansionAnchor> anchor_;
    std::optional<std::string> switchTarget_;
    bool addPresented_ = false;
    bool importPresented_ = false;
    int pageIndex_ = 0;
    bool recoveryReviewPresented_ = false;
    WorkspaceAccountGridFit gridFit_;
    std::string inlineRoute_ = "summary";
    void expandAccountsModule();
    std::vector<std::string> lastAccountIDs_;
};

} // namespace tessory::app
