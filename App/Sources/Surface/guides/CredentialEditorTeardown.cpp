/*
 * Wipes a QML text editor's document in place, in an order that keeps the wipe itself from being
 * reported as an edit.
 */
#include "Surface/guides/CredentialEditorTeardown.hpp"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTextDocument>

namespace tessory::app {

void CredentialEditorTeardown::dismantle(QQuickItem* textEdit) const {
    if (!textEdit || !textEdit->inherits("QQuickTextEdit")) return;
    auto* handle = textEdit->property("textDocument").value<QQuickTextDocument*>();
    QTextDocument* document = handle ? handle->textDocument() : nullptr;
    if (!document) return;
    if (textEdit->hasActiveFocus()) {
        textEdit->setFocus(false);
        // Dropping focus may leave the item as the window's active one, so the content item then
        // takes over.
        if (QQuickWindow* window = textEdit->window(); window && window->activeFocusItem() == textEdit) {
            window->contentItem()->forceActiveFocus();
        }
    }
    // No edit notice reaches the form from here on.
    textEdit->blockSignals(true);
    document->blockSignals(true);
    document->setPlainText(QString());
    document->clearUndoRedoStacks();
    // Only the document gets its signals back; the item's stay blocked.
    document->blockSignals(false);
}

void CredentialEditorTeardown::registerType() {
    qmlRegisterSingletonType<CredentialEditorTeardown>(
        "Tessory.Guides", 1, 0, "CredentialEditorTeardown",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new CredentialEditorTeardown; });
}

} // namespace tessory::app
