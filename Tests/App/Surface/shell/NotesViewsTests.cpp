// The notes views load on a real X server with the notes model and show what
// it decided.

#include "App/Notes/support/ScriptedNotesProvider.hpp"
#include "App/Surface/support/PanelOnScreen.hpp"
#include "App/Surface/shell/ShellViewHarness.hpp"

#include "Surface/notes/NotesModel.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QEventLoop>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlPropertyMap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

// The notes model's dependencies over the scripted provider, with the quick
// note stored in `folder`, in `language`.
NotesModel::Dependencies notesOver(platform::ManualTaskRuntime& rt,
                                   const std::shared_ptr<notes::testing::ScriptedNotesProvider>& provider,
                                   const std::filesystem::path& folder, product::ProductLanguage language,
                                   DataFolderCheck unusableDataFolder = nullptr) {
    NotesModel::Dependencies dependencies{
        [&rt, provider, folder] {
            return notes::WorkspaceNotesController::create(
                {rt.runtime, provider, storage::QuickNoteStore(folder), true});
        },
        [language] { return language; }, {}};
    dependencies.unusableDataFolder = std::move(unusableDataFolder);
    return dependencies;
}

// Runs the event loop until `done` holds, for at most two seconds; whether it holds.
bool settleUntil(const std::function<bool()>& done) {
    for (int round = 0; round < 200 && !done(); ++round) {
        QEventLoop settle;
        QTimer::singleShot(10, &settle, &QEventLoop::quit);
        settle.exec();
    }
    return done();
}

// The quick note's view over a notes model of its own, in `language`, shown
// at `size`; `folder` names the quick note's private folder.
struct QuickNoteWindow {
    QuickNoteWindow(platform::ManualTaskRuntime& rt,
                    const std::shared_ptr<notes::testing::ScriptedNotesProvider>& provider, const char* folder,
                    product::ProductLanguage language, QSize size, DataFolderCheck unusableDataFolder = nullptr)
        : temporary{folder, tessory::testing::Backing::privateChain},
          model{notesOver(rt, provider, temporary.path(), language, std::move(unusableDataFolder))} {
        model.refresh();
        rt.runUntilIdle();
        window.setColor(QColor(30, 30, 32));
        window.setInitialProperties({{QStringLiteral("notes"), QVariant::fromValue(&model)}});
        window.setSource(QUrl(QStringLiteral("qrc:/tessory/Views/notes/QuickNoteView.qml")));
        window.resize(size);
        window.show();
    }

    tessory::testing::TemporaryDirectory temporary;
    NotesModel model;
    QQuickView window;
};

// The notes module over a notes model of its own, in `language`, with two
// notes read and a new note begun, on a window of `ground`; `folder` names
// the quick note's private folder. The caller sizes and shows it.
struct ComposingModule {
    ComposingModule(platform::ManualTaskRuntime& rt, const char* folder, product::ProductLanguage language,
                    QColor ground)
        : provider{std::make_shared<notes::testing::ScriptedNotesProvider>()},
          temporary{folder, tessory::testing::Backing::privateChain}, model{notesOver(rt, provider, temporary.path(),
                                                                                      language)} {
        provider->onList = [](std::int64_t) {
            return notes::WorkspaceNotesPage{{notes::testing::row("a"), notes::testing::row("b")}, 0, false, 2};
        };
        model.refresh();
        rt.runUntilIdle();
        model.beginCreate();
        rt.runUntilIdle();
        window.setColor(ground);
        window.setInitialProperties({{QStringLiteral("notes"), QVariant::fromValue(&model)}});
        window.setSource(QUrl(QStringLiteral("qrc:/tessory/Views/notes/NotesModuleView.qml")));
    }

    std::shared_ptr<notes::testing::ScriptedNotesProvider> provider;
    tessory::testing::TemporaryDirectory temporary;
    NotesModel model;
    QQuickView window;
};

