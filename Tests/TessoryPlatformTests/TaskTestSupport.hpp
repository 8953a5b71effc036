#pragma once
// A deterministic runtime for coroutine tests: nothing moves until the test
// drains the executor, runs the worker pool or advances the scheduler.

#include "TessoryPlatform/Clock.hpp"
#include "TessoryPlatform/MainExecutorManual.hpp"
#include "TessoryPlatform/SchedulerManual.hpp"
#include "TessoryPlatform/Task.hpp"
#include "TessoryPlatform/WorkerPoolManual.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::platform::testing {

struct ManualRuntime {
    ManualClock clock;
    ManualExecutor executor;
    ManualScheduler scheduler{clock, executor};
    ManualWorkerPool workers;
    TaskRuntime runtime{executor, scheduler, workers};
};

// Where a coroutine under test writes down what happened, in order.
using Log = std::vector<std::string>;

// What a task ended with: its value, or the exception it threw.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;
};

template <typename T>
Task<> recordOutcome(Task<T> task, Outcome<T>* outcome) {
    try {
        outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
}

inline Task<> recordOutcome(Task<> task, Outcome<bool>* outcome) {
    try {
        co_await std::move(task);
        outcome->value.emplace(true);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
}

// The message of the exception in `error`, or "" when there is none.
inline std::string errorMessage(const std::exception_ptr& error) {
    if (!error) return "";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "non-standard exception";
    }
}

template <typename E>
bool holds(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace tessory::platform::testing
