#include "CodexAccounts/readers/ChatGPTDesktopHostAccess.hpp"

#include "CodexAccounts/host/ChatGPTDesktopProcess.hpp"
#include "TessoryPlatform/files/PathResolution.hpp"

namespace tessory::app {

ChatGPTDesktopProcessHostAccess::ChatGPTDesktopProcessHostAccess(std::shared_ptr<ChatGPTDesktopProcess> host)
    : host_(std::move(host)) {}

std::vector<ChatGPTRunningApplication> ChatGPTDesktopProcessHostAccess::runningApplications() {
    std::vector<ChatGPTRunningApplication> running;
    try {
        // The census leaves out zombies and other users' processes: what remains runs.
        for (const auto& copy : host_->running()) {
            running.push_back({copy.pid, false, copy.launchedAt, copy.bundleURL, copy.executableURL});
        }
    } catch (const std::exception&) {
        // A census that is not trusted (the table changed between its two
        // readings, or is past its bound) names no copy: the readers then see
        // no single instance rather than one that may be wrong.
        return {};
    }
    return running;
}

platform::Task<ChatGPTDesktopQualification> ChatGPTDesktopProcessHostAccess::resolve(std::filesystem::path bundleURL) {
    ChatGPTDesktopProcess::ApplicationInputs inputs;
    inputs.running = {std::move(bundleURL)};
    auto identity = co_await resolveOnWorkers(std::move(inputs), host_->pins());
    co_return ChatGPTDesktopQualification{identity.application.bundleURL, identity.application.executableURL,
                                          identity.application.bundledCLIURL, std::move(identity.generation)};
}

DesktopBundleQualification::Generation
ChatGPTDesktopProcessHostAccess::generation(const std::filesystem::path& bundleURL, std::stop_token stop) {
    return DesktopBundleQualification::generation(bundleURL, std::move(stop));
}

std::optional<ChatGPTDisplayInstance> currentChatGPTInstance(const std::vector<ChatGPTRunningApplication>& running,
                                                             bool requireExecutableInBundle) {
    const ChatGPTRunningApplication* only = nullptr;
    for (const auto& application : running) {
        if (application.terminated) continue;
        if (only) return std::nullopt;
        only = &application;
    }
    if (!only || !only->launchDate || !only->bundleURL || !only->executableURL) return std::nullopt;
    // Canonical already: resolving links and standardising changes nothing.
    const auto canonical = platform::resolvedPath(*only->bundleURL);
    if (!canonical || *canonical != platform::standardPath(*only->bundleURL) || *only->bundleURL != *canonical) {
        return std::nullopt;
    }
    auto executable = *only->executableURL;
    if (requireExecutableInBundle) {
        executable = platform::standardPath(executable);
        if (!executable.native().starts_with(canonical->native() + "/")) return std::nullopt;
    }
    return ChatGPTDisplayInstance{only->processID, *only->launchDate, *canonical, executable};
}

} // namespace tessory::app
