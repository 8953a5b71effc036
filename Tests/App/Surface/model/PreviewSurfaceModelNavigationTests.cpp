// The panel model's pages and workspace guards: what an accepted, refused or
// repeated page change does to the page, the expanded card, the content
// revision and the fact announcements; and the refusals of quitting.

#include "Surface/model/PreviewSurfaceModel.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

class PreviewSurfaceModelNavigationTests : public ::testing::Test {
protected:
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    int announcements = 0;

    void SetUp() override {
        model.onProductFactsChanged = [this] { ++announcements; };
    }
};

TEST_F(PreviewSurfaceModelNavigationTests, AcceptedChangeClosesTheHomeCardAndBumpsTwice) {
    model.updateWorkspaceFacts([](auto& facts) { facts.expandedModule = WorkspaceModule::music; });
    EXPECT_TRUE(model.workspaceDetailPresented());
    const auto revision = model.productContentRevision();
    announcements = 0;
    model.setProductPage("files");
    EXPECT_EQ(model.productPage(), "files");
    EXPECT_FALSE(model.workspaceExpandedModule());
    EXPECT_FALSE(model.workspaceDetailPresented());
    EXPECT_GE(model.productContentRevision(), revision + 2);
    EXPECT_EQ(announcements, 1);
}

TEST_F(PreviewSurfaceModelNavigationTests, AcceptedChangesCarryOutTheirEffects) {
    const struct {
        const char* name;
        std::string from, to;
        bool editorActive;
        int editorEnded, statusRead, updaterAsked;
    } rows[] = {
        {"into the settings", "home", "settings", false, 0, 1, 0},
        {"off the AI page while its credential editor is open", "aiWorkspace", "home", true, 1, 0, 0},
        {"off the AI page with the editor closed", "aiWorkspace", "home", false, 0, 0, 0},
        {"into the own account's page", "home", "myTessory", false, 0, 0, 1},
        {"out of the own account's page into the settings", "myTessory", "settings", false, 0, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PreviewSurfaceModel pages{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
        pages.setProductPage(row.from);
        ASSERT_EQ(pages.productPage(), row.from);
        int ended = 0, read = 0, asked = 0;
        auto& hooks = pages.presentationHooks();
        hooks.aiCredentialEditorActive = [&] { return row.editorActive; };
        hooks.endAICredentialEditor = [&] { ++ended; };
        hooks.refreshDiagnosticStatus = [&] { ++read; };
        hooks.notifyUpdater = [&] { ++asked; };
        pages.setProductPage(row.to);
        EXPECT_EQ(pages.productPage(), row.to);
        EXPECT_EQ(ended, row.editorEnded);
        EXPECT_EQ(read, row.statusRead);
        EXPECT_EQ(asked, row.updaterAsked);
        // A repeat is no change and has no effect.
        pages.setProductPage(row.to);
        EXPECT_EQ(read, row.statusRead);
        EXPECT_EQ(asked, row.updaterAsked);
    }
}

TEST_F(PreviewSurfaceModelNavigationTests, EnteringTheSettingsFromHomeStartsAtThePanelSectionAsItsOwnChange) {
    const auto revisionRise = [this](ProductSettingsSection section) {
        model.setProductPage("settings");
        model.selectSettingsSection(section);
        model.setProductPage("home");
        const auto before = model.productContentRevision();
        model.setProductPage("settings");
        EXPECT_EQ(model.settingsSection(), ProductSettingsSection::panel);
        return model.productContentRevision() - before;
    };
    const auto fromPanel = revisionRise(ProductSettingsSection::panel);
    EXPECT_EQ(revisionRise(ProductSettingsSection::system), fromPanel + 1) << "the section's change counts once more";
}

TEST_F(PreviewSurfaceModelNavigationTests, RefusedAndRepeatedChangesChangeNothing) {
    struct Row {
        const char* name;
        std::string page;
    };
    for (const auto& row : {Row{"the account queue", "accountQueue"}, Row{"the same page", "home"}}) {
        const auto revision = model.productContentRevision();
        announcements = 0;
        model.setProductPage(row.page);
        EXPECT_EQ(model.productPage(), "home") << row.name;
        EXPECT_EQ(model.productContentRevision(), revision) << row.name;
        EXPECT_EQ(announcements, 0) << row.name;
    }
}

TEST_F(PreviewSurfaceModelNavigationTests, BlockedDepartureKeepsHomeAndSaysWhy) {
    model.updateWorkspaceFacts([](auto& facts) { facts.moduleDragInFlight = true; });
    model.setProductPage("settings");
    EXPECT_EQ(model.productPage(), "home");
    ASSERT_TRUE(model.productNotice());
    // Notes work holds the workspace too, but the notes controller says why.
    model.setProductNotice(std::nullopt);
    model.updateWorkspaceFacts([](auto& facts) {
        facts.moduleDragInFlight = false;
        facts.notesDraftPresent = true;
    });
    model.setProductPage("settings");
    EXPECT_EQ(model.productPage(), "home");
    EXPECT_FALSE(model.productNotice());
}

TEST_F(PreviewSurfaceModelNavigationTests, TerminationRefusals) {
    EXPECT_TRUE(model.permitsWorkspaceTermination());
    model.updateWorkspaceFacts([](auto& facts) { facts.permissionRequestInFlight = true; });
    EXPECT_FALSE(model.permitsWorkspaceTermination());
    EXPECT_FALSE(model.productNotice());
    model.updateWorkspaceFacts([](auto& facts) {
        facts.permissionRequestInFlight = false;
        facts.arrangementUnlocked = true;
    });
    EXPECT_FALSE(model.permitsWorkspaceTermination());
    EXPECT_TRUE(model.productNotice());
}

// The quit from the panel asks the quick note in its own order: an open
// permission prompt refuses first and silently; a quick note being saved is
// refused with the notes' notice; then the draft is stored, and one that
// cannot be stored holds the quit without a notice of the panel's own.
TEST_F(PreviewSurfaceModelNavigationTests, TerminationAsksTheQuickNoteAfterThePermissionPrompt) {
    struct Row {
        const char* name;
        bool permissionPrompt;
        bool quickSave;
        bool flushStores;
        bool permitted;
        int notesReports;
        int flushes;
    };
    for (const auto& row : {
             Row{"nothing holds", false, false, true, true, 0, 1},
             Row{"the prompt is open", true, true, true, false, 0, 0},
             Row{"the quick note is saving", false, true, true, false, 1, 0},
             Row{"the draft cannot be stored", false, false, false, false, 0, 1},
         }) {
        PreviewSurfaceModel quitting{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
        int reports = 0;
        int flushes = 0;
        quitting.setNotesDepartureReporter([&] { ++reports; });
        quitting.setQuickDraftFlush([&] {
            ++flushes;
            return row.flushStores;
        });
        quitting.updateWorkspaceFacts([&](auto& facts) {
            facts.permissionRequestInFlight = row.permissionPrompt;
            facts.notesQuickSaveInFlight = row.quickSave;
        });
        EXPECT_EQ(quitting.permitsWorkspaceTermination(), row.permitted) << row.name;
        EXPECT_EQ(reports, row.notesReports) << row.name;
        EXPECT_EQ(flushes, row.flushes) << row.name;
        EXPECT_FALSE(quitting.productNotice()) << row.name;
    }
}

// A held arrangement says so with the panel's notice alone; the notes are
// asked to say why only when neither the arrangement nor a drag holds.
TEST_F(PreviewSurfaceModelNavigationTests, TheArrangementsNoticeStandsAloneWhenItHoldsTheWorkspace) {
    int reports = 0;
    model.setNotesDepartureReporter([&] { ++reports; });
    model.updateWorkspaceFacts([](auto& facts) {
        facts.arrangementUnlocked = true;
        facts.notesDraftPresent = true;
    });
    model.reportBlockedWorkspaceDeparture();
    EXPECT_TRUE(model.productNotice());
    EXPECT_EQ(reports, 0);
    model.setProductNotice(std::nullopt);
    model.updateWorkspaceFacts([](auto& facts) { facts.arrangementUnlocked = false; });
    model.reportBlockedWorkspaceDeparture();
    EXPECT_FALSE(model.productNotice());
    EXPECT_EQ(reports, 1);
}

TEST_F(PreviewSurfaceModelNavigationTests, QuitConfirmationChangesBumpTheRevisionOnce) {
    const auto revision = model.productContentRevision();
    auto confirmation = model.userQuitConfirmation();
    confirmation.request();
    model.setUserQuitConfirmation(confirmation);
    model.setUserQuitConfirmation(confirmation);
    EXPECT_EQ(model.productContentRevision(), revision + 1);
}

// The dock's picker opens only over the wholly open home with no card
// expanded and the dock's add button shown; closing is never refused; neither
// changes the content's revision.
TEST_F(PreviewSurfaceModelNavigationTests, TheDocksPickerOpensOnlyWhereTheDockMayChange) {
    model.setWorkspaceDockPickerPresented(true);
    EXPECT_FALSE(model.workspaceDockPickerPresented()) << "the workspace is not open yet";
    EXPECT_FALSE(model.permitsWorkspaceDockInteraction());
    boundary::SurfaceRenderedMotionValue open;
    open.targetStage = boundary::SurfaceStage::controlCenter;
    open.isVisible = true;
    open.expansion = 1;
    model.renderedMotion().update(open);
    ASSERT_TRUE(model.permitsWorkspaceDockInteraction());

    model.updateWorkspaceFacts([](auto& facts) { facts.expandedModule = WorkspaceModule::music; });
    EXPECT_TRUE(model.permitsWorkspaceDockInteraction()) << "the dock still follows the pointer";
    model.setWorkspaceDockPickerPresented(true);
    EXPECT_FALSE(model.workspaceDockPickerPresented()) << "not over an expanded card";
    model.updateWorkspaceFacts([](auto& facts) { facts.expandedModule.reset(); });

    model.updateWorkspaceAvailableSize(1200, 250);
    EXPECT_FALSE(model.workspaceLauncherDock(true).showsAddButton);
    model.setWorkspaceDockPickerPresented(true);
    EXPECT_FALSE(model.workspaceDockPickerPresented()) << "not without the dock's add button";
    model.updateWorkspaceAvailableSize(1200, 900);

    model.updateWorkspaceFacts([](auto& facts) { facts.arrangementUnlocked = true; });
    model.setWorkspaceDockPickerPresented(true);
    EXPECT_FALSE(model.workspaceDockPickerPresented()) << "not while the dock may not react";
    model.updateWorkspaceFacts([](auto& facts) { facts.arrangementUnlocked = false; });

    const auto before = model.productContentRevision();
    announcements = 0;
    model.setWorkspaceDockPickerPresented(true);
    EXPECT_TRUE(model.workspaceDockPickerPresented());
    EXPECT_EQ(model.productContentRevision(), before) << "no revision bump";
    EXPECT_EQ(announcements, 1) << "the panel hears of its own presentation";
    // Closing is never refused, even where opening would be.
    model.updateWorkspaceFacts([](auto& facts) { facts.arrangementUnlocked = true; });
    model.setWorkspaceDockPickerPresented(false);
    EXPECT_FALSE(model.workspaceDockPickerPresented());
}

// The launcher dock stands only under the home, under no modal sized by its
// content, with the applications on; it always has its add button.
TEST_F(PreviewSurfaceModelNavigationTests, TheLauncherDockStandsOnlyUnderTheHomeWithTheApplications) {
    model.setWorkspaceLauncherContent(2, 1);
    ASSERT_TRUE(model.workspaceLauncherDock(true).showsAddButton);
    EXPECT_GT(model.workspaceLauncherDock(true).size.height, 0);
    EXPECT_EQ(model.workspaceLauncherDock(false).size.height, 0) << "not for another page";
    bool firstChoice = true;
    model.naturalModalSource = [&] {
        PreviewSurfaceModel::NaturalModalFacts facts;
        facts.offersFirstChoice = firstChoice;
        return facts;
    };
    EXPECT_EQ(model.workspaceLauncherDock(true).size.height, 0) << "not under the first-launch question";
    firstChoice = false;
    EXPECT_GT(model.workspaceLauncherDock(true).size.height, 0);
    auto enabled = model.workspaceFacts().enabledModules;
    enabled.erase(WorkspaceModule::apps);
    model.applyWorkspaceModuleSelection(enabled);
    EXPECT_EQ(model.workspaceLauncherDock(true).size.height, 0) << "not with the applications off";
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

TEST_F(PreviewSurfaceModelNavigationTests, UpdateWaitsForTheUsersOwnPagesAndTheLeaseLocksThePanel) {
    EXPECT_FALSE(model.updateInstallationWaitReason());
    model.setProductPage("myTessory");
    ASSERT_TRUE(model.updateInstallationWaitReason());
    EXPECT_EQ(model.updateInstallationWaitReason()->reason, UpdateInstallationWait::Reason::picker);
    EXPECT_FALSE(model.acquireUpdateInstallationLease());
    EXPECT_FALSE(model.updateInstallationLocked());

    model.setProductPage("home");
    // A refresh of the collaboration console holds it too.
    model.beginCollaborationRefresh();
    ASSERT_TRUE(model.updateInstallationWaitReason());
    EXPECT_EQ(model.updateInstallationWaitReason()->reason, UpdateInstallationWait::Reason::collaboration);
    EXPECT_FALSE(model.acquireUpdateInstallationLease());
    model.completeCollaborationRefresh({}, "");
    EXPECT_FALSE(model.updateInstallationWaitReason());
    ASSERT_TRUE(model.acquireUpdateInstallationLease());
    EXPECT_TRUE(model.updateInstallationLocked());
    // Locked: cards do not expand, quitting from the hidden notch waits.
    EXPECT_FALSE(WorkspaceNavigationGates::permitsCardTransition(model.workspaceFacts(), WorkspaceModule::music,
                                                                 false, true));
    model.releaseUpdateInstallationLease();
    EXPECT_FALSE(model.updateInstallationLocked());
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

TEST(PreviewSurfaceModelFactsTests, QuickStageHoldsTheFactRowsAndWidthsAreMeasuredOnce) {
    int measured = 0;
    PreviewRuntimeDependencies runtime;
    runtime.measureFactText = [&](const std::string& text, bool) {
        ++measured;
        return static_cast<double>(text.size());
    };
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr, std::move(runtime)};
    model.setProductLanguage(product::ProductLanguage::simplifiedChinese);
    const auto& rows = model.productFactRows();
    ASSERT_EQ(rows.rows.size(), 2u) << "the shelf and the clipboard";
    EXPECT_EQ(rows.rows[1].localizedValue, "未获取");
    const int first = measured;
    model.productFactRows();
    model.productFactRows();
    EXPECT_EQ(measured, first) << "unchanged inputs reuse the rows";
    const auto quick = model.productPresentation(model.presentation(), boundary::SurfaceStage::quick);
    EXPECT_DOUBLE_EQ(quick.bounds.height, 2 * 44 + 20);
    model.setProductLanguage(product::ProductLanguage::english);
    EXPECT_EQ(model.productFactRows().rows[1].localizedValue, "Unavailable");
    EXPECT_GT(measured, first);

    // No account list yet: the home says so, until a notice comes first.
    EXPECT_EQ(model.homeStatus(), "Account list unavailable · The saved account list is not available yet.");
    model.setProductNotice(std::string("notice"));
    EXPECT_EQ(model.homeStatus(), "notice");
}

TEST(PreviewSurfaceModelFactsTests, TheShelfAndClipboardRowsCountWhatTheTrayAndHistoryHold) {
    PreviewRuntimeDependencies runtime;
    runtime.measureFactText = [](const std::string& text, bool) { return static_cast<double>(text.size()); };
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr, std::move(runtime)};
    model.setProductLanguage(product::ProductLanguage::simplifiedChinese);
    int announced = 0;
    model.onProductFactsChanged = [&] { ++announced; };
    const struct {
        const char* name;
        std::size_t tray;
        std::optional<std::int64_t> saved;
        const char* shelf;
        double shelfWidth;
        const char* clipboard;
    } rows[] = {
        {"three files, the history not read", 3, std::nullopt, "3", 27, "未获取"},
        {"twelve files, five saved", 12, 5, "12", 34, "5"},
        {"nothing on the tray, nothing saved", 0, 0, "0", 27, "0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = announced;
        model.setProductShelfCounts(row.tray, row.saved);
        EXPECT_GT(announced, before) << "a changed count is a changed fact";
        const auto& facts = model.productFactRows();
        ASSERT_EQ(facts.rows.size(), 2u);
        EXPECT_EQ(facts.rows[0].fact.title, "Shelf");
        EXPECT_EQ(facts.rows[0].localizedValue, row.shelf);
        EXPECT_DOUBLE_EQ(facts.rows[0].width, row.shelfWidth);
        EXPECT_EQ(facts.rows[1].fact.title, "剪贴板");
        EXPECT_EQ(facts.rows[1].localizedValue, row.clipboard);
        EXPECT_DOUBLE_EQ(facts.spacing, 60);
        EXPECT_DOUBLE_EQ(facts.cueWidth, 0);
    }
    const int settled = announced;
    model.setProductShelfCounts(0, 0);
    EXPECT_EQ(announced, settled) << "the same counts change nothing";
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

// The clipboard history holds an update while its work runs, says so once
// it stopped for good, and its lease is taken only after the panel's own
// checks pass; the panel locks only while the history holds its lease.
TEST_F(PreviewSurfaceModelNavigationTests, UpdateAsksTheClipboardHistoryAndTakesItsLease) {
    using Reason = UpdateInstallationWait::Reason;
    std::optional<std::string> reason;
    bool grants = true;
    std::vector<std::string> calls;
    model.setClipboardInstallationLease({.blockReason = [&] { return reason; },
                                         .acquire =
                                             [&] {
                                                 calls.push_back("acquire");
                                                 return grants;
                                             },
                                         // Given back to a panel already unlocked.
                                         .release = [&] {
                                             calls.push_back(model.updateInstallationLocked() ? "release while locked"
                                                                                              : "release");
                                         }});

    const struct {
        std::optional<std::string> reason;
        std::optional<Reason> wait;
    } reasons[] = {
        {std::nullopt, std::nullopt},
        {"clipboard", Reason::clipboard},
        {"clipboardSessionUnavailable", Reason::clipboardSessionUnavailable},
    };
    for (const auto& row : reasons) {
        reason = row.reason;
        const auto wait = model.updateInstallationWaitReason();
        EXPECT_EQ(wait ? std::optional(wait->reason) : std::nullopt, row.wait) << row.reason.value_or("none");
    }
    reason.reset();

    // The panel's own page holds the update before the history is asked.
    model.setProductPage("myTessory");
    EXPECT_FALSE(model.acquireUpdateInstallationLease());
    EXPECT_TRUE(calls.empty());
    model.setProductPage("home");

    // The history refuses (its work runs): the panel stays unlocked.
    grants = false;
    EXPECT_FALSE(model.acquireUpdateInstallationLease());
    EXPECT_FALSE(model.updateInstallationLocked());
    EXPECT_EQ(calls, (std::vector<std::string>{"acquire"}));

    grants = true;
    calls.clear();
    ASSERT_TRUE(model.acquireUpdateInstallationLease());
    EXPECT_TRUE(model.updateInstallationLocked());
    model.releaseUpdateInstallationLease();
    model.releaseUpdateInstallationLease(); // given back once
    EXPECT_FALSE(model.updateInstallationLocked());
    EXPECT_EQ(calls, (std::vector<std::string>{"acquire", "release"}));
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

// The clipboard page reserves its body for the history's rows: one row's
// room when it lists none, and it grows with them.
TEST_F(PreviewSurfaceModelNavigationTests, TheClipboardPageBodyFollowsTheHistorysRows) {
    model.setProductPage("clipboard");
    ASSERT_EQ(model.productPage(), "clipboard");
    EXPECT_DOUBLE_EQ(model.clipboardPageBodyHeight(), 166);
    EXPECT_DOUBLE_EQ(model.pageBodyViewportHeight(), 166);
    const auto revision = model.productContentRevision();
    model.setClipboardItemCount(3);
    EXPECT_DOUBLE_EQ(model.pageBodyViewportHeight(), 3 * 38 + 128);
    model.setClipboardItemCount(3);
    EXPECT_DOUBLE_EQ(model.clipboardPageBodyHeight(), 242);
    EXPECT_EQ(model.productContentRevision(), revision) << "a height is no new content";
}

} // namespace
} // namespace tessory::app
