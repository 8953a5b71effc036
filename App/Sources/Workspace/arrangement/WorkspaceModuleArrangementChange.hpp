#pragma once
// Internal to the arrangement: tells the observer once, when the outermost
// entry point returns, if a published field changed.

#include "Workspace/arrangement/WorkspaceModuleArrangement.hpp"

namespace tessory::app {

class WorkspaceModuleArrangement::ChangeScope {
public:
    explicit ChangeScope(WorkspaceModuleArrangement& owner) : owner_(owner) {
        if (owner_.changeDepth_++ == 0) before_ = owner_.published();
    }
    ~ChangeScope() {
        if (--owner_.changeDepth_ == 0 && before_ && !(*before_ == owner_.published()) && owner_.onChange_) {
            // The observer may outlive this call only through its own reference.
            auto onChange = owner_.onChange_;
            onChange();
        }
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    WorkspaceModuleArrangement& owner_;
    std::optional<Published> before_;
};

} // namespace tessory::app
