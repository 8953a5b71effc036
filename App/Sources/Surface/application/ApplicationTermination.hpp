#pragma once
// The termination handshake of the application: the workspace may refuse;
// otherwise, once, the panel prepares for termination, the diagnostics session
// is sealed, and the application is answered exactly once: when the session
// has finished or 0.5 s after sealing began, whichever comes first.
//
// Three one-way flags (prepared, sealing, replied) make each step happen at
// most once per process; a refused request sets none of them. Every way of
// asking to quit (the menu, SIGTERM, the session ending) comes through
// `shouldTerminate`.
//
// Main thread only. `finishDiagnostics` may call its completion from any
// thread; the completion is carried to the main executor.

#include "TessoryPlatform/runtime/Executor.hpp"
#include "TessoryPlatform/runtime/Scheduler.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace tessory::app {

class ApplicationTermination {
public:
    static constexpr std::chrono::milliseconds kDiagnosticsDeadline{500};

    enum class Reply { terminateLater, terminateCancel };

    struct Dependencies {
        platform::Scheduler* scheduler = nullptr;
        std::function<bool()> permitsTermination;
        // Runs when the workspace refused: shows the surface's home.
        std::function<void()> onRefused;
        // Prepares the panel; answers true when nothing is left to wait for,
        // else calls the completion later.
        std::function<bool(std::function<void()> completion)> prepareForTermination;
        std::function<void()> recordSealingEvent;
        // Finishes the diagnostics session, then calls the completion.
        std::function<void(std::function<void()> completion)> finishDiagnostics;
        // Lets the application terminate.
        std::function<void()> reply;
    };

    explicit ApplicationTermination(Dependencies dependencies);
    ~ApplicationTermination();
    ApplicationTermination(const ApplicationTermination&) = delete;
    ApplicationTermination& operator=(const ApplicationTermination&) = delete;

    Reply shouldTerminate();

    bool prepared() const noexcept { return prepared_; }
    bool sealing() const noexcept { return sealing_; }
    bool replied() const noexcept { return replied_; }

private:
    void seal();
    void replyOnce();

    // The way to the main executor for a completion from another thread. It
    // closes when the handshake goes, which the application does before its
    // executor, so a session that finishes late posts nowhere.
    struct MainRoute {
        std::mutex mutex;
        platform::Executor* executor = nullptr;
    };

    Dependencies dependencies_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<MainRoute> route_ = std::make_shared<MainRoute>();
    bool prepared_ = false;
    bool sealing_ = false;
    bool replied_ = false;
    platform::TimerHandle deadline_;
};

} // namespace tessory::app
