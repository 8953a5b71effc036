#pragma once
// Coroutine tasks for the flows that run on the main thread.
//
// Task<T> is a lazy, move-only C++20 coroutine. Its body does not start until
// it is awaited (`co_await std::move(task)`, or `co_await makeTask()`) or
// started with spawnDetached(). A value or an exception leaves it through
// co_await: `co_return v` gives the awaiting task v; an exception thrown inside
// is rethrown at the awaiting co_await. Awaiting a task is a plain async call:
// the callee runs on the same thread, in the same detached task, with the same
// runtime and the same stop token.
//
// Where a task runs. Every task belongs to one detached task (spawnDetached),
// which fixes its TaskRuntime: the main executor, the scheduler and the worker
// pool. Task code runs only on the main executor's thread: the start and every
// resumption after a suspension below are posted there, in FIFO order with
// everything else posted to it. A task never runs on a worker thread.
//
// Suspension points and cancellation (a detached task's std::stop_source):
// - `co_await sleepFor(d [, clock])`: resumes on the main executor after d on
//   the given clock (continuous time by default, as a sleep counts through a
//   system sleep unless asked otherwise). A stop request queues its resumption
//   at once, without waiting for the date. It throws CancellationError when
//   stop has been requested by the time it resumes (without suspending at all
//   when stop was requested before it started), as a task sleep does.
// - `co_await yieldToMain()`: lets every job already queued on the main
//   executor run, then resumes. It never throws, even when stop was requested:
//   like a task yield, it is the caller that checks cancellation afterwards.
// - `co_await onWorker(fn)`: runs fn on the worker pool and resumes on the main
//   executor with its value or its exception. fn may take a std::stop_token
//   (the task's) to give up early; otherwise a stop request does not interrupt
//   it, and the task resumes with whatever fn produced: the check after the
//   await is the caller's, as it is after any suspension.
// - `co_await checkCancellation()` throws CancellationError when stop was
//   requested; `co_await isCancelled()` answers it; `co_await
//   currentStopToken()` hands the token to blocking code. None of them suspends.
//
// Detached tasks. spawnDetached(runtime, task) queues the start on the main
// executor and returns a DetachedTask handle; cancel() requests stop and returns
// at once; isFinished() turns true when the task's coroutine frames are gone.
// The frames are freed when the task finishes (returns or throws; an error
// leaving a detached task is dropped, as a detached task's result is), whether
// or not a handle is still held. When the only way back into a suspended task
// is lost (its executor, scheduler or worker pool is destroyed with its
// resumption queued), the task is destroyed without running further, on the
// thread that dropped the resumption, and counts as finished.
//
// Owners that a task must not keep alive. A coroutine that outlives its owner
// must not touch it after a suspension without checking it is still there:
// take a std::weak_ptr (or a weak reference to a lifetime token the owner
// holds) as a parameter, never hold the owner strongly across a co_await, and
// after each co_await lock it and return when it is gone:
//
//     static Task<> refreshLater(std::weak_ptr<Controller> weakSelf) {
//         co_await sleepFor(std::chrono::seconds(30));
//         auto self = weakSelf.lock();
//         if (!self) co_return;
//         self->refresh();
//     }
//
// Parameters: a coroutine keeps copies of parameters passed by value, but only
// references of parameters passed by reference; take them by value. A lambda
// with captures must not be a coroutine that outlives the lambda object.
//
// Threads: a Task and its handle are used on the main thread only; a
// DetachedTask handle may be used (cancel, isFinished) from any thread.

#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/Executor.hpp"

#include <atomic>
#include <chrono>
#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace tessory::platform {

class MainExecutor;
class Scheduler;
class WorkerPool;

// What a detached task runs with. The scheduler's executor is the same main
// executor. Tear the parts down workers first, then the scheduler, then the
// main executor (worker and timer threads post to the executor until they
// stop); tasks still suspended then are destroyed along the way.
struct TaskRuntime {
    MainExecutor& mainExecutor;
    Scheduler& scheduler;
    WorkerPool& workers;
};

