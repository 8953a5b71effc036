#pragma once
// What the account readers need of the ChatGPT desktop application host: the
// running copies of the application, the resolution and qualification of a
// running installation, and the generation of its files. The application
// wires ChatGPTDesktopProcessHostAccess over the host; tests drive fixtures.
//
// An installation's generation maps every entry below it to its file identity
// and link target: two generations of an unchanged installation are equal.
//
// Every operation is thread-safe unless its implementation says otherwise;
// resolve() is a task of the main thread, the others block and may run on a
// worker.

#include "CodexAccounts/host/DesktopBundleQualification.hpp"
#include "CodexAccounts/accounts/ChatGPTDisplayModel.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace tessory::app {

class ChatGPTDesktopProcess;

// A resolved and qualified installation.
struct ChatGPTDesktopQualification {
    std::filesystem::path bundleURL;
    std::filesystem::path executableURL;
    // The Codex command line inside the installation, when it has one.
    std::optional<std::filesystem::path> bundledCLIURL;
    DesktopBundleQualification::Generation generation;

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
    // Resolves and qualifies the installation running from `bundleURL` (no
    // installed candidates, that one running location); throws when it does
    // not qualify. The work runs on the worker pool.
    virtual platform::Task<ChatGPTDesktopQualification> resolve(std::filesystem::path bundleURL) = 0;
    // The generation of the installation's files; throws when it cannot be
    // taken, CancellationError once `stop` is requested.
    virtual DesktopBundleQualification::Generation generation(const std::filesystem::path& bundleURL,
                                                              std::stop_token stop) = 0;
};

// The host access over the desktop application host: running copies from its
// process census, resolution through its resolver with its pins, generations
// from its bundle qualification; a census the host does not trust gives no
// running copy. runningApplications() and resolve() are called on the main
// thread (the host's thread); generation() on any.
class ChatGPTDesktopProcessHostAccess final : public ChatGPTDesktopHostAccess {
public:
    // Requires: `host` is not null.
    explicit ChatGPTDesktopProcessHostAccess(std::shared_ptr<ChatGPTDesktopProcess> host);

    std::vector<ChatGPTRunningApplication> runningApplications() override;
    platform::Task<ChatGPTDesktopQualification> resolve(std::filesystem::path bundleURL) override;
    DesktopBundleQualification::Generation generation(const std::filesystem::path& bundleURL,
                                                      std::stop_token stop) override;

private:
    std::shared_ptr<ChatGPTDesktopProcess> host_;
};

// The one running copy as an instance: exactly one copy not terminated, with
// its launch date, bundle and executable, the bundle already canonical (no
// symbolic link on its way, standardised). With `requireExecutableInBundle`,
// the standardised executable must lie inside the bundle and is kept
// standardised; otherwise it is kept as reported.
std::optional<ChatGPTDisplayInstance> currentChatGPTInstance(const std::vector<ChatGPTRunningApplication>& running,
                                                             bool requireExecutableInBundle);

} // namespace tessory::app
