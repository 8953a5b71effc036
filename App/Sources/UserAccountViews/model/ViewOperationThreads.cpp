/*
 * Runs jobs on threads held in one list, guarded by one mutex. Starting a job also takes finished
 * threads off the list, and waiting empties it round by round. Joins are made with the lock
 * released, so a running job may itself start another.
 */
#include "UserAccountViews/model/ViewOperationThreads.hpp"

#include <algorithm>

namespace tessory::app {

ViewOperationThreads::~ViewOperationThreads() { joinAll(); }

void ViewOperationThreads::start(std::function<void()> job) {
    std::vector<Running> done;
    {
        std::lock_guard guard(mutex_);
        const auto first = std::stable_partition(running_.begin(), running_.end(),
                                                 [](const Running& running) { return !running.finished->load(); });
        done.insert(done.end(), std::make_move_iterator(first), std::make_move_iterator(running_.end()));
        running_.erase(first, running_.end());
        // The thread and its list entry share this flag, so it stays valid when the entry moves
        // within the vector.
        auto finished = std::make_shared<std::atomic<bool>>(false);
        running_.push_back({std::thread([job = std::move(job), finished] {
                                job();
                                finished->store(true);
                            }),
                            finished});
    }
    // Their jobs have returned: each join only collects the thread.
    for (auto& running : done) running.thread.join();
}

void ViewOperationThreads::joinAll() {
    for (;;) {
        std::vector<Running> threads;
        {
            std::lock_guard guard(mutex_);
            if (running_.empty()) return;
            // Only an empty list ends the loop: a job being joined may add a thread, which the
            // next round finds.
            threads.swap(running_);
        }
        for (auto& running : threads) running.thread.join();
    }
}

std::size_t ViewOperationThreads::held() const {
    std::lock_guard guard(mutex_);
    return running_.size();
}

} // namespace tessory::app
