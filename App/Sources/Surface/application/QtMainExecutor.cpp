#include "Surface/application/QtMainExecutor.hpp"

#include <QMetaObject>
#include <QThread>

namespace tessory::app {

QtMainExecutor::QtMainExecutor() : context_(std::make_unique<QObject>()) {}

QtMainExecutor::~QtMainExecutor() = default;

void QtMainExecutor::post(Job job) {
    // Queued slots need a copyable functor; the job moves into shared storage.
    auto shared = std::make_shared<Job>(std::move(job));
    QMetaObject::invokeMethod(
        context_.get(), [shared] { (*shared)(); }, Qt::QueuedConnection);
}

bool QtMainExecutor::isCurrentThread() const { return QThread::currentThread() == context_->thread(); }

} // namespace tessory::app
