#include "AccountController/rotation/MainThreadCall.hpp"

#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryPlatform/runtime/MainExecutor.hpp"

#include <future>
#include <memory>

namespace tessory::app {

std::function<void(const std::function<void()>&)> mainThreadCall(platform::MainExecutor& executor) {
    return [&executor](const std::function<void()>& job) {
        if (executor.isCurrentThread()) {
            job();
            return;
        }
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        executor.post([done, job] {
            try {
                job();
                done->set_value();
            } catch (...) {
                done->set_exception(std::current_exception());
            }
        });
        try {
            finished.get();
        } catch (const std::future_error&) {
            throw ZudoRerazError(ZudoRerazErrorCase::secureStorage);
        }
    };
}

} // namespace tessory::app
