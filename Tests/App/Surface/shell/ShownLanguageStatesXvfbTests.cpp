// The states the page audits do not stop at, read in both languages as the
// screen shows them: every module card expanded; the confirmations (quit,
// an account's removal on the home and on the overview, a note's deletion,
// the clipboard's clearing, the OpenAI key's removal) and the account
// queue's reset offered; the dock's picker; the accounts refreshing, a
// sign-in under way, a failed import, the notes, the weather and the music
// player failing; and the save window the diagnostics export opens, with a
// name it refuses. Every drawn text, tip and placeholder and every
// accessible name, description and value holds no Chinese in English and no
// English word in Chinese but what each language keeps (ShownLanguage.hpp).
// On a 1280 by 800 and a 1920 by 1080 screen; with TESSORY_SHELL_SCREENSHOTS
// set, each state is saved there as shown-STATE-LANGUAGE-SIZE.png.

#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "App/Notes/support/ScriptedNotesProvider.hpp"
#include "App/Surface/support/FurnishedShell.hpp"
#include "App/Surface/support/ShownLanguage.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "AccountController/core/ResettableQueueStorage.hpp"
#include "NativeModules/weather/WorkspaceWeatherController.hpp"
#include "Notes/controller/WorkspaceNotesController.hpp"
#include "Surface/settings/FileSaveWindow.hpp"
#include "TessoryFoundation/queue/AccountQueueGenerationStoreError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>

namespace tessory::app::testing {
namespace {

using boundary::SurfaceRequest;
using boundary::SurfaceStage;
using namespace std::chrono_literals;
using StoreError = foundation::AccountQueueGenerationStoreError;

// A queue store restored from a backup taken during an account's erasure:
// every read is refused until the reset empties it.
struct ShownLanguageRestoredQueue final : foundation::AccountQueueSettingsDataStorage {
    std::atomic<bool> foreign = false;
    std::optional<platform::Bytes> read() override {
        if (foreign) throw StoreError(StoreError::Case::foreignRedoLog);
        return std::nullopt;
    }
    void commit(const platform::Bytes&, const std::optional<platform::Bytes>&) override {
        if (foreign) throw StoreError(StoreError::Case::foreignRedoLog);
    }
};

// A weather service that cannot be reached.
struct ShownLanguageUnreachableWeather final : WorkspaceWeatherProviding {
    platform::Task<WorkspaceWeatherSnapshot> fetch(WorkspaceWeatherCity) override {
        throw std::runtime_error("the weather service cannot be reached");
        co_return WorkspaceWeatherSnapshot{};
    }
};

// The note the notes card lists, and the texts the screens show as stored:
// the clipboard's saved texts, the saved accounts' names, the note, the city.
const char* const kShownNoteTitle = "周五评审";

const QStringList& shownStoredTexts() {
    static const QStringList stored = [] {
        QStringList texts = {QStringLiteral("周五下午三点在二号会议室评审天气卡片"),
                             QStringLiteral("git commit -m \"Keep the weather card's refresh in view\""),
                             QStringLiteral("Delivery to 12 Harbour Road, Flat 3"), QString::fromUtf8(kShownNoteTitle),
                             QStringLiteral("北京")};
        for (int number = 1; number <= 8; ++number) texts.append(QStringLiteral("Person %1").arg(number));
        return texts;
    }();
    return stored;
}

class ShownLanguageStatesXvfbTests : public ::testing::TestWithParam<QSize> {
protected:
    FurnishedShell shell;
    ShellViewHarness* harness = nullptr;
    std::shared_ptr<ShownLanguageRestoredQueue> queue = std::make_shared<ShownLanguageRestoredQueue>();
    // As the application holds the store: a refusal remembered until the reset.
    std::shared_ptr<app::ResettableQueueStorage> heldQueue =
        std::make_shared<app::ResettableQueueStorage>(queue, [this] { queue->foreign = false; });
    std::shared_ptr<notes::testing::ScriptedNotesProvider> notesProvider =
        std::make_shared<notes::testing::ScriptedNotesProvider>();
    std::atomic<bool> notesFail = false;
    tessory::testing::TemporaryDirectory notesFolder{"tessory-shown-notes", tessory::testing::Backing::privateChain};
    tessory::testing::TemporaryDirectory saveFolder{"tessory-shown-save"};
    product::ProductLanguage language = product::ProductLanguage::english;
    // The states read, for the report of a walk that missed one.
    std::set<std::string> visited;

