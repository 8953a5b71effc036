#pragma once
// The application's main thread, as a queue of jobs.
//
// Everything that holds user-visible state runs on it: controllers, the panel
// model and the coroutine tasks that drive them. Jobs run one at a time, in
// the order they were posted (FIFO across all posting threads, as ordered by
// the queue's lock).
//
// Implementations: the Qt event loop in the application (an adapter whose
// post() is QMetaObject::invokeMethod with Qt::QueuedConnection on an object
// living on the GUI thread), ThreadMainExecutor for programs without Qt, and
// ManualExecutor, which tests drain by hand.

#include "TessoryPlatform/runtime/Executor.hpp"

namespace tessory::platform {

class MainExecutor : public Executor {
public:
    // True when called on the thread that runs this executor's jobs.
    virtual bool isCurrentThread() const = 0;
};

} // namespace tessory::platform
