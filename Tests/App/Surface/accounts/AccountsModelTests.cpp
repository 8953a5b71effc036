// The panel's account operations and the sub-model the views read, over the
// real controller on the controller's harness. Faults caught: a removal
// confirmed while the controller is busy or for nothing, a confirmation that
// closes although the controller kept the account, an anchor offered after
// the accounts changed, pages moved past the last one, an import accepted in
// the clipboard-only run, and views re-bound although nothing they show
// changed.

#include "App/AccountController/support/HarnessController.hpp"
#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "App/Surface/support/AccountGridRoom.hpp"
#include "AccountController/jsonimport/ImportConfirmation.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "CodexAccounts/transport/ZudoRerazUsage.hpp"
#include "Surface/accounts/AccountsModel.hpp"
#include "Surface/decisions/CodexAccountCardPacking.hpp"
#include "Surface/decisions/HomeBodyRoom.hpp"
#include "Surface/decisions/WorkspaceArrangementProtection.hpp"
#include "TessoryAppBoundary/accounts/CodexPlanPresentation.hpp"
#include "TessoryFoundation/workspace/WorkspaceViewportPlan.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <QColor>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

namespace tessory::app {
namespace {

using boundary::SurfaceStage;
using tessory::testing::ControllerHarness;

class AccountsModelTests : public ::testing::Test {
protected:
    ControllerHarness harness;
    std::unique_ptr<PreviewSurfaceModel> model;
    std::unique_ptr<AccountsModel> accounts;

    // Counts the refresh passes the controller begins from now on.
    std::shared_ptr<int> countRefreshPasses() {
        auto passes = std::make_shared<int>(0);
        auto refreshing = std::make_shared<bool>(false);
        model->addChangeObserver([this, passes, refreshing] {
            const bool now = model->zudoRerazState().phase == ZudoRerazSurfaceState::Phase::refreshing;
            *passes += now && !*refreshing;
            *refreshing = now;
        });
        return passes;
    }

    void start(int saved, bool isolated = false,
               const std::function<void(std::vector<ZudoRerazAccount>&)>& edit = {}) {
        auto seeded = tessory::testing::savedAccounts(saved);
        if (edit) edit(seeded);
        harness.seedAccounts(seeded);
        // Every quota read fails at once, so no refresh keeps the controller busy.
        harness.transport->answerAlways(
            tessory::testing::TransportCall::usage,
            tessory::testing::TransportAnswer::failure(ZudoRerazError(ZudoRerazError::Case::unavailable)));
        harness.preferences.defaults()->set("codexLivePluginEnabled", platform::UserDefaultsValue::boolean(true));
        PreviewRuntimeDependencies runtime;
        runtime.makeZudoReraz = [this] { return tessory::testing::makeHarnessController(harness); };
        runtime.isolatedClipboard = isolated;
        runtime.scheduler = &harness.runtime.scheduler;
        runtime.tasks = &harness.runtime.runtime;
        model = std::make_unique<PreviewSurfaceModel>(boundary::PreviewSurfaceState::initial(), nullptr, nullptr,
                                                      std::move(runtime));
        model->setProductLanguage(product::ProductLanguage::simplifiedChinese);
        accounts = std::make_unique<AccountsModel>(*model);
        model->addChangeObserver([this] { accounts->refresh(); });
        harness.drain();
        accounts->refresh();
    }

    AccountPanelOperations& operations() { return accounts->operations(); }
    std::string seat(int index) { return model->codexAccountsDisplay().savedAccounts().at(index).id; }
    // The panel's motion as it reports it drawn: that stage, that far open.
    void drawnAt(double expansion, SurfaceStage stage = SurfaceStage::controlCenter, bool visible = true) {
        boundary::SurfaceRenderedMotionValue motion;
        motion.targetStage = stage;
        motion.isVisible = visible;
        motion.expansion = expansion;
        model->renderedMotion().update(motion);
        accounts->activityChanged();
    }
    // The grid's asks are queued calls: a test that delivers them needs an
    // application, its own where the program has none yet.
    void needsEventLoop() {
        if (QCoreApplication::instance() == nullptr) application_ = std::make_unique<QCoreApplication>(argc_, nullptr);
    }

private:
    int argc_ = 0;
    std::unique_ptr<QCoreApplication> application_;
};

TEST_F(AccountsModelTests, TheCardsAndPageFollowTheSavedAccounts) {
    start(2);
    ASSERT_EQ(accounts->cards().size(), 2);
    EXPECT_EQ(accounts->cards()[0].toMap().value("id").toString().toStdString(), seat(0));
    const auto slotList = accounts->pageSlots();
    ASSERT_EQ(slotList.size(), 6);
    EXPECT_EQ(slotList[1].toMap().value("account").toInt(), 1);
    EXPECT_EQ(slotList[2].toMap().value("account").toInt(), -1);
    EXPECT_EQ(slotList[2].toMap().value("hint").toString(), QStringLiteral("右键管理"));
    EXPECT_TRUE(slotList[3].toMap().value("hint").toString().isEmpty()) << "one hint, on the first empty slot";
    EXPECT_TRUE(accounts->header().value("poolEnabled").toBool());
    EXPECT_FALSE(accounts->header().value("pagerVisible").toBool());

    int cards = 0;
    int header = 0;
    QObject::connect(accounts.get(), &AccountsModel::cardsChanged, [&] { ++cards; });
    QObject::connect(accounts.get(), &AccountsModel::headerChanged, [&] { ++header; });
    accounts->refresh();
    EXPECT_EQ(cards, 0) << "nothing changed, nothing re-binds";
    EXPECT_EQ(header, 0);
    operations().requestAccountRemoval(seat(1));
    EXPECT_GE(cards, 1) << "the card shows its confirmation";
}

// The card's reset word follows the product language like every other text.
// Switching the account pool off closes the expanded card the way a
// collapse does: the removal it was asking for is no longer pending.
TEST_F(AccountsModelTests, SwitchingThePoolOffCollapsesTheCardWithItsPendingRemoval) {
    start(3);
    operations().expandAccount(seat(0), std::nullopt);
    operations().requestAccountRemoval(seat(1));
    ASSERT_TRUE(model->workspaceFacts().accountRemovalPending);
    ASSERT_TRUE(model->setLivePluginEnabled(false));
    harness.drain();
    EXPECT_FALSE(operations().expandedAccountID());
    EXPECT_FALSE(model->accountCardExpanded());
    EXPECT_EQ(operations().accountToRemove(), std::nullopt);
    EXPECT_FALSE(model->workspaceFacts().accountRemovalPending) << "the panel no longer holds for a removal";
    ASSERT_TRUE(model->setLivePluginEnabled(true));
    harness.drain();
    EXPECT_FALSE(operations().expandedAccountID()) << "switching it on again leaves every card collapsed";
}

TEST_F(AccountsModelTests, TheCardsResetWordIsInTheProductLanguage) {
    start(1);
    EXPECT_EQ(accounts->cards()[0].toMap().value("resetWord").toString(), QStringLiteral("重置 "));
    model->setProductLanguage(product::ProductLanguage::english);
    accounts->refresh();
    EXPECT_EQ(accounts->cards()[0].toMap().value("resetWord").toString(), QStringLiteral("Reset "));
}

TEST_F(AccountsModelTests, ARemovalIsAskedConfirmedAndClosedByTheController) {
    start(2);
    const auto first = seat(0);
    operations().requestAccountRemoval(first);
    ASSERT_EQ(operations().accountToRemove(), first);
    const auto card = accounts->cards()[0].toMap();
    EXPECT_TRUE(card.value("confirming").toBool());
    const auto actions = card.value("actions").toList();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0].toMap().value("id").toString(), QStringLiteral("tessory.account.remove.confirm"));

    accounts->confirmRemoval(QString::fromStdString(seat(1)));
    EXPECT_EQ(operations().accountToRemove(), first) << "a confirmation for another card does nothing";
    accounts->confirmRemoval(QString::fromStdString(first));
    harness.drain();
    EXPECT_FALSE(operations().accountToRemove());
    ASSERT_EQ(model->codexAccountsDisplay().savedAccounts().size(), 1u);
    EXPECT_NE(seat(0), first);
    EXPECT_EQ(accounts->cards().size(), 1);
}

// The compact card's removal confirmation draws its two buttons at the
// grid's measures: at least 15 units high with corners of 3 points at any
// scale, the label at 7.5 units (never under the readable floor), delete in
// red on a red plate of 0.13 and cancel on a white plate of 0.12.
TEST_F(AccountsModelTests, TheCompactConfirmationsButtonsTakeTheGridsMeasures) {
    start(2);
    for (const auto& [language, label] : {std::pair{product::ProductLanguage::simplifiedChinese, 10.0},
                                          std::pair{product::ProductLanguage::english, 9.0}}) {
        model->setProductLanguage(language);
        accounts->refresh();
        const auto fit = accounts->gridFit();
        SCOPED_TRACE(label);
        const double scale = fit.value("scale").toDouble();
        ASSERT_GT(scale, 0);
        EXPECT_DOUBLE_EQ(fit.value("buttonHeight").toDouble(), 15 * scale);
        EXPECT_DOUBLE_EQ(fit.value("buttonRadius").toDouble(), 3);
        EXPECT_DOUBLE_EQ(fit.value("button").toDouble(), std::round(std::max(7.5 * scale, label)));
        EXPECT_DOUBLE_EQ(fit.value("deletePlate").toDouble(), 0.13);
        EXPECT_DOUBLE_EQ(fit.value("deleteText").toDouble(), 0.9);
        EXPECT_DOUBLE_EQ(fit.value("cancelPlate").toDouble(), 0.12);
    }
}

TEST_F(AccountsModelTests, TheExpandedCardGoesWithItsAccountAndWithTheControlCentre) {
    start(3);
    const auto removed = seat(1);
    operations().expandAccount(removed, std::nullopt);
    ASSERT_TRUE(model->accountCardExpanded());
    operations().requestAccountRemoval(removed);
    accounts->confirmRemoval(QString::fromStdString(removed));
    harness.drain();
    ASSERT_EQ(model->codexAccountsDisplay().savedAccounts().size(), 2u);
    EXPECT_FALSE(operations().expandedAccountID()) << "the vanished account's card is dropped";
    EXPECT_FALSE(model->accountCardExpanded());

    // The surface itself closes the card: leaving the control centre.
    model->apply(boundary::SurfaceRequest::request(SurfaceStage::controlCenter),
                 boundary::SurfaceMotionPreference::reduceMotion, model->presentation());
    operations().expandAccount(seat(0), std::nullopt);
    ASSERT_EQ(operations().expandedAccountID(), seat(0));
    model->apply(boundary::SurfaceRequest::request(SurfaceStage::presence),
                 boundary::SurfaceMotionPreference::reduceMotion, model->presentation());
    EXPECT_FALSE(operations().expandedAccountID());
    // And going off screen.
    model->apply(boundary::SurfaceRequest::request(SurfaceStage::controlCenter),
                 boundary::SurfaceMotionPreference::reduceMotion, model->presentation());
    model->setProductSurfaceVisible(true);
    operations().expandAccount(seat(0), std::nullopt);
    model->setProductSurfaceVisible(false);
    EXPECT_FALSE(operations().expandedAccountID());
}

