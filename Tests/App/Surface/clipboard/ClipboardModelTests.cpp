// The clipboard page's model over a real service: a fixture pasteboard, a
// real history store in a temporary folder, the service's main queue run on
// this thread. What the rows show after each action, the page's modes and
// filters, and what a showing and a hiding of the page open and close.

#include "Surface/clipboard/ClipboardModel.hpp"

#include "ClipboardHistory/custody/ClipboardOwnKeyCustody.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TessoryPlatform/pasteboard/PasteboardFixture.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <QVariantMap>

#include <atomic>
#include <thread>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;

class ClipboardModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_unique<storage::ClipboardHistoryStore>(
            folder.path() / "Clipboard" / "v1",
            std::make_shared<clipboard::ClipboardOwnKeyCustody>(std::make_shared<platform::KeychainMemoryBackend>(),
                                                                "tessory.test.clipboard.encryption.v1"),
            INT64_MAX, [full = diskFull] {
                if (*full) throw storage::ClipboardHistoryStoreError(storage::ClipboardHistoryStoreError::Case::diskFull);
            });
        preferences = std::make_unique<platform::UserDefaults>(folder.path() / "defaults", "tessory.test");
        clipboard::ClipboardService::Closures closures;
        // The panel's answer, as the runtime wires it: the history is worked
        // with while the panel shows its page and holds the keyboard.
        closures.canInteract = [this] { return shown; };
        closures.sensitiveInteraction = [] { return false; };
        closures.applicationActive = [] { return true; };
        closures.hasKeyWindow = [] { return true; };
        closures.canPreviewHome = [] { return true; };
        closures.onChange = [this] {
            if (model) model->serviceChanged();
        };
        service = std::make_unique<clipboard::ClipboardService>(
            clipboard::ClipboardService::Collaborators{
                pasteboard, *store, *preferences, clock,
                {main, storeQueue, notices, metadata, metadataDeadline, read, readDeadline}},
            closures);
        model = std::make_unique<ClipboardModel>(ClipboardModel::Dependencies{.service = service.get()});
    }
    void TearDown() override {
        bool ended = false;
        if (!service->prepareForTermination([&] { ended = true; })) {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!ended && std::chrono::steady_clock::now() < deadline) {
                main.runUntilIdle();
                std::this_thread::sleep_for(1ms);
            }
            EXPECT_TRUE(ended);
        }
        model.reset();
        service.reset();
    }

    // Runs the main queue, the service's own tick among its jobs, and ticks
    // between, as each change of the clipboard's owner does, until `done`
    // holds (a bounded wait on the real store and reader queues).
    bool until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            main.runUntilIdle();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            service->tick();
            std::this_thread::sleep_for(2ms);
        }
    }
    // The panel shows the clipboard page or leaves it: its answers change, the
    // runtime tells the history so, and the page's view tells its model.
    void showPage(bool now) {
        shown = now;
        service->contextChanged();
        model->setShown(now);
    }
    // Nothing runs: no page work, and no home read (which a copy waits for).
    bool idle() { return !model->controlsBusy() && !service->state().homeLoading; }
    QVariantMap row(int index) { return model->rows().value(index).toMap(); }
    void showAndSave(const std::string& text) {
        showPage(true);
        ASSERT_TRUE(until([&] { return model->initialized() && idle(); }));
        pasteboard.offerText(text);
        ASSERT_TRUE(saveUntilSaved([&] { return model->notice() == "已保存"; }));
    }
    // One save; a refusal fails at once rather than waiting out the deadline.
    bool saveUntilSaved(const std::function<bool()>& saved) {
        model->saveCurrent();
        const auto refused = [&] { return model->notice() == "操作未完成；已有记录保留"; };
        return until([&] { return idle() && (saved() || refused()); }) && saved();
    }

    tessory::testing::TemporaryDirectory folder{"clipboard-model"};
    // Each write of the store finds the disk full while set.
    std::shared_ptr<std::atomic<bool>> diskFull = std::make_shared<std::atomic<bool>>(false);
    platform::SystemClock clock;
    platform::PasteboardFixture pasteboard;
    platform::ManualSerialWorkQueue main{clock};
    platform::ThreadSerialWorkQueue storeQueue{"clipm.store"};
    platform::ThreadSerialWorkQueue notices{"clipm.notices"};
    platform::ThreadSerialWorkQueue metadata{"clipm.meta"};
    platform::ThreadSerialWorkQueue metadataDeadline{"clipm.metadead"};
    platform::ThreadSerialWorkQueue read{"clipm.read"};
    platform::ThreadSerialWorkQueue readDeadline{"clipm.readdead"};
    std::unique_ptr<storage::ClipboardHistoryStore> store;
    std::unique_ptr<platform::UserDefaults> preferences;
    std::unique_ptr<clipboard::ClipboardService> service;
    std::unique_ptr<ClipboardModel> model;
    // The panel shows the clipboard page and holds the keyboard.
    bool shown = false;
};

