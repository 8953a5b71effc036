#include "CodexAccounts/readers/ChatGPTAccessibility.hpp"

namespace tessory::app {

namespace {

class UnavailableChatGPTAccessibility final : public ChatGPTAccessibility {
public:
    bool isProcessTrusted() override { return true; }
    ChatGPTAccessibilityElement applicationElement(pid_t) override { return {}; }
    bool setMessagingTimeout(ChatGPTAccessibilityElement, double) override { return true; }
    std::optional<pid_t> processID(ChatGPTAccessibilityElement) override { return std::nullopt; }
    Copy copyAttribute(ChatGPTAccessibilityElement, std::string_view) override { return {kCannotComplete, {}}; }
};

} // namespace

std::shared_ptr<ChatGPTAccessibility> unavailableChatGPTAccessibility() {
    return std::make_shared<UnavailableChatGPTAccessibility>();
}

} // namespace tessory::app