TEST_F(AccountsModelTests, AnExpansionAnchorHoldsOnlyWhileTheAccountsStayInOrder) {
    start(3);
    tessory::testing::giveAccountGridWidth(*model, 400);
    operations().expandAccount(seat(2), std::nullopt);
    ASSERT_EQ(operations().expandedAccountID(), seat(2));
    // Its cell before expanding, taken from the panel's own packing; the grid
    // centres the block on it.
    EXPECT_EQ(operations().expandedAccountSlot(), (CodexAccountCardSlot{2, 0, 1, 1}));
    EXPECT_EQ(operations().cardPacking().cardSlots[2], (CodexAccountCardSlot{1, 0, 3, 2}));
    operations().expandAccount(seat(2), CodexAccountCardSlot{4, 1, 1, 1});
    EXPECT_EQ(operations().expandedAccountSlot(), (CodexAccountCardSlot{2, 0, 1, 1})) << "already expanded";
    operations().collapseAccount(seat(0));
    EXPECT_EQ(operations().expandedAccountID(), seat(2)) << "collapsing another card changes nothing";
    operations().expandAccount("unknown", std::nullopt);
    EXPECT_EQ(operations().expandedAccountID(), seat(2));

    operations().requestAccountRemoval(seat(0));
    ASSERT_TRUE(operations().accountToRemove());
    operations().collapseAccount(std::nullopt);
    EXPECT_FALSE(operations().expandedAccountID());
    EXPECT_FALSE(operations().expandedAccountSlot());
    EXPECT_FALSE(operations().accountToRemove()) << "a change of the expanded card ends the removal question";
}

TEST_F(AccountsModelTests, PagesMoveWithinTheSavedAccounts) {
    start(13);
    EXPECT_TRUE(accounts->header().value("pagerVisible").toBool());
    EXPECT_EQ(accounts->header().value("pageIndicator").toString(), QStringLiteral("1/3"));
    for (int step = 0; step < 5; ++step) accounts->movePage(1);
    EXPECT_EQ(operations().pageIndex(), 2);
    EXPECT_EQ(accounts->header().value("pageIndicator").toString(), QStringLiteral("3/3"));
    EXPECT_TRUE(accounts->header().value("nextDisabled").toBool());
    const auto slotList = accounts->pageSlots();
    EXPECT_EQ(slotList[0].toMap().value("account").toInt(), 12);
    EXPECT_EQ(slotList[1].toMap().value("hint").toString(), QStringLiteral("右键管理"));
    // The shown page's card offers its actions' menu, whatever page it is on.
    EXPECT_FALSE(slotList[0].toMap().value("card").toMap().value("actions").toList().isEmpty());
    accounts->movePage(-9);
    EXPECT_EQ(operations().pageIndex(), 0);
    EXPECT_FALSE(accounts->pageSlots()[5].toMap().value("card").toMap().value("actions").toList().isEmpty());
}

// An update installation that takes its lease collapses the expanded card,
// which stays collapsed: expanding is refused while it installs.
TEST_F(AccountsModelTests, AnInstallationCollapsesTheExpandedCard) {
    start(2);
    model->apply(boundary::SurfaceRequest::request(SurfaceStage::controlCenter),
                 boundary::SurfaceMotionPreference::reduceMotion, model->presentation());
    model->setProductSurfaceVisible(true);
    operations().expandAccount(seat(0), std::nullopt);
    ASSERT_EQ(operations().expandedAccountID(), seat(0));
    model->setUpdateInstallationLocked(true);
    EXPECT_FALSE(operations().expandedAccountID());
    operations().expandAccount(seat(0), std::nullopt);
    EXPECT_FALSE(operations().expandedAccountID());
}

