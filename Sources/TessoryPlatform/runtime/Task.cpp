#include "TessoryPlatform/runtime/Task.hpp"

#include "TessoryPlatform/runtime/MainExecutor.hpp"
#include "TessoryPlatform/runtime/Scheduler.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"

#include <stdexcept>

namespace tessory::platform {

const char* CancellationError::what() const noexcept { return "the task was cancelled"; }

namespace detail {

// One detached task: what it runs with, its stop source and its outermost frame.
class TaskRoot : public std::enable_shared_from_this<TaskRoot> {
public:
    TaskRoot(const TaskRuntime& runtime, std::stop_source stop)
        : mainExecutor(runtime.mainExecutor), scheduler(runtime.scheduler), workers(runtime.workers),
          stopSource(std::move(stop)) {}

    MainExecutor& mainExecutor;
    Scheduler& scheduler;
    WorkerPool& workers;
    std::stop_source stopSource;
    std::coroutine_handle<> frame;
    std::atomic<bool> frameGone{false};

    // Destroys the outermost frame, which destroys every frame it awaits.
    // Called only while the task is suspended with no way back in.
    void abandon() noexcept {
        if (frameGone.exchange(true)) return;
        frame.destroy();
    }
};

namespace {

// A resumption queued on the main executor. Dropped unrun (the executor shut
// down), it leaves the task with no way back in.
class ResumeJob {
public:
    ResumeJob(std::shared_ptr<TaskRoot> root, std::coroutine_handle<> handle,
              std::shared_ptr<const Resumer> resumer = nullptr) noexcept
        : root_(std::move(root)), handle_(handle), resumer_(std::move(resumer)) {}
    ResumeJob(ResumeJob&& other) noexcept
        : root_(std::move(other.root_)), handle_(other.handle_), resumer_(std::move(other.resumer_)) {}
    ResumeJob& operator=(ResumeJob&&) = delete;
    ~ResumeJob() {
        if (root_) root_->abandon();
    }

    void operator()() {
        const auto root = std::move(root_);
        // The awaiter reads what the resumer carries (a worker's result) as the task resumes.
        const auto resumer = std::move(resumer_);
        if (!root->frameGone.load()) handle_.resume();
    }

private:
    std::shared_ptr<TaskRoot> root_;
    std::coroutine_handle<> handle_;
    std::shared_ptr<const Resumer> resumer_;
};

} // namespace

std::stop_token stopTokenOf(const TaskRoot& root) noexcept { return root.stopSource.get_token(); }

void throwInvalidAwait() { throw std::logic_error("a task is awaited once, and only when it holds a coroutine"); }

Resumer::Resumer(TaskRoot& root, std::coroutine_handle<> handle) : root_(root.shared_from_this()), handle_(handle) {}

Resumer::~Resumer() {
    if (!claimed_.load()) root_->abandon();
}

bool Resumer::resumeOnMain() {
    if (claimed_.exchange(true)) return false;
    root_->mainExecutor.post(ResumeJob(root_, handle_, shared_from_this()));
    return true;
}

void postResumption(TaskRoot& root, std::coroutine_handle<> handle) {
    root.mainExecutor.post(ResumeJob(root.shared_from_this(), handle));
}

void postToWorkers(TaskRoot& root, Executor::Job job) { root.workers.post(std::move(job)); }

// ---- sleepFor ----

namespace {

// Runs on the thread that requests stop: ends the sleep early.
struct WakeOnStop {
    std::weak_ptr<Resumer> resumer;
    void operator()() const {
        if (const auto strong = resumer.lock()) strong->resumeOnMain();
    }
};

} // namespace

struct SleepState {
    TimerHandle timer;
    std::optional<std::stop_callback<WakeOnStop>> onStop;
};

SleepAwaiter::SleepAwaiter(std::chrono::nanoseconds duration, MonotonicClock clock) noexcept
    : duration_(duration), clock_(clock) {}

SleepAwaiter::SleepAwaiter(SleepAwaiter&& other) noexcept
    : duration_(other.duration_), clock_(other.clock_), token_(std::move(other.token_)),
      state_(std::move(other.state_)) {}

SleepAwaiter::~SleepAwaiter() = default;

bool SleepAwaiter::start(TaskRoot& root, std::coroutine_handle<> awaiting) {
    token_ = stopTokenOf(root);
    if (token_.stop_requested()) return false;
    state_ = std::make_unique<SleepState>();
    // Once this returns, the timer holds the only strong reference: if the
    // scheduler drops the timer unfired, the task has no way back in and is
    // destroyed.
    const auto resumer = std::make_shared<Resumer>(root, awaiting);
    try {
        state_->timer = root.scheduler.scheduleAfter(clock_, duration_, [resumer] { resumer->resumeOnMain(); });
        // Registered last: when stop is already requested, the callback runs here.
        state_->onStop.emplace(token_, WakeOnStop{resumer});
    } catch (...) {
        resumer->disarm();
        state_.reset();
        throw;
    }
    return true;
}

void SleepAwaiter::await_resume() {
    if (state_) {
        state_->onStop.reset();
        state_->timer.cancel();
    }
    if (token_.stop_requested()) throw CancellationError();
}

// ---- detached tasks ----

DetachedFrame::promise_type::~promise_type() {
    if (owner) owner->frameGone.store(true);
}

std::shared_ptr<TaskRoot> DetachedStarter::start(const TaskRuntime& runtime, std::stop_source stop,
                                                 DetachedFrame frame) {
    auto root = std::make_shared<TaskRoot>(runtime, std::move(stop));
    root->frame = frame.handle;
    frame.handle.promise().root_ = root.get();
    frame.handle.promise().owner = root;
    postResumption(*root, frame.handle);
    return root;
}

} // namespace detail

void DetachedTask::cancel() const noexcept {
    if (root_) root_->stopSource.request_stop();
}

bool DetachedTask::isFinished() const noexcept { return root_ && root_->frameGone.load(); }

bool DetachedTask::isCancelled() const noexcept { return root_ && root_->stopSource.stop_requested(); }

} // namespace tessory::platform
