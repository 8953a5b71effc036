#pragma once
// The quick note's text field: a plain multi-line Qt Quick text edit hosted in
// the notes card, with its own undo history (separate from anything else in
// the window). The host builds it (plain text, wrapping at the field's width,
// insets of 12 across and 10 down, no rich content) and passes its text to
// the draft and its focus to the owner; tearing it down resigns its focus
// first (so the owner learns once that focus ended), cuts the focus callback
// and the text's path to the draft, empties it and its undo history, so
// nothing the old field does reaches the draft again. GUI thread only.
//
// Between the two, `update` applies the owner's state on every change of it:
// the field is editable only while the caller allows it and the field itself
// is enabled (a disabled card disables it), gives its focus up when it turns
// read-only, and shows the owner's text. The text is put into the field only
// when it differs from what the field holds, so a re-render keeps the caret,
// the selection and the undo history; a replacement from outside (cleared,
// loaded, or an edit the owner refused) empties the undo history.
//
// Focus is reported after the change has settled, not from inside it: a
// report goes out from the event loop, says true only while the field is
// still editable and focused then, and is dropped once the field is gone. So a
// hand-over of focus between two fields reports its final state.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>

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
    // The owner's draft and whether the caller allows editing now.
    void update(const QString& text, bool enabled);
    // Tears the field down; an item other than the one built is left alone.
    void dismantle(QQuickItem* editor);

    bool hasEditor() const { return !editor_.isNull(); }
    // The editability the last update applied.
    bool editingAllowed() const { return editingAllowed_; }

signals:
    void editingAllowedChanged();

private slots:
    void editorTextChanged();

private:
    void apply();
    void reportFocusLater(bool focused);

    QPointer<QQuickItem> editor_;
    std::function<void(const QString&)> writeDraft_;
    std::function<void(bool)> focusChanged_;
    QMetaObject::Connection textConnection_;
    QMetaObject::Connection focusConnection_;
    QMetaObject::Connection enabledConnection_;
    QString text_;
    bool enabled_ = true;
    bool editingAllowed_ = true;
    bool applying_ = false;
};

// The field as the notes card uses it: `QuickNoteEditor` in "Tessory.Shell",
// given the TextEdit, the owner's `text` and the caller's `permitted`; it
// tells `edited(text)` for every change the user makes and
// `focusReported(focused)` after every settled focus change. The TextEdit
// calls `dismantle()` from its Component.onDestruction.
class WorkspaceQuickNoteEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QQuickItem* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool permitted READ permitted WRITE setPermitted NOTIFY permittedChanged)
    Q_PROPERTY(bool editingAllowed READ editingAllowed NOTIFY editingAllowedChanged)

public:
    explicit WorkspaceQuickNoteEditor(QObject* parent = nullptr);

    QQuickItem* editor() const { return editor_; }
    void setEditor(QQuickItem* editor);
    QString text() const { return text_; }
    // Every write runs the update, even of an equal text: the owner answering
    // an edit with its old text is how a refused edit is taken back.
    void setText(const QString& text);
    bool permitted() const { return permitted_; }
    void setPermitted(bool permitted);
    bool editingAllowed() const { return host_.editingAllowed(); }

    Q_INVOKABLE void dismantle();

    static void registerType();

signals:
    void editorChanged();
    void textChanged();
    void permittedChanged();
    void editingAllowedChanged();
    void edited(const QString& text);
    void focusReported(bool focused);

private:
    QPointer<QQuickItem> editor_;
    QString text_;
    bool permitted_ = true;
    WorkspaceQuickNoteEditorHost host_;
};

} // namespace tessory::app