TEST(NotesViewsTest, ViewsLoadAndShowTheModel) {
    ASSERT_NE(testing::ShellViewEnvironment::application(), nullptr) << "Xvfb did not start";
    tessory::testing::TemporaryDirectory temporary{"tessory-notes-views", tessory::testing::Backing::privateChain};
    platform::ManualTaskRuntime rt;
    auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    provider->onList = [](std::int64_t) {
        return notes::WorkspaceNotesPage{{notes::testing::row("a")}, 1, false, 0};
    };
    NotesModel model{notesOver(rt, provider, temporary.path(), product::ProductLanguage::english)};
    model.refresh();
    rt.runUntilIdle();

    // The views' buttons draw their icons with the shell's rules.
    SurfaceShellShapeItem::registerType();
    QQmlEngine engine;
    QStringList warnings;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& list) {
        for (const auto& warning : list) warnings.append(warning.toString());
    });
    for (const char* view : {"NotesModuleView", "QuickNoteView"}) {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/tessory/Views/notes/%1.qml").arg(view)));
        ASSERT_TRUE(component.isReady()) << view << ": " << component.errorString().toStdString();
        std::unique_ptr<QObject> item(
            component.createWithInitialProperties({{QStringLiteral("notes"), QVariant::fromValue(&model)}}));
        ASSERT_TRUE(item) << view << ": " << component.errorString().toStdString();
    }
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/tessory/Views/notes/QuickNoteView.qml")));
    ASSERT_TRUE(component.isReady());
    // The size a card gives it (the field takes what is left).
    std::unique_ptr<QObject> quick(component.createWithInitialProperties(
        {{QStringLiteral("notes"), QVariant::fromValue(&model)}, {QStringLiteral("width"), 320},
         {QStringLiteral("height"), 200}}));
    ASSERT_TRUE(quick);
    auto* save = quick->findChild<QObject*>(QStringLiteral("tessory.workspace.notes.quick-save"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->property("label").toString(), QStringLiteral("Save to Notes"));
    EXPECT_FALSE(save->property("enabled").toBool()) << "an empty draft cannot be saved";
    EXPECT_NE(quick->findChild<QObject*>(QStringLiteral("tessory.workspace.notes.quick-input")), nullptr);
    auto* clear = quick->findChild<QObject*>(QStringLiteral("tessory.workspace.notes.quick-clear"));
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->property("enabled").toBool()) << "an empty draft has nothing to clear";
    EXPECT_EQ(clear->property("pixelSize").toInt(), 11) << "the size of the home's caption text buttons";
    model.editQuickNote(QStringLiteral("milk"));
    EXPECT_TRUE(save->property("enabled").toBool());
    EXPECT_TRUE(clear->property("enabled").toBool());

    // While the save runs the cancel button stands in the save button's
    // place; once it is confirmed the saved mark shows beside the button.
    auto* cancel = quick->findChild<QObject*>(QStringLiteral("tessory.workspace.notes.quick-cancel"));
    auto* saved = quick->findChild<QQuickItem*>(QStringLiteral("tessory.workspace.notes.quick-saved"));
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(saved, nullptr);
    EXPECT_FALSE(cancel->property("visible").toBool());
    EXPECT_FALSE(saved->isVisible());
    model.saveQuickNote();
    EXPECT_TRUE(cancel->property("visible").toBool()) << "the save is in flight";
    EXPECT_EQ(cancel->property("label").toString(), QStringLiteral("Cancel operation"));
    EXPECT_FALSE(save->property("visible").toBool());
    EXPECT_FALSE(clear->property("enabled").toBool());
    rt.runUntilIdle();
    EXPECT_FALSE(cancel->property("visible").toBool());
    EXPECT_TRUE(save->property("visible").toBool());
    EXPECT_EQ(save->property("label").toString(), QStringLiteral("Save to Notes")) << "the title stays";
    EXPECT_TRUE(saved->isVisible()) << "the confirmed save shows its mark";
    QObject* mark = nullptr;
    for (QObject* child : saved->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) mark = child;
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->property("name").toString(), QStringLiteral("Saved to Notes"));

    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QStringLiteral("\n")).toStdString();
}

// Under the quick note's buttons, the notes' notice: a save the notes end as
// cancelled says the draft is kept; the field and the buttons come first.
TEST(NotesViewsTest, TheQuickNotesNoticeShowsUnderItsButtons) {
    ASSERT_NE(testing::ShellViewEnvironment::application(), nullptr) << "Xvfb did not start";
    platform::ManualTaskRuntime rt;
    auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    provider->onCreate = [](const std::string&) -> notes::WorkspaceNote {
        throw notes::WorkspaceNotesError(notes::WorkspaceNotesError::Case::cancelled);
    };
    SurfaceShellShapeItem::registerType();
    QuickNoteWindow quick(rt, provider, "tessory-notes-notice", product::ProductLanguage::english, QSize(320, 200));
    ASSERT_EQ(quick.window.status(), QQuickView::Ready);
    auto* root = quick.window.rootObject();
    auto* status = root->findChild<QQuickItem*>(QStringLiteral("tessory.workspace.notes.quick-status"));
    auto* input = root->findChild<QQuickItem*>(QStringLiteral("tessory.workspace.notes.quick-input"));
    auto* clear = root->findChild<QQuickItem*>(QStringLiteral("tessory.workspace.notes.quick-clear"));
    ASSERT_TRUE(status && input && clear);
    EXPECT_FALSE(status->parentItem()->isVisible()) << "nothing to say yet";
    quick.model.editQuickNote(QStringLiteral("eggs"));
    quick.model.saveQuickNote();
    rt.runUntilIdle();
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_TRUE(status->parentItem()->isVisible()) << "the notice shows";
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Save canceled. Your draft is kept."));
    const auto top = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); };
    EXPECT_LT(top(input), top(clear)) << "the field is above the buttons";
    EXPECT_LT(top(clear), top(status)) << "the status line is under the buttons";
    const QRectF shown = status->mapRectToScene(QRectF(0, 0, status->width(), status->height()));
    EXPECT_LE(shown.bottom(), 200) << "the notice stays in the card";
}

