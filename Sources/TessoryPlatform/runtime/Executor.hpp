#pragma once
// Something that runs jobs later: the main thread's queue or a worker pool.
//
// Guarantees every implementation gives:
// - post() is thread-safe and never runs the job before it returns;
// - post() never destroys the job before it returns either: a job that will
//   never run (the executor is shutting down) is destroyed later, when the
//   executor lets go of its queue. Coroutine resumptions rely on this: a
//   suspended task whose resumption is dropped is destroyed then, never from
//   inside the call that suspended it.
// Jobs must not throw.

#include <functional>

namespace tessory::platform {

class Executor {
public:
    using Job = std::move_only_function<void()>;

    virtual ~Executor() = default;

    virtual void post(Job job) = 0;
};

} // namespace tessory::platform
