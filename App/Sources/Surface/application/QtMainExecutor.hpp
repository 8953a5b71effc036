#pragma once
// The main executor on Qt's event loop: post() queues the job as a queued
// invocation on an object that lives on the GUI thread. Jobs run one at a
// time in the order they were posted. post() is thread-safe; jobs still queued
// when the executor is destroyed are destroyed without running.

#include "TessoryPlatform/runtime/MainExecutor.hpp"

#include <QObject>
#include <QPointer>

#include <memory>

namespace tessory::app {

class QtMainExecutor final : public platform::MainExecutor {
public:
    // Requires: constructed on the GUI thread, after the application object.
    QtMainExecutor();
    ~QtMainExecutor() override;

    void post(Job job) override;
    bool isCurrentThread() const override;

private:
    std::unique_ptr<QObject> context_;
};

} // namespace tessory::app
