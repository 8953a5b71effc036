#pragma once
#include <thread>

namespace tessory::app::testing {

template <typename T>
DriveResult<T> drive(platform::ManualTaskRuntime& runtime, platform::Task<T> task, double speed,
                     std::chrono::seconds realLimit) {
    auto result = std::make_shared<DriveResult<T>>();
    auto done = std::make_shared<bool>(false);
    auto wrapper = [](platform::Task<T> inner, std::shared_ptr<DriveResult<T>> out,
                      std::shared_ptr<bool> finished) -> platform::Task<void> {
        try {
            out->value.emplace(co_await std::move(inner));
        } catch (...) {
            out->error = std::current_exception();
        }
        *finished = true;
    };
    platform::spawnDetached(runtime.runtime, wrapper(std::move(task), result, done));
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    while (true) {
        runtime.runUntilIdle();
        if (*done) break;
        if (std::chrono::steady_clock::now() - start > realLimit) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto now = std::chrono::steady_clock::now();
        const auto real = std::chrono::duration_cast<std::chrono::nanoseconds>(now - last);
        last = now;
        runtime.scheduler.advance(std::chrono::nanoseconds(static_cast<std::int64_t>(real.count() * speed)));
    }
    return std::move(*result);
}

} // namespace tessory::app::testing
