#pragma once
// Collects the ends of the work that winds up when the application quits (the
// file tray's reception, the clipboard, diagnostics export) and calls the
// termination reply exactly once: after the last participant finished, and
// only once armed. Finishes before arming only shrink the set; a participant
// that finishes twice, or one that is not expected, changes nothing. A reply
// never called is dropped with the barrier.
//
// Main thread only.

#include <functional>
#include <set>
#include <string>

namespace tessory::app {

class SurfaceTerminationBarrier {
public:
    static constexpr const char* kFiles = "files";
    static constexpr const char* kClipboard = "clipboard";
    static constexpr const char* kDiagnostics = "diagnostics";

    // Expects the three participants; not armed.
    explicit SurfaceTerminationBarrier(std::function<void()> completion);

    void finish(const std::string& participant);
    // Arms the barrier; when every participant already finished the reply is
    // dropped and the answer is true (terminate now), else false (wait).
    bool armOrDrop();

    bool armed() const noexcept { return armed_; }
    const std::set<std::string>& remaining() const noexcept { return remaining_; }
    bool hasCompletion() const noexcept { return static_cast<bool>(completion_); }

private:
    std::set<std::string> remaining_;
    bool armed_ = false;
    std::function<void()> completion_;
};

} // namespace tessory::app
