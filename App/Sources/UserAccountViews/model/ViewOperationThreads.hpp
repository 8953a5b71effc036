#pragma once
// The view models run the account controller's blocking operations off the
// GUI thread, one thread an operation. A finished thread is joined when the
// next one starts, so a long session holds only the threads still running;
// the rest are joined when the model goes (`joinAll`, before the members the
// operations use are destroyed).

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessory::app {

class ViewOperationThreads {
public:
    ViewOperationThreads() = default;
    ~ViewOperationThreads();
    ViewOperationThreads(const ViewOperationThreads&) = delete;
    ViewOperationThreads& operator=(const ViewOperationThreads&) = delete;

    // Runs `job` on a thread of its own.
    void start(std::function<void()> job);
    // Waits for every thread, also those a job started meanwhile.
    void joinAll();
    // The threads not joined yet.
    std::size_t held() const;

private:
    struct Running {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    mutable std::mutex mutex_;
    std::vector<Running> running_;
};

} // namespace tessory::app
