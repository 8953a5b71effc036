#pragma once
// The quick note's text field: a plain multi-line Qt Quick text edit hosted in
// the notes card, with its own undo history (separate from anything else in
// the window). The host builds it (plain text, wrapping at the field's width,
// insets of 12 across and 10 down, no rich content) and passes its text to
// the draft and its focus to the owner; tearing it down resigns its focus
// first (so the owner learns once that focus ended), cuts the focus callback
// and the text's path to the draft, empties it and its undo history, so
// nothing the old field does reaches the draft again. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <functional>

namespace tessory::app {

class WorkspaceQuickNoteEditorHost final : public QObject {
    Q_OBJECT

public:
    // `writeDraft` is the binding to the draft text; `focusChanged` is told
    // when the field gains or loses focus.
    WorkspaceQuickNoteEditorHost(std::function<void(const QString&)> writeDraft,
                                 std::function<void(bool)> focusChanged, QObject* parent = nullptr);

    // Configures a QML TextEdit (or TextArea) as the quick-note field and
    // connects it. Nothing when the item has no text-document property.
    bool build(QQuickItem* editor);
    // Tears the field down; an item other than the one built is left alone.
    void dismantle(QQuickItem* editor);

    bool hasEditor() const { return !editor_.isNull(); }

private slots:
    void editorTextChanged();

private:
    QPointer<QQuickItem> editor_;
    std::function<void(const QString&)> writeDraft_;
    std::function<void(bool)> focusChanged_;
    QMetaObject::Connection textConnection_;
    QMetaObject::Connection focusConnection_;
};

} // namespace tessory::app