// The account grid is as tall as the saved accounts and the add tile need at
// the panel's grid width (the panel's width less its insets and the rail),
// and no taller than the largest panel leaves it.
TEST_F(AccountsModelTests, TheGridIsAsTallAsItsAccountsAndTheAddTileWithinTheLargestPanel) {
    // At 2000 wide the settings' panel is 1240: a grid 1148 wide, nine
    // columns of (1148 - 80) / 9; at 530 wide, 438: six of (438 - 50) / 6.
    const double wideTile = (1148.0 - 80) / 9;
    const double narrowTile = (438.0 - 50) / 6;
    const struct {
        const char* name;
        int saved;
        double maximumWidth;
        double roomBelowTheCap; // the height the cap leaves the grid, or 0 for room enough
        double height;
    } rows[] = {
        {"no account: the add tile alone", 0, 2000, 0, wideTile + 28 + 16},
        {"two accounts and the add tile in one row", 2, 2000, 0, wideTile + 28 + 16},
        {"six accounts size the grid for seven items: a second row", 6, 530, 0, 2 * (narrowTile + 28) + 10 + 16},
        {"twelve accounts in two rows of nine", 12, 2000, 0, 2 * (wideTile + 28) + 10 + 16},
        {"a panel too low for them: the cap", 12, 2000, 150, 150},
        {"a panel with no room at all: 1", 12, 2000, -40, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows add accounts in order: the harness keeps those seeded before.
        accounts.reset();
        model.reset();
        start(row.saved);
        ASSERT_EQ(model->codexAccountsDisplay().savedAccounts().size(), static_cast<std::size_t>(row.saved));
        model->setProductPage("settings");
        model->updateWorkspaceAvailableSize(row.maximumWidth, 2000);
        ASSERT_DOUBLE_EQ(model->productExpandedSurfaceWidth(), row.maximumWidth < 1240 ? row.maximumWidth : 1240);
        if (row.roomBelowTheCap != 0) {
            // The panel less its header and margins (20 + 45 + 25 + 36) and
            // the utility row leaves the grid that much.
            model->updateWorkspaceAvailableSize(row.maximumWidth,
                                                126 + model->workspaceUtilityHeight() + row.roomBelowTheCap);
        }
        EXPECT_NEAR(model->workspaceAccountGridHeight(), row.height, 1e-9);
    }
}

// The home grows for the grid's two rows only as far as the largest panel
// leaves the grid below its header, the utility row and what the accounts
// area shows above the grid.
TEST_F(AccountsModelTests, TheHomeGrowsForTheGridOnlyWithinTheLargestPanel) {
    start(2);
    model->updateWorkspaceAvailableSize(1256, 800);
    const double tall = model->workspaceAccountGridHeight(WorkspaceAccountGridFit::kReferenceHeight);
    EXPECT_DOUBLE_EQ(tall, WorkspaceAccountGridFit::kReferenceHeight) << "room enough: the grid's own height";
    // A narrow panel whose room leaves the grid 150 high, and lets the home
    // grow by more than the grid's 176 would ask.
    model->updateWorkspaceAvailableSize(748, 800);
    const double low = 20 + 45 + 25 + 36 + model->workspaceUtilityHeight() + 150;
    model->updateWorkspaceAvailableSize(748, low);
    ASSERT_DOUBLE_EQ(model->workspaceAccountGridHeight(WorkspaceAccountGridFit::kReferenceHeight), 150);
    ASSERT_GT(low - 427, WorkspaceAccountGridFit::kReferenceHeight - 120 + HomeBodyRoom::kMargin);
    // The grid asks once the views' update is over: a queued call.
    needsEventLoop();
    accounts->setGridRoom(224, 120);
    QCoreApplication::sendPostedEvents();
    EXPECT_DOUBLE_EQ(model->homeBodyAllowance(), 150 - 120 + HomeBodyRoom::kMargin)
        << "the grow asked for the capped height, not the grid's 176";
}

// The home's narrow plan gives its lower row of compact cards whatever height
// the body has: 240 of the body's own 402, 423 of a body grown to 700. The
// body grows only for the room of the accounts card at rest where the plan
// put it with nothing else expanded: the frames the card passes through
// while it glides, and a card another module's detail squeezes, ask for
// nothing, and the home stays at its own height, so do its cards.
TEST_F(AccountsModelTests, OnlyTheRoomOfAnAccountsCardAtRestInItsPlanGrowsTheHome) {
    using Plan = foundation::WorkspaceViewportPlan;
    foundation::WorkspaceLayoutCounts counts;
    counts.pluginCount = 1;
    counts.accountItemCount = 6;
    counts.pinnedAppCount = 2;
    const auto narrow = foundation::WorkspaceLayout::dashboard(530, counts, {true, true, true, true});
    foundation::WorkspaceModuleSet enabled;
    for (const auto module : foundation::WorkspaceModuleOrder::defaultModules()) enabled.insert(module);
    const auto board = foundation::WorkspaceModuleOrder::unifiedChatGPTBoard(enabled);
    struct Height {
        double planned;
        double lowerRow;
    };
    for (const auto& each : {Height{402, 240}, Height{700, 688.0 - 688.0 * 150 / 390}}) {
        const Plan plan(narrow, each.planned, foundation::WorkspaceModuleOrder(std::nullopt), board, std::nullopt);
        ASSERT_EQ(plan.mode, Plan::Mode::smart) << each.planned;
        const auto* accountsFrame = plan.frames.find(foundation::WorkspaceModule::accounts);
        const auto* clipboardFrame = plan.frames.find(foundation::WorkspaceModule::clipboard);
        ASSERT_TRUE(accountsFrame && clipboardFrame);
        EXPECT_EQ(*plan.presentations.find(foundation::WorkspaceModule::clipboard), Plan::Presentation::compact);
        EXPECT_NEAR(accountsFrame->absoluteHeight(), each.lowerRow, 0.01) << "planned " << each.planned;
        EXPECT_NEAR(clipboardFrame->absoluteHeight(), each.lowerRow, 0.01) << "planned " << each.planned;
    }

    start(2);
    needsEventLoop();
    model->updateWorkspaceAvailableSize(1256, 900);
    const double grid = WorkspaceAccountGridFit::kReferenceHeight;
    ASSERT_DOUBLE_EQ(model->workspaceAccountGridHeight(grid), grid);
    struct Room {
        const char* what;
        std::optional<WorkspaceModule> expanded;
        bool atRest;
        double allowance;
    };
    for (const auto& room : {
             Room{"squeezed by the notes' detail", WorkspaceModule::notes, true, 0},
             Room{"gliding back from it", std::nullopt, false, 0},
             Room{"gliding while the accounts expand", WorkspaceModule::accounts, false, 0},
             Room{"at rest, the accounts expanded", WorkspaceModule::accounts, true, grid - 62 + HomeBodyRoom::kMargin},
             Room{"at rest, nothing expanded", std::nullopt, true, grid - 62 + HomeBodyRoom::kMargin},
         }) {
        SCOPED_TRACE(room.what);
        model->setProductSurfaceVisible(false);
        model->setProductSurfaceVisible(true);
        ASSERT_DOUBLE_EQ(model->homeBodyAllowance(), 0);
        model->updateWorkspaceFacts([&](WorkspaceNavigationFacts& f) { f.expandedModule = room.expanded; });
        accounts->setGridRoom(315.5, 62, 0, room.atRest);
        QCoreApplication::sendPostedEvents();
        EXPECT_DOUBLE_EQ(model->homeBodyAllowance(), room.allowance);
        EXPECT_EQ(operations().gridFit().rows, 1) << "the grid fits the room it has, asked for or not";
    }
    model->updateWorkspaceFacts([](WorkspaceNavigationFacts& f) { f.expandedModule.reset(); });
}

// The notice under the grid is measured apart from the grid's room: the home
// grows for its lines while it shows and gives them back once it goes, and the
// grid's own ask is for the room it has without the notice. While the home
// can grow, the grid keeps its two rows meanwhile; where it cannot, the
// notice's lines come off the grid's room.
TEST_F(AccountsModelTests, TheHomeGrowsForTheGridsNoticeOnlyWhileItShows) {
    start(2);
    needsEventLoop();
    const double grid = WorkspaceAccountGridFit::kReferenceHeight;
    model->updateWorkspaceAvailableSize(1256, 800);
    ASSERT_DOUBLE_EQ(model->workspaceAccountGridHeight(grid), grid);
    // The grid has its room, less the notice's 19.
    accounts->setGridRoom(224, grid + 4 - 19, 19);
    QCoreApplication::sendPostedEvents();
    EXPECT_DOUBLE_EQ(model->homeBodyAllowance(), 19 - 4 + HomeBodyRoom::kMargin) << "room for the notice's line";
    EXPECT_EQ(operations().gridFit().rows, 2) << "the grid keeps its rows while the home grows";
    // Grown for it: the grid has its two rows under the notice.
    accounts->setGridRoom(224, grid + HomeBodyRoom::kMargin, 19);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(operations().gridFit().rows, 2);
    EXPECT_DOUBLE_EQ(model->homeBodyAllowance(), 19 - 4 + HomeBodyRoom::kMargin);
    // The notice goes: the home is back at its own height.
    accounts->setGridRoom(224, grid + HomeBodyRoom::kMargin + 19, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_DOUBLE_EQ(model->homeBodyAllowance(), 0);

    // A screen that lets the home grow by 5 only: the grid gives up a row
    // for the notice, and the home grows as far as it may.
    model->setProductSurfaceVisible(false);
    model->setProductSurfaceVisible(true);
    model->updateWorkspaceAvailableSize(1256, 427 + 5);
    const double low = model->workspaceAccountGridHeight(grid);
    accounts->setGridRoom(224, low + 4 - 19, 19);
    QCoreApplication::sendPostedEvents();
    EXPECT_DOUBLE_EQ(model->homeBodyAllowance(), 5);
    EXPECT_EQ(operations().gridFit().rows, 1) << "the notice's line comes off the grid's room";
    accounts->setGridRoom(224, low + 4 + 5, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_DOUBLE_EQ(model->homeBodyAllowance(), 0) << "the notice gone, so is its room";
}

// Each growth of the home reaches the views that read the panel's facts: the
// home's height follows the allowance its facts publish, so a grant kept
// unannounced leaves the card at its old height until some other change
// happens to be published (the import form then never gets its room).
TEST_F(AccountsModelTests, EachGrowthOfTheHomeIsPublishedToTheViewsAtOnce) {
    start(2);
    needsEventLoop();
    const double grid = WorkspaceAccountGridFit::kReferenceHeight;
    model->updateWorkspaceAvailableSize(1256, 800);
    ASSERT_DOUBLE_EQ(model->workspaceAccountGridHeight(grid), grid);
    // The accounts card in the home's final layout: 300 wide, 200 high and
    // the body's growth.
    model->workspaceHomeAccountsCard = [](double allowance) {
        return std::optional(HomeBodyRoom::CardSize{300, 200 + allowance});
    };
    // The import form shows as the panel tells it.
    model->naturalModalSource = [this] {
        return PreviewSurfaceModel::NaturalModalFacts{.jsonPresented = operations().importPresented()};
    };
    std::optional<double> published;
    const auto observer = model->addChangeObserver([&] { published = model->homeBodyAllowance(); });
    struct Growth {
        const char* asker;
        std::function<void()> ask;
        double allowance;
    };
    const std::vector<Growth> growths{
        {"the grid, as it was measured", [&] { accounts->setGridRoom(224, grid - 30); },
         30 + HomeBodyRoom::kMargin},
        {"the grid, in its final card", [&] { accounts->setGridRoom(224, grid - 30, 0, true, 300, 200); },
         30 + HomeBodyRoom::kMargin},
        {"the notice under the grid", [&] { accounts->setGridRoom(224, grid + 4 - 19, 19); },
         19 - 4 + HomeBodyRoom::kMargin},
        {"the import form", [&] { accounts->reportCardRoom(305, 222.5); }, 305 - 222.5 + HomeBodyRoom::kMargin},
    };
    for (const auto& growth : growths) {
        SCOPED_TRACE(growth.asker);
        model->setProductSurfaceVisible(false);
        model->setProductSurfaceVisible(true);
        if (std::string_view(growth.asker) == "the import form") accounts->openImport();
        QCoreApplication::sendPostedEvents();
        ASSERT_DOUBLE_EQ(model->homeBodyAllowance(), 0);
        published.reset();
        growth.ask();
        QCoreApplication::sendPostedEvents();
        EXPECT_DOUBLE_EQ(model->homeBodyAllowance(), growth.allowance);
        EXPECT_EQ(published, std::optional(growth.allowance)) << "the views were told of the growth";
    }
    accounts->closeImport();
    model->removeChangeObserver(observer);
    model->naturalModalSource = {};
}

// A new list of the accounts limits the stored page to its pages: with the
// last page's only account removed the grid stands on the page before, and a
// move counts from there.
TEST_F(AccountsModelTests, TheStoredPageFollowsTheAccountsThatRemain) {
    start(13);
    accounts->movePage(2);
    ASSERT_EQ(operations().pageIndex(), 2);
    const auto removed = seat(12);
    operations().requestAccountRemoval(removed);
    accounts->confirmRemoval(QString::fromStdString(removed));
    harness.drain();
    accounts->refresh();
    ASSERT_EQ(model->codexAccountsDisplay().savedAccounts().size(), 12u);
    EXPECT_EQ(operations().pageIndex(), 1);
    EXPECT_EQ(accounts->header().value("pageIndicator").toString(), QStringLiteral("2/2"));
    EXPECT_EQ(accounts->pageSlots()[0].toMap().value("account").toInt(), 6);
    accounts->movePage(1);
    EXPECT_EQ(operations().pageIndex(), 1) << "already on the last page";
    accounts->movePage(-1);
    EXPECT_EQ(operations().pageIndex(), 0);
}

// A form, a removal question, the quit question, a text entry elsewhere or
// another page holds the grid on its page, and the page buttons say so; once
// it is answered the pages move again.
TEST_F(AccountsModelTests, PagesHoldStillWhileAFormARemovalOrTheQuitQuestionIsOpen) {
    struct Case {
        const char* name;
        std::function<void()> hold;
        std::function<void()> release;
    };
    start(13);
    for (const auto& c : std::vector<Case>{
             // A closed form has the accounts read again; the read ends
             // before the next case asks for a removal.
             {"import form", [&] { accounts->openImport(); },
              [&] {
                  accounts->closeImport();
                  harness.drain();
              }},
             {"removal question", [&] { operations().requestAccountRemoval(seat(0)); },
              [&] { accounts->cancelRemoval(QString::fromStdString(seat(0))); }},
             {"quit question",
              [&] {
                  UserQuitConfirmation quit;
                  quit.request();
                  model->setUserQuitConfirmation(quit);
              },
              [&] { model->setUserQuitConfirmation(UserQuitConfirmation{}); }},
             // The user card expanded holds its profile's fields: a text entry.
             {"user card expanded",
              [&] { model->updateWorkspaceFacts([](WorkspaceNavigationFacts& f) { f.expandedModule = WorkspaceModule::user; }); },
              [&] { model->updateWorkspaceFacts([](WorkspaceNavigationFacts& f) { f.expandedModule.reset(); }); }},
             {"another page", [&] { model->setProductPage("settings"); }, [&] { model->setProductPage("home"); }},
         }) {
        SCOPED_TRACE(c.name);
        accounts->movePage(-9);
        ASSERT_EQ(operations().pageIndex(), 0);
        c.hold();
        accounts->refresh();
        EXPECT_TRUE(accounts->header().value("nextDisabled").toBool());
        accounts->movePage(1);
        EXPECT_EQ(operations().pageIndex(), 0);
        c.release();
        accounts->refresh();
        EXPECT_FALSE(accounts->header().value("nextDisabled").toBool());
        accounts->movePage(1);
        EXPECT_EQ(operations().pageIndex(), 1);
    }
}

// A removal waiting for its answer and the add choice hold the accounts as
// the import form does: each counts as an account dialog, so the pool
// notice's "设置" and "管理" do nothing while it shows; with none shown both
// lead to their route in the expanded accounts card.
TEST_F(AccountsModelTests, EachAccountDialogHoldsTheAccountsAsTheImportFormDoes) {
    struct Case {
        const char* name;
        std::function<void()> hold;
        std::function<void()> release;
        bool presented;
    };
    start(3);
    model->setProductPage("home");
    const std::vector<Case> cases{
        {"nothing shown", [] {}, [] {}, false},
        {"removal question", [&] { operations().requestAccountRemoval(seat(1)); },
         [&] { operations().cancelAccountRemoval(); }, true},
        {"add choice", [&] { operations().setAddPresented(true); }, [&] { operations().setAddPresented(false); }, true},
        {"import form", [&] { accounts->openImport(); },
         [&] {
             accounts->closeImport();
             harness.drain();
         },
         true},
    };
    const auto collapse = [&] {
        operations().setWorkspaceInlineRoute("summary");
        model->updateWorkspaceFacts([](WorkspaceNavigationFacts& f) { f.expandedModule.reset(); });
        accounts->refresh();
    };
    for (const bool poolOn : {false, true}) {
        ASSERT_TRUE(model->setLivePluginEnabled(poolOn));
        harness.drain();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (poolOn ? ", pool on" : ", pool off"));
            collapse();
            c.hold();
            accounts->refresh();
            EXPECT_EQ(operations().accountInteractionPresented(), c.presented);
            EXPECT_EQ(operations().facts().accountInteractionPresented, c.presented);
            if (poolOn)
                accounts->openAccountManagement();
            else
                accounts->enablePool();
            EXPECT_EQ(operations().workspaceInlineRoute(), c.presented ? "summary" : poolOn ? "management" : "settings");
            EXPECT_EQ(model->workspaceExpandedModule() == WorkspaceModule::accounts, !c.presented);
            c.release();
            accounts->refresh();
            EXPECT_FALSE(operations().accountInteractionPresented());
        }
    }
    collapse();
}

// While an update installs or the panel may not be left, paging stops; the
// status refresh waits for the update (the controller refuses a refresh
// then), the discovered login's "continue" too (it starts no sign-in then),
// while a running sign-in can always be cancelled and the discovered
// login's question still answered.
TEST_F(AccountsModelTests, TheCardsButtonsRestWhileAnUpdateInstallsOrThePanelMayNotBeLeft) {
    struct Case {
        const char* name;
        std::function<void(bool)> hold;
        bool refreshHeld;
    };
    start(13);
    for (const auto& c : std::vector<Case>{
             {"update installing", [&](bool on) { model->setUpdateInstallationLocked(on); }, true},
             {"departure blocked",
              [&](bool on) {
                  model->updateWorkspaceFacts([on](WorkspaceNavigationFacts& f) { f.notesBlocksDeparture = on; });
              },
              false},
         }) {
        SCOPED_TRACE(c.name);
        operations().setSwitchTarget(seat(1));
        c.hold(true);
        accounts->refresh();
        const auto held = accounts->header();
        EXPECT_TRUE(held.value("contentLocked").toBool());
        EXPECT_EQ(held.value("refreshEnabled").toBool(), !c.refreshHeld);
        EXPECT_TRUE(held.value("discoveredEnabled").toBool());
        EXPECT_EQ(held.value("discoveredAllowEnabled").toBool(), !c.refreshHeld);
        EXPECT_TRUE(held.value("cancelEnabled").toBool());
        EXPECT_TRUE(held.value("nextDisabled").toBool());
        // What waits for the update says why.
        const QString why = c.refreshHeld ? QStringLiteral("请等待更新安装完成。") : QString();
        EXPECT_EQ(held.value("refreshHelp").toString(), why);
        EXPECT_EQ(held.value("discoveredAllowHelp").toString(), why);
        accounts->refreshAll();
        if (c.refreshHeld) EXPECT_EQ(operations().switchTarget(), seat(1)) << "the refresh is refused";
        else EXPECT_FALSE(operations().switchTarget()) << "the refresh clears the switch target";
        harness.drain();
        c.hold(false);
        operations().setSwitchTarget(seat(1));
        accounts->refresh();
        const auto free = accounts->header();
        EXPECT_FALSE(free.value("contentLocked").toBool());
        EXPECT_TRUE(free.value("refreshEnabled").toBool());
        EXPECT_TRUE(free.value("cancelEnabled").toBool());
        EXPECT_TRUE(free.value("discoveredAllowEnabled").toBool());
        EXPECT_TRUE(free.value("refreshHelp").toString().isEmpty());
        EXPECT_TRUE(free.value("discoveredAllowHelp").toString().isEmpty());
        accounts->refreshAll();
        EXPECT_FALSE(operations().switchTarget()) << "the refresh clears the switch target";
        harness.drain();

        // The overview's "retry save" and "continue" rest as their presses
        // would be refused, with the same reason.
        model->setProductPage("accountOverview");
        accounts->refresh();
        ASSERT_EQ(model->productPage(), "accountOverview");
        const QString reason = c.refreshHeld ? QStringLiteral("请等待更新安装完成。") : QString();
        const auto header = [&] { return accounts->overview().value("header").toMap(); };
        const auto prompts = [&] { return accounts->overview().value("prompts").toMap(); };
        c.hold(true);
        accounts->refresh();
        EXPECT_FALSE(header().value("retryEnabled").toBool());
        EXPECT_EQ(header().value("retryHelp").toString(), reason);
        EXPECT_EQ(prompts().value("discoveredAllowEnabled").toBool(), !c.refreshHeld);
        EXPECT_EQ(prompts().value("discoveredAllowHelp").toString(), reason);
        c.hold(false);
        accounts->refresh();
        EXPECT_TRUE(header().value("retryEnabled").toBool());
        EXPECT_TRUE(header().value("retryHelp").toString().isEmpty());
        EXPECT_TRUE(prompts().value("discoveredAllowEnabled").toBool());
        EXPECT_TRUE(prompts().value("discoveredAllowHelp").toString().isEmpty());
        model->setProductPage("home");
        accounts->refresh();
    }
}

// The home's header shows the switch it started until its own menu opens
// the application or retries a save; the overview's buttons for the same
// leave it standing.
TEST_F(AccountsModelTests, OnlyTheHomesMenuClearsTheSwitchTheHeaderShows) {
    start(3);
    operations().setSwitchTarget(seat(1));
    accounts->openDesktopApplication();
    EXPECT_EQ(operations().switchTarget(), seat(1)) << "the overview's open";
    accounts->retrySave();
    EXPECT_EQ(operations().switchTarget(), seat(1)) << "the overview's retried save";
    harness.drain();
    accounts->performMore(QStringLiteral("tessory.account.workspace-more.open"));
    EXPECT_FALSE(operations().switchTarget()) << "the home menu's open";
    harness.drain();
}

// The status refresh asks the controller for one pass over every saved
// account: a card's request per account would queue a pass behind the first
// for each of the others.
TEST_F(AccountsModelTests, TheStatusRefreshIsOnePassOverEverySavedAccount) {
    using tessory::testing::TransportAnswer;
    using tessory::testing::TransportCall;
    start(3);
    const auto passes = countRefreshPasses();
    const auto before = harness.transport->calls().size();
    harness.transport->stopAnsweringAlways(TransportCall::usage);
    accounts->refreshAll();
    harness.drain();
    harness.transport->waitForCall(TransportCall::usage);
    EXPECT_TRUE(model->zudoRerazState().queuedRefreshSeatIDs.empty()) << "no account waits for a pass of its own";

    const auto failure = TransportAnswer::failure(ZudoRerazError(ZudoRerazError::Case::unavailable));
    harness.transport->answerAlways(TransportCall::usage, failure);
    for (const auto& call : harness.transport->calls()) {
        if (call.state == tessory::testing::TransportCallState::waiting) harness.transport->release(call.sequence, failure);
    }
    harness.drain();
    ASSERT_EQ(model->zudoRerazState().phase, ZudoRerazSurfaceState::Phase::idle);
    EXPECT_EQ(*passes, 1);
    std::set<std::string> read;
    const auto calls = harness.transport->calls();
    for (auto i = before; i < calls.size(); ++i) {
        if (calls[i].call == TransportCall::usage && calls[i].account) read.insert(calls[i].account->seatID());
    }
    EXPECT_EQ(read.size(), 3u) << "the one pass reads every saved account";
}

// Each status refresh ("更新状态") is on exactly when its press makes a pass:
// the home's header rests with its card while an update installs, the panel
// may not be left or the arrangement is unlocked; the overview's keeps to
// the controller, which takes no refresh while an update installs, so it is
// off then and says why, and refreshes while the notes hold the home.
TEST_F(AccountsModelTests, EachStatusRefreshIsOnExactlyWhenItsPressMakesAPass) {
    start(2);
    const auto passes = countRefreshPasses();
    using Facts = WorkspaceNavigationFacts;
    struct Case {
        const char* name;
        std::function<void(bool)> hold;
        bool headerOn;
        bool overviewOn;
        const char* help;
    };
    const Case cases[] = {
        {"nothing held", [](bool) {}, true, true, ""},
        {"an update installing", [&](bool on) { model->setUpdateInstallationLocked(on); }, false, false,
         "请等待更新安装完成。"},
        {"the notes holding the home",
         [&](bool on) { model->updateWorkspaceFacts([on](Facts& f) { f.notesBlocksDeparture = on; }); }, true, true,
         ""},
        {"the arrangement unlocked",
         [&](bool on) { model->updateWorkspaceFacts([on](Facts& f) { f.arrangementUnlocked = on; }); }, false, true,
         ""},
    };
    const struct Place {
        const char* name;
        const char* page;
        std::function<QVariantMap()> header;
        std::function<void()> press;
        bool Case::*on;
    } places[] = {
        {"the home's header", "home", [&] { return accounts->header(); }, [&] { accounts->refreshAll(); },
         &Case::headerOn},
        {"the overview", "accountOverview", [&] { return accounts->overview().value("header").toMap(); },
         [&] { accounts->refreshOverview(); }, &Case::overviewOn},
    };
    for (const auto& place : places) {
        model->setProductPage(place.page);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(place.name) + ", " + c.name);
            c.hold(true);
            accounts->refresh();
            const auto header = place.header();
            const bool on = c.*place.on;
            EXPECT_EQ(header.value("refreshEnabled").toBool(), on);
            // Both say why they wait for an installing update.
            EXPECT_EQ(header.value("refreshHelp").toString(), QString::fromUtf8(c.help));
            const int before = *passes;
            place.press();
            harness.drain();
            EXPECT_EQ(*passes - before, on ? 1 : 0) << "the press made a pass exactly when the button was on";
            c.hold(false);
            accounts->refresh();
        }
    }
}

