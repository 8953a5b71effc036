// The notes views load on a real X server with the notes model and show what
// it decided.

#include "App/Notes/support/ScriptedNotesProvider.hpp"
#include "App/Surface/shell/ShellViewHarness.hpp"

#include "Surface/model/NotesModel.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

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
    auto* save = quick->findChild<QObject*>(QStringLiteral("tessory.notes.quick-save"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->property("label").toString(), QStringLiteral("Save to Notes"));
    EXPECT_FALSE(save->property("enabled").toBool()) << "an empty draft cannot be saved";
    model.editQuickNote(QStringLiteral("milk"));
    EXPECT_TRUE(save->property("enabled").toBool());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QStringLiteral("\n")).toStdString();
}

} // namespace
} // namespace tessory::app