TEST(ClipboardModelWithoutServiceTest, ShowsTheHistoryUnavailableAndDoesNothing) {
    ClipboardModel model({.service = nullptr});
    model.setShown(true);
    EXPECT_FALSE(model.available());
    EXPECT_FALSE(model.initialized());
    EXPECT_EQ(model.status(), "文字历史不可用");
    EXPECT_EQ(model.emptyText(), "历史暂未显示");
    EXPECT_FALSE(model.automaticSwitchEnabled());
    EXPECT_FALSE(model.copy("00000000-0000-4000-8000-000000000000"));
    model.askClear();
    EXPECT_FALSE(model.clearConfirmation());
    model.saveCurrent();
    model.setAutomatic(true);
    EXPECT_TRUE(model.rows().isEmpty());
}

// In English the page and the tile show no Chinese: the service's texts, the
// page's fixed texts, the counts and the tile's link.
TEST(ClipboardModelInEnglishTest, EveryTextOfThePageAndTheTileIsEnglish) {
    ClipboardModel model({.service = nullptr, .language = [] {
                              return product::ProductLanguage::english;
                          }});
    EXPECT_EQ(model.status(), "Text history unavailable");
    EXPECT_EQ(model.emptyText(), "History not shown yet");
    EXPECT_EQ(model.usedStorage(), "Saved 0 KiB");
    EXPECT_EQ(model.skipped(), "Captures skipped: 0");
    EXPECT_EQ(model.home().value("emptyStateText").toString(), "View saved text");
    EXPECT_EQ(model.home().value("copyLabel").toString(), "Copy");
    for (const char* text : {"管理", "设置", "返回列表", "搜索全文", "仅收藏", "全部", "文字", "链接", "下一页", "返回最新",
                             "重试存储", "自动保存", "保存当前剪贴板", "清空历史", "清空全部文字历史？",
                             "确认清空", "取消", "删除", "复制完整原文", "已复制", "复制未完成，请重试",
                             "剪贴板状态暂不可用；已有记录保留。", "自动保存已开启", "系统允许读取"}) {
        const auto shown = model.text(QString::fromUtf8(text));
        EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")))) << text;
    }
}

TEST_F(ClipboardModelTest, AFirstShowingPreparesTheHistoryAndLeavingThePageClosesItsList) {
    EXPECT_FALSE(model->initialized());
    showPage(true);
    ASSERT_TRUE(until([&] { return model->initialized() && idle() && service->state().previewsAvailable; }));
    EXPECT_EQ(model->emptyText(), "暂无记录");
    EXPECT_EQ(model->status(), "自动保存已暂停");
    EXPECT_EQ(model->page(), "list");
    showPage(false);
    showPage(false);
    EXPECT_FALSE(service->state().previewsAvailable);
    ASSERT_TRUE(until([&] { return idle(); }));
    EXPECT_FALSE(service->state().previewsAvailable) << "a list loaded behind a page that went";
}

