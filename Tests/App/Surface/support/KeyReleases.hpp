#pragma once
// Sees the key releases a window is handed, after its items had them: a test
// that presses a key with xdotool waits for the release, by which time the
// press before it has been handled.

#include <QEvent>
#include <QObject>
#include <QWindow>

namespace tessory::testing {

class KeyReleases : public QObject {
public:
    KeyReleases(QWindow& window, bool& released) : window_(window), released_(released) {
        window_.installEventFilter(this);
    }
    ~KeyReleases() override { window_.removeEventFilter(this); }
    KeyReleases(const KeyReleases&) = delete;
    KeyReleases& operator=(const KeyReleases&) = delete;

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) released_ = true;
        return false;
    }

private:
    QWindow& window_;
    bool& released_;
};

} // namespace tessory::testing
