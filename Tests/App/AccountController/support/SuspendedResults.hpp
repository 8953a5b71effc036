#pragma once
// Results a test hands to suspended tasks: next() is a task that suspends on
// the main executor until the test completes it, so a fake read can stay
// open while the test changes things around it.
//
//     reader.reads.pendingCount();        // 1: the controller's read waits
//     reader.reads.complete(metadata);    // the oldest waiting read resumes with it
//     harness.drain();
//
// Completions go to the waiting tasks oldest first. A stop request on a
// waiting task's token resumes it with platform::CancellationError (as a
// sleep does) and counts as cancelled. A task still waiting when this object
// goes is destroyed without resuming, as a task whose only way back is lost.
// Used on the main thread; stop requests may come from any thread.

#include "TessoryPlatform/runtime/Task.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>

namespace tessory::testing {

template <class T>
class SuspendedResults {
public:
    SuspendedResults() = default;
    SuspendedResults(const SuspendedResults&) = delete;
    SuspendedResults& operator=(const SuspendedResults&) = delete;

    // Requires: this object outlives the task.
    platform::Task<T> next() {
        // Named: g++ 12 mishandles a non-trivial awaiter temporary inside co_await.
        Awaiter awaiter{this};
        co_return co_await awaiter;
    }

    // Resumes the oldest waiting task with `value` (fails the test when none waits).
    void complete(T value) { settleOldest(std::move(value), nullptr); }
    // Resumes the oldest waiting task with `error` thrown at its await.
    void fail(std::exception_ptr error) { settleOldest(std::nullopt, std::move(error)); }
    template <class E>
    void failWith(E error) {
        fail(std::make_exception_ptr(std::move(error)));
    }

    std::size_t pendingCount() const {
        std::lock_guard lock(mutex_);
        std::size_t pending = 0;
        for (const auto& entry : entries_) pending += entry->settled ? 0 : 1;
        return pending;
    }
    // Every task that ever waited here, completed, cancelled or still waiting.
    std::size_t startedCount() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    std::size_t cancelledCount() const {
        std::lock_guard lock(mutex_);
        std::size_t cancelled = 0;
        for (const auto& entry : entries_) cancelled += entry->cancelled ? 1 : 0;
        return cancelled;
    }

private:
    struct Entry {
        std::shared_ptr<platform::detail::Resumer> resumer;
        std::optional<T> value;
        std::exception_ptr error;
        bool settled = false;
        bool cancelled = false;
    };

    class Awaiter {
    public:
        explicit Awaiter(SuspendedResults* owner) : owner_(owner) {}
        bool await_ready() const noexcept { return false; }
        template <platform::detail::TaskPromiseType P>
        void await_suspend(std::coroutine_handle<P> awaiting) {
            platform::detail::TaskRoot& root = awaiting.promise().root();
            auto entry = std::make_shared<Entry>();
            entry->resumer = std::make_shared<platform::detail::Resumer>(root, awaiting);
            entry_ = entry;
            {
                std::lock_guard lock(owner_->mutex_);
                owner_->entries_.push_back(entry);
            }
            // The frame holds the entry only weakly: a waiting entry holds the
            // way back into this frame, and dropping it must free the frame.
            onStop_.emplace(platform::detail::stopTokenOf(root),
                            [owner = owner_, weak = std::weak_ptr<Entry>(entry)] { owner->cancel(weak); });
        }
        T await_resume() {
            onStop_.reset();
            const auto entry = entry_.lock();
            if (!entry) throw std::logic_error("suspended result resumed after its owner went");
            if (entry->error) std::rethrow_exception(entry->error);
            return std::move(*entry->value);
        }

    private:
        SuspendedResults* owner_;
        std::weak_ptr<Entry> entry_;
        std::optional<std::stop_callback<std::function<void()>>> onStop_;
    };

    void cancel(const std::weak_ptr<Entry>& weak) {
        std::shared_ptr<platform::detail::Resumer> resumer;
        {
            std::lock_guard lock(mutex_);
            const auto entry = weak.lock();
            if (!entry || entry->settled) return;
            entry->settled = true;
            entry->cancelled = true;
            entry->error = std::make_exception_ptr(platform::CancellationError());
            resumer = std::move(entry->resumer);
        }
        resumer->resumeOnMain();
    }

    void settleOldest(std::optional<T> value, std::exception_ptr error) {
        std::shared_ptr<platform::detail::Resumer> resumer;
        {
            std::lock_guard lock(mutex_);
            for (const auto& entry : entries_) {
                if (entry->settled) continue;
                entry->settled = true;
                entry->value = std::move(value);
                entry->error = std::move(error);
                resumer = std::move(entry->resumer);
                break;
            }
        }
        if (!resumer) {
            ADD_FAILURE() << "no suspended task waits for a result";
            return;
        }
        resumer->resumeOnMain();
    }

    mutable std::mutex mutex_;
    std::deque<std::shared_ptr<Entry>> entries_;
};

} // namespace tessory::testing
