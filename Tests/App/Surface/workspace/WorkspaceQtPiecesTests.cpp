// The workspace's Qt pieces on the offscreen platform, each in a child process
// so the test process never holds an application object: the panel window's
// event filter drives a whole card drag and reports the notices that end one;
// the quick-note field's host builds and tears down its text edit.

#include "App/Workspace/WorkspaceTestSupport.hpp"
#include "Surface/workspace/WorkspaceModel.hpp"
#include "Surface/workspace/WorkspaceDragSurface.hpp"
#include "Surface/workspace/WorkspacePanelPointerWindow.hpp"
#include "Surface/workspace/WorkspaceQuickNoteEditorHost.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextDocument>
#include <QQuickTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tessory::app {
namespace {

using M = foundation::WorkspaceModule;

// Runs each scenario in a child that builds its own QGuiApplication, executes a body and exits
// with 0 or 1. Failures prints a failed check and counts it, because a gtest expectation made in
// the child would not reach the parent's result. The drag scenarios send mouse events to a real
// QQuickWindow and look at the arrangement and the stored order behind it; the quick-note
// scenarios put a real TextEdit under its host and watch the text and focus callbacks. Steps
// within a body build on the state left by earlier ones, so their order matters.
struct Failures {
    int count = 0;
    void expect(bool holds, const char* what) {
        if (!holds) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++count;
        }
    }
};

// Call it in a child process only: it changes the environment and creates the application object.
// The platform variable has to be set before the constructor, where Qt chooses its platform
// plugin. A failed check does not stop the body, so one run can print several failures.
template <class Body>
int inOffscreenApplication(Body body) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "workspace";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    Failures failures;
    body(failures);
    return failures.count == 0 ? 0 : 1;
}

// sendEvent delivers at once, through the window's event filters and then to the window, so the
// effect can be checked on the next line. The point serves as local and scene position alike,
// since a window's own coordinates are its scene's.
void send(QQuickWindow& window, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    // A move is caused by no button, so the held one travels in buttons. A release is the reverse:
    // it names the left button, and callers pass NoButton as held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, at, window.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
}

// Two drags through one window: the first ends in a drop and is saved, the second is ended by
// closing the window and saves nothing. Once beginPointerDrag has been given the pointer window,
// events sent to the window reach the arrangement without the test calling it.
int dragThroughTheWindow() {
    return inOffscreenApplication([](Failures& failures) {
        QQuickWindow window;
        window.resize(1200, 600);
        // Lives on the stack as a child of the content item, so it must be declared after the
        // window. Destroyed first, it leaves its parent, which would otherwise try to delete it.
        QQuickItem root(window.contentItem());
        window.show();
        // Lets the resize and show settle before the root copies the size of the content item.
        QCoreApplication::processEvents();
        // As the panel's root view does, it fills the window's content.
        root.setSize(window.contentItem()->size());
        auto pointerWindow = std::make_shared<WorkspacePanelPointerWindow>(&window);
        failures.expect(pointerWindow->hostingRoot().has_value(), "the only child filling the content is the root");

        testing::MemoryPreferenceStore store;
        // Keeps each call of the arrangement's callback in order; one whole drag must leave
        // exactly true, then false.
        std::vector<bool> presence;
        auto arrangement = WorkspaceModuleArrangement::create(store, [&](bool present) { presence.push_back(present); });
        arrangement->setGeometry(testing::measuredGrid(arrangement->order()));
        // The pointer is at 360.6, 3 points right of the press at 357.6, the distance at which the
        // drag surface starts a drag.
        const WorkspacePointerEvent start{WorkspacePointerEvent::Kind::leftMouseDragged, {360.6, 90}, false, &window};
        const auto token = arrangement->beginPointerDrag(M::weather, start, {357.6, 90}, pointerWindow);
        failures.expect(token.has_value(), "the drag starts on the weather card");
        // 250 points right of the press at 357.6, which is beyond the centre of the music card.
        send(window, QEvent::MouseMove, {607.6, 90}, Qt::LeftButton);
        failures.expect(arrangement->pointerTarget() == M::music, "moving past music's centre targets it");
        send(window, QEvent::MouseButtonRelease, {607.6, 90}, Qt::NoButton);
        const auto stored = store.stored();
        // The order is tested before it is indexed, so a drop that saved nothing is reported as a
        // failure and not read through an empty value.
        failures.expect(stored && (*stored)[1] == "music" && (*stored)[2] == "weather", "the drop is saved");
        failures.expect(presence == std::vector<bool>{true, false}, "the drag began and ended");

        // Escape is consumed, other keys pass; a close ends the drag.
        arrangement->setGeometry(testing::measuredGrid(arrangement->order()));
        // The grid was measured again because the first drop changed the order. The begin is
        // accepted here with the pointer only 2.6 points from the press, 845 against 842.4.
        const auto again = arrangement->beginPointerDrag(M::files, {WorkspacePointerEvent::Kind::leftMouseDragged,
                                                                    {845, 90}, false, &window},
                                                         {842.4, 90}, pointerWindow);
        failures.expect(again.has_value(), "a second drag starts");
        QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &other);
        failures.expect(arrangement->hasSession(), "another key leaves the drag running");
        QEvent close(QEvent::Close);
        QCoreApplication::sendEvent(&window, &close);
        failures.expect(!arrangement->hasSession(), "closing the window ends the drag");
        // The counter runs from the store's creation, so the one write is the drop of the first
        // drag.
        failures.expect(store.writes == 1, "the ended drag wrote nothing");

        // A second item in the content: no hosting root, so no drag.
        QQuickItem second(window.contentItem());
        failures.expect(!pointerWindow->hostingRoot().has_value(), "two children: no single root");
    });
}