// The clear keeps at least 8 after the save's side at every width, down to
// one narrower than the row needs (where it goes past the row's far edge
// rather than over the save), with the saved mark or the running save's
// cancel beside the save, in both languages; with room to spare it stands at
// the far edge.
TEST(NotesViewsTest, TheQuickNotesClearKeepsItsSpacerAtTheNarrowestWidth) {
    ASSERT_NE(testing::ShellViewEnvironment::application(), nullptr) << "Xvfb did not start";
    platform::ManualTaskRuntime rt;
    auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    SurfaceShellShapeItem::registerType();
    for (auto language : {product::ProductLanguage::simplifiedChinese, product::ProductLanguage::english}) {
        QuickNoteWindow quick(rt, provider, "tessory-notes-spacer", language, QSize(320, 200));
        ASSERT_EQ(quick.window.status(), QQuickView::Ready);
        auto* root = quick.window.rootObject();
        const auto find = [root](const char* name) { return root->findChild<QQuickItem*>(QString::fromLatin1(name)); };
        auto* buttons = find("tessory.workspace.notes.quick-buttons");
        auto* leading = find("tessory.workspace.notes.quick-leading");
        auto* clear = find("tessory.workspace.notes.quick-clear");
        ASSERT_TRUE(buttons && leading && clear);
        quick.model.editQuickNote(QStringLiteral("buy stamps"));
        for (const char* stage : {"saved", "saving"}) {
            if (stage == std::string("saved")) {
                quick.model.saveQuickNote();
                rt.runUntilIdle();
            } else {
                quick.model.editQuickNote(QStringLiteral("buy stamps and eggs"));
                quick.model.saveQuickNote();
            }
            QCoreApplication::processEvents();
            const double least =
                quick.model.quickButtonsLayout(0, leading->implicitWidth(), clear->implicitWidth())["leastWidth"]
                    .toDouble();
            ASSERT_GT(least, clear->implicitWidth() + 8) << stage;
            for (const double width : {320.0, least, least - 1, 120.0}) {
                SCOPED_TRACE(std::string(stage) + " at " + std::to_string(width));
                root->setWidth(width);
                ASSERT_TRUE(settleUntil([&] { return std::abs(buttons->width() - width) < 0.5; }));
                const QRectF save = leading->mapRectToScene(QRectF(0, 0, leading->implicitWidth(), leading->height()));
                const QRectF cleared = clear->mapRectToScene(QRectF(0, 0, clear->width(), clear->height()));
                EXPECT_GE(cleared.left() - save.right(), 8 - 0.01) << "the spacer keeps its 8";
                if (width >= least) {
                    EXPECT_NEAR(cleared.right(), width, 0.5) << "the clear at the far edge";
                }
            }
            root->setWidth(320);
        }
        rt.runUntilIdle();
    }
}

// A data folder that cannot be used is said whole under the quick note's
// buttons, which folder and why, in both languages: not cut at two lines.
TEST(NotesViewsTest, TheQuickNoteSaysWholeWhyItsFolderCannotBeUsed) {
    ASSERT_NE(testing::ShellViewEnvironment::application(), nullptr) << "Xvfb did not start";
    platform::ManualTaskRuntime rt;
    auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    SurfaceShellShapeItem::registerType();
    const DataFolderCheck unusable = [] {
        return std::optional(UnusableDataFolder{"/home/ada/.local/share/tessory.mac.stable",
                                                platform::FolderProblem::otherOwner,
                                                "~/.local/share/tessory.mac.stable"});
    };
    for (auto language : {product::ProductLanguage::simplifiedChinese, product::ProductLanguage::english}) {
        QuickNoteWindow quick(rt, provider, "tessory-notes-folder", language, QSize(320, 200), unusable);
        ASSERT_EQ(quick.window.status(), QQuickView::Ready);
        quick.model.rebuild();
        auto* status = quick.window.rootObject()->findChild<QQuickItem*>(
            QStringLiteral("tessory.workspace.notes.quick-status"));
        ASSERT_NE(status, nullptr);
        ASSERT_TRUE(settleUntil([&] { return status->isVisible() && status->height() > 0; }));
        EXPECT_EQ(status->property("plainText").toString(), quick.model.quickNote().value("status").toString());
        EXPECT_FALSE(status->property("truncated").toBool()) << status->property("plainText").toString().toStdString();
        const QRectF shown = status->mapRectToScene(QRectF(0, 0, status->width(), status->height()));
        EXPECT_LE(shown.bottom(), 200) << "the line stays in the card";
        if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS")) {
            const auto suffix = language == product::ProductLanguage::english ? "en" : "zh";
            quick.window.grabWindow().save(QStringLiteral("%1/notes-quick-folder-%2.png").arg(folder, suffix));
        }
    }
}

// The field is lit, ring and all, while it reports focus, and the save (or
// its owner) puts the whole look out even while the field keeps the caret;
// the status line keeps to two lines; the saved mark is the filled disc.
TEST(NotesViewsTest, TheQuickNoteSaveClearsTheFieldsLitLook) {
    ASSERT_NE(testing::ShellViewEnvironment::application(), nullptr) << "Xvfb did not start";
    platform::ManualTaskRuntime rt;
    auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    SurfaceShellShapeItem::registerType();
    QuickNoteWindow quick(rt, provider, "tessory-notes-lit", product::ProductLanguage::english, QSize(320, 200));
    ASSERT_EQ(quick.window.status(), QQuickView::Ready);
    auto* root = quick.window.rootObject();
    const auto find = [root](const char* name) { return root->findChild<QQuickItem*>(QString::fromLatin1(name)); };
    auto* input = find("tessory.workspace.notes.quick-input");
    auto* inset = find("tessory.workspace.notes.quick-inset");
    auto* save = find("tessory.workspace.notes.quick-save");
    auto* status = find("tessory.workspace.notes.quick-status");
    auto* saved = find("tessory.workspace.notes.quick-saved");
    ASSERT_TRUE(input && inset && save && status && saved);
    EXPECT_EQ(status->property("maximumLineCount").toInt(), 2);
    quick.window.requestActivate();
    input->forceActiveFocus();
    ASSERT_TRUE(settleUntil([&] { return root->property("quickNotesFocused").toBool(); }))
        << "the field reported its focus";
    EXPECT_TRUE(inset->property("focused").toBool()) << "and is lit";
    auto* ring = find("tessory.workspace.notes.quick-ring");
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible()) << "with its ring";
    // The look put out by its owner (as the card's notes list button does)
    // while the field keeps the caret: no ring stays behind.
    QMetaObject::invokeMethod(root, "setQuickNotesFocused", Q_ARG(QVariant, false));
    ASSERT_TRUE(input->hasActiveFocus()) << "the field keeps the caret";
    EXPECT_FALSE(inset->property("focused").toBool());
    EXPECT_FALSE(ring->isVisible()) << "but no longer looks focused";
    QMetaObject::invokeMethod(root, "setQuickNotesFocused", Q_ARG(QVariant, true));
    EXPECT_TRUE(ring->isVisible());
    quick.model.editQuickNote(QStringLiteral("stamps"));
    ASSERT_TRUE(save->property("enabled").toBool());
    QMetaObject::invokeMethod(save, "activated");
    EXPECT_FALSE(root->property("quickNotesFocused").toBool()) << "the save put the lit look out";
    EXPECT_FALSE(inset->property("focused").toBool());
    EXPECT_FALSE(ring->isVisible()) << "ring and all";
    rt.runUntilIdle();
    ASSERT_TRUE(settleUntil([&] { return saved->isVisible(); }));
    const auto icons = saved->findChildren<QQuickItem*>();
    const auto disc = std::find_if(icons.begin(), icons.end(), [](QQuickItem* icon) {
        return icon->property("role").toString() == QStringLiteral("circle-check");
    });
    ASSERT_NE(disc, icons.end());
    EXPECT_TRUE((*disc)->property("solid").toBool()) << "the filled form of the mark";
}

