#pragma once
// A source announces its changes from whichever thread made them; the view
// models read it on the GUI thread. The callback this makes queues `adopt`
// there, and drops it once `owner` is gone.

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

namespace tessory::app {

inline std::function<void()> onGuiThread(QObject* owner, std::function<void()> adopt) {
    return [self = QPointer<QObject>(owner), adopt = std::move(adopt)] {
        QMetaObject::invokeMethod(
            qApp,
            [self, adopt] {
                if (self) adopt();
            },
            Qt::QueuedConnection);
    };
}

} // namespace tessory::app