TEST(WorkspaceQtPiecesTests, ThePanelWindowsFilterDrivesACardDragAndEndsItOnClose) {
    EXPECT_EXIT(std::exit(dragThroughTheWindow()), ::testing::ExitedWithCode(0), "");
}

// The panel's window covers only the contour: its root is the whole envelope,
// moved by the window's origin, and the window grows and shrinks with the
// contour, also while a card is dragged.
int dragThroughAWindowShowingPartOfItsRoot() {
    return inOffscreenApplication([](Failures& failures) {
        QQuickWindow window;
        window.resize(800, 400);
        QQuickItem root(window.contentItem());
        window.show();
        QCoreApplication::processEvents();
        // Larger than the 800 by 400 window: at (-200, -50) the root spans -200 to 1000 across and
        // -50 to 550 down, so the content lies wholly inside it.
        root.setSize(QSizeF(1200, 600));
        root.setPosition(QPointF(-200, -50));
        auto pointerWindow = std::make_shared<WorkspacePanelPointerWindow>(&window);
        failures.expect(pointerWindow->hostingRoot().has_value(), "a root covering the content is the root");

        testing::MemoryPreferenceStore store;
        auto arrangement = WorkspaceModuleArrangement::create(store, [](bool) {});
        arrangement->setGeometry(testing::measuredGrid(arrangement->order()));
        // The weather card at (357.6, 90) of the root stands at (157.6, 40) of the window.
        const WorkspacePointerEvent start{WorkspacePointerEvent::Kind::leftMouseDragged, {160.6, 40}, false, &window};
        // Event and press are both in window coordinates while the grid is measured in the root's,
        // so the offset of (200, 50) has to be added before a card can be found.
        const auto token = arrangement->beginPointerDrag(M::weather, start, {157.6, 40}, pointerWindow);
        failures.expect(token.has_value(), "the drag starts on the weather card");
        // The contour grows: the window with it, the root moved by its new origin.
        window.resize(1000, 500);
        // The root now spans -100 to 1100 and 0 to 600, which still covers the 1000 by 500
        // content.
        root.setPosition(QPointF(-100, 0));
        QCoreApplication::processEvents();
        // With the root at (-100, 0) this is (607.6, 90) in its coordinates. The offset from the
        // start of the drag would give (707.6, 140), so the root's position has to be taken when
        // the event arrives.
        send(window, QEvent::MouseMove, {507.6, 90}, Qt::LeftButton);
        failures.expect(arrangement->pointerTarget() == M::music, "past music's centre in the grown window targets it");
        send(window, QEvent::MouseButtonRelease, {507.6, 90}, Qt::NoButton);
        const auto stored = store.stored();
        failures.expect(stored && (*stored)[1] == "music" && (*stored)[2] == "weather", "the drop is saved");

        // A root that leaves a part of the window bare is no root.
        root.setPosition(QPointF(50, 0));
        // The root reaches from 50 to 1250: far enough on the right, but the strip from 0 to 50
        // stays bare.
        failures.expect(!pointerWindow->hostingRoot().has_value(), "a root short of the content");
    });
}