    void SetUp() override {
        notesProvider->onList = [this](std::int64_t offset) {
            if (notesFail) throw notes::WorkspaceNotesError(notes::WorkspaceNotesError::Case::automationFailure, 42);
            notes::WorkspaceNotesPage page;
            page.nextOffset = offset;
            if (offset == 0)
                page.rows = {notes::WorkspaceNoteSummary{"review", kShownNoteTitle, std::nullopt,
                                                         notes::WorkspaceNoteSummaryState::available}};
            return page;
        };
        notesProvider->onRead = [](const std::string& id) { return notes::testing::editableNote(id, kShownNoteTitle); };
        FurnishedShell::Options options;
        options.controller.queueStorage = heldQueue;
        options.furnish = [this](PanelModel::Actions& actions) {
            auto& runtime = shell.accounts.runtime;
            actions.nativeModules.weather = WorkspaceWeatherController::create(
                std::make_shared<ShownLanguageUnreachableWeather>(), nullptr,
                [&runtime] { return runtime.clock.wallNow(); }, runtime.runtime);
            actions.nativeModules.run = [&runtime](platform::Task<> task) {
                (void)platform::spawnDetached(runtime.runtime, std::move(task));
            };
            actions.notes.makeController = [this, &runtime] {
                return notes::WorkspaceNotesController::create(
                    {runtime.runtime, notesProvider, storage::QuickNoteStore(notesFolder.path()), true});
            };
        };
        const std::string failure = shell.start(
            GetParam(), QStringLiteral("shown-language-%1x%2").arg(GetParam().width()).arg(GetParam().height()),
            options);
        ASSERT_TRUE(failure.empty()) << failure;
        harness = shell.harness.get();
    }

    void TearDown() override {
        shell.finish();
        harness = nullptr;
    }

    void settle() { shell.settle(); }

    // A drawn item of that name: the views may hold others of it, hidden
    // (the home's interaction and the overview's card both ask a removal).
    static QQuickItem* drawnNamed(QQuickItem* item, const QString& name) {
        if (!item || !item->isVisible() || item->opacity() <= 0.01) return nullptr;
        if (item->objectName() == name && item->width() > 0 && item->height() > 0) return item;
        for (auto* child : item->childItems())
            if (auto* found = drawnNamed(child, name)) return found;
        return nullptr;
    }

    QQuickItem* drawnItem(const char* name) {
        return drawnNamed(harness->view().rootObject(), QString::fromLatin1(name));
    }

    bool waitFor(const std::function<bool()>& holds) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!holds() && std::chrono::steady_clock::now() < deadline) settle();
        return holds();
    }

    std::string nameOf(const std::string& state) const {
        return state + "-" + (language == product::ProductLanguage::english ? "en" : "zh") + "-" +
            std::to_string(GetParam().width()) + "x" + std::to_string(GetParam().height());
    }