// Before any note is read the pane asks for the reload; with notes and none
// chosen it asks for a choice. While the delete question shows, the toolbar
// and the browser take no click (a row is not opened, the reload reads
// nothing) and the question names the note by its own title; "Cancel" hands
// them back. The question is rendered in both languages when
// TESSORY_SHELL_SCREENSHOTS names a folder.
TEST(NotesViewsTest, TheDeleteQuestionHoldsTheToolbarAndTheBrowser) {
    ASSERT_NE(testing::ShellViewEnvironment::application(), nullptr) << "Xvfb did not start";
    platform::ManualTaskRuntime rt;
    SurfaceShellShapeItem::registerType();
    auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    provider->onList = [](std::int64_t) {
        return notes::WorkspaceNotesPage{{notes::WorkspaceNoteSummary{"save", "保存", std::nullopt,
                                                                      notes::WorkspaceNoteSummaryState::available},
                                          notes::testing::row("b")},
                                         2, false, 0};
    };
    provider->onRead = [](const std::string& id) {
        return notes::testing::editableNote(id, id == "save" ? "保存" : "other");
    };
    struct Case {
        product::ProductLanguage language;
        const char* suffix;
        const char* prompt;
        const char* select;
    };
    const Case cases[] = {
        {product::ProductLanguage::simplifiedChinese, "zh", "点击“重新读取”浏览备忘录文件夹。", "选择一条备忘录查看内容。"},
        {product::ProductLanguage::english, "en", "Choose Reload to browse the notes folder.",
         "Select a note to view its content."},
    };
    for (const auto& testCase : cases) {
        const auto suffix = testCase.suffix;
        tessory::testing::TemporaryDirectory temporary{"tessory-notes-question", tessory::testing::Backing::privateChain};
        NotesModel model{notesOver(rt, provider, temporary.path(), testCase.language)};
        QQuickView window;
        window.setColor(QColor(30, 30, 32));
        window.setInitialProperties({{QStringLiteral("notes"), QVariant::fromValue(&model)}});
        window.setSource(QUrl(QStringLiteral("qrc:/tessory/Views/notes/NotesModuleView.qml")));
        ASSERT_EQ(window.status(), QQuickView::Ready) << suffix;
        window.resize(QSize(560, 360));
        window.show();
        auto* root = window.rootObject();
        const std::function<QQuickItem*(QQuickItem*, const QString&)> drawn =
            [&drawn](QQuickItem* item, const QString& name) -> QQuickItem* {
            if (item->objectName() == name) return item;
            for (auto* child : item->childItems())
                if (auto* found = drawn(child, name)) return found;
            return nullptr;
        };
        const auto find = [&](const char* name) { return drawn(root, QString::fromLatin1(name)); };
        auto* prompt = find("tessory.notes.select");
        ASSERT_NE(prompt, nullptr) << suffix;
        ASSERT_TRUE(settleUntil([&] { return window.isExposed() && prompt->isVisible(); })) << suffix;
        EXPECT_EQ(prompt->property("plainText").toString().toStdString(), testCase.prompt) << suffix << ": nothing read";
        model.refresh();
        rt.runUntilIdle();
        ASSERT_TRUE(settleUntil([&] { return find("tessory.notes.row.save") && find("tessory.notes.row.b"); })) << suffix;
        EXPECT_EQ(prompt->property("plainText").toString().toStdString(), testCase.select) << suffix << ": none chosen";

        model.open(QStringLiteral("save"));
        rt.runUntilIdle();
        model.requestDelete();
        auto* question = find("tessory.notes.delete-confirmation");
        auto* toolbar = find("tessory.notes.toolbar");
        auto* browser = find("tessory.notes.browser");
        auto* reload = find("tessory.notes.reload");
        auto* other = find("tessory.notes.row.b");
        ASSERT_TRUE(question && toolbar && browser && reload && other) << suffix;
        ASSERT_TRUE(settleUntil([&] { return question->isVisible(); })) << suffix;
        const auto texts = question->findChildren<QQuickItem*>();
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](QQuickItem* item) {
            return item->property("text").toString() == QStringLiteral("保存");
        })) << suffix << ": the question names the note as its title reads";
        EXPECT_FALSE(toolbar->isEnabled()) << suffix;
        EXPECT_FALSE(browser->isEnabled()) << suffix;
        EXPECT_FALSE(reload->isEnabled()) << suffix << ": the reload with its toolbar";
        EXPECT_FALSE(other->isEnabled()) << suffix << ": a row with its browser";
        // Clicks on a row and on the reload, once the question's place holds.
        const auto centre = [](QQuickItem* item) {
            return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        };
        QPointF rowAt;
        ASSERT_TRUE(settleUntil([&] {
            const QPointF now = centre(other);
            const bool held = now == rowAt;
            rowAt = now;
            return held;
        })) << suffix;
        const auto click = [&window](QPointF at) {
            for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent event(type, at, at, window.mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(&window, &event);
            }
        };
        const int lists = provider->lists;
        const int reads = provider->reads;
        click(rowAt);
        click(centre(reload));
        rt.runUntilIdle();
        EXPECT_EQ(provider->reads, reads) << suffix << ": the row opened nothing";
        EXPECT_EQ(provider->lists, lists) << suffix << ": the reload read nothing";
        EXPECT_EQ(model.controller()->editor().selectedID, std::optional<std::string>("save")) << suffix;
        if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"))
            window.grabWindow().save(QStringLiteral("%1/notes-delete-question-%2.png").arg(folder, suffix));

        auto* cancel = find("tessory.notes.delete-cancel");
        ASSERT_NE(cancel, nullptr) << suffix;
        click(centre(cancel));
        ASSERT_TRUE(settleUntil([&] { return !question->isVisible(); })) << suffix << ": the cancel hid the question";
        EXPECT_EQ(provider->deletes, 0) << suffix;
        // The rows are drawn again as they open again.
        ASSERT_TRUE(settleUntil([&] {
            other = find("tessory.notes.row.b");
            return other && other->isEnabled();
        })) << suffix;
        EXPECT_TRUE(toolbar->isEnabled() && browser->isEnabled() && other->isEnabled()) << suffix;
        click(centre(other));
        rt.runUntilIdle();
        EXPECT_EQ(provider->reads, reads + 1) << suffix << ": the row opens again";
    }
}