TEST(WorkspaceQtPiecesTests, AWindowShowingPartOfItsRootDrivesACardDragAndMayResizeDuringIt) {
    EXPECT_EXIT(std::exit(dragThroughAWindowShowingPartOfItsRoot()), ::testing::ExitedWithCode(0), "");
}

// Follows the hand-over between two inputs: press and move on the surface start a drag, and events
// sent to the window finish it. The last part checks that a running drag does not need the
// WorkspaceModel that started it.
int dragFromTheSurface() {
    return inOffscreenApplication([](Failures& failures) {
        QQuickWindow window;
        window.resize(1200, 600);
        QQuickItem root(window.contentItem());
        window.show();
        QCoreApplication::processEvents();
        root.setSize(window.contentItem()->size());
        auto pointerWindow = std::make_shared<WorkspacePanelPointerWindow>(&window);

        PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
        // There is no store in this part, so the result of the drop is read from the model's
        // values.
        WorkspaceModel workspace(model, nullptr);
        workspace.arrangement().setGeometry(testing::measuredGrid(workspace.arrangement().order()));
        WorkspaceDragSurface surface(workspace, pointerWindow);
        surface.setModule("weather");
        failures.expect(surface.identifier() == "tessory.workspace.reorder.weather", "identifier");

        // Locked: a press never becomes a drag.
        surface.press(357.6, 90);
        // 62.4 points from the press, far more than a drag needs, so only the lock can be what
        // holds it back.
        surface.move(420, 90);
        failures.expect(!workspace.arrangement().hasSession(), "no drag while the arrangement is locked");
        surface.release(420, 90);

        workspace.toggleArrangement();
        surface.press(357.6, 90);
        surface.move(359.6, 90);
        failures.expect(!workspace.arrangement().hasSession(), "2 points are not a drag");
        // Only 1 point from the last move but 3 from the press at 357.6: the distance is counted
        // from the press, not from move to move.
        surface.move(360.6, 90);
        failures.expect(workspace.arrangement().hasSession(), "3 points start the drag");
        failures.expect(workspace.values().value("moduleDragInFlight").toBool(), "the panel knows a card is dragged");
        // The window's filter now sees the movement first.
        send(window, QEvent::MouseMove, {607.6, 90}, Qt::LeftButton);
        send(window, QEvent::MouseButtonRelease, {607.6, 90}, Qt::NoButton);
        const auto order = workspace.values().value("order").toStringList();
        // The size is compared first, which keeps the two lookups in range; the drop must also
        // leave the order at its nine entries.
        failures.expect(order.size() == 9 && order[1] == "music" && order[2] == "weather", "the drop is shown");
        failures.expect(!workspace.values().value("moduleDragInFlight").toBool(), "the drag ended");

        // The panel model goes away during a drag: the drag still ends, saving
        // into the store it kept.
        auto store = std::make_shared<testing::MemoryPreferenceStore>();
        // Held by a unique_ptr so that the test can destroy it in the middle of a drag, while the
        // shared store lives on.
        auto owned = std::make_unique<WorkspaceModel>(model, store);
        owned->arrangement().setGeometry(testing::measuredGrid(owned->arrangement().order()));
        owned->toggleArrangement();
        WorkspaceDragSurface late(*owned, pointerWindow);
        late.setModule("weather");
        late.press(357.6, 90);
        late.move(360.6, 90);
        failures.expect(owned->arrangement().hasSession(), "a drag runs");
        // The arrangement can no longer be asked through the model, so the rest is driven through
        // the window and judged by the store alone.
        owned.reset();
        send(window, QEvent::MouseMove, {607.6, 90}, Qt::LeftButton);
        send(window, QEvent::MouseButtonRelease, {607.6, 90}, Qt::NoButton);
        const auto saved = store->stored();
        failures.expect(saved && (*saved)[1] == "music", "the drop reached the store after the model went");
    });
}

