#pragma once
// The one way the marketplace inspection starts a child: the Codex command
// line of the qualified host, which in turn runs git to clone the release
// repository. The child's environment is fixed and minimal so that git never
// asks for credentials and never reads the machine's or the user's git
// configuration: HOME, PATH, GIT_TERMINAL_PROMPT=0, GIT_CONFIG_NOSYSTEM=1,
// GIT_CONFIG_GLOBAL=/dev/null, and CODEX_HOME, nothing else.
//
// Guarantees of runMarketplaceCommand():
// - started directly, never through a shell; standard input and error are the
//   null device; the working folder is this process's;
// - bounded: 30 seconds of uptime from launch to exit and 1 MiB of standard
//   output (exactly 1 MiB passes, one byte more fails);
// - the child leads its own process group, which gets SIGTERM and then SIGKILL
//   on every way out that leaves it running; the leader is always reaped, so
//   no git clone outlives a failed inspection;
// - a time-out, too much output, a non-zero exit, a read error or a stop
//   request is MarketplaceCommandError; a child that cannot start is the
//   runner's ProcessError, and then `onStart` was not called.
// Does not retry. Thread-safe: no state; blocks the calling thread.

#include "TessoryPlatform/base/Bytes.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace tessory::platform {
class ProcessRunner;
}

namespace tessory::app {

// Every refusal inside the marketplace inspection: one case, no text, since
// the inspection turns each into a state.
class MarketplaceCommandError : public std::runtime_error {
public:
    MarketplaceCommandError() : std::runtime_error("marketplace command failed") {}
};

struct MarketplaceCommandBounds {
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    std::size_t outputLimit = 1'048'576;
};

// The five fixed variables, HOME being the given home folder.
std::map<std::string, std::string> marketplaceCommandEnvironment(const std::filesystem::path& userHome);

struct MarketplaceCommand {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    std::filesystem::path userHome;
    std::filesystem::path codexHome;
    std::function<void()> onStart;
};

platform::Bytes runMarketplaceCommand(platform::ProcessRunner& runner, const MarketplaceCommand& command,
                                      std::stop_token stop = {}, const MarketplaceCommandBounds& bounds = {});

} // namespace tessory::app