// Thrown when a suspension point or a check sees that stop was requested.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override;
};

template <typename T = void>
class Task;

namespace detail {

class TaskRoot;

std::stop_token stopTokenOf(const TaskRoot& root) noexcept;
[[noreturn]] void throwInvalidAwait();

class TaskPromiseBase {
public:
    std::suspend_always initial_suspend() const noexcept { return {}; }

    struct FinalAwaiter {
        TaskPromiseBase& promise;
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<>) const noexcept {
            // Finished while its awaiter was still starting it: that awaiter
            // carries on without suspending (no nested resumption, no stack growth).
            if (promise.startingInline_) {
                promise.completedInline_ = true;
                return std::noop_coroutine();
            }
            return promise.continuation_ ? promise.continuation_ : std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return FinalAwaiter{*this}; }

    void unhandled_exception() noexcept { error_ = std::current_exception(); }

    TaskRoot& root() const noexcept { return *root_; }

protected:
    template <typename>
    friend class tessory::platform::Task;
    friend class DetachedStarter;

    TaskRoot* root_ = nullptr;
    std::coroutine_handle<> continuation_;
    bool startingInline_ = false;
    bool completedInline_ = false;
    bool awaited_ = false;
    std::exception_ptr error_;
};

template <typename P>
concept TaskPromiseType = std::derived_from<P, TaskPromiseBase>;

template <typename T>
class TaskPromise final : public TaskPromiseBase {
public:
    Task<T> get_return_object() noexcept;
    void return_value(T value) { value_.emplace(std::move(value)); }
    T takeResult() {
        if (error_) std::rethrow_exception(error_);
        return std::move(*value_);
    }

private:
    std::optional<T> value_;
};

template <>
class TaskPromise<void> final : public TaskPromiseBase {
public:
    Task<void> get_return_object() noexcept;
    void return_void() const noexcept {}
    void takeResult() const {
        if (error_) std::rethrow_exception(error_);
    }
};

// The one way back into a suspended task. Whoever holds it calls
// resumeOnMain() once the awaited event happened (from any thread; the first
// call wins). When the last holder lets go without any call, nothing can
// resume the task any more, and its detached task is destroyed.
// Always owned by a std::shared_ptr.
class Resumer : public std::enable_shared_from_this<Resumer> {
public:
    Resumer(TaskRoot& root, std::coroutine_handle<> handle);
    virtual ~Resumer();
    Resumer(const Resumer&) = delete;
    Resumer& operator=(const Resumer&) = delete;

    // Queues the task's resumption on the main executor unless that was done
    // already; the queued resumption keeps this object alive until the task
    // has resumed. True when this call queued it.
    bool resumeOnMain();

    // The suspension failed before it was handed over (an exception in
    // await_suspend): the task carries on with that exception, so this
    // resumer must neither resume nor destroy it.
    void disarm() noexcept { claimed_.store(true); }

private:
    std::shared_ptr<TaskRoot> root_;
    std::coroutine_handle<> handle_;
    std::atomic<bool> claimed_{false};
};

void postResumption(TaskRoot& root, std::coroutine_handle<> handle);
void postToWorkers(TaskRoot& root, Executor::Job job);

struct SleepState;

template <typename F>
using WorkerCallResult = std::remove_cvref_t<typename std::conditional_t<
    std::is_invocable_v<F&, std::stop_token>, std::invoke_result<F&, std::stop_token>, std::invoke_result<F&>>::type>;

template <typename F>
decltype(auto) callWorker(F& fn, std::stop_token token) {
    if constexpr (std::is_invocable_v<F&, std::stop_token>) {
        return std::invoke(fn, std::move(token));
    } else {
        return std::invoke(fn);
    }
}

} // namespace detail

