// The notes views load on a real X server with the notes model and show what
// it decided.

#include "App/Notes/support/ScriptedNotesProvider.hpp"
#include "App/Surface/shell/ShellViewHarness.hpp"

#include "Surface/model/NotesModel.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <cstdlib>

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

TEST(NotesViewsTest, ViewsLoadAndShowTheModel) {
    ASSERT_NE(testing::ShellViewEnvironment::application(), nullptr) << "Xvfb did not start";
    tessory::testing::TemporaryDirectory temporary{"tessory-notes-views", tessory::testing::Backing::privateChain};
    platform::ManualTaskRuntime rt;
    auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    provider->onList = [](std::int64_t) {
        return notes::WorkspaceNotesPage{{notes::testing::row("a")}, 1, false, 0};
    };
    NotesModel model{NotesModel::Dependencies{
        [&] {
            return notes::WorkspaceNotesController::create(
                {rt.runtime, provider, storage::QuickNoteStore(temporary.path()), true});
        },
        [] { return product::ProductLanguage::english; }, {}}};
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
    std::unique_ptr<QObject> quick(
        component.createWithInitialProperties({{QStringLiteral("notes"), QVariant::fromValue(&model)}}));
    ASSERT_TRUE(quick);
    auto* save = quick->findChild<QObject*>(QStringLiteral("tessory.workspace.notes.quick-save"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->property("label").toString(), QStringLiteral("Save to Notes"));
    EXPECT_FALSE(save->property("enabled").toBool()) << "an empty draft cannot be saved";
    EXPECT_NE(quick->findChild<QObject*>(QStringLiteral("tessory.workspace.notes.quick-input")), nullptr);
    auto* clear = quick->findChild<QObject*>(QStringLiteral("tessory.workspace.notes.quick-clear"));
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->property("enabled").toBool()) << "an empty draft has nothing to clear";
    model.editQuickNote(QStringLiteral("milk"));
    EXPECT_TRUE(save->property("enabled").toBool());
    EXPECT_TRUE(clear->property("enabled").toBool());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QStringLiteral("\n")).toStdString();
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
        NotesModel model{NotesModel::Dependencies{
            [&] {
                return notes::WorkspaceNotesController::create(
                    {rt.runtime, provider, storage::QuickNoteStore(temporary.path()), true});
            },
            [language] { return language; }, {}}};
        model.refresh();
        rt.runUntilIdle();
        model.open(QStringLiteral("a"));
        rt.runUntilIdle();
        model.editQuickNote(QStringLiteral("buy stamps"));
        model.saveQuickNote();
        rt.runUntilIdle();
        EXPECT_FALSE(model.notice().isEmpty()) << "the unconfirmed write is explained";

        SurfaceShellShapeItem::registerType();
        for (const char* view : {"NotesModuleView", "QuickNoteView"}) {
            QQuickView window;
            window.setColor(QColor(30, 30, 32));
            window.setInitialProperties({{QStringLiteral("notes"), QVariant::fromValue(&model)}});
            window.setSource(QUrl(QStringLiteral("qrc:/tessory/Views/notes/%1.qml").arg(view)));
            ASSERT_EQ(window.status(), QQuickView::Ready) << view;
            window.resize(view == std::string("QuickNoteView") ? QSize(320, 240) : QSize(560, 360));
            window.show();
            const QImage image = window.grabWindow();
            EXPECT_FALSE(image.isNull()) << view;
            if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS")) {
                const auto suffix = language == product::ProductLanguage::english ? "en" : "zh";
                image.save(QStringLiteral("%1/notes-%2-%3.png").arg(folder, view, suffix));
            }
        }
    }
}

} // namespace
} // namespace tessory::app
