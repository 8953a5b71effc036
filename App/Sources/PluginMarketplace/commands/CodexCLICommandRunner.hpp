#pragma once
// The one way the Codex command-line inventory, version check and upgrade
// start a child: the installation's own codex (for its version), npm, node and
// brew. Each child starts directly (never through a shell) with an
// environment built from scratch, nothing on standard input or error, and "/"
// as its working folder.
//
// Two modes:
// - timed: standard output is collected under a deadline and a 1 MiB cap; the
//   result is the output as UTF-8 text. A deadline reached, output past the
//   cap, a child that is still running or exited non-zero once its output
//   ended, or output that is not UTF-8 all give Failure::unavailable.
// - untimed (no time-out, for the install step): output is discarded; exit
//   status 0 gives the empty text, any other Failure::installFailed.
// A child that cannot start passes the runner's ProcessError on unchanged.
//
// Every child leads its own process group: on the deadline the whole group
// gets SIGTERM, then SIGKILL after the grace period, and the leader is always
// reaped, so grandchildren (node under npm, git under codex) end with it.
// Thread-safe: no state; blocks the calling thread.

#include "PluginMarketplace/commands/CodexCLIFailure.hpp"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tessory::platform {
class ProcessRunner;
}

namespace tessory::app {

// The service's fields that shape every child's environment.
struct CodexCLIChildSettings {
    std::filesystem::path home;
    std::optional<std::filesystem::path> npmCache;
    std::optional<std::filesystem::path> temporaryDirectory;
};

struct CodexCLICommand {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    // Placed first on the child's PATH.
    std::optional<std::filesystem::path> bin;
    // none: untimed mode.
    std::optional<std::chrono::milliseconds> timeout;
    // Homebrew mode: the Homebrew temporary folder, no npm cache.
    bool brew = false;
};

// The folders that end every child's PATH, in order.
inline constexpr const char* kCodexCLISystemPath[] = {"/usr/bin", "/bin", "/usr/sbin", "/sbin"};

// The whole environment of a child.
std::map<std::string, std::string> codexCLIChildEnvironment(const CodexCLIChildSettings& settings,
                                                            const std::optional<std::filesystem::path>& bin,
                                                            bool brew);

// Throws CodexCLIUpdateError (unavailable, installFailed) or platform::ProcessError.
std::string runCodexCLICommand(platform::ProcessRunner& runner, const CodexCLIChildSettings& settings,
                               const CodexCLICommand& command, std::stop_token stop = {});

} // namespace tessory::app
