#pragma once
// Which account the running ChatGPT desktop application shows now. Each
// observe() finds the one running instance, qualifies it through the desktop
// host the first time it is seen (and remembers that qualification with the
// generation of its files), then runs the profile-menu reader on the worker
// pool, comparing the generation before and after the read.
//
// observe() never throws: every failure is a reason. A reset (lost trust, no
// single instance, failed resolution, files changed) drops the qualification
// and replaces the token; a call whose state changed while it was suspended
// (another call reset, the instance changed, trust was withdrawn, the task was
// cancelled) answers instanceChanged and leaves the state as it is.
//
// Main thread only; the read runs on a worker with copies of the instance, the
// generation, the revision and the time stamp, and never touches the observer.
// Requires: the observer outlives its observe() tasks.

#include "CodexAccounts/readers/ChatGPTAccessibility.hpp"
#include "CodexAccounts/readers/ChatGPTDesktopHostAccess.hpp"
#include "CodexAccounts/accounts/ChatGPTDisplayModel.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <memory>
#include <optional>

namespace tessory::app {

class ChatGPTAccountDisplayObserving {
public:
    virtual ~ChatGPTAccountDisplayObserving() = default;
    virtual platform::Task<ChatGPTDisplayRead> observe(platform::Uuid catalogRevision, platform::WallTime now) = 0;
    virtual bool instanceIsCurrent(const ChatGPTDisplayInstance& instance) = 0;
    // Forgets the qualified instance and renews the token, so the next
    // observe() qualifies the application again and a read in flight answers
    // instanceChanged.
    virtual void invalidateQualification() = 0;
};

class ChatGPTAccountDisplayObserver final : public ChatGPTAccountDisplayObserving {
public:
    // Requires: the clock outlives the observer.
    ChatGPTAccountDisplayObserver(std::shared_ptr<ChatGPTDesktopHostAccess> host,
                                  std::shared_ptr<ChatGPTAccessibility> accessibility, const platform::Clock& clock);

    platform::Task<ChatGPTDisplayRead> observe(platform::Uuid catalogRevision, platform::WallTime now) override;
    bool instanceIsCurrent(const ChatGPTDisplayInstance& instance) override;
    void invalidateQualification() override { reset(); }

    const std::optional<ChatGPTDisplayInstance>& qualifiedInstance() const noexcept { return qualifiedInstance_; }

private:
    std::optional<ChatGPTDisplayInstance> currentInstance();
    void reset();

    std::shared_ptr<ChatGPTDesktopHostAccess> host_;
    std::shared_ptr<ChatGPTAccessibility> accessibility_;
    const platform::Clock& clock_;
    std::optional<ChatGPTDisplayInstance> qualifiedInstance_;
    std::optional<DesktopBundleQualification::Generation> qualifiedGeneration_;
    platform::Uuid generation_;
};

} // namespace tessory::app