// The form that updates a login names its account, and one without a name as
// the current account in the panel's language, never by its seat identifier.
TEST_F(AccountsModelTests, TheLoginUpdateNamesItsAccountOrTheCurrentAccount) {
    start(2, false, [](auto& seeded) {
        auto login = tessory::testing::savedLogin(2);
        login.name.clear();
        seeded[1] = login.account();
        seeded[1].name.reset();
        // Only a bound seat takes a login update.
        seeded[1].queueBindingID = tessory::testing::boundAccount(2).queueBindingID;
    });
    std::string nameless;
    for (const auto& account : model->codexAccountsDisplay().savedAccounts()) {
        if (!account.name) nameless = account.id;
    }
    ASSERT_FALSE(nameless.empty()) << "one saved account has no name";
    operations().updateLogin(nameless);
    harness.drain();
    accounts->refresh();
    ASSERT_EQ(model->zudoRerazState().authorizationUpdateSeatID, nameless);
    const auto chinese = accounts->form().value("title").toString();
    EXPECT_TRUE(chinese.contains(QStringLiteral("当前账号"))) << chinese.toStdString();
    EXPECT_FALSE(chinese.contains(QString::fromStdString(nameless))) << chinese.toStdString();
    model->setProductLanguage(product::ProductLanguage::english);
    accounts->refresh();
    const auto english = accounts->form().value("title").toString();
    EXPECT_TRUE(english.contains(QStringLiteral("Current account"))) << english.toStdString();
}

// The controller hears of the import form, whose presence holds back the
// account work it would race (here the update installation's lease): opened
// from the home's add choice it starts without the last attempt's feedback,
// opened again it keeps the feedback of the open form, closed it lets the
// accounts be read again; an isolated run tells the controller nothing.
TEST_F(AccountsModelTests, TheControllerKnowsWhileTheImportFormIsOpen) {
    using tessory::testing::TransportCall;
    start(1);
    auto* controller = model->zudoReraz();
    ASSERT_NE(controller, nullptr);
    ASSERT_FALSE(controller->importFormPresented());
    EXPECT_FALSE(controller->updateInstallationGate().updateInstallationBlockReason());

    // A refused text leaves feedback while no form is open.
    controller->jsonImport().prepareAccountJSON("not json");
    harness.drain();
    ASSERT_TRUE(model->zudoRerazState().importNotice.has_value());
    accounts->openImport();
    harness.drain();
    EXPECT_TRUE(controller->importFormPresented());
    EXPECT_FALSE(model->zudoRerazState().importNotice.has_value()) << "the form opens without the old feedback";
    EXPECT_EQ(controller->updateInstallationGate().updateInstallationBlockReason(), std::string("正在处理账号登录"));
    EXPECT_FALSE(controller->updateInstallationGate().acquireUpdateInstallationLease())
        << "no update installs over an open import form";

    // The open form's own feedback stays when it is opened again.
    EXPECT_FALSE(accounts->submitImport(QStringLiteral("not json")));
    harness.drain();
    ASSERT_TRUE(model->zudoRerazState().importNotice.has_value());
    const auto revision = model->productContentRevision();
    accounts->openImport();
    harness.drain();
    EXPECT_TRUE(model->zudoRerazState().importNotice.has_value()) << "the same value clears nothing";
    EXPECT_GT(model->productContentRevision(), revision) << "but the content is built again";

    const auto reads = harness.transport->callCount(TransportCall::usage);
    accounts->closeImport();
    harness.drain();
    EXPECT_FALSE(controller->importFormPresented());
    EXPECT_FALSE(controller->updateInstallationGate().updateInstallationBlockReason());
    EXPECT_GT(harness.transport->callCount(TransportCall::usage), reads) << "a closed form lets the accounts be read";

    // A login update opens the same form, and the controller hears of it.
    operations().updateLogin(seat(0));
    harness.drain();
    EXPECT_EQ(controller->importFormPresented(), operations().importPresented());

    accounts.reset();
    model.reset();
    harness.restart();
    start(1, true);
    accounts->openImport();
    operations().setImportPresented(true);
    ASSERT_NE(model->zudoReraz(), nullptr);
    EXPECT_FALSE(model->zudoReraz()->importFormPresented()) << "nothing reaches the controller in an isolated run";
}

