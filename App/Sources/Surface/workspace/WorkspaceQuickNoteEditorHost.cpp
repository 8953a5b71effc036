#include "Surface/workspace/WorkspaceQuickNoteEditorHost.hpp"

#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTextDocument>

namespace tessory::app {
namespace {

QTextDocument* documentOf(QQuickItem* editor) {
    auto* quickDocument = editor->property("textDocument").value<QQuickTextDocument*>();
    return quickDocument ? quickDocument->textDocument() : nullptr;
}

} // namespace

WorkspaceQuickNoteEditorHost::WorkspaceQuickNoteEditorHost(std::function<void(const QString&)> writeDraft,
                                                           std::function<void(bool)> focusChanged, QObject* parent)
    : QObject(parent), writeDraft_(std::move(writeDraft)), focusChanged_(std::move(focusChanged)) {}

bool WorkspaceQuickNoteEditorHost::build(QQuickItem* editor) {
    if (!editor || !documentOf(editor)) return false;
    editor_ = editor;
    editor->setProperty("textFormat", 0);  // TextEdit.PlainText
    editor->setProperty("wrapMode", 4);    // TextEdit.Wrap: at word boundaries, else anywhere
    editor->setProperty("leftPadding", 12);
    editor->setProperty("rightPadding", 12);
    editor->setProperty("topPadding", 10);
    editor->setProperty("bottomPadding", 10);
    editor->setProperty("selectByMouse", true);
    editor->setProperty("text", QString());
    auto* document = documentOf(editor);
    document->setUndoRedoEnabled(true);
    document->clearUndoRedoStacks();
    // The text's path to the draft, and the focus's path to the owner.
    textConnection_ = connect(editor, SIGNAL(textChanged()), this, SLOT(editorTextChanged()));
    focusConnection_ = connect(editor, &QQuickItem::activeFocusChanged, this, [this](bool focused) {
        if (focusChanged_) focusChanged_(focused);
    });
    return true;
}

void WorkspaceQuickNoteEditorHost::editorTextChanged() {
    if (editor_ && writeDraft_) writeDraft_(editor_->property("text").toString());
}

void WorkspaceQuickNoteEditorHost::dismantle(QQuickItem* editor) {
    if (!editor || editor != editor_.data()) return;
    // Resign focus while the callback still listens, so the owner learns once.
    if (editor->hasActiveFocus()) {
        editor->setFocus(false);
        if (auto* window = editor->window(); window && window->activeFocusItem() == editor && window->contentItem())
            window->contentItem()->forceActiveFocus();
        if (editor->hasActiveFocus() && focusChanged_) {
            // A window that keeps focus on its only item: report the end ourselves.
            disconnect(focusConnection_);
            focusChanged_(false);
        }
    }
    focusChanged_ = nullptr;
    disconnect(focusConnection_);
    disconnect(textConnection_);
    editor->setProperty("text", QString());
    if (auto* document = documentOf(editor)) document->clearUndoRedoStacks();
    // Nothing the old field does reaches the draft any more.
    writeDraft_ = nullptr;
    editor_.clear();
}

} // namespace tessory::app
