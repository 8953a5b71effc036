#include "CodexAccounts/readers/ChatGPTDesktopHostAccess.hpp"

#include <system_error>

namespace tessory::app {

std::optional<ChatGPTDisplayInstance> currentChatGPTInstance(const std::vector<ChatGPTRunningApplication>& running,
                                                             bool requireExecutableInBundle) {
    const ChatGPTRunningApplication* only = nullptr;
    for (const auto& application : running) {
        if (application.terminated) continue;
        if (only) return std::nullopt;
        only = &application;
    }
    if (!only || !only->launchDate || !only->bundleURL || !only->executableURL) return std::nullopt;
    std::error_code error;
    const auto canonical = std::filesystem::canonical(*only->bundleURL, error);
    if (error || canonical != only->bundleURL->lexically_normal() || *only->bundleURL != canonical) return std::nullopt;
    auto executable = *only->executableURL;
    if (requireExecutableInBundle) {
        executable = executable.lexically_normal();
        if (!executable.native().starts_with(canonical.native() + "/")) return std::nullopt;
    }
    return ChatGPTDisplayInstance{only->processID, *only->launchDate, canonical, executable};
}

} // namespace tessory::app