// The pasted text goes back into the editor only when the service was never
// reached for any row; a mixed batch keeps nothing, so its unreachable row
// must not say the text is kept.
TEST_F(AccountsModelTests, AnUnreachableRowSaysThePastedTextIsKeptOnlyWhenItIsGivenBack) {
    using tessory::testing::TransportAnswer;
    using tessory::testing::TransportCall;
    using tessory::testing::TransportCallState;
    using Kind = ZudoRerazReadFailure::Kind;
    struct Case {
        const char* name;
        bool secondReached;
        bool givenBack;
        std::string_view unreachableText;
    };
    const Case cases[] = {
        {"every row unreachable", false, true, kImportUnreachableResult},
        {"one row added, one unreachable", true, false, kImportUnreachableNotKeptResult},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accounts.reset();
        model.reset();
        harness.restart();
        start(0);
        harness.transport->stopAnsweringAlways(TransportCall::usage);
        accounts->openImport();
        harness.drain();
        std::optional<QString> returned;
        QObject::connect(accounts.get(), &AccountsModel::importFileRead,
                         [&returned](const QString& text, const QString&) { returned = text; });
        const auto first = tessory::testing::savedAccount(1);
        const auto text = QString::fromStdString(
            nlohmann::json::array({tessory::testing::savedLogin(1).authFile(),
                                   tessory::testing::savedLogin(2).authFile()})
                .dump());
        ASSERT_TRUE(accounts->submitImport(text));
        for (int round = 0; round < 64; ++round) {
            harness.drain();
            bool answered = false;
            for (const auto& call : harness.transport->calls()) {
                if (call.state != TransportCallState::waiting) continue;
                answered = true;
                const bool reached = call.call == TransportCall::usage && c.secondReached &&
                    call.account->seatID() != first.seatID();
                if (reached) {
                    ZudoRerazUsage usage;
                    usage.account_id = call.account->accountID;
                    usage.user_id = call.account->userID;
                    usage.plan_type = "pro";
                    harness.transport->release(call.sequence, TransportAnswer::usage(usage));
                } else if (call.call == TransportCall::usage) {
                    harness.transport->release(call.sequence,
                                               TransportAnswer::failure(ZudoRerazReadFailure(Kind::offline)));
                } else if (call.call == TransportCall::profileName || call.call == TransportCall::displayEmail) {
                    harness.transport->release(call.sequence, TransportAnswer::text(std::nullopt));
                } else {
                    harness.transport->release(
                        call.sequence, TransportAnswer::failure(ZudoRerazError(ZudoRerazError::Case::unavailable)));
                }
            }
            if (!answered) break;
        }
        accounts->refresh();
        const auto& rows = model->zudoRerazState().importRows;
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(model->zudoRerazState().phase, ZudoRerazSurfaceState::Phase::idle);
        EXPECT_EQ(rows[0].result, c.unreachableText);
        EXPECT_EQ(rows[1].result, c.secondReached ? std::string(kImportAddedResult) : std::string(c.unreachableText));
        EXPECT_EQ(returned.has_value(), c.givenBack);
        if (c.givenBack && returned) {
            EXPECT_EQ(*returned, text);
        }
    }
}

TEST_F(AccountsModelTests, ImportsAndSwitchesReachTheControllerOnlyWhenAllowed) {
    struct Case {
        const char* name;
        bool isolated;
        bool canImport;
    };
    for (const auto& c : std::vector<Case>{{"normal run", false, true}, {"isolated run", true, false}}) {
        SCOPED_TRACE(c.name);
        accounts.reset();
        model.reset();
        harness.restart();
        start(1, c.isolated);
        EXPECT_EQ(accounts->form().value("canSubmit").toBool(), c.canImport);
        accounts->openImport();
        EXPECT_FALSE(accounts->form().value("confirmEnabled").toBool()) << "nothing typed yet";
        accounts->importEdited(QStringLiteral("not json"));
        EXPECT_EQ(accounts->form().value("confirmEnabled").toBool(), c.canImport);
        // Text that is not JSON is refused, so the form keeps it for the
        // user to correct, and answered in the result area.
        EXPECT_FALSE(accounts->submitImport(QStringLiteral("not json")));
        harness.drain();
        if (c.canImport) {
            EXPECT_FALSE(accounts->form().value("lines").toList().isEmpty());
            EXPECT_TRUE(accounts->form().value("confirmEnabled").toBool()) << "the kept text may be confirmed again";
            // Editing the text drops the refusal's notice.
            accounts->importEdited(QStringLiteral("not json either"));
            harness.drain();
            EXPECT_TRUE(accounts->form().value("lines").toList().isEmpty());
        }
        EXPECT_EQ(operations().importPresented(), !c.isolated);
        accounts->closeImport();
        EXPECT_FALSE(operations().importPresented());
        // The accounts are read again once the form closes; the add choice
        // opens when that read is over.
        harness.drain();
        accounts->openAdd();
        EXPECT_EQ(operations().addPresented(), !c.isolated);
        accounts->signInWithBrowser();
        EXPECT_FALSE(operations().addPresented());
        EXPECT_EQ(model->zudoRerazState().phase == ZudoRerazSurfaceState::Phase::authorizing, !c.isolated);
        accounts->cancelOperation();
        harness.drain();
    }
}

TEST_F(AccountsModelTests, ACardClickSwitchesOnlyWhileTheOpenPanelAdmitsIt) {
    struct Case {
        const char* name;
        SurfaceStage stage;
        bool visible;
        double expansion;
        bool switches;
    };
    for (const auto& c : std::vector<Case>{
             {"panel opening, not yet admitting", SurfaceStage::controlCenter, true, 0.4, false},
             {"panel hidden", SurfaceStage::controlCenter, false, 1, false},
             {"strip only", SurfaceStage::presence, true, 0, false},
             {"panel open", SurfaceStage::controlCenter, true, 1, true},
         }) {
        SCOPED_TRACE(c.name);
        accounts.reset();
        model.reset();
        harness.restart();
        start(2);
        drawnAt(c.expansion, c.stage, c.visible);
        const auto card = accounts->cards().at(1).toMap();
        EXPECT_EQ(card.value("canActivate").toBool(), c.switches);
        accounts->activate(QString::fromStdString(seat(1)));
        EXPECT_EQ(model->zudoRerazState().phase == ZudoRerazSurfaceState::Phase::switching, c.switches);
        EXPECT_EQ(operations().switchTarget() == seat(1), c.switches) << "the header follows the switch it started";
        // Every menu item of the card is closed too.
        for (const auto& action : card.value("actions").toList()) {
            EXPECT_EQ(action.toMap().value("disabled").toBool(), !c.switches) << action.toMap().value("id").toString().toStdString();
        }
    }
}

// A small card's lamp moves only while the panel shows its page, its removal
// confirmation does not cover it and motion is not reduced.
TEST_F(AccountsModelTests, ASmallCardsLampMovesOnlyWhileThePanelShowsIt) {
    struct Case {
        const char* name;
        SurfaceStage stage;
        bool visible;
        bool confirming;
        bool moves;
    };
    for (const auto& c : std::vector<Case>{
             {"panel hidden", SurfaceStage::controlCenter, false, false, false},
             {"strip only", SurfaceStage::presence, true, false, false},
             {"panel open", SurfaceStage::controlCenter, true, false, true},
             {"panel open, card confirming its removal", SurfaceStage::controlCenter, true, true, false},
         }) {
        SCOPED_TRACE(c.name);
        accounts.reset();
        model.reset();
        harness.restart();
        start(1);
        // A quota read that succeeds makes the account's binding healthy: a
        // standby lamp, the one that may glint.
        const auto login = tessory::testing::savedLogin(1);
        const double now = std::chrono::duration<double>(tessory::testing::RuntimeFixture::kStart).count();
        const auto usage = tessory::testing::plusUsage(login, 20, now + 3600);
        harness.transport->answerAlways(tessory::testing::TransportCall::usage,
                                        tessory::testing::TransportAnswer::usage(usage));
        harness.transport->answerAlways(tessory::testing::TransportCall::profileName,
                                        tessory::testing::TransportAnswer::text(std::nullopt));
        accounts->refreshAll();
        harness.drain();
        drawnAt(1, c.stage, c.visible);
        if (c.confirming) operations().requestAccountRemoval(seat(0));
        int lit = 0;
        for (const auto& entry : accounts->cards()) {
            const auto card = entry.toMap();
            const auto lamp = card.value("drawnLamp").toString();
            EXPECT_EQ(lamp, card.value("current").toBool() ? QStringLiteral("running") : card.value("lamp").toString());
            const bool confirming = card.value("confirming").toBool();
            const bool moves = c.moves && !confirming;
            EXPECT_EQ(card.value("animatesRunningLamp").toBool(), moves && lamp == "running") << lamp.toStdString();
            EXPECT_EQ(card.value("standbyMayGlint").toBool(), moves && lamp == "standby") << lamp.toStdString();
            EXPECT_EQ(confirming, c.confirming);
            lit += lamp == "running" || lamp == "standby";
        }
        EXPECT_GT(lit, 0) << "no card has a lamp that could move";
    }
}

TEST_F(AccountsModelTests, AQuotaReadingShowsOnTheCardAndAFailedReadShowsItsState) {
    using tessory::testing::TransportAnswer;
    using tessory::testing::TransportCall;
    const auto login = tessory::testing::savedLogin(1);
    const double now = std::chrono::duration<double>(tessory::testing::RuntimeFixture::kStart).count();
    struct Case {
        const char* name;
        std::optional<double> used;
        double resetIn;
        std::string quota;
        std::string reset;
        bool failed;
    };
    for (const auto& c : std::vector<Case>{
             {"rounded to the nearest percent", 37.4, 90 * 60, "63%", "2H", false},
             {"a half rounds up", 62.5, 26 * 3600, "38%", "2D", false},
             {"minutes", 0, 59, "100%", "1M", false},
             {"failed read", std::nullopt, 0, "", "", true},
         }) {
        SCOPED_TRACE(c.name);
        accounts.reset();
        model.reset();
        harness.restart();
        start(1);
        if (c.used) {
            auto usage = tessory::testing::plusUsage(login, *c.used, now + c.resetIn);
            usage.rate_limit->limit_reached = false;
            harness.transport->answerAlways(TransportCall::usage, TransportAnswer::usage(usage));
        }
        harness.transport->answerAlways(TransportCall::profileName, TransportAnswer::text(std::nullopt));
        accounts->refreshAll();
        harness.drain();
        const auto card = accounts->cards().at(0).toMap();
        if (!c.failed) {
            EXPECT_EQ(card.value("quota").toString().toStdString(), c.quota);
            EXPECT_EQ(card.value("reset").toString().toStdString(), c.reset);
        } else {
            // The reading stays unknown and the card says why.
            EXPECT_EQ(card.value("quota").toString().toStdString(), "未获取");
            EXPECT_EQ(card.value("statusNote").toString().toStdString(), "暂时无法连接授权服务，可以重试。");
        }
    }
}

// The saved sign-ins with the account pool on, in both languages: no account
// saved shows the placeholder alone; an account without a name is listed as
// having none.
struct SavedSignInsCase {
    product::ProductLanguage language;
    const char* placeholder; // with nothing saved
    const char* nameless;    // an account without a name
};
constexpr SavedSignInsCase kSavedSignInsCases[] = {
    {product::ProductLanguage::simplifiedChinese, "尚未添加登录态", "名称未获取"},
    {product::ProductLanguage::english, "No saved sign-ins", "Name unavailable"},
};

TEST_F(AccountsModelTests, WithNothingSavedTheSavedSignInsShowThePlaceholderAlone) {
    start(0);
    model->setProductPage("accounts");
    for (const auto& c : kSavedSignInsCases) {
        model->setProductLanguage(c.language);
        harness.drain();
        accounts->refresh();
        const auto page = accounts->savedSignIns();
        ASSERT_TRUE(page.value("enabled").toBool());
        EXPECT_EQ(page.value("placeholder").toString(), QString::fromUtf8(c.placeholder));
        EXPECT_TRUE(page.value("rows").toList().isEmpty());
    }
}

TEST_F(AccountsModelTests, ASavedAccountWithoutANameIsListedAsHavingNone) {
    start(1, false, [](std::vector<ZudoRerazAccount>& accounts) {
        for (auto& account : accounts) {
            account.name.reset();
            account.idToken = "e30.e30.e30"; // claims without a name
        }
    });
    model->setProductPage("accounts");
    for (const auto& c : kSavedSignInsCases) {
        model->setProductLanguage(c.language);
        harness.drain();
        accounts->refresh();
        const auto page = accounts->savedSignIns();
        EXPECT_TRUE(page.value("placeholder").toString().isEmpty());
        const auto rows = page.value("rows").toList();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.front().toMap().value("name").toString(), QString::fromUtf8(c.nameless));
    }
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

