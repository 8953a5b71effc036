#pragma once
// Helpers for coroutine tests over ManualTaskRuntime.

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::platform::testing {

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
