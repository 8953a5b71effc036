#pragma once
// Tells the account controller whether the workspace's account grid can be
// seen: only when the content shows the grid at all and the workspace is
// fully expanded. The first value is reported when the content appears,
// every change after it, and false once more when the content goes away.
// Main thread only.

#include <functional>
#include <optional>

namespace tessory::app {

class WorkspaceAccountRefreshActivity {
public:
    explicit WorkspaceAccountRefreshActivity(std::function<void(bool)> visibilityChanged)
        : visibilityChanged_(std::move(visibilityChanged)) {}

    static bool visible(bool showsAccountGrid, bool workspaceFullyExpanded) noexcept {
        return showsAccountGrid && workspaceFullyExpanded;
    }

    // The content appeared, or its inputs changed.
    void update(bool showsAccountGrid, bool workspaceFullyExpanded) {
        const bool now = visible(showsAccountGrid, workspaceFullyExpanded);
        if (last_ == now) return;
        last_ = now;
        if (visibilityChanged_) visibilityChanged_(now);
    }
    // The content went away.
    void disappear() {
        last_.reset();
        if (visibilityChanged_) visibilityChanged_(false);
    }

private:
    std::function<void(bool)> visibilityChanged_;
    std::optional<bool> last_;
};

} // namespace tessory::app