TEST(WorkspaceQtPiecesTests, TheDragSurfaceStartsADragOnlyInArrangementModeAfterThreePoints) {
    EXPECT_EXIT(std::exit(dragFromTheSurface()), ::testing::ExitedWithCode(0), "");
}

int translateEvents() {
    return inOffscreenApplication([](Failures& failures) {
        using Kind = WorkspacePointerEvent::Kind;
        // Only its address is used: translate takes the window as a bare pointer, and no real
        // window is needed for the mapping.
        const int window = 0;
        struct Case {
            QEvent::Type type;
            Qt::MouseButton button;
            Qt::MouseButtons buttons;
            Kind kind;
        };
        // A press or release is told by the button that caused it, a move by the buttons held: a
        // move with the left one down is a drag, a move with none down is other.
        for (const auto& c : std::vector<Case>{{QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Kind::leftMouseDown},
                                               {QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, Kind::other},
                                               {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, Kind::leftMouseDragged},
                                               {QEvent::MouseMove, Qt::NoButton, Qt::NoButton, Kind::other},
                                               {QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, Kind::leftMouseUp}}) {
            QMouseEvent event(c.type, QPointF(4, 5), QPointF(4, 5), QPointF(4, 5), c.button, c.buttons, Qt::NoModifier);
            const auto translated = WorkspacePanelPointerWindow::translate(event, &window);
            failures.expect(translated.kind == c.kind, "mouse event kind");
            // The position is required only for the three left-button kinds; for other this test
            // leaves it open.
            failures.expect(c.kind == Kind::other || (translated.windowLocation.x == 4 && translated.windowLocation.y == 5),
                            "scene position");
        }
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        const auto key = WorkspacePanelPointerWindow::translate(escape, &window);
        // The kind says that a key went down and the flag says that it was Escape, the one key
        // that ends a drag.
        failures.expect(key.kind == Kind::keyDown && key.escape, "escape");
    });
}

TEST(WorkspaceQtPiecesTests, QtEventsTranslateIntoTheDragsEvents) {
    EXPECT_EXIT(std::exit(translateEvents()), ::testing::ExitedWithCode(0), "");
}

// Takes one field from build through typing and focus to dismantle. The TextEdit is created from
// QML text, so its properties are reached by name, and the host has to cope with the real item's
// signals.
int quickNoteField() {
    return inOffscreenApplication([](Failures& failures) {
        QQuickWindow window;
        window.resize(300, 200);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nTextEdit { width: 280; height: 180 }", QUrl());
        // The cast gives null when the component could not be created, and the body then returns
        // with that failure counted.
        auto* editor = qobject_cast<QQuickItem*>(component.create());
        failures.expect(editor != nullptr, "a text edit");
        if (!editor) return;
        editor->setParentItem(window.contentItem());
        window.show();
        // An item gets active focus only while its window is active, so the focus checks below
        // depend on this request.
        window.requestActivate();

        QString draft = "kept";
        std::vector<bool> focus;
        WorkspaceQuickNoteEditorHost host([&](const QString& text) { draft = text; },
                                          [&](bool focused) { focus.push_back(focused); });
        failures.expect(host.build(editor), "built");
        failures.expect(editor->property("textFormat").toInt() == 0, "plain text");
        failures.expect(editor->property("leftPadding").toDouble() == 12 && editor->property("topPadding").toDouble() == 10,
                        "insets");
        editor->setProperty("text", "milk");
        failures.expect(draft == "milk", "typing reaches the draft");
        editor->forceActiveFocus();
        failures.expect(editor->hasActiveFocus(), "focused");
        // The document belongs to the text edit, so this pointer is good until the editor is
        // deleted, which lets the undo history be checked after dismantle.
        auto* document = editor->property("textDocument").value<QQuickTextDocument*>()->textDocument();

        // Another item is left alone.
        QQuickItem other;
        host.dismantle(&other);
        failures.expect(host.hasEditor(), "another item does not tear the field down");

        QCoreApplication::processEvents();
        // Reports still waiting were delivered by the call above, so only dismantle can add to
        // this count, for example from 1 to 2 with false as the last entry.
        const auto focusBefore = focus.size();
        host.dismantle(editor);
        failures.expect(!editor->hasActiveFocus(), "focus resigned");
        // The report follows once the change has settled.
        QCoreApplication::processEvents();
        failures.expect(focus.size() == focusBefore + 1 && !focus.back(), "loss of focus reported once");
        // dismantle empties the field; if that change still went through the text callback, the
        // draft would be emptied with it.
        failures.expect(draft == "milk", "tearing down leaves the draft");
        failures.expect(editor->property("text").toString().isEmpty(), "the field is empty");
        failures.expect(!document->isUndoAvailable(), "nothing to undo");
        editor->setProperty("text", "late");
        failures.expect(draft == "milk", "the old field no longer writes the draft");
        // Deleted by hand because setParentItem sets only the visual parent, which does not own
        // the item.
        delete editor;
    });
}