// A data folder that cannot be used is named first by the page's notice, in
// the page's language, for as long as it stays so.
TEST_F(ClipboardModelTest, ADataFolderThatCannotBeUsedIsNamedFirstByTheNotice) {
    std::optional<UnusableDataFolder> folder =
        UnusableDataFolder{"/home/ada/.local/share/tessory.mac.stable", platform::FolderProblem::otherOwner,
                           "~/.local/share/tessory.mac.stable"};
    ClipboardModel named(ClipboardModel::Dependencies{
        .service = service.get(),
        .language = [] { return product::ProductLanguage::english; },
        .unusableDataFolder = [&folder] { return folder; }});
    EXPECT_EQ(named.notice(), QStringLiteral("The data folder cannot be used: ~/.local/share/tessory.mac.stable (it "
                                             "belongs to another user). The clipboard history cannot be read or saved."));
    folder.reset();
    EXPECT_EQ(named.notice(), QString());
}

TEST_F(ClipboardModelTest, RowsShowWhatWasSavedAndTheirActionsReachTheHistory) {
    showAndSave("first line\nsecond");
    ASSERT_EQ(model->rows().size(), 1);
    const QString id = row(0).value("id").toString();
    EXPECT_EQ(row(0).value("text").toString(), "first line second");
    EXPECT_EQ(row(0).value("objectName").toString(), "tessory.clipboard.row." + id);
    EXPECT_EQ(id.size(), 36);
    EXPECT_TRUE(row(0).value("accessibleValue").toString().startsWith("保存于 20"));
    EXPECT_EQ(row(0).value("favoriteAction").toString(), "收藏");

    model->toggleFavorite(id);
    ASSERT_TRUE(until([&] { return idle() && row(0).value("favorite").toBool(); }));
    EXPECT_EQ(row(0).value("favoriteAction").toString(), "取消收藏");

    // A modified Return passes on; a plain one copies the full text back.
    pasteboard.offerText("something else");
    EXPECT_FALSE(model->rowKey(id, Qt::Key_Return, Qt::ShiftModifier, "down"));
    EXPECT_TRUE(model->rowKey(id, Qt::Key_Return, Qt::NoModifier, "down"));
    ASSERT_TRUE(until([&] { return model->notice() == "已复制" && idle(); }));
    EXPECT_EQ(pasteboard.content().at("UTF8_STRING"), "first line\nsecond");

    model->deleteItem(id);
    ASSERT_TRUE(until([&] { return idle() && model->rows().isEmpty(); }));
    EXPECT_EQ(service->state().savedItemCount, 0);
    EXPECT_FALSE(model->copy(id)) << "a row no longer listed is not copied";
}

// A save that finds the disk full names the history file under its notice,
// whatever words the notice uses.
TEST_F(ClipboardModelTest, AFullDiskNamesTheHistoryFileUnderTheNotice) {
    showAndSave("kept");
    *diskFull = true;
    pasteboard.offerText("no room");
    ASSERT_TRUE(until([&] { return idle(); }));
    model->saveCurrent();
    const QString refused = QStringLiteral("操作未完成；已有记录保留");
    ASSERT_TRUE(until([&] { return idle() && model->notice().startsWith(refused); })) << model->notice().toStdString();
    const auto file = (folder.path() / "Clipboard" / "v1" / "history.sqlite").string();
    EXPECT_EQ(model->notice(), refused + QStringLiteral("\n历史文件：") + QString::fromStdString(file) +
                                   QStringLiteral("\n释放磁盘空间后，在设置中重试存储或重新打开自动保存。"));
}

// The row's menu, for a screen reader: its entries as named actions that
// favourite, unmark and delete the saved text.
TEST_F(ClipboardModelTest, ARowsMenuEntriesAreItsNamedActions) {
    showAndSave("named");
    ASSERT_EQ(model->rows().size(), 1);
    const QString id = row(0).value("id").toString();
    EXPECT_EQ(row(0).value("accessibleActions").toStringList(), (QStringList{"收藏", "删除"}));
    EXPECT_FALSE(model->rowAction(id, "取消收藏")) << "a row that is no favourite is not unmarked";
    EXPECT_FALSE(model->rowAction(id, "copy")) << "a name the row does not offer does nothing";

    ASSERT_TRUE(model->rowAction(id, "收藏"));
    ASSERT_TRUE(until([&] { return idle() && row(0).value("favorite").toBool(); }));
    EXPECT_EQ(row(0).value("accessibleActions").toStringList(), (QStringList{"取消收藏", "删除"}));
    ASSERT_TRUE(model->rowAction(id, "取消收藏"));
    ASSERT_TRUE(until([&] { return idle() && !row(0).value("favorite").toBool(); }));

    ASSERT_TRUE(model->rowAction(id, "删除"));
    ASSERT_TRUE(until([&] { return idle() && model->rows().isEmpty(); }));
    EXPECT_FALSE(model->rowAction(id, "删除")) << "a row no longer listed is not deleted again";
}

