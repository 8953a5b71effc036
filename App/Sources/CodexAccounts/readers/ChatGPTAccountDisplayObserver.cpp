#include "CodexAccounts/readers/ChatGPTAccountDisplayObserver.hpp"

#include "CodexAccounts/readers/ChatGPTAccountAXDisplayReader.hpp"

#include <functional>

namespace tessory::app {

namespace {

using Reason = ChatGPTDisplayUnavailable;

bool isInstanceChanged(const ChatGPTDisplayRead& read) {
    const auto* reason = std::get_if<Reason>(&read);
    return reason && *reason == Reason::instanceChanged;
}

// The read task's work: the generation before and after the profile-menu read.
// Built outside the awaiting expression, so the coroutine frame holds one
// ordinary lambda object.
std::function<ChatGPTDisplayRead()> readOffMain(std::shared_ptr<ChatGPTDesktopHostAccess> host,
                                                std::shared_ptr<ChatGPTAccessibility> accessibility,
                                                const platform::Clock& clock, ChatGPTDisplayInstance instance,
                                                DesktopBundleQualification::Generation recorded,
                                                platform::Uuid catalogRevision, platform::WallTime now) {
    return [host = std::move(host), accessibility = std::move(accessibility), &clock, instance = std::move(instance),
            recorded = std::move(recorded), catalogRevision, now]() -> ChatGPTDisplayRead {
        const auto unchanged = [&] {
            try {
                return host->generation(instance.bundleURL, {}) == recorded;
            } catch (...) {
                return false;
            }
        };
        if (!unchanged()) return Reason::instanceChanged;
        auto result = ChatGPTAccountAXDisplayReader::read(*accessibility, instance, catalogRevision, now, clock);
        if (!unchanged()) return Reason::instanceChanged;
        return result;
    };
}

} // namespace

ChatGPTAccountDisplayObserver::ChatGPTAccountDisplayObserver(std::shared_ptr<ChatGPTDesktopHostAccess> host,
                                                             std::shared_ptr<ChatGPTAccessibility> accessibility,
                                                             const platform::Clock& clock)
    : host_(std::move(host)), accessibility_(std::move(accessibility)), clock_(clock),
      generation_(platform::Uuid::random()) {}

std::optional<ChatGPTDisplayInstance> ChatGPTAccountDisplayObserver::currentInstance() {
    return currentChatGPTInstance(host_->runningApplications(), true);
}

bool ChatGPTAccountDisplayObserver::instanceIsCurrent(const ChatGPTDisplayInstance& instance) {
    return currentInstance() == instance;
}

void ChatGPTAccountDisplayObserver::reset() {
    generation_ = platform::Uuid::random();
    qualifiedInstance_.reset();
    qualifiedGeneration_.reset();
}

platform::Task<ChatGPTDisplayRead> ChatGPTAccountDisplayObserver::observe(platform::Uuid catalogRevision,
                                                                          platform::WallTime now) {
    if (!accessibility_->isProcessTrusted()) {
        reset();
        co_return Reason::permissionRequired;
    }
    const auto instance = currentInstance();
    if (!instance) {
        reset();
        co_return Reason::hostUnavailable;
    }
    const auto token = generation_;

    DesktopBundleQualification::Generation recorded;
    if (qualifiedInstance_ == instance && qualifiedGeneration_) {
        recorded = *qualifiedGeneration_;
    } else {
        std::optional<ChatGPTDesktopQualification> identity;
        try {
            identity = co_await host_->resolve(instance->bundleURL);
        } catch (...) {}
        if (!identity) {
            reset();
            co_return Reason::readUnavailable;
        }
        if (co_await platform::isCancelled() || token != generation_ || currentInstance() != instance ||
            identity->executableURL != instance->executableURL) {
            co_return Reason::instanceChanged;
        }
        qualifiedInstance_ = instance;
        qualifiedGeneration_ = identity->generation;
        recorded = std::move(identity->generation);
    }

    // The read owns copies only; the observer may be gone or reset when it ends.
    auto work = readOffMain(host_, accessibility_, clock_, *instance, std::move(recorded), catalogRevision, now);
    auto awaiter = platform::onWorker(std::move(work));
    const auto read = co_await awaiter;

    if (co_await platform::isCancelled() || token != generation_ || !accessibility_->isProcessTrusted() ||
        currentInstance() != instance) {
        co_return Reason::instanceChanged;
    }
    if (isInstanceChanged(read)) reset();
    co_return read;
}

} // namespace tessory::app
