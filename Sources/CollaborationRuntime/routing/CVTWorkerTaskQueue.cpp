#include "CollaborationRuntime/routing/CVTWorkerTaskQueue.hpp"

#include "CollaborationRuntime/routing/CVTEntryText.hpp"

#include <algorithm>

namespace tessory::collaboration {

CVTWorkerTaskQueue::CVTWorkerTaskQueue(std::int64_t capacity, const std::optional<std::string>& activeTaskID)
    : capacity_(std::max<std::int64_t>(capacity, 0)), activeTaskID_(optionalEntryText(activeTaskID)) {}

void CVTWorkerTaskQueue::enqueue(std::string_view taskIDText) {
    auto taskID = entryText(taskIDText);
    if (activeTaskID_ == taskID || std::ranges::find(pendingTaskIDs_, taskID) != pendingTaskIDs_.end()) {
        throw CVTWorkerQueueError(CVTWorkerQueueErrorCase::duplicateTask);
    }
    if (static_cast<std::int64_t>(pendingTaskIDs_.size()) >= capacity_) {
        throw CVTWorkerQueueError(CVTWorkerQueueErrorCase::backpressure);
    }
    pendingTaskIDs_.push_back(std::move(taskID));
}

std::optional<std::string> CVTWorkerTaskQueue::completeActiveAndSelectNext() {
    if (pendingTaskIDs_.empty()) {
        activeTaskID_.reset();
        return std::nullopt;
    }
    activeTaskID_ = std::move(pendingTaskIDs_.front());
    pendingTaskIDs_.erase(pendingTaskIDs_.begin());
    return activeTaskID_;
}

} // namespace tessory::collaboration