    // The state as shown reads in the panel's language; `mark`: the item
    // that shows the state is drawn.
    void expectShown(const std::string& state, const char* mark, QQuickItem* root = nullptr) {
        const std::string picture = nameOf(state);
        SCOPED_TRACE(picture);
        if (mark)
            EXPECT_TRUE(waitFor([&] { return drawnItem(mark) != nullptr; }))
                << picture << ": " << mark << " is not drawn";
        if (!root) root = harness->view().rootObject();
        if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder) {
            QQuickWindow* window = root->window();
            (window == &harness->view() ? harness->render() : window->grabWindow())
                .save(QString::fromUtf8(folder) + "/shown-" + QString::fromStdString(picture) + ".png");
        }
        std::string lines;
        for (const auto& found : shownLanguageFindings(root, language, shownStoredTexts()))
            lines += picture + ": " + found.item.toStdString() + ": " + found.problem.toStdString() + "\n";
        EXPECT_TRUE(lines.empty()) << lines;
        visited.insert(state);
    }

    // The first account card drawn under `within`, or null.
    QQuickItem* firstCard(QQuickItem* within) {
        if (!within) return nullptr;
        const QString name = within->objectName();
        if (name.startsWith(QLatin1String("tessory.account.card.")) &&
            !name.mid(int(std::strlen("tessory.account.card."))).contains(QLatin1Char('.')) &&
            drawnItem(name.toLatin1().constData()) == within && within->width() > 0)
            return within;
        for (auto* child : within->childItems())
            if (auto* found = firstCard(child)) return found;
        return nullptr;
    }

    // The real pointer rests on the item: the panel takes the accounts'
    // actions only while it admits the pointer.
    void pointAt(QQuickItem* item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        tessory::testing::MouseDeliveries(harness->view())
            .moveTo(harness->view().mapToGlobal(centre.toPoint()), "an account card",
                    [this] { shell.accounts.drain(); });
        settle();
    }

    // The pointer leaves for a corner, so no tip stands over the next state.
    void pointAway() {
        tessory::testing::MouseDeliveries(harness->view())
            .moveTo(harness->view().mapToGlobal(QPoint(1, 1)), "a corner", [this] { shell.accounts.drain(); });
        settle();
    }

    static std::string seatOf(QQuickItem* card) {
        return card->objectName().mid(int(std::strlen("tessory.account.card."))).toStdString();
    }

    void walkEveryState() {
        auto& dashboard = *harness->panelModel().dashboard();
        auto& accounts = *harness->panelModel().accounts();
        harness->coordinator->openProductPage("home");
        settle();

        // Every module card expanded.
        for (const QVariant& entry : dashboard.moduleSwitches()) {
            const QString module = entry.toMap().value("module").toString();
            if (!dashboard.requestExpansion(module)) continue;
            settle();
            expectShown("home-expanded-" + module.toStdString(), nullptr);
            dashboard.requestExpansion(QString());
            settle();
        }

        // The dock's picker.
        dashboard.setDockPickerPresented(true);
        expectShown("home-dock-picker", "tessory.workspace.apps.dock-picker");
        dashboard.setDockPickerPresented(false);
        settle();

        // An account's removal asked on the home's card.
        {
            QQuickItem* card = firstCard(harness->view().rootObject());
            EXPECT_TRUE(card) << nameOf("home") << ": the home draws no account card";
            if (card) {
                const std::string seat = seatOf(card);
                pointAt(card);
                accounts.perform(QString::fromStdString(seat),
                                 QString::fromStdString("tessory.account.remove." + seat));
                expectShown("home-account-removal", "tessory.account.remove.confirmation");
                accounts.cancelPendingRemoval();
                pointAway();
            }
        }

        // The accounts refreshing: their usage reads wait for an answer.
        shell.accounts.transport->stopAnsweringAlways(tessory::testing::TransportCall::usage);
        accounts.refreshAll();
        settle();
        expectShown("home-refreshing", nullptr);
        const auto unavailable =
            tessory::testing::TransportAnswer::failure(ZudoRerazError(ZudoRerazError::Case::unavailable));
        shell.accounts.transport->answerAlways(tessory::testing::TransportCall::usage, unavailable);
        while (shell.accounts.transport->pendingCount() > 0)
            shell.accounts.transport->release(tessory::testing::TransportCall::usage, unavailable);
        settle();

        // A note open, its deletion asked; the notes failing.
        dashboard.requestExpansion(QStringLiteral("notes"));
        settle();
        auto& notes = *harness->panelModel().notes();
        notes.open(QStringLiteral("review"));
        settle();
        notes.requestDelete();
        expectShown("home-note-deletion", "tessory.notes.delete-confirmation");
        notes.cancelDelete();
        settle();
        notesFail = true;
        notes.refresh();
        settle();
        expectShown("home-notes-failed", nullptr);
        notesFail = false;
        notes.refresh();
        dashboard.requestExpansion(QString());
        settle();

        // The weather of a city the service cannot give.
        harness->panelModel().nativeModules()->selectCity(QStringLiteral("北京"), 39.9042, 116.4074);
        EXPECT_TRUE(waitFor([&] {
            return harness->panelModel().nativeModules()->property("weather").toMap().value("state").toMap().value(
                       "case") == QStringLiteral("failed");
        })) << nameOf("home-weather-failed")
            << ": the weather's failure";
        if (dashboard.requestExpansion(QStringLiteral("weather"))) {
            settle();
            expectShown("home-weather-failed", nullptr);
            dashboard.requestExpansion(QString());
            settle();
        }

        // A music player asked for on a bus that has none.
        {
            auto& modules = *harness->panelModel().nativeModules();
            modules.connectMusic();
            EXPECT_TRUE(waitFor([&] {
                const QString now = modules.property("music").toMap().value("state").toMap().value("case").toString();
                return now == QStringLiteral("failed") || now == QStringLiteral("unavailable");
            })) << nameOf("home-music-not-found")
                << ": the connection finds no player";
            if (dashboard.requestExpansion(QStringLiteral("music"))) {
                settle();
                expectShown("home-music-not-found", nullptr);
                dashboard.requestExpansion(QString());
                settle();
            }
        }

        // The quit asked.
        harness->coordinator->requestUserQuit();
        expectShown("quit-confirmation", "tessory.quit.confirmation");
        harness->panelModel().quit()->cancel();
        settle();

        // On the overview: an expanded card's removal asked, a failed import,
        // the queue's reset offered.
        harness->coordinator->openProductPage("accountOverview");
        settle();
        std::string seat;
        if (QQuickItem* card = firstCard(harness->item("pageScroller"))) {
            seat = seatOf(card);
            pointAt(card);
            accounts.expandOverviewCard(QString::fromStdString(seat));
            settle();
            expectShown("overview-expanded", nullptr);
            if (QQuickItem* open = drawnItem(("tessory.account.card." + seat).c_str())) pointAt(open);
            accounts.performExpanded(QString::fromStdString(seat),
                                     QString::fromStdString("tessory.account.remove." + seat));
            expectShown("overview-account-removal", "tessory.account.remove.confirmation");
            accounts.cancelPendingRemoval();
            accounts.collapseOverviewCard(QString::fromStdString(seat));
            settle();
        }
        EXPECT_FALSE(seat.empty()) << nameOf("overview") << ": the overview draws no account card";
        pointAway();
        accounts.openOverviewAdd();
        settle();
        expectShown("overview-add", nullptr);
        // A sign-in in the browser under way.
        accounts.signInWithBrowser();
        settle();
        expectShown("overview-signing-in", nullptr);
        accounts.cancelOperation();
        settle();
        accounts.openOverviewAdd();
        settle();
        accounts.openImport();
        settle();
        accounts.submitImport(QStringLiteral("{ not a login"));
        settle();
        expectShown("overview-import-failed", "tessory.account.json-input");
        accounts.closeImport();
        settle();
        queue->foreign = true;
        EXPECT_FALSE(shell.controller->rebindAccount(seat));
        EXPECT_TRUE(waitFor([&] { return harness->model().zudoRerazState().accountQueueResetOffered; }));
        settle();
        expectShown("overview-queue-reset", "tessory.account.queue-reset");
        accounts.resetAccountQueue();
        settle();
        queue->foreign = false;
        expectShown("overview-queue-reset-done", nullptr);

        // The clipboard's clearing asked.
        harness->coordinator->openProductPage("clipboard");
        harness->panelModel().clipboard()->changePage(QStringLiteral("settings"));
        settle();
        harness->panelModel().clipboard()->askClear();
        expectShown("clipboard-clear", "tessory.clipboard.confirm-clear");
        harness->panelModel().clipboard()->cancelClear();
        harness->panelModel().clipboard()->changePage(QStringLiteral("list"));
        settle();

        // The OpenAI key's removal asked, on the AI services' page.
        harness->coordinator->openProductPage("aiServices");
        settle();
        if (QQuickItem* keys = drawnItem("tessory.news.settings")) {
            keys->setProperty("confirmsRemoval", true);
            expectShown("ai-key-removal", "tessory.news.remove-confirmation");
            keys->setProperty("confirmsRemoval", false);
            settle();
        }

        // The save window the diagnostics export opens, a window of its own.
        {
            bool answered = false;
            QPointer<FileSaveWindow> window = FileSaveWindow::open(
                {.title = QString::fromStdString(product::ProductStrings::text("导出诊断", language).str()),
                 .proposedName = QStringLiteral("tessory-diagnostics.json"),
                 .folder = saveFolder.path(),
                 .language = language},
                [&answered](std::optional<std::filesystem::path>) { answered = true; });
            QQuickView* view = nullptr;
            for (QWindow* each : QGuiApplication::topLevelWindows())
                if (each->objectName() == QLatin1String("tessory.save-dialog") && each->isVisible())
                    view = qobject_cast<QQuickView*>(each);
            ASSERT_TRUE(view && view->rootObject()) << nameOf("save-window") << ": the save window is not shown";
            view->grabWindow();
            expectShown("save-window", nullptr, view->rootObject());
            // A name it refuses: the window says why.
            ASSERT_TRUE(window);
            window->setFileName(QStringLiteral(" "));
            window->save();
            QCoreApplication::processEvents();
            EXPECT_FALSE(window->problem().isEmpty()) << nameOf("save-window-refused") << ": a blank name is refused";
            view->grabWindow();
            expectShown("save-window-refused", nullptr, view->rootObject());
            if (window) window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(answered) << "closed, the window answers cancelled";
        }
        harness->coordinator->openProductPage("home");
        settle();
    }
};