TEST_F(ClipboardModelTest, FiltersSearchOnlyInManagementAndEachModeChangeResetsThem) {
    showAndSave("alpha note");
    pasteboard.offerText("https://example.com/beta");
    ASSERT_TRUE(saveUntilSaved([&] { return model->rows().size() == 2; }));

    // In the list the filter values change nothing that is listed.
    model->setQuery("alpha");
    ASSERT_TRUE(until([&] { return idle(); }));
    EXPECT_EQ(model->rows().size(), 2);

    model->changePage("manage");
    EXPECT_EQ(model->query(), "");
    ASSERT_TRUE(until([&] { return idle() && model->filtersEnabled(); }));
    const struct {
        const char* query;
        const char* kind;
        int rows;
    } searches[] = {{"ALPHA", "all", 1}, {"", "link", 1}, {"", "text", 1}, {"", "all", 2}, {"nothing", "all", 0}};
    for (const auto& [query, kind, rows] : searches) {
        model->setQuery(query);
        model->setKind(kind);
        ASSERT_TRUE(until([&] { return idle() && model->rows().size() == rows; })) << query << " " << kind;
    }
    model->setKind("unknown");
    EXPECT_EQ(model->kind(), "all");

    model->changePage("settings");
    EXPECT_EQ(model->page(), "settings");
    EXPECT_EQ(model->query(), "");
    model->askClear();
    EXPECT_TRUE(model->clearConfirmation());
    // A new showing starts in the list with no confirmation pending.
    showPage(false);
    showPage(true);
    EXPECT_EQ(model->page(), "list");
    EXPECT_FALSE(model->clearConfirmation());
    ASSERT_TRUE(until([&] { return idle() && model->rows().size() == 2; }));

    model->changePage("settings");
    model->askClear();
    model->confirmClear();
    EXPECT_FALSE(model->clearConfirmation());
    ASSERT_TRUE(until([&] { return idle() && service->state().savedItemCount == 0; }));
}

// A host that opens the page anew while it is shown (the panel's page
// opened again, a refused file drop) brings it back to the list with empty
// filters; the page's own showing gives the entry a new identifier too.
TEST_F(ClipboardModelTest, APageOpenedAnewByItsHostIsBackInTheList) {
    const auto before = service->state().primaryListEntryID;
    showAndSave("alpha note");
    EXPECT_NE(service->state().primaryListEntryID, before) << "the showing is no new entry";
    for (const char* page : {"manage", "settings"}) {
        SCOPED_TRACE(page);
        model->changePage(page);
        if (std::string_view(page) == "manage") {
            ASSERT_TRUE(until([&] { return idle() && model->filtersEnabled(); }));
            model->setQuery("alpha");
            model->setFavoritesOnly(true);
            model->setKind("text");
        }
        model->askClear();
        // As the panel's host does when it opens the clipboard page.
        service->setPrimaryListEntryID(platform::Uuid::random());
        service->openList(false);
        EXPECT_EQ(model->page(), "list");
        EXPECT_EQ(model->query(), "");
        EXPECT_FALSE(model->favoritesOnly());
        EXPECT_EQ(model->kind(), "all");
        EXPECT_FALSE(model->clearConfirmation());
        ASSERT_TRUE(until([&] { return idle() && model->rows().size() == 1; }));
    }
    // The same entry again changes nothing.
    model->changePage("manage");
    service->setPrimaryListEntryID(service->state().primaryListEntryID);
    EXPECT_EQ(model->page(), "manage");
}