// A new note begun in a detail lower than its toolbar, its list and its
// editor need (a narrow card on a small screen): the editor, its buttons, the
// divider and the list each keep their own room, one under the other, and
// the detail says how tall it needs to be, so the card scrolls to the rest.
TEST(NotesViewsTest, ANewNoteInALowDetailKeepsItsButtonsClearOfTheEditor) {
    ASSERT_NE(testing::ShellViewEnvironment::application(), nullptr) << "Xvfb did not start";
    platform::ManualTaskRuntime rt;
    SurfaceShellShapeItem::registerType();
    for (auto language : {product::ProductLanguage::simplifiedChinese, product::ProductLanguage::english}) {
        ComposingModule module(rt, "tessory-notes-low", language, QColor(30, 30, 32));
        auto& window = module.window;
        ASSERT_EQ(window.status(), QQuickView::Ready);
        // The detail takes the card's size, not its own implicit 560x360.
        auto* root = window.rootObject();
        root->setSize(QSizeF(300, 190));
        window.resize(QSize(300, 190));
        window.show();
        QCoreApplication::processEvents();
        const auto find = [root](const char* name) { return root->findChild<QQuickItem*>(QString::fromLatin1(name)); };
        auto* toolbar = find("tessory.notes.toolbar");
        auto* list = find("tessory.notes.list");
        auto* divider = find("tessory.notes.divider");
        auto* frame = find("tessory.notes.editor-frame");
        auto* cancel = find("tessory.notes.cancel-edit");
        auto* save = find("tessory.notes.save");
        ASSERT_TRUE(toolbar && list && divider && frame && cancel && save);
        ASSERT_TRUE(frame->isVisible() && cancel->isVisible());
        const auto box = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
        const auto suffix = language == product::ProductLanguage::english ? "en" : "zh";
        EXPECT_LE(box(toolbar).bottom(), box(list).top()) << suffix << ": the list under the toolbar";
        EXPECT_LE(box(list).bottom(), box(divider).top()) << suffix << ": the divider under the list";
        EXPECT_LE(box(divider).bottom(), box(frame).top()) << suffix << ": the editor under the divider";
        EXPECT_GE(box(frame).height(), 40) << suffix << ": the editor keeps its least height";
        EXPECT_LE(box(frame).bottom(), box(cancel).top()) << suffix << ": the editor ends above its buttons";
        EXPECT_LE(box(frame).bottom(), box(save).top()) << suffix;
        const double least = root->property("leastHeight").toDouble();
        EXPECT_GE(least, box(cancel).bottom() - box(toolbar).top() - 0.5)
            << suffix << ": the detail says it needs its buttons' room";
    }
}