template <typename T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;

    Task() noexcept = default;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }

    explicit operator bool() const noexcept { return static_cast<bool>(handle_); }

    class Awaiter {
    public:
        explicit Awaiter(std::coroutine_handle<promise_type> handle) noexcept : handle_(handle) {}
        bool await_ready() const noexcept { return false; }
        template <detail::TaskPromiseType P>
        bool await_suspend(std::coroutine_handle<P> awaiting) noexcept {
            promise_type& callee = handle_.promise();
            callee.root_ = awaiting.promise().root_;
            callee.continuation_ = awaiting;
            callee.startingInline_ = true;
            handle_.resume();
            callee.startingInline_ = false;
            return !callee.completedInline_;
        }
        T await_resume() { return handle_.promise().takeResult(); }

    private:
        std::coroutine_handle<promise_type> handle_;
    };

    // Requires: a task not awaited before (std::logic_error otherwise).
    Awaiter operator co_await() && {
        if (!handle_ || handle_.promise().awaited_) detail::throwInvalidAwait();
        handle_.promise().awaited_ = true;
        return Awaiter(handle_);
    }

private:
    friend promise_type;
    explicit Task(std::coroutine_handle<promise_type> handle) noexcept : handle_(handle) {}

    std::coroutine_handle<promise_type> handle_;
};

namespace detail {

template <typename T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<TaskPromise>::from_promise(*this));
}

inline Task<void> TaskPromise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<TaskPromise>::from_promise(*this));
}

} // namespace detail

// ---- Cancellation checks (never suspend) ----

namespace detail {

struct StopTokenAwaiter {
    std::stop_token token;
    bool await_ready() const noexcept { return false; }
    template <TaskPromiseType P>
    bool await_suspend(std::coroutine_handle<P> awaiting) noexcept {
        token = stopTokenOf(awaiting.promise().root());
        return false;
    }
};

struct CheckCancellationAwaiter : StopTokenAwaiter {
    void await_resume() const {
        if (token.stop_requested()) throw CancellationError();
    }
};

struct IsCancelledAwaiter : StopTokenAwaiter {
    bool await_resume() const noexcept { return token.stop_requested(); }
};

struct CurrentStopTokenAwaiter : StopTokenAwaiter {
    std::stop_token await_resume() noexcept { return std::move(token); }
};

} // namespace detail

// Throws CancellationError when stop was requested for the current task.
inline detail::CheckCancellationAwaiter checkCancellation() noexcept { return {}; }
// Whether stop was requested for the current task.
inline detail::IsCancelledAwaiter isCancelled() noexcept { return {}; }
// The current task's stop token, for blocking code that can give up early.
inline detail::CurrentStopTokenAwaiter currentStopToken() noexcept { return {}; }

// ---- Suspension points ----

namespace detail {

struct YieldAwaiter {
    bool await_ready() const noexcept { return false; }
    template <TaskPromiseType P>
    void await_suspend(std::coroutine_handle<P> awaiting) {
        postResumption(awaiting.promise().root(), awaiting);
    }
    void await_resume() const noexcept {}
};

class SleepAwaiter {
public:
    SleepAwaiter(std::chrono::nanoseconds duration, MonotonicClock clock) noexcept;
    SleepAwaiter(SleepAwaiter&& other) noexcept;
    SleepAwaiter& operator=(SleepAwaiter&&) = delete;
    ~SleepAwaiter();

    bool await_ready() const noexcept { return false; }
    template <TaskPromiseType P>
    bool await_suspend(std::coroutine_handle<P> awaiting) {
        return start(awaiting.promise().root(), awaiting);
    }
    void await_resume();

private:
    bool start(TaskRoot& root, std::coroutine_handle<> awaiting);

    std::chrono::nanoseconds duration_;
    MonotonicClock clock_;
    std::stop_token token_;
    std::unique_ptr<SleepState> state_;
};

template <typename F>
class WorkerAwaiter {
public:
    using Result = WorkerCallResult<F>;

    explicit WorkerAwaiter(F fn) : fn_(std::move(fn)) {}

    bool await_ready() const noexcept { return false; }

