#pragma once
// One worker's tasks: the one it runs and a bounded list of tasks waiting for
// it, oldest first. A task held already is refused (duplicateTask, tested
// before the bound), a full list pushes back (backpressure); a refused call
// leaves the queue as it was. Enqueueing never starts a task: only
// completeActiveAndSelectNext does. Identifiers are held in NFC
// (CVTEntryText). A value; its one owner serialises calls.

#include "TessoryPlatform/base/CaseError.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::collaboration {

enum class CVTWorkerQueueErrorCase { backpressure, duplicateTask };

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::CVTWorkerQueueErrorCase> {
    using Case = collaboration::CVTWorkerQueueErrorCase;
    static constexpr std::array<std::pair<Case, std::string_view>, 2> entries{{
        {Case::backpressure, "backpressure"},
        {Case::duplicateTask, "duplicateTask"},
    }};
};

} // namespace tessory::platform

namespace tessory::collaboration {

class CVTWorkerQueueError : public platform::CaseError<CVTWorkerQueueErrorCase, std::runtime_error> {
public:
    using CaseError::CaseError;
};

class CVTWorkerTaskQueue {
public:
    // A negative capacity counts as 0.
    explicit CVTWorkerTaskQueue(std::int64_t capacity, const std::optional<std::string>& activeTaskID = std::nullopt);

    std::int64_t capacity() const noexcept { return capacity_; }
    const std::optional<std::string>& activeTaskID() const noexcept { return activeTaskID_; }
    const std::vector<std::string>& pendingTaskIDs() const noexcept { return pendingTaskIDs_; }

    // Throws CVTWorkerQueueError.
    void enqueue(std::string_view taskID);
    // The oldest waiting task becomes active and is returned; with none
    // waiting the queue goes idle. The task that was active is dropped.
    std::optional<std::string> completeActiveAndSelectNext();

private:
    std::int64_t capacity_;
    std::optional<std::string> activeTaskID_;
    std::vector<std::string> pendingTaskIDs_;
};

} // namespace tessory::collaboration