// The header's "more" menu over the real controller: it offers what the
// state allows, turns disabled while an update installs, and an entry that
// is not offered does nothing when chosen anyway.
TEST_F(AccountsModelTests, TheMoreMenuActsOnlyThroughTheEntriesItOffers) {
    start(2);
    const auto ids = [&] {
        std::vector<std::string> list;
        for (const auto& item : accounts->header().value("moreItems").toList()) {
            list.push_back(item.toMap().value("id").toString().toStdString());
        }
        return list;
    };
    EXPECT_FALSE(accounts->header().value("moreDisabled").toBool());
    // Manage and the application to open, and nothing else while no
    // operation is held and no save waits.
    EXPECT_EQ(ids(), (std::vector<std::string>{"tessory.account.workspace-more.manage",
                                               "tessory.account.workspace-more.open"}));

    // No operation is held: the review entry is not offered, and choosing it
    // anyway leaves the grid in place.
    accounts->performMore(QStringLiteral("tessory.account.workspace-more.review"));
    EXPECT_FALSE(accounts->recoveryReviewPresented());
    EXPECT_FALSE(accounts->header().value("recoveryReviewPresented").toBool());

    model->setUpdateInstallationLocked(true);
    accounts->refresh();
    EXPECT_TRUE(accounts->header().value("moreDisabled").toBool());
    model->setUpdateInstallationLocked(false);
    accounts->refresh();
    EXPECT_FALSE(accounts->header().value("moreDisabled").toBool());
    // The review's explanation stands ready in the panel's language.
    EXPECT_EQ(accounts->header().value("recoveryExplanation").toString().toStdString(),
              "原账号操作尚待核对。本页只显示保护状态，原记录会继续保留。");
}

// Once a review has answered, its result stands in place of the explanation;
// before it, the explanation says what the review is for.
TEST_F(AccountsModelTests, TheRecoveryExplanationGivesWayToTheReviewsResult) {
    start(1);
    EXPECT_FALSE(accounts->header().value("recoveryExplanation").toString().isEmpty());
    ASSERT_TRUE(model->reviewUpdateAccountRecovery(true));
    harness.drain();
    accounts->refresh();
    ASSERT_TRUE(model->updateAccountRecoveryReview());
    EXPECT_TRUE(accounts->header().value("recoveryExplanation").toString().isEmpty());
}

// The add flow opens in the expanded accounts card: when the dashboard refuses
// the expansion (no room left, say), nothing opens and nothing changes.
// What the controller hears of the account grids: each grid's activity
// follows whether it shows the grid and whether the panel has opened fully;
// a grid that goes away counts no more, another still shown still counts.
TEST_F(AccountsModelTests, TheGridsCountAsShownOnlyWhileOneShowsItInTheFullyOpenedPanel) {
    start(3);
    model->apply(boundary::SurfaceRequest::request(SurfaceStage::controlCenter),
                 boundary::SurfaceMotionPreference::reduceMotion, model->presentation());
    model->setProductSurfaceVisible(true);
    const auto open = [&](double expansion) { drawnAt(expansion); };
    open(0.5);
    const int home = accounts->gridAppeared(true);
    EXPECT_FALSE(accounts->gridReportedVisible()) << "the panel is still opening";
    open(1);
    ASSERT_TRUE(accounts->gridReportedVisible()) << "the opened panel shows the home's grid";
    accounts->gridShowsChanged(home, false);
    EXPECT_FALSE(accounts->gridReportedVisible()) << "the card shows something else";
    accounts->gridShowsChanged(home, true);
    EXPECT_TRUE(accounts->gridReportedVisible());
    open(0.8);
    EXPECT_FALSE(accounts->gridReportedVisible()) << "the panel is closing";
    open(1);
    const int detail = accounts->gridAppeared(true);
    const int hidden = accounts->gridAppeared(false);
    accounts->gridDisappeared(home);
    EXPECT_TRUE(accounts->gridReportedVisible()) << "the detail's grid is still shown";
    accounts->gridDisappeared(detail);
    EXPECT_FALSE(accounts->gridReportedVisible()) << "no grid that shows is left";
    accounts->gridShowsChanged(hidden, true);
    EXPECT_TRUE(accounts->gridReportedVisible());
    accounts->gridDisappeared(hidden);
    EXPECT_FALSE(accounts->gridReportedVisible());
    // A grid already gone is not heard again.
    accounts->gridShowsChanged(hidden, true);
    EXPECT_FALSE(accounts->gridReportedVisible());
}

// The shown grid counts as on screen only while its pages may be turned and
// no text entry but the add choice holds the panel: each of these takes it
// off the controller's count, and letting go brings it back.
TEST_F(AccountsModelTests, TheGridCountsAsShownOnlyWhileItsPagesMayBeTurnedAndNoTextEntryIsOpen) {
    start(3);
    model->apply(boundary::SurfaceRequest::request(SurfaceStage::controlCenter),
                 boundary::SurfaceMotionPreference::reduceMotion, model->presentation());
    model->setProductSurfaceVisible(true);
    drawnAt(1);
    accounts->gridAppeared(true);
    ASSERT_TRUE(accounts->gridReportedVisible());
    using Facts = WorkspaceNavigationFacts;
    const std::pair<const char*, void (*)(Facts&, bool)> holds[] = {
        {"the arrangement unlocked", [](Facts& f, bool on) { f.arrangementUnlocked = on; }},
        {"a pending removal", [](Facts& f, bool on) { f.accountRemovalPending = on; }},
        {"the colour editor", [](Facts& f, bool on) { f.iconColorEditorPresented = on; }},
        {"the first-launch choice", [](Facts& f, bool on) { f.loginItemOffersFirstChoice = on; }},
        {"a permission request", [](Facts& f, bool on) { f.permissionRequestInFlight = on; }},
        {"a configuration pick", [](Facts& f, bool on) { f.externalConfigurationPickerInFlight = on; }},
        {"a diagnostics export", [](Facts& f, bool on) { f.diagnosticExportInFlight = on; }},
    };
    for (const auto& [name, hold] : holds) {
        model->updateWorkspaceFacts([&](Facts& facts) { hold(facts, true); });
        accounts->refresh();
        EXPECT_FALSE(accounts->gridReportedVisible()) << name;
        model->updateWorkspaceFacts([&](Facts& facts) { hold(facts, false); });
        accounts->refresh();
        EXPECT_TRUE(accounts->gridReportedVisible()) << name << " let go";
    }
    model->setUpdateInstallationLocked(true);
    accounts->refresh();
    EXPECT_FALSE(accounts->gridReportedVisible()) << "an update installing";
    model->setUpdateInstallationLocked(false);
    accounts->refresh();
    EXPECT_TRUE(accounts->gridReportedVisible());
    UserQuitConfirmation quit;
    quit.request();
    model->setUserQuitConfirmation(quit);
    accounts->refresh();
    EXPECT_FALSE(accounts->gridReportedVisible()) << "the quit confirmation";
    model->setUserQuitConfirmation({});
    accounts->refresh();
    EXPECT_TRUE(accounts->gridReportedVisible());
}

TEST_F(AccountsModelTests, TheAddFlowOpensOnlyWhenTheAccountsCardExpanded) {
    start(1);
    auto refusing = std::make_shared<bool>(true);
    auto* panel = model.get();
    model->addChangeObserver([refusing, panel] {
        if (!*refusing || !panel->workspaceExpandedModule()) return;
        panel->updateWorkspaceFacts([](WorkspaceNavigationFacts& facts) { facts.expandedModule.reset(); });
    });
    accounts->openAdd();
    EXPECT_FALSE(operations().addPresented());
    EXPECT_FALSE(model->workspaceExpandedModule());

    *refusing = false;
    accounts->openAdd();
    EXPECT_TRUE(operations().addPresented());
    EXPECT_EQ(model->workspaceExpandedModule(), WorkspaceModule::accounts);
}

// The overview's cards take the home tiles' floors: under its size a Chinese
// text reads about a tenth smaller, so at the floor the reset line, the quota
// and the freshness line take 10 pixels in Chinese where they take 9 in
// English; the plan's Latin name keeps the Latin floor in either language,
// and a size above both floors is kept.
TEST_F(AccountsModelTests, TheOverviewsChineseTextsTakeAPixelMoreAtTheFloor) {
    start(2);
    model->setProductPage("accountOverview");
    tessory::testing::giveAccountGridWidth(*model, 430);
    struct Language {
        product::ProductLanguage language;
        double floor;
    };
    for (const auto& each : {Language{product::ProductLanguage::simplifiedChinese, 10},
                             Language{product::ProductLanguage::english, 9}}) {
        model->setProductLanguage(each.language);
        accounts->refresh();
        SCOPED_TRACE(each.floor);
        ASSERT_EQ(accounts->overviewTiles()->count(), 2);
        const auto tile = accounts->overviewTiles()->item(0);
        const auto fit = accounts->overview().value("textFit").toMap();
        EXPECT_EQ(fit.value("minimum").toDouble(), each.floor);
        EXPECT_EQ(fit.value("latinMinimum").toDouble(), 9);
        EXPECT_EQ(fit.value("question").toDouble(), each.floor);
        EXPECT_EQ(fit.value("button").toDouble(), std::max(9.5, each.floor));
        const auto pixels = [&](const char* role) { return tile.value(role).toMap().value("pixels").toDouble(); };
        const auto font = [&](const char* role) { return tile.value(role).toMap().value("font").toDouble(); };
        ASSERT_LT(font("resetLine"), 9) << "a collapsed card's reset line is drawn under the floor";
        EXPECT_EQ(pixels("resetLine"), each.floor);
        EXPECT_EQ(pixels("freshnessLine"), each.floor);
        EXPECT_EQ(pixels("quotaText"), std::round(std::max(font("quotaText"), each.floor)));
        EXPECT_EQ(pixels("plan"), std::round(std::max(font("plan"), 9.0))) << "the plan's Latin name: the Latin floor";
    }
}

