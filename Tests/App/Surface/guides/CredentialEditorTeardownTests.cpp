// The credential editor's teardown on a real Qt Quick text edit: the text
// and its whole undo history go, a later edit notice never reaches the form,
// and focus is taken only from an editor that holds it. Runs the view on the
// offscreen platform in a child, so the test process holds no application.

#include "Surface/guides/CredentialEditorTeardown.hpp"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace tessory::app {
namespace {

int tearDownEditors() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    int argc = 1;
    char name[] = "teardown";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    int failures = 0;
    const auto expect = [&failures](bool holds, const char* what) {
        if (!holds) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        Window {
            width: 300; height: 200; visible: true
            property int edits: 0
            property alias first: first
            property alias second: second
            TextEdit { id: first; objectName: "first"; width: 300; height: 80; onTextChanged: edits++ }
            TextEdit { id: second; objectName: "second"; y: 100; width: 300; height: 80 }
        })",
                      QUrl());
    auto* window = qobject_cast<QQuickWindow*>(component.create());
    expect(window != nullptr, "the window is made");
    if (!window) return 1;
    auto* first = window->property("first").value<QQuickItem*>();
    auto* second = window->property("second").value<QQuickItem*>();
    QTextDocument* document = first->property("textDocument").value<QQuickTextDocument*>()->textDocument();
    QTextCursor(document).insertText("{\"token\":\"secret\"}");
    expect(document->isUndoAvailable(), "the pasted text can be undone before the teardown");
    first->forceActiveFocus();
    expect(first->hasActiveFocus(), "the editor holds focus");

    const CredentialEditorTeardown teardown;
    // An editor without focus leaves the focus where it is.
    teardown.dismantle(second);
    expect(first->hasActiveFocus(), "dismantling another editor leaves the focus alone");

    teardown.dismantle(first);
    expect(!first->hasActiveFocus(), "the dismantled editor gave up focus");
    expect(document->toPlainText().isEmpty(), "the text is gone");
    expect(!document->isUndoAvailable() && !document->isRedoAvailable(), "undo brings nothing back");
    const int edits = window->property("edits").toInt();
    QTextCursor(document).insertText("late");
    expect(window->property("edits").toInt() == edits, "a late change never reaches the form");
    teardown.dismantle(nullptr);
    teardown.dismantle(window->contentItem());
    delete window;
    return failures == 0 ? 0 : 1;
}

TEST(CredentialEditorTeardownTests, ClearsTextUndoHistoryAndFocus) {
    EXPECT_EXIT(std::exit(tearDownEditors()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tessory::app
