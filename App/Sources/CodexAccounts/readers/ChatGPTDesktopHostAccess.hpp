#pragma once
// What the account readers need of the ChatGPT desktop application host: the
// running copies of the application, the resolution and qualification of a
// running installation, and the generation of its files. The host subsystem
// implements it over its resolver and process census; tests drive fixtures.
//
// An installation's generation is a digest of every entry's file identity and
// link target: two generations of an unchanged installation are equal.
//
// Every operation is thread-safe; resolve() is a task of the main thread, the
// others block and may run on a worker.

#include "CodexAccounts/readers/ChatGPTDisplayModel.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

// A resolved and qualified installation.
struct ChatGPTDesktopQualification {
    std::filesystem::path bundleURL;
    std::filesystem::path executableURL;
    // The Codex command line inside the installation, when it has one.
    std::optional<std::filesystem::path> bundledCLIURL;
    std::string generation;

    bool operator==(const ChatGPTDesktopQualification&) const = default;
};

// One running copy as the system reports it.
struct ChatGPTRunningApplication {
    pid_t processID = 0;
    bool terminated = false;
    std::optional<platform::WallTime> launchDate;
    std::optional<std::filesystem::path> bundleURL;
    std::optional<std::filesystem::path> executableURL;
};

class ChatGPTDesktopHostAccess {
public:
    virtual ~ChatGPTDesktopHostAccess() = default;

    // The running copies of the application with the desktop application's identifier.
    virtual std::vector<ChatGPTRunningApplication> runningApplications() = 0;
    // Resolves and qualifies the installation running from `bundleURL`; throws when it does not qualify.
    virtual platform::Task<ChatGPTDesktopQualification> resolve(std::filesystem::path bundleURL) = 0;
    // The generation of the installation's files; throws when it cannot be taken.
    virtual std::string generation(const std::filesystem::path& bundleURL) = 0;
};

} // namespace tessory::app