// The overview grid packs the cards around the one expanded card: it grows to
// three columns and two rows, the others flow after it, and its actions act
// only while the page is eligible, the panel admits interaction and it is
// still the expanded card.
TEST_F(AccountsModelTests, TheOverviewExpandsOneCardAndItsActionsActOnlyWhileItIsExpanded) {
    start(3);
    model->setProductPage("accountOverview");
    tessory::testing::giveAccountGridWidth(*model, 430); // five columns of 78 points
    const auto tile = [&](int index) { return accounts->overviewTiles()->item(index); };
    const auto frame = [&](int index) { return tile(index).value("frame").toMap(); };
    ASSERT_EQ(accounts->overviewTiles()->count(), 3);
    // The overview card shows the account's name, lamp and bar as the
    // workspace card does (its quota and reset count: the test below).
    for (int index = 0; index < 3; ++index) {
        const auto workspaceCard = accounts->cards()[index].toMap();
        for (const char* key : {"id", "name", "lamp", "current", "fraction", "stale"})
            EXPECT_EQ(tile(index).value(key), workspaceCard.value(key)) << key;
    }
    EXPECT_EQ(frame(1).value("x").toDouble(), frame(0).value("x").toDouble() + frame(0).value("width").toDouble() + 10);
    EXPECT_FALSE(tile(0).value("expanded").toBool());

    // A closed panel takes no expansion.
    accounts->expandOverviewCard(QString::fromStdString(seat(0)));
    EXPECT_EQ(operations().expandedAccountID(), std::nullopt);

    drawnAt(1);
    accounts->expandOverviewCard(QString::fromStdString(seat(0)));
    ASSERT_EQ(operations().expandedAccountID(), seat(0));
    EXPECT_TRUE(tile(0).value("expanded").toBool());
    // The page is told which card is expanded (before its tiles move), that
    // it is live and admits the pointer, and how long the actions wait.
    EXPECT_EQ(accounts->overviewExpandedID().toStdString(), seat(0));
    EXPECT_TRUE(accounts->overview().value("live").toBool());
    EXPECT_TRUE(accounts->overview().value("interactive").toBool());
    EXPECT_EQ(accounts->overview().value("readinessDelay").toDouble(), 250);
    model->setProductAnimation(product::ProductAnimationPreference::reduced);
    accounts->refresh();
    EXPECT_EQ(accounts->overview().value("readinessDelay").toDouble(), 0) << "at once under reduced motion";
    model->setProductAnimation(product::ProductAnimationPreference::system);
    accounts->refresh();
    drawnAt(0.3);
    EXPECT_TRUE(accounts->overview().value("live").toBool());
    EXPECT_FALSE(accounts->overview().value("interactive").toBool()) << "half open, the pointer is not admitted";
    drawnAt(1);
    const double t = tile(1).value("cardWidth").toDouble();
    EXPECT_EQ(tile(0).value("cardWidth").toDouble(), 3 * t + 20);
    EXPECT_EQ(tile(0).value("faceHeight").toDouble(), 2 * t + 38);
    // The next card sits beside the block, in the columns it leaves free.
    EXPECT_EQ(frame(1).value("x").toDouble(), 3 * (t + 10));
    EXPECT_EQ(frame(1).value("y").toDouble(), 0);
    EXPECT_EQ(tile(0).value("actionColumns").toInt(), 2);
    const auto actions = tile(0).value("actions").toList();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions[3].toMap().value("id").toString().toStdString(), "tessory.account.remove." + seat(0));
    EXPECT_EQ(actions[3].toMap().value("icon").toString(), QStringLiteral("trash-2"));

    const auto remove = [&](int index) {
        accounts->performExpanded(QString::fromStdString(seat(index)),
                                  QString::fromStdString("tessory.account.remove." + seat(index)));
    };
    remove(1);
    EXPECT_EQ(operations().accountToRemove(), std::nullopt) << "an action of a card that is not expanded";
    remove(0);
    ASSERT_EQ(operations().accountToRemove(), seat(0));
    EXPECT_FALSE(tile(0).value("confirmation").toString().isEmpty());
    EXPECT_FALSE(tile(0).value("freshnessLine").toMap().value("shown").toBool());
    EXPECT_EQ(accounts->interaction().value("kind").toString(), QStringLiteral("removal"));
    accounts->cancelPendingRemoval();
    EXPECT_EQ(operations().accountToRemove(), std::nullopt);

    accounts->collapseOverviewCard(QString::fromStdString(seat(1)));
    EXPECT_EQ(operations().expandedAccountID(), seat(0)) << "only the expanded card collapses";
    accounts->collapseOverviewCard(QString::fromStdString(seat(0)));
    EXPECT_EQ(operations().expandedAccountID(), std::nullopt);
    EXPECT_TRUE(accounts->overviewExpandedID().isEmpty());
    remove(0);
    EXPECT_EQ(operations().accountToRemove(), std::nullopt) << "an action of a card that collapsed since";
}

// The overview moves at once (its cards, their hover frames, their actions)
// when the product's animation choice or the system asks for reduced motion.
TEST_F(AccountsModelTests, TheOverviewReducesMotionWhenTheProductOrTheSystemAsksForIt) {
    start(3);
    model->setProductPage("accountOverview");
    tessory::testing::giveAccountGridWidth(*model, 430);
    drawnAt(1);
    using product::ProductAnimationPreference;
    using boundary::SurfaceMotionPreference;
    const struct {
        ProductAnimationPreference product;
        SurfaceMotionPreference system;
        bool reduced;
        const char* what;
    } cases[] = {
        {ProductAnimationPreference::system, SurfaceMotionPreference::standard, false, "neither asks"},
        {ProductAnimationPreference::system, SurfaceMotionPreference::reduceMotion, true, "the system asks"},
        {ProductAnimationPreference::reduced, SurfaceMotionPreference::standard, true, "the product asks"},
        {ProductAnimationPreference::reduced, SurfaceMotionPreference::reduceMotion, true, "both ask"},
    };
    for (const auto& each : cases) {
        model->setProductAnimation(each.product);
        model->setMotionPreference(each.system);
        accounts->refresh();
        const auto overview = accounts->overview();
        EXPECT_EQ(overview.value("reduceMotion").toBool(), each.reduced) << each.what;
        EXPECT_EQ(overview.value("readinessDelay").toDouble(), each.reduced ? 0 : 250) << each.what;
    }
}

// Under the overview's header a running browser sign-in shows its text and
// its cancel; the add choice it came from waits while the controller is busy.
// The workspace's guards hear the account controller at work: a sign-in
// under way holds the module arrangement until it ends.
TEST_F(AccountsModelTests, ARunningSignInEngagesTheWorkspaceUntilItEnds) {
    start(1);
    EXPECT_FALSE(model->workspaceFacts().accountControllerEngaged);
    accounts->openAdd();
    accounts->signInWithBrowser();
    ASSERT_EQ(model->zudoRerazState().phase, ZudoRerazSurfaceState::Phase::authorizing);
    const auto running = model->workspaceFacts();
    EXPECT_TRUE(running.accountControllerEngaged);
    EXPECT_TRUE(workspaceArrangementHasProtectedOperation(running, false));
    accounts->cancelOperation();
    harness.drain();
    const auto ended = model->workspaceFacts();
    EXPECT_FALSE(ended.accountControllerEngaged);
    EXPECT_FALSE(workspaceArrangementHasProtectedOperation(ended, false));
}

// While the account controller is busy the removal card's cancel waits for
// it, while its confirm follows only whether something blocks the removal.
TEST_F(AccountsModelTests, TheRemovalCardsCancelWaitsForTheBusyControllerAndItsConfirmForTheBlockOnly) {
    start(2);
    model->setProductPage("accountOverview");
    accounts->refresh();
    using tessory::testing::TransportAnswer;
    using tessory::testing::TransportCall;
    const auto failure = TransportAnswer::failure(ZudoRerazError(ZudoRerazError::Case::unavailable));
    accounts->requestRemoval(QString::fromStdString(seat(1)));
    harness.transport->stopAnsweringAlways(TransportCall::usage);
    accounts->refreshAll();
    harness.drain();
    harness.transport->waitForCall(TransportCall::usage);
    accounts->refresh();
    ASSERT_NE(model->zudoRerazState().phase, ZudoRerazSurfaceState::Phase::idle);
    ASSERT_EQ(operations().accountToRemove(), seat(1));
    const auto busy = accounts->interaction();
    ASSERT_EQ(busy.value("kind").toString(), QStringLiteral("removal"));
    EXPECT_FALSE(busy.value("cancelEnabled").toBool()) << "cancel while the controller is busy";
    EXPECT_EQ(busy.value("confirmEnabled").toBool(), busy.value("removalReason").toString().isEmpty())
        << "confirm follows the block reason only";
    EXPECT_TRUE(busy.value("confirmEnabled").toBool()) << "nothing blocks this removal, busy or not";

    harness.transport->answerAlways(TransportCall::usage, failure);
    for (const auto& call : harness.transport->calls()) {
        if (call.state == tessory::testing::TransportCallState::waiting) harness.transport->release(call.sequence, failure);
    }
    harness.drain();
    accounts->refresh();
    ASSERT_EQ(model->zudoRerazState().phase, ZudoRerazSurfaceState::Phase::idle);
    const auto idle = accounts->interaction();
    EXPECT_TRUE(idle.value("cancelEnabled").toBool());
    EXPECT_TRUE(idle.value("confirmEnabled").toBool());
    accounts->cancelPendingRemoval();
}

// The removal card names the account asked about, or says it has no name;
// the name itself is shown as it is.
TEST_F(AccountsModelTests, TheRemovalCardNamesTheAccountOrSaysItsNameIsUnavailable) {
    start(2, false, [](std::vector<ZudoRerazAccount>& accounts) {
        accounts.at(1).name.reset();
        accounts.at(1).idToken = "e30.e30.e30"; // claims without a name
    });
    model->setProductPage("accountOverview");
    std::string nameless, named, name;
    for (const auto& account : model->codexAccountsDisplay().savedAccounts()) {
        if (account.name) {
            named = account.id;
            name = *account.name;
        } else {
            nameless = account.id;
        }
    }
    ASSERT_FALSE(nameless.empty() || named.empty() || name.empty());
    struct RemovalNameCase {
        product::ProductLanguage language;
        std::string seat;
        std::string shown;
    };
    const RemovalNameCase cases[] = {
        {product::ProductLanguage::simplifiedChinese, nameless, "名称未获取"},
        {product::ProductLanguage::english, nameless, "Name unavailable"},
        {product::ProductLanguage::simplifiedChinese, named, name},
        {product::ProductLanguage::english, named, name},
    };
    for (const auto& c : cases) {
        model->setProductLanguage(c.language);
        harness.drain();
        accounts->requestRemoval(QString::fromStdString(c.seat));
        accounts->refresh();
        const auto card = accounts->interaction();
        ASSERT_EQ(card.value("kind").toString(), QStringLiteral("removal"));
        EXPECT_EQ(card.value("removalName").toString().toStdString(), c.shown) << "seat " << c.seat;
        accounts->cancelPendingRemoval();
        ASSERT_FALSE(operations().accountToRemove());
    }
}

// A reason that blocks the removal is shown on the card in the panel's
// language and holds its confirm (which then removes nothing); its cancel
// still closes the card.
TEST_F(AccountsModelTests, ABlockReasonOnTheRemovalCardIsShownAndHoldsItsConfirm) {
    struct BlockCase {
        const char* what;
        bool savedSeat; // the card asks about a saved account, else one that left the list
        std::function<void(PreviewSurfaceModel&)> block;
        std::function<void(PreviewSurfaceModel&)> release;
        const char* chinese;
        const char* english;
    };
    const BlockCase cases[] = {
        {"the account left the saved list", false, {}, {}, "此账号已不在保存列表中。",
         "This account is no longer in the saved list."},
        {"an update installs", true, [](PreviewSurfaceModel& m) { ASSERT_TRUE(m.acquireUpdateInstallationLease()); },
         [](PreviewSurfaceModel& m) { m.releaseUpdateInstallationLease(); }, "正在安装更新，请完成后再移除账号。",
         "An update is installing. Remove the account after it completes."},
        {"the account plug-in is off", true, [](PreviewSurfaceModel& m) { ASSERT_TRUE(m.setLivePluginEnabled(false)); },
         [](PreviewSurfaceModel& m) { ASSERT_TRUE(m.setLivePluginEnabled(true)); }, "请先启用 ChatGPT 账号管理插件。",
         "Enable the ChatGPT account plugin first."},
    };
    start(2);
    model->setProductPage("accountOverview");
    for (const auto& c : cases) {
        for (const auto language : {product::ProductLanguage::simplifiedChinese, product::ProductLanguage::english}) {
            SCOPED_TRACE(std::string(c.what) + (language == product::ProductLanguage::english ? " (en)" : " (zh)"));
            model->setProductLanguage(language);
            harness.drain();
            const std::string target = c.savedSeat ? seat(1) : std::string("seat-no-longer-saved");
            accounts->requestRemoval(QString::fromStdString(target));
            ASSERT_EQ(operations().accountToRemove(), target);
            if (c.block) c.block(*model);
            harness.drain();
            accounts->refresh();
            const auto card = accounts->interaction();
            ASSERT_EQ(card.value("kind").toString(), QStringLiteral("removal"));
            EXPECT_EQ(card.value("removalReason").toString().toStdString(),
                      language == product::ProductLanguage::english ? c.english : c.chinese);
            EXPECT_FALSE(card.value("confirmEnabled").toBool());
            EXPECT_TRUE(card.value("cancelEnabled").toBool());
            accounts->confirmPendingRemoval();
            harness.drain();
            EXPECT_EQ(operations().accountToRemove(), target) << "a blocked confirm keeps the card";
            EXPECT_EQ(model->codexAccountsDisplay().savedAccounts().size(), 2u) << "and removes nothing";
            accounts->cancelPendingRemoval();
            EXPECT_FALSE(operations().accountToRemove()) << "cancel closes the card";
            if (c.release) c.release(*model);
            harness.drain();
            accounts->refresh();
            EXPECT_NE(accounts->interaction().value("kind").toString(), QStringLiteral("removal"));
        }
    }
}

