#pragma once
// What the credential editor must do as it goes away, so no credential text
// outlives it: the text view gives up keyboard focus if it holds it (and
// only then), stops reporting edits (a late change can no longer reach the
// bound text), loses its text and its whole undo and redo history. The bound
// text itself is the form's and is left alone.
//
// Exposed to QML as `CredentialEditorTeardown` in "Tessory.Guides"; the
// editor calls `dismantle(edit)` from its Component.onDestruction (or when
// its form closes) with its TextEdit. GUI thread only.

#include <QObject>

class QQuickItem;

namespace tessory::app {

class CredentialEditorTeardown final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Does nothing for an item that is not a TextEdit.
    Q_INVOKABLE void dismantle(QQuickItem* textEdit) const;

    static void registerType();
};

} // namespace tessory::app
