#pragma once
// A main executor backed by a thread of its own, for programs without Qt.
//
// The thread starts with the executor and runs posted jobs in FIFO order. The
// destructor lets the running job finish, stops the thread and then destroys,
// on the destroying thread, the jobs that never ran (jobs posted during
// shutdown included). Requires: not destroyed from one of its own jobs.

#include "TessoryPlatform/runtime/MainExecutor.hpp"

#include <memory>

namespace tessory::platform {

class ThreadMainExecutor final : public MainExecutor {
public:
    ThreadMainExecutor();
    ~ThreadMainExecutor() override;
    ThreadMainExecutor(const ThreadMainExecutor&) = delete;
    ThreadMainExecutor& operator=(const ThreadMainExecutor&) = delete;

    void post(Job job) override;
    bool isCurrentThread() const override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tessory::platform
