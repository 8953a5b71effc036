#pragma once
// Copies credential text to the clipboard marked as a secret: the text comes
// with `x-kde-passwordManagerHint` = "secret", which clipboard managers and
// clipboard histories on Linux honour by not keeping it. Nothing goes to the
// X11 PRIMARY selection.
//
// GUI thread only.

#include <QMimeData>
#include <QString>

#include <memory>

namespace tessory::app {

struct ConcealedClipboard {
    static constexpr const char* kHintType = "x-kde-passwordManagerHint";

    // The clipboard payload for `text`.
    static std::unique_ptr<QMimeData> payload(const QString& text);
    static void copy(const QString& text);
};

} // namespace tessory::app