// The list's rows are profile buttons: under the pointer a row's label (its
// ground with it) grows to 1.025, lifts by one and brightens by 0.11, and
// while pressed it shrinks to 0.98 and darkens; a row that cannot be opened
// does not move. The panel is on screen, so its buttons' motion is live.
TEST(NotesViewsTest, TheListsRowsMoveAsTheProfileButtonsDo) {
    ASSERT_NE(testing::ShellViewEnvironment::application(), nullptr) << "Xvfb did not start";
    platform::ManualTaskRuntime rt;
    auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    provider->onList = [](std::int64_t) {
        return notes::WorkspaceNotesPage{
            {notes::testing::row("a"),
             notes::WorkspaceNoteSummary{"d", "", std::nullopt, notes::WorkspaceNoteSummaryState::unavailable}},
            2,
            false,
            1};
    };
    tessory::testing::TemporaryDirectory temporary{"tessory-notes-motion", tessory::testing::Backing::privateChain};
    NotesModel model{notesOver(rt, provider, temporary.path(), product::ProductLanguage::english)};
    model.refresh();
    rt.runUntilIdle();
    testing::PanelOnScreen onScreen;
    auto& icons = onScreen.icons;
    ASSERT_TRUE(icons.expandedVisible() && icons.windowVisible()) << "the panel is on screen";
    QQmlPropertyMap panel;
    panel.insert(QStringLiteral("icons"), QVariant::fromValue<QObject*>(&icons));

    SurfaceShellShapeItem::registerType();
    QQuickView window;
    window.setColor(QColor(30, 30, 32));
    window.rootContext()->setContextProperty(QStringLiteral("panelModel"), &panel);
    window.setInitialProperties({{QStringLiteral("notes"), QVariant::fromValue(&model)}});
    window.setSource(QUrl(QStringLiteral("qrc:/tessory/Views/notes/NotesModuleView.qml")));
    ASSERT_EQ(window.status(), QQuickView::Ready);
    window.resize(QSize(560, 360));
    window.show();
    auto* root = window.rootObject();
    // The list's rows are its delegates: found through the items drawn.
    const std::function<QQuickItem*(QQuickItem*, const QString&)> drawn = [&drawn](QQuickItem* item,
                                                                                   const QString& name) -> QQuickItem* {
        if (item->objectName() == name) return item;
        for (auto* child : item->childItems())
            if (auto* found = drawn(child, name)) return found;
        return nullptr;
    };
    const auto find = [&](const char* name) { return drawn(root, QString::fromLatin1(name)); };
    ASSERT_TRUE(
        settleUntil([&] { return window.isExposed() && find("tessory.notes.row.a") && find("tessory.notes.row.d"); }));
    const auto look = [](QQuickItem* row) {
        auto* feedback = row->property("feedback").value<QObject*>();
        return feedback ? feedback->property("look").toMap() : QVariantMap{};
    };
    const auto label = [](QQuickItem* row) { return row->findChild<QQuickItem*>(QStringLiteral("label")); };
    const auto centre = [](QQuickItem* item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    };
    const auto send = [&window](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, at, window.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    };
    auto* opens = find("tessory.notes.row.a");
    auto* closed = find("tessory.notes.row.d");
    ASSERT_TRUE(look(opens).contains("scale")) << "the row has the profile buttons' motion";
    ASSERT_NE(label(opens), nullptr);

    // Under the pointer, then pressed, then let go away from it.
    send(QEvent::MouseMove, centre(opens) + QPointF(0, 1), Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(settleUntil([&] { return look(opens).value("hoverActive").toBool(); })) << "the row sees the pointer";
    EXPECT_DOUBLE_EQ(look(opens).value("scale").toDouble(), 1.025);
    EXPECT_DOUBLE_EQ(look(opens).value("offsetY").toDouble(), -1);
    EXPECT_DOUBLE_EQ(look(opens).value("brightness").toDouble(), 0.11);
    EXPECT_TRUE(settleUntil([&] { return std::abs(label(opens)->scale() - 1.025) < 1e-9; }))
        << "its label grows to the hover's scale: " << label(opens)->scale();
    send(QEvent::MouseButtonPress, centre(opens), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return look(opens).value("pressActive").toBool(); }));
    EXPECT_DOUBLE_EQ(look(opens).value("scale").toDouble(), 0.98);
    EXPECT_DOUBLE_EQ(look(opens).value("brightness").toDouble(), -0.06);
    EXPECT_TRUE(settleUntil([&] { return std::abs(label(opens)->scale() - 0.98) < 1e-9; }))
        << "and shrinks while pressed: " << label(opens)->scale();
    const QPointF away(window.width() - 4, window.height() - 4);
    send(QEvent::MouseMove, away, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, away, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(settleUntil([&] { return std::abs(label(opens)->scale() - 1) < 1e-9; })) << "and rests again";

    // A row that cannot be opened stays still under the pointer.
    send(QEvent::MouseMove, centre(closed), Qt::NoButton, Qt::NoButton);
    settleUntil([] { return false; });
    EXPECT_FALSE(look(closed).value("hoverActive").toBool());
    EXPECT_DOUBLE_EQ(label(closed)->scale(), 1);
}