TEST_P(ShownLanguageStatesXvfbTests, EveryConfirmationFailureBusyStateAndWindowReadsInThePanelsLanguage) {
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    for (const QVariant& entry : harness->panelModel().dashboard()->moduleSwitches()) {
        const auto module = entry.toMap();
        if (!module.value("on").toBool() && module.value("enabled").toBool())
            harness->panelModel().workspace()->setModuleEnabled(module.value("module").toString(), true);
    }
    settle();
    for (const auto each : {product::ProductLanguage::simplifiedChinese, product::ProductLanguage::english}) {
        language = each;
        harness->model().setProductLanguage(language);
        settle();
        walkEveryState();
    }
    // The walk reached every state it names.
    for (const char* state : {"home-expanded-user",
                              "home-expanded-accounts",
                              "home-expanded-music",
                              "home-expanded-weather",
                              "home-expanded-notes",
                              "home-expanded-files",
                              "home-expanded-clipboard",
                              "home-dock-picker",
                              "home-account-removal",
                              "home-refreshing",
                              "home-note-deletion",
                              "home-notes-failed",
                              "home-weather-failed",
                              "quit-confirmation",
                              "overview-expanded",
                              "overview-account-removal",
                              "overview-add",
                              "overview-import-failed",
                              "overview-queue-reset",
                              "overview-queue-reset-done",
                              "clipboard-clear",
                              "ai-key-removal",
                              "save-window",
                              "save-window-refused"})
        EXPECT_TRUE(visited.count(state)) << state << " was not visited";
}

INSTANTIATE_TEST_SUITE_P(Screens, ShownLanguageStatesXvfbTests, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return "At" + std::to_string(info.param.width()) + "x" +
                                 std::to_string(info.param.height());
                         });

} // namespace
} // namespace tessory::app::testing
