#include "Surface/workspace/WorkspaceQuickNoteEditorHost.hpp"

#include <QQmlEngine>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTextDocument>
#include <QTimer>

namespace tessory::app {
namespace {

QTextDocument* documentOf(QQuickItem* editor) {
    auto* quickDocument = editor->property("textDocument").value<QQuickTextDocument*>();
    return quickDocument ? quickDocument->textDocument() : nullptr;
}

// Leaves the window with no focused field: the content item takes the focus.
void resignFocus(QQuickItem* editor) {
    editor->setFocus(false);
    if (auto* window = editor->window(); window && window->activeFocusItem() == editor && window->contentItem())
        window->contentItem()->forceActiveFocus();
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
    focusConnection_ = connect(editor, &QQuickItem::activeFocusChanged, this,
                               [this](bool focused) { reportFocusLater(focused); });
    // A card that disables the field (or enables it again) is an update too.
    enabledConnection_ = connect(editor, &QQuickItem::enabledChanged, this, [this] { apply(); });
    apply();
    return true;
}

void WorkspaceQuickNoteEditorHost::update(const QString& text, bool enabled) {
    text_ = text;
    enabled_ = enabled;
    apply();
}

void WorkspaceQuickNoteEditorHost::apply() {
    const bool allowed = enabled_ && (!editor_ || editor_->isEnabled());
    const bool changed = allowed != editingAllowed_;
    editingAllowed_ = allowed;
    if (editor_) {
        editor_->setProperty("readOnly", !allowed);
        // Reached by a click or by Tab only while it may be edited.
        editor_->setProperty("activeFocusOnPress", allowed);
        editor_->setActiveFocusOnTab(allowed);
        if (!allowed && editor_->hasActiveFocus()) resignFocus(editor_);
        if (editor_->property("text").toString() != text_) {
            applying_ = true;
            editor_->setProperty("text", text_);
            applying_ = false;
            if (auto* document = documentOf(editor_)) document->clearUndoRedoStacks();
        }
    }
    if (changed) emit editingAllowedChanged();
}

void WorkspaceQuickNoteEditorHost::reportFocusLater(bool focused) {
    if (!focusChanged_) return;
    // Read once the responder change has settled; dropped with the field.
    QTimer::singleShot(0, this, [this, field = editor_, report = focusChanged_, focused] {
        if (!field) return;
        report(focused && editingAllowed_ && field->hasActiveFocus());
    });
}

void WorkspaceQuickNoteEditorHost::editorTextChanged() {
    // The owner's own text being shown is not an edit.
    if (applying_) return;
    if (editor_ && writeDraft_) writeDraft_(editor_->property("text").toString());
}

void WorkspaceQuickNoteEditorHost::dismantle(QQuickItem* editor) {
    if (!editor || editor != editor_.data()) return;
    // Resign focus while the callback still listens, so the owner learns once.
    if (editor->hasActiveFocus()) {
        resignFocus(editor);
        if (editor->hasActiveFocus() && focusChanged_) {
            // A window that keeps focus on its only item: report the end ourselves.
            disconnect(focusConnection_);
            reportFocusLater(false);
        }
    }
    focusChanged_ = nullptr;
    disconnect(focusConnection_);
    disconnect(textConnection_);
    disconnect(enabledConnection_);
    editor->setProperty("text", QString());
    if (auto* document = documentOf(editor)) document->clearUndoRedoStacks();
    // Nothing the old field does reaches the draft any more.
    writeDraft_ = nullptr;
    editor_.clear();
}

WorkspaceQuickNoteEditor::WorkspaceQuickNoteEditor(QObject* parent)
    : QObject(parent),
      host_([this](const QString& text) { emit edited(text); }, [this](bool focused) { emit focusReported(focused); }) {
    connect(&host_, &WorkspaceQuickNoteEditorHost::editingAllowedChanged, this,
            &WorkspaceQuickNoteEditor::editingAllowedChanged);
}

void WorkspaceQuickNoteEditor::setEditor(QQuickItem* editor) {
    if (editor == editor_ || !editor_.isNull()) return; // one field per appearance
    editor_ = editor;
    if (host_.build(editor)) host_.update(text_, permitted_);
    emit editorChanged();
}

void WorkspaceQuickNoteEditor::setText(const QString& text) {
    const bool changed = text != text_;
    text_ = text;
    host_.update(text_, permitted_);
    if (changed) emit textChanged();
}

void WorkspaceQuickNoteEditor::setPermitted(bool permitted) {
    if (permitted == permitted_) return;
    permitted_ = permitted;
    host_.update(text_, permitted_);
    emit permittedChanged();
}

void WorkspaceQuickNoteEditor::dismantle() {
    host_.dismantle(editor_);
}

void WorkspaceQuickNoteEditor::registerType() {
    qmlRegisterType<WorkspaceQuickNoteEditor>("Tessory.Shell", 1, 0, "QuickNoteEditor");
}

} // namespace tessory::app