    template <TaskPromiseType P>
    void await_suspend(std::coroutine_handle<P> awaiting) {
        TaskRoot& root = awaiting.promise().root();
        const auto outcome = std::make_shared<Outcome>(root, awaiting);
        outcome_ = outcome.get();
        try {
            postToWorkers(root, [outcome, fn = std::move(fn_), token = stopTokenOf(root)]() mutable {
                try {
                    if constexpr (std::is_void_v<Result>) {
                        callWorker(fn, std::move(token));
                    } else {
                        outcome->value.emplace(callWorker(fn, std::move(token)));
                    }
                } catch (...) {
                    outcome->error = std::current_exception();
                }
                outcome->resumeOnMain();
            });
        } catch (...) {
            outcome->disarm();
            throw;
        }
    }

    // The outcome is alive here: the resumption that runs this holds it.
    Result await_resume() {
        if (outcome_->error) std::rethrow_exception(outcome_->error);
        if constexpr (!std::is_void_v<Result>) return std::move(*outcome_->value);
    }

private:
    struct Empty {};
    struct Outcome final : Resumer {
        using Resumer::Resumer;
        std::optional<std::conditional_t<std::is_void_v<Result>, Empty, Result>> value;
        std::exception_ptr error;
    };

    F fn_;
    Outcome* outcome_ = nullptr;
};

} // namespace detail

// Suspends the current task for `duration` on `clock` (see the top of this file).
inline detail::SleepAwaiter sleepFor(std::chrono::nanoseconds duration,
                                     MonotonicClock clock = MonotonicClock::continuous) noexcept {
    return detail::SleepAwaiter(duration, clock);
}

// Lets the jobs already queued on the main executor run first.
inline detail::YieldAwaiter yieldToMain() noexcept { return {}; }

// Runs fn() (or fn(stopToken)) on the worker pool; the task resumes on the main
// executor with its value or exception. fn is moved to the worker thread and
// destroyed there; its value is moved back.
template <typename F>
detail::WorkerAwaiter<std::decay_t<F>> onWorker(F&& fn) {
    return detail::WorkerAwaiter<std::decay_t<F>>(std::forward<F>(fn));
}

// ---- Detached tasks ----

class DetachedTask;

// Starts `task` as a detached task: its start is queued on the main executor.
// `stop` is the task's stop source (a fresh one by default; pass a shared one
// to cancel several tasks together).
template <typename T>
DetachedTask spawnDetached(const TaskRuntime& runtime, Task<T> task, std::stop_source stop = std::stop_source());

// A handle on a detached task. Copyable; dropping it neither cancels nor waits.
class DetachedTask {
public:
    DetachedTask() noexcept = default;

    // Requests stop and returns at once; the task sees it at its next check or
    // suspension point. No effect on a finished task or an empty handle.
    void cancel() const noexcept;
    // True once the task finished and its frames are freed.
    bool isFinished() const noexcept;
    // True once stop was requested (by cancel() or the task's stop source).
    bool isCancelled() const noexcept;

private:
    template <typename T>
    friend DetachedTask spawnDetached(const TaskRuntime& runtime, Task<T> task, std::stop_source stop);
    explicit DetachedTask(std::shared_ptr<detail::TaskRoot> root) noexcept : root_(std::move(root)) {}

    std::shared_ptr<detail::TaskRoot> root_;
};

namespace detail {

class DetachedFrame {
public:
    struct promise_type : TaskPromiseBase {
        DetachedFrame get_return_object() noexcept {
            return DetachedFrame(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        // The frame frees itself at the end: nothing awaits a detached task.
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept {}
        ~promise_type();

        std::shared_ptr<TaskRoot> owner;
    };

    explicit DetachedFrame(std::coroutine_handle<promise_type> handle) noexcept : handle(handle) {}
    std::coroutine_handle<promise_type> handle;
};

class DetachedStarter {
public:
    static std::shared_ptr<TaskRoot> start(const TaskRuntime& runtime, std::stop_source stop, DetachedFrame frame);
};

template <typename T>
DetachedFrame runDetached(Task<T> task) {
    co_await std::move(task);
}

} // namespace detail

template <typename T>
DetachedTask spawnDetached(const TaskRuntime& runtime, Task<T> task, std::stop_source stop) {
    return DetachedTask(detail::DetachedStarter::start(runtime, std::move(stop), detail::runDetached(std::move(task))));
}

} // namespace tessory::platform