// The settings and a page gone ask for no list: no later change of the
// panel loads the history behind them, until the list is opened again.
TEST_F(ClipboardModelTest, NoListLoadsBehindTheSettingsOrAfterThePageWent) {
    showAndSave("kept private");
    ASSERT_TRUE(service->state().previewsAvailable);
    for (const bool leavePage : {false, true}) {
        SCOPED_TRACE(leavePage ? "the page left" : "the settings shown");
        if (leavePage) {
            // The panel keeps the keyboard: only the page went.
            model->setShown(false);
        } else {
            model->changePage("settings");
        }
        ASSERT_FALSE(service->state().previewsAvailable);
        // The panel lets go of the keyboard a moment and takes it back.
        shown = false;
        service->contextChanged();
        shown = true;
        service->contextChanged();
        EXPECT_FALSE(service->state().busy) << "a change of the panel loads the list again";
        ASSERT_TRUE(until([&] { return idle(); }));
        EXPECT_FALSE(service->state().previewsAvailable);
        EXPECT_TRUE(service->state().items.empty());
        // Back to the list: it loads.
        if (leavePage)
            showPage(true);
        else
            model->changePage("list");
        ASSERT_TRUE(until([&] { return idle() && model->rows().size() == 1; }));
    }
}

// "下一页" goes on with the search on display, not with what the fields say
// when the service did not take them up.
TEST_F(ClipboardModelTest, TheNextPageContinuesTheSearchOnDisplay) {
    showPage(true);
    ASSERT_TRUE(until([&] { return model->initialized() && idle(); }));
    const auto yes = [] { return true; };
    for (int index = 0; index < 81; ++index)
        store->append("entry " + std::to_string(index), std::chrono::system_clock::now(), yes, yes);
    model->changePage("manage");
    ASSERT_TRUE(until([&] { return idle() && model->rows().size() == 80 && model->hasNextPage(); }));
    // An edit while the panel lost the foreground is not searched.
    shown = false;
    model->setQuery("entry 5");
    shown = true;
    ASSERT_EQ(service->searchQuery(), "");
    model->nextPage();
    EXPECT_TRUE(model->olderPage());
    ASSERT_TRUE(until([&] { return idle() && model->rows().size() == 1; })) << model->rows().size() << " rows";
    EXPECT_FALSE(model->hasNextPage());
}

// "返回最新" shows while the page on display follows another one: a list
// hidden and read again from its top is the newest page, and a next page it
// cannot follow yet is not offered.
TEST_F(ClipboardModelTest, AnOlderPageShowsOnlyWhileTheListFollowsOne) {
    showPage(true);
    ASSERT_TRUE(until([&] { return model->initialized() && idle(); }));
    const auto yes = [] { return true; };
    for (int index = 0; index < 81; ++index)
        store->append("entry " + std::to_string(index), std::chrono::system_clock::now(), yes, yes);
    model->changePage("manage");
    ASSERT_TRUE(until([&] { return idle() && model->rows().size() == 80 && model->hasNextPage(); }));
    EXPECT_FALSE(model->olderPage());
    model->nextPage();
    EXPECT_TRUE(model->olderPage());
    ASSERT_TRUE(until([&] { return idle() && model->rows().size() == 1; })) << model->rows().size() << " rows";
    EXPECT_TRUE(model->olderPage());

    service->hide();
    EXPECT_FALSE(model->olderPage()) << "an older page claimed over a hidden list";
    EXPECT_FALSE(model->nextPageEnabled());
}

TEST_F(ClipboardModelTest, TheAutomaticSwitchIsKeptAndCountsShow) {
    showPage(true);
    ASSERT_TRUE(until([&] { return model->initialized() && idle(); }));
    EXPECT_EQ(model->usedStorage(), "已保存 0 KiB");
    model->setAutomatic(true);
    ASSERT_TRUE(until([&] { return model->automaticRequested(); }));
    EXPECT_EQ(preferences->boolean(clipboard::ClipboardService::kAutomaticRequestedKey), true);
    model->setAutomatic(false);
    ASSERT_TRUE(until([&] { return !model->automaticRequested(); }));
}

} // namespace
} // namespace tessory::app