TEST(WorkspaceQtPiecesTests, TheQuickNoteFieldIsBuiltPlainAndTornDownWithoutTouchingTheDraft) {
    EXPECT_EXIT(std::exit(quickNoteField()), ::testing::ExitedWithCode(0), "");
}

// The update step and the focus reports, on a field between two others.
int quickNoteFieldUpdates() {
    // One form serves all steps. Keys sent to the window change the field, the text callback
    // offers the result to the owner, and host.update brings the owner's text and permission back
    // to the field.
    return inOffscreenApplication([](Failures& failures) {
        QQuickWindow window;
        window.resize(300, 300);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "Item { anchors.fill: parent\n"
                          "  TextInput { objectName: 'before'; width: 200; height: 20; activeFocusOnTab: true }\n"
                          "  TextEdit { objectName: 'field'; y: 30; width: 280; height: 100 }\n"
                          "  TextInput { objectName: 'after'; y: 140; width: 200; height: 20; activeFocusOnTab: true } }",
                          QUrl());
        auto* root = qobject_cast<QQuickItem*>(component.create());
        failures.expect(root != nullptr, "a form");
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return;
        }
        root->setParentItem(window.contentItem());
        root->setSize(window.contentItem()->size());
        window.show();
        window.requestActivate();
        auto* editor = root->findChild<QQuickItem*>("field");
        auto* before = root->findChild<QQuickItem*>("before");
        auto* document = editor->property("textDocument").value<QQuickTextDocument*>()->textDocument();

        // The owner: refuses texts longer than eight characters.
        QString draft;
        std::vector<bool> focus;
        WorkspaceQuickNoteEditorHost host(
            [&](const QString& text) {
                // The draft keeps the last text that fitted, so field and owner can drift apart;
                // the refused edit further down relies on that.
                if (text.size() <= 8) draft = text;
            },
            [&](bool focused) { focus.push_back(focused); });
        failures.expect(host.build(editor), "built");
        host.update("note", true);
        failures.expect(editor->property("text").toString() == "note", "the owner's text is shown");
        // The text note has four characters and would have been accepted, so an empty draft proves
        // that the callback was not called.
        failures.expect(draft.isEmpty(), "showing the owner's text is no edit");
        failures.expect(!document->isUndoAvailable(), "a text from outside leaves nothing to undo");

        // Focus is reported once it settled, not from inside the change.
        editor->forceActiveFocus();
        failures.expect(focus.empty(), "no report from inside the focus change");
        QCoreApplication::processEvents();
        failures.expect(focus == std::vector<bool>{true}, "focus reported after it settled");

        // A hand-over that ends elsewhere reports the final state only.
        focus.clear();
        before->forceActiveFocus();
        editor->forceActiveFocus();
        before->forceActiveFocus();
        QCoreApplication::processEvents();
        // The number of reports is left open, but at least one must arrive and none may be true,
        // although the field held the focus for a moment.
        failures.expect(!focus.empty() && std::find(focus.begin(), focus.end(), true) == focus.end(),
                        "a hand-over that leaves the field never reports it focused");

        // Typing keeps the caret and the undo history through an equal update.
        editor->forceActiveFocus();
        QCoreApplication::processEvents();
        // Position 4 is the end of note, so the key below makes it notes and moves the caret to 5.
        editor->setProperty("cursorPosition", 4);
        // Sent to the window, which passes it to the item with active focus. The letter thus
        // arrives as typing does and leaves an undo step.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, "s");
        QCoreApplication::sendEvent(&window, &press);
        failures.expect(draft == "notes", "an edit reaches the owner");
        // The text equals what the field already shows, so the update must not set it again: that
        // would move the caret and drop the undo history.
        host.update(draft, true);
        failures.expect(editor->property("cursorPosition").toInt() == 5, "the caret stays where it was");
        failures.expect(document->isUndoAvailable(), "the field's own edit can be undone");

        // An edit the owner refuses is taken back on the next update, and
        // leaves nothing to undo.
        editor->setProperty("cursorPosition", 5);
        // The inserted letter comes from the event's text, not from its key code. The field grows
        // to notesabc, eight characters and accepted, then to notesabcd, nine and refused.
        for (const char* letter : {"a", "b", "c", "d"}) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, letter);
            QCoreApplication::sendEvent(&window, &key);
        }
        failures.expect(editor->property("text").toString() == "notesabcd", "the field shows what was typed");
        failures.expect(draft == "notesabc", "the owner kept what fits");
        // Field and draft differ by the last letter, so this update does replace the text. If the
        // undo history stayed, an undo could bring the refused letter back.
        host.update(draft, true);
        failures.expect(editor->property("text").toString() == "notesabc", "the refused edit is taken back");
        failures.expect(!document->isUndoAvailable(), "after a replacement there is nothing to undo");

        // Turning read-only takes the focus away in the same update.
        focus.clear();
        failures.expect(editor->hasActiveFocus(), "focused before");
        host.update(draft, false);
        failures.expect(!editor->hasActiveFocus(), "a read-only field gives its focus up at once");
        failures.expect(editor->property("readOnly").toBool(), "read-only");
        failures.expect(!host.editingAllowed(), "editing not allowed");
        QCoreApplication::processEvents();
        failures.expect(focus == std::vector<bool>{false}, "the loss is reported");
        // Focus can still be forced onto a read-only field from outside; whatever reports follow,
        // none may say true.
        editor->forceActiveFocus();
        QCoreApplication::processEvents();
        failures.expect(std::find(focus.begin(), focus.end(), true) == focus.end(),
                        "a read-only field is never reported focused");

        // A disabled card disables the field whatever the caller allows.
        host.update(draft, true);
        failures.expect(host.editingAllowed(), "editable again");
        // No update follows this line, so the host has to notice the state by itself: a disabled
        // parent disables its children. The permission from the last update is kept and counts
        // again once the root is enabled.
        root->setEnabled(false);
        failures.expect(!host.editingAllowed() && editor->property("readOnly").toBool(),
                        "the enclosing item's state counts");
        root->setEnabled(true);
        failures.expect(host.editingAllowed(), "and counts again when it returns");

        // A report still on its way is dropped once the field is gone.
        editor->forceActiveFocus();
        focus.clear();
        // The loss of focus leaves a report waiting, and the event loop does not run before
        // dismantle, so the report is still pending when the field goes.
        before->forceActiveFocus();
        host.dismantle(editor);
        // Deletes the field along with the form before events are processed; a report that still
        // used the field would then reach a deleted item.
        delete root;
        QCoreApplication::processEvents();
        failures.expect(focus.empty(), "no report once the field is gone");
    });
}

TEST(WorkspaceQtPiecesTests, TheQuickNoteFieldShowsTheOwnersTextAndReportsSettledFocus) {
    EXPECT_EXIT(std::exit(quickNoteFieldUpdates()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tessory::app
