#include "TessoryPlatform/runtime/MainExecutorThread.hpp"

#include "TessoryPlatform/runtime/JobQueue.hpp"

#include <thread>
#include <utility>

namespace tessory::platform {

namespace {
// The executor whose thread this is; set by that thread itself, so reading it
// never races with the construction of the std::thread object.
thread_local const void* currentExecutorState = nullptr;
} // namespace

struct ThreadMainExecutor::State {
    JobQueue jobs;
    std::thread thread;
};

ThreadMainExecutor::ThreadMainExecutor() : state_(std::make_unique<State>()) {
    state_->thread = std::thread([state = state_.get()] {
        currentExecutorState = state;
        state->jobs.runUntilStopped();
    });
}

ThreadMainExecutor::~ThreadMainExecutor() {
    state_->jobs.stop();
    state_->thread.join();
    state_->jobs.dropAll();
}

void ThreadMainExecutor::post(Job job) { state_->jobs.push(std::move(job)); }

bool ThreadMainExecutor::isCurrentThread() const { return currentExecutorState == state_.get(); }

} // namespace tessory::platform