// While a note is written the editor has no ground of its own: the card shows
// through it, inside a faint ring that shows where to type (an empty field
// is otherwise invisible), blue only once it has the keyboard. The editor
// with a line typed is rendered in both languages when
// TESSORY_SHELL_SCREENSHOTS names a folder.
TEST(NotesViewsTest, TheEditorStandsOnTheCardsGround) {
    ASSERT_NE(testing::ShellViewEnvironment::application(), nullptr) << "Xvfb did not start";
    platform::ManualTaskRuntime rt;
    SurfaceShellShapeItem::registerType();
    const QColor card(60, 60, 64);
    for (auto language : {product::ProductLanguage::simplifiedChinese, product::ProductLanguage::english}) {
        const auto suffix = language == product::ProductLanguage::english ? "en" : "zh";
        ComposingModule module(rt, "tessory-notes-editor", language, card);
        module.model.editText(QStringLiteral("milk"));
        rt.runUntilIdle();
        auto& window = module.window;
        ASSERT_EQ(window.status(), QQuickView::Ready);
        window.resize(QSize(560, 360));
        window.show();
        auto* root = window.rootObject();
        auto* frame = root->findChild<QQuickItem*>(QStringLiteral("tessory.notes.editor-frame"));
        auto* editor = root->findChild<QQuickItem*>(QStringLiteral("tessory.notes.editor"));
        ASSERT_TRUE(frame && editor) << suffix;
        ASSERT_TRUE(frame->isVisible()) << suffix;
        ASSERT_FALSE(editor->hasActiveFocus()) << suffix;
        EXPECT_EQ(editor->property("text").toString(), QStringLiteral("milk")) << suffix;
        const QImage image = window.grabWindow();
        const QRectF box = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
        ASSERT_GT(box.width(), 40) << suffix;
        ASSERT_GT(box.height(), 40) << suffix;
        // Its middle and just inside its edges (the typed line stands clear
        // of them all): the card's own colour there, and on each edge a
        // ring a little lighter than the card, grey rather than the
        // keyboard's blue.
        const qreal ratio = image.devicePixelRatio();
        const auto drawnAt = [&](QPointF point) {
            return image.pixelColor(int(point.x() * ratio), int(point.y() * ratio));
        };
        for (const QPointF point : {box.center(), QPointF(box.left() + 3.5, box.center().y()),
                                    QPointF(box.right() - 4.5, box.center().y()),
                                    QPointF(box.center().x(), box.top() + 3.5)}) {
            const QColor drawn = drawnAt(point);
            EXPECT_EQ(drawn.rgb(), card.rgb())
                << suffix << " at " << point.x() << "," << point.y() << ": " << drawn.name().toStdString();
        }
        for (const QPointF point : {QPointF(box.left() + 0.5, box.center().y()),
                                    QPointF(box.right() - 0.5, box.center().y()),
                                    QPointF(box.center().x(), box.top() + 0.5),
                                    QPointF(box.center().x(), box.bottom() - 0.5)}) {
            const QColor drawn = drawnAt(point);
            EXPECT_GT(drawn.lightness(), card.lightness() + 8)
                << suffix << ": the ring at " << point.x() << "," << point.y() << ": " << drawn.name().toStdString();
            EXPECT_LT(std::abs(drawn.red() - drawn.blue()), 12)
                << suffix << ": grey without the keyboard at " << point.x() << "," << point.y() << ": "
                << drawn.name().toStdString();
        }
        if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"))
            image.save(QStringLiteral("%1/notes-editor-%2.png").arg(folder, suffix));
    }
}

// The module with a few notes, one of them locked and one unreadable, a
// note open and a quick note submitted but unsettled: rendered for people to
// look at when TESSORY_SHELL_SCREENSHOTS names a folder.
TEST(NotesViewsTest, RendersTheModuleWithItsStates) {
    ASSERT_NE(testing::ShellViewEnvironment::application(), nullptr) << "Xvfb did not start";
    platform::ManualTaskRuntime rt;
    auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    provider->onList = [](std::int64_t) {
        return notes::WorkspaceNotesPage{
            {notes::testing::row("a"), notes::testing::row("b", notes::WorkspaceNoteSummaryState::locked),
             notes::testing::row("c", notes::WorkspaceNoteSummaryState::pendingDeletion),
             notes::WorkspaceNoteSummary{"d", "", std::nullopt, notes::WorkspaceNoteSummaryState::unavailable}},
            4, false, 1};
    };
    provider->onCreate = [](const std::string&) -> notes::WorkspaceNote {
        throw notes::WorkspaceNotesError(notes::WorkspaceNotesError::Case::unknownWriteResult);
    };
    for (auto language : {product::ProductLanguage::simplifiedChinese, product::ProductLanguage::english}) {
        tessory::testing::TemporaryDirectory temporary{"tessory-notes-render", tessory::testing::Backing::privateChain};
        NotesModel model{notesOver(rt, provider, temporary.path(), language)};
        model.refresh();
        rt.runUntilIdle();
        model.open(QStringLiteral("a"));
        rt.runUntilIdle();
        model.editQuickNote(QStringLiteral("buy stamps"));
        model.saveQuickNote();
        rt.runUntilIdle();
        EXPECT_FALSE(model.notice().isEmpty()) << "the unconfirmed write is explained";

        // The module at its own 560x360 inside the 12 the expanded card keeps
        // around it: drawn edge to edge in the window, its buttons, which
        // end at its edges, would read as cut by the picture's frame.
        const auto framed = temporary.path() / "FramedNotesModule.qml";
        std::ofstream(framed) << "import QtQuick\n"
                                 "import \"qrc:/tessory/Views/notes\"\n"
                                 "Item {\n"
                                 "    required property var notes\n"
                                 "    NotesModuleView { objectName: 'module'; x: 12; y: 12; width: 560; height: 360;\n"
                                 "        notes: parent.notes }\n"
                                 "}\n";
        SurfaceShellShapeItem::registerType();
        for (const char* view : {"NotesModuleView", "QuickNoteView"}) {
            const bool module = view == std::string("NotesModuleView");
            QQuickView window;
            window.setColor(QColor(30, 30, 32));
            window.setInitialProperties({{QStringLiteral("notes"), QVariant::fromValue(&model)}});
            window.setSource(module ? QUrl::fromLocalFile(QString::fromStdString(framed.string()))
                                    : QUrl(QStringLiteral("qrc:/tessory/Views/notes/%1.qml").arg(view)));
            ASSERT_EQ(window.status(), QQuickView::Ready) << view;
            window.resize(module ? QSize(584, 384) : QSize(320, 240));
            window.show();
            const QImage image = window.grabWindow();
            EXPECT_FALSE(image.isNull()) << view;
            if (module) {
                // Everything the module draws stands inside its own bounds.
                auto* root = window.rootObject()->findChild<QQuickItem*>(QStringLiteral("module"));
                ASSERT_NE(root, nullptr);
                const auto box = [](QQuickItem* item) {
                    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                };
                const QRectF bounds = box(root);
                for (const char* name : {"tessory.notes.toolbar", "tessory.notes.reload", "tessory.notes.create",
                                         "tessory.notes.list", "tessory.notes.divider", "tessory.notes.title",
                                         "tessory.notes.edit", "tessory.notes.delete"}) {
                    auto* item = root->findChild<QQuickItem*>(QString::fromLatin1(name));
                    ASSERT_NE(item, nullptr) << name;
                    EXPECT_TRUE(item->isVisible()) << name;
                    EXPECT_TRUE(bounds.contains(box(item))) << name << " lies within the module";
                }
                EXPECT_LE(root->property("leastHeight").toDouble(), root->height()) << "the module has the room it needs";
            }
            if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS")) {
                const auto suffix = language == product::ProductLanguage::english ? "en" : "zh";
                image.save(QStringLiteral("%1/notes-%2-%3.png").arg(folder, view, suffix));
            }
        }
    }
}

