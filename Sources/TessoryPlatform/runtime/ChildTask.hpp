#pragma once
// A task that runs detached, that its owner can cancel at any time, and whose
// outcome another task awaits: a main-thread task's `Task { ... }` stored in
// a property and awaited with `.value`.
//
//     auto child = spawnChild(runtime, provider.fetch(city));   // starts now
//     operation_ = child;                                       // cancel() from elsewhere
//     auto snapshot = co_await child.value();                   // value or exception
//
// Rules:
// - The child runs in its own detached task with its own stop source:
//   cancel() requests stop on it alone, and its checks see that.
// - A task awaiting value() that is itself cancelled cancels the child too,
//   and still resumes only when the child has finished (with the child's
//   outcome, usually its CancellationError). value() does not throw
//   CancellationError on its own: the check after it is the caller's.
// - value() may be awaited by one task at a time; after the child finished
//   it returns at once, any number of times (the value is copied).
// - When the child can never finish (its runtime is torn down), a waiting
//   task is destroyed with it, as any suspended task is.
// Main thread only, like Task.

#include "TessoryPlatform/runtime/Task.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace tessory::platform {

template <typename T = void>
class ChildTask {
    struct Empty {};
    using Stored = std::conditional_t<std::is_void_v<T>, Empty, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        bool finished = false;
        std::shared_ptr<detail::Resumer> waiter;
    };

public:
    ChildTask() = default;

    void cancel() const noexcept { handle_.cancel(); }
    bool isFinished() const noexcept { return state_ && state_->finished; }

    class ValueAwaiter {
    public:
        explicit ValueAwaiter(const ChildTask& child) : state_(child.state_), handle_(child.handle_) {}

        bool await_ready() const noexcept { return state_->finished; }

        template <detail::TaskPromiseType P>
        void await_suspend(std::coroutine_handle<P> awaiting) {
            detail::TaskRoot& root = awaiting.promise().root();
            state_->waiter = std::make_shared<detail::Resumer>(root, awaiting);
            cancelChild_.emplace(detail::stopTokenOf(root), CancelChild{handle_});
        }

        T await_resume() {
            cancelChild_.reset();
            if (state_->error) std::rethrow_exception(state_->error);
            if constexpr (!std::is_void_v<T>) return *state_->value;
        }

    private:
        struct CancelChild {
            DetachedTask handle;
            void operator()() const noexcept { handle.cancel(); }
        };
        std::shared_ptr<State> state_;
        DetachedTask handle_;
        std::optional<std::stop_callback<CancelChild>> cancelChild_;
    };

    // Requires: a started child (not a default-constructed handle).
    ValueAwaiter value() const { return ValueAwaiter(*this); }

private:
    template <typename U>
    friend ChildTask<U> spawnChild(const TaskRuntime& runtime, Task<U> task);

    // Destroyed with the child's frame: a child that can never finish lets
    // its waiter go, which destroys the waiting task.
    struct ReleaseWaiterUnlessFinished {
        State* state;
        ~ReleaseWaiterUnlessFinished() {
            if (!state->finished) state->waiter.reset();
        }
    };

    static Task<> run(std::shared_ptr<State> state, Task<T> task) {
        const ReleaseWaiterUnlessFinished release{state.get()};
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                state->value.emplace();
            } else {
                state->value.emplace(co_await std::move(task));
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finished = true;
        if (auto waiter = std::move(state->waiter)) waiter->resumeOnMain();
    }

    std::shared_ptr<State> state_;
    DetachedTask handle_;
};

template <typename T>
ChildTask<T> spawnChild(const TaskRuntime& runtime, Task<T> task) {
    ChildTask<T> child;
    child.state_ = std::make_shared<typename ChildTask<T>::State>();
    child.handle_ = spawnDetached(runtime, ChildTask<T>::run(child.state_, std::move(task)));
    return child;
}

} // namespace tessory::platform