TEST_F(AccountsModelTests, TheOverviewShowsARunningSignInWithItsCancelAndTheAddChoiceWaits) {
    start(1);
    model->setProductPage("accountOverview");
    accounts->refresh();
    const auto prompts = [&] { return accounts->overview().value("prompts").toMap(); };
    EXPECT_FALSE(prompts().value("cancelVisible").toBool());
    accounts->openOverviewAdd();
    ASSERT_TRUE(operations().addPresented());
    EXPECT_EQ(accounts->interaction().value("kind").toString(), QStringLiteral("add"));
    EXPECT_TRUE(accounts->interaction().value("choiceEnabled").toBool());
    accounts->signInWithBrowser();
    ASSERT_EQ(model->zudoRerazState().phase, ZudoRerazSurfaceState::Phase::authorizing);
    accounts->refresh();
    EXPECT_TRUE(prompts().value("cancelVisible").toBool());
    EXPECT_EQ(prompts().value("authorizingText").toString(), QStringLiteral("请在浏览器完成登录"));
    EXPECT_EQ(prompts().value("cancelTitle").toString(), QStringLiteral("取消添加"));
    EXPECT_FALSE(accounts->interaction().value("choiceEnabled").toBool());
    accounts->cancelOperation();
    harness.drain();
    accounts->refresh();
    EXPECT_FALSE(prompts().value("cancelVisible").toBool());
}

// Each press of the add choice's Cancel closes it and moves the panel's
// content revision on by one, so the expanded content is built again.
TEST_F(AccountsModelTests, CancellingTheAddChoiceMovesTheContentRevisionOncePerPress) {
    start(1);
    model->setProductPage("accountOverview");
    accounts->openOverviewAdd();
    ASSERT_TRUE(operations().addPresented());
    for (int press = 0; press < 2; ++press) {
        const auto before = model->productContentRevision();
        accounts->closeAdd();
        EXPECT_FALSE(operations().addPresented());
        EXPECT_EQ(model->productContentRevision(), before + 1) << "press " << press;
    }
}

// While the desktop application's reading lacks its permission, the
// overview's recognition is the button that asks for it.
TEST_F(AccountsModelTests, TheOverviewAsksForTheDesktopReadingsPermissionWhileItIsMissing) {
    harness.desktop->script.isRunning.returns(true);
    // No command-line reader: the desktop's reading is the one that tells the login.
    harness.cliReader.reset();
    start(1);
    ASSERT_FALSE(model->zudoRerazState().usesOfficialCLIObservation);
    model->setProductPage("accountOverview");
    harness.drain();
    accounts->refresh();
    const auto header = [&] { return accounts->overview().value("header").toMap(); };
    EXPECT_FALSE(header().value("asksPermission").toBool());
    ASSERT_GE(harness.displayObserver->observations.pendingCount(), 1u) << "the desktop is read while it runs";
    harness.displayObserver->observations.complete(
        app::ChatGPTDisplayRead{app::ChatGPTDisplayUnavailable::permissionRequired});
    harness.drain();
    accounts->refresh();
    ASSERT_EQ(model->zudoRerazState().guiDisplayUnavailable, ChatGPTDisplayUnavailable::permissionRequired);
    EXPECT_TRUE(header().value("asksPermission").toBool());
    EXPECT_TRUE(header().value("permissionEnabled").toBool());
    EXPECT_EQ(header().value("recognition").toString(), QStringLiteral("桌面账号待确认"));
}

// "Manage" opens the saved sign-ins from any page but the home; there the
// rows' "Remove" asks once, and every row waits while a removal is asked.
TEST_F(AccountsModelTests, ManageOpensTheSavedSignInsWhoseRowsAskForOneRemovalAtATime) {
    start(2);
    std::vector<std::string> opened;
    operations().openPage = [&](const std::string& page) {
        opened.push_back(page);
        model->setProductPage(page);
    };
    model->setProductPage("accountOverview");
    accounts->openAccountManagement();
    EXPECT_EQ(opened, std::vector<std::string>{"accounts"});
    accounts->refresh();

    const auto rows = [&] { return accounts->savedSignIns().value("rows").toList(); };
    ASSERT_EQ(rows().size(), 2);
    EXPECT_EQ(rows()[1].toMap().value("id").toString().toStdString(), seat(1));
    EXPECT_FALSE(rows()[0].toMap().value("removeDisabled").toBool());
    // A refresh of the accounts, its quota read held, leaves every "Remove" on.
    using tessory::testing::TransportAnswer;
    using tessory::testing::TransportCall;
    const auto failure = TransportAnswer::failure(ZudoRerazError(ZudoRerazError::Case::unavailable));
    harness.transport->stopAnsweringAlways(TransportCall::usage);
    accounts->refreshAll();
    harness.drain();
    const auto held = harness.transport->waitForCall(TransportCall::usage);
    accounts->refresh();
    EXPECT_NE(model->zudoRerazState().phase, ZudoRerazSurfaceState::Phase::idle);
    for (const auto& row : rows()) EXPECT_FALSE(row.toMap().value("removeDisabled").toBool());
    harness.transport->answerAlways(TransportCall::usage, failure);
    for (const auto& call : harness.transport->calls()) {
        if (call.state == tessory::testing::TransportCallState::waiting) harness.transport->release(call.sequence, failure);
    }
    harness.drain();
    accounts->refresh();
    ASSERT_EQ(model->zudoRerazState().phase, ZudoRerazSurfaceState::Phase::idle);
    accounts->requestRemoval(QString::fromStdString(seat(1)));
    EXPECT_EQ(operations().accountToRemove(), seat(1));
    for (const auto& row : rows()) EXPECT_TRUE(row.toMap().value("removeDisabled").toBool());
    EXPECT_EQ(accounts->interaction().value("kind").toString(), QStringLiteral("removal"));
    accounts->confirmPendingRemoval();
    harness.drain();
    accounts->refresh();
    EXPECT_EQ(operations().accountToRemove(), std::nullopt);
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].toMap().value("id").toString().toStdString(), seat(0));
    EXPECT_EQ(accounts->interaction().value("kind").toString(), QString());

    // With the account pool off the page says so and lists nobody.
    ASSERT_TRUE(model->setLivePluginEnabled(false));
    harness.drain();
    accounts->refresh();
    EXPECT_FALSE(accounts->savedSignIns().value("enabled").toBool());
    EXPECT_TRUE(rows().isEmpty());
    accounts->openPluginPage();
    EXPECT_EQ(opened.back(), "plugins");
    accounts->refresh();
    EXPECT_TRUE(accounts->savedSignIns().isEmpty()) << "built only while its page is shown";
}

// The overview card draws the account's own quota, in its colour, and its
// reset count, red at "0", where the home card shows its stand-ins for a
// stale reading; expanded, the time of the next reset is the account's reset
// date read now, not the home's countdown.
TEST_F(AccountsModelTests, TheOverviewCardDrawsTheAccountsQuotaAndResetCountAndTheExpandedResetTime) {
    start(1);
    const auto login = tessory::testing::savedLogin(1);
    const double now = std::chrono::duration<double>(tessory::testing::RuntimeFixture::kStart).count();
    auto usage = tessory::testing::plusUsage(login, 20, now - 60); // its reset passed: the reading is stale
    usage.rate_limit_reset_credits = ZudoRerazUsage::Resets{.available_count = 0};
    harness.transport->answerAlways(tessory::testing::TransportCall::usage,
                                    tessory::testing::TransportAnswer::usage(usage));
    harness.transport->answerAlways(tessory::testing::TransportCall::profileName,
                                    tessory::testing::TransportAnswer::text(std::nullopt));
    accounts->refreshAll();
    harness.drain();
    model->setProductPage("accountOverview");
    tessory::testing::giveAccountGridWidth(*model, 430);
    accounts->refresh();
    const auto home = accounts->cards()[0].toMap();
    ASSERT_EQ(home.value("quota").toString(), QStringLiteral("待更新")) << "the home card's stand-in for a stale quota";
    ASSERT_EQ(home.value("resetCount").toString(), QStringLiteral("\u2014"));

    const auto tile = [&] { return accounts->overviewTiles()->item(0); };
    EXPECT_EQ(tile().value("quota").toString(), QStringLiteral("80%"));
    const auto quotaColour = boundary::CodexAccountMetricColor::quota("80%");
    ASSERT_TRUE(quotaColour);
    EXPECT_EQ(QColor(tile().value("quotaColor").toString()),
              QColor::fromRgb(static_cast<int>(std::lround(quotaColour->red * 255)),
                              static_cast<int>(std::lround(quotaColour->green * 255)),
                              static_cast<int>(std::lround(quotaColour->blue * 255))));
    EXPECT_EQ(tile().value("resetCount").toString(), QStringLiteral("0"));
    EXPECT_EQ(tile().value("resetColor").toString(), QStringLiteral("#ff7c83"));
    const QString collapsedReset = tile().value("resetTime").toString();

    drawnAt(1);
    accounts->expandOverviewCard(QString::fromStdString(seat(0)));
    ASSERT_TRUE(tile().value("expanded").toBool());
    EXPECT_EQ(tile().value("quota").toString(), QStringLiteral("80%"));
    EXPECT_EQ(tile().value("resetTime").toString(), QStringLiteral("等待更新")) << "the account's reset date has passed";
    EXPECT_NE(tile().value("resetTime").toString(), collapsedReset);

    model->setProductLanguage(product::ProductLanguage::english);
    accounts->refresh();
    EXPECT_EQ(accounts->overview().value("resetWord").toString(), QStringLiteral("Reset "));
    model->setProductLanguage(product::ProductLanguage::simplifiedChinese);
    accounts->refresh();
    EXPECT_EQ(accounts->overview().value("resetWord").toString(), QStringLiteral("重置 "));
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

// An overview card without a name is titled (and so spoken) "用户名未获取";
// a card's pending-save notice reads "待核对保存"; each in the product
// language.
TEST_F(AccountsModelTests, TheOverviewTitlesANamelessCardAndNamesThePendingSaveInEitherLanguage) {
    start(2, false, [](std::vector<ZudoRerazAccount>& saved) {
        saved.front().name.reset();
        saved.front().idToken = "e30.e30.e30"; // claims without a name
    });
    model->setProductPage("accountOverview");
    tessory::testing::giveAccountGridWidth(*model, 430);
    const struct {
        product::ProductLanguage language;
        const char* nameless;
        const char* pendingSave;
    } rows[] = {
        {product::ProductLanguage::simplifiedChinese, "用户名未获取", "待核对保存"},
        {product::ProductLanguage::english, "Username unavailable", "Check pending save"},
    };
    for (const auto& row : rows) {
        model->setProductLanguage(row.language);
        harness.drain();
        accounts->refresh();
        ASSERT_EQ(accounts->overviewTiles()->count(), 2);
        std::string namelessSeat;
        for (const auto& account : model->codexAccountsDisplay().savedAccounts())
            if (!account.name) namelessSeat = account.id;
        ASSERT_FALSE(namelessSeat.empty());
        for (int index = 0; index < 2; ++index) {
            const auto tile = accounts->overviewTiles()->item(index);
            if (tile.value("id").toString().toStdString() == namelessSeat) {
                EXPECT_EQ(tile.value("title").toString().toStdString(), row.nameless);
            } else {
                EXPECT_NE(tile.value("title").toString().toStdString(), row.nameless);
            }
            EXPECT_EQ(tile.value("obscuredNotice").toString().toStdString(), row.pendingSave);
            EXPECT_FALSE(tile.value("obscured").toBool()) << "nothing waits for a save";
        }
    }
}

} // namespace
} // namespace tessory::app