// The quick note while its save runs (the spinner and the cancel button in
// the save button's place) and once the save is confirmed (the green mark
// beside the button), in both languages, for people to look at when
// TESSORY_SHELL_SCREENSHOTS names a folder.
TEST(NotesViewsTest, RendersTheQuickNoteSavingAndSaved) {
    ASSERT_NE(testing::ShellViewEnvironment::application(), nullptr) << "Xvfb did not start";
    platform::ManualTaskRuntime rt;
    auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    SurfaceShellShapeItem::registerType();
    for (auto language : {product::ProductLanguage::simplifiedChinese, product::ProductLanguage::english}) {
        QuickNoteWindow quick(rt, provider, "tessory-notes-quick", language, QSize(320, 160));
        ASSERT_EQ(quick.window.status(), QQuickView::Ready);
        auto& model = quick.model;
        auto& window = quick.window;
        model.editQuickNote(QStringLiteral("buy stamps"));
        const auto suffix = language == product::ProductLanguage::english ? "en" : "zh";
        for (const char* stage : {"saving", "saved"}) {
            if (stage == std::string("saving")) model.saveQuickNote();
            else rt.runUntilIdle();
            auto* shown = window.rootObject()->findChild<QQuickItem*>(
                stage == std::string("saving") ? QStringLiteral("tessory.workspace.notes.quick-cancel")
                                               : QStringLiteral("tessory.workspace.notes.quick-saved"));
            ASSERT_NE(shown, nullptr) << stage;
            EXPECT_TRUE(shown->isVisible()) << stage;
            // The canvases paint on the next frames.
            QEventLoop settle;
            QTimer::singleShot(200, &settle, &QEventLoop::quit);
            settle.exec();
            const QImage image = window.grabWindow();
            EXPECT_FALSE(image.isNull()) << stage;
            if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"))
                image.save(QStringLiteral("%1/notes-quick-%2-%3.png").arg(folder, stage, suffix));
        }
    }
}

// A quick note longer than its field scrolls inside the field, clipped to
// it, with the caret kept in view; it never draws over the buttons below.
TEST(NotesViewsTest, ALongQuickNoteScrollsInsideItsField) {
    ASSERT_NE(testing::ShellViewEnvironment::application(), nullptr) << "Xvfb did not start";
    platform::ManualTaskRuntime rt;
    auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    SurfaceShellShapeItem::registerType();
    for (auto language : {product::ProductLanguage::simplifiedChinese, product::ProductLanguage::english}) {
        QuickNoteWindow quick(rt, provider, "tessory-notes-long", language, QSize(320, 200));
        ASSERT_EQ(quick.window.status(), QQuickView::Ready);
        auto& model = quick.model;
        auto& window = quick.window;
        QStringList lines;
        for (int line = 1; line <= 12; ++line) lines << QStringLiteral("line %1 of the list").arg(line);
        model.editQuickNote(lines.join('\n'));
        rt.runUntilIdle();
        QCoreApplication::processEvents();
        auto* root = window.rootObject();
        auto* field = root->findChild<QQuickItem*>(QStringLiteral("tessory.workspace.notes.quick-scroll"));
        auto* input = root->findChild<QQuickItem*>(QStringLiteral("tessory.workspace.notes.quick-input"));
        auto* clear = root->findChild<QQuickItem*>(QStringLiteral("tessory.workspace.notes.quick-clear"));
        ASSERT_TRUE(field && input && clear);
        EXPECT_EQ(input->property("text").toString(), lines.join('\n')) << "the draft is shown";
        EXPECT_TRUE(field->clip()) << "the text is clipped to the field";
        EXPECT_GT(field->property("contentHeight").toDouble(), field->height() + 50) << "and scrolls inside it";
        const QRectF shown = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
        const QRectF buttons = clear->mapRectToScene(QRectF(0, 0, clear->width(), clear->height()));
        EXPECT_LE(shown.bottom(), buttons.top()) << "the field ends above the buttons";
        // The caret at the end brings the last line into view.
        input->forceActiveFocus();
        input->setProperty("cursorPosition", lines.join('\n').size());
        QCoreApplication::processEvents();
        EXPECT_GT(field->property("contentY").toDouble(), 0) << "the caret's line is scrolled into view";
        QEventLoop settle;
        QTimer::singleShot(200, &settle, &QEventLoop::quit);
        settle.exec();
        if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS")) {
            const auto suffix = language == product::ProductLanguage::english ? "en" : "zh";
            window.grabWindow().save(QStringLiteral("%1/notes-quick-long-%2.png").arg(folder, suffix));
        }
    }
}

} // namespace
} // namespace tessory::app
