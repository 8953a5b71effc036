#pragma once
// An update engine the coordinator's tests drive by hand: it records what
// the coordinator asked and lets the test report each step.

#include "Updates/engine/UpdateFramework.hpp"

#include <memory>
#include <stdexcept>
#include <vector>

namespace tessory::updates::testing {

struct FakeUpdateFramework final : UpdateFramework {
    bool refuseStart = false;
    bool automaticFlag = true;
    bool flagStuckOn = false; // writing false does not take
    std::optional<platform::WallTime> lastCheck;
    bool canCheck = true;
    bool inSession = false;
    std::function<void(bool)> sessionObserver;
    int userChecks = 0;
    int backgroundChecks = 0;

    void start() override {
        if (refuseStart) throw std::runtime_error("refused");
    }
    bool automaticallyChecksForUpdates() const override { return automaticFlag; }
    void setAutomaticallyChecksForUpdates(bool enabled) override {
        if (!flagStuckOn) automaticFlag = enabled;
    }
    std::optional<platform::WallTime> lastUpdateCheckDate() const override { return lastCheck; }
    bool canCheckForUpdates() const override { return canCheck; }
    bool sessionInProgress() const override { return inSession; }
    void observeSessionInProgress(std::function<void(bool)> observer) override { sessionObserver = std::move(observer); }
    void checkForUpdates() override { ++userChecks; }
    void checkForUpdatesInBackground() override { ++backgroundChecks; }

    void setSession(bool value) {
        inSession = value;
        if (sessionObserver) sessionObserver(value);
    }
};

// Collects the replies the coordinator gives, in order; a reply may come
// after the log is gone (the coordinator answers what is pending when it
// is destroyed).
struct ReplyLog {
    std::shared_ptr<std::vector<UpdateReply>> log = std::make_shared<std::vector<UpdateReply>>();
    const std::vector<UpdateReply>& replies() const { return *log; }
    std::function<void(UpdateReply)> reply() {
        return [log = log](UpdateReply value) { log->push_back(value); };
    }
};

} // namespace tessory::updates::testing
