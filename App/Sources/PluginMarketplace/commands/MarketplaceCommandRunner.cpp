/*
 * Runs one child within the given bounds and reduces its failures to a single error type, keeping
 * only a failed launch apart.
 */
#include "PluginMarketplace/commands/MarketplaceCommandRunner.hpp"

#include "TessoryPlatform/process/ProcessError.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"

namespace tessory::app {

std::map<std::string, std::string> marketplaceCommandEnvironment(const std::filesystem::path& userHome) {
    return {
        {"HOME", userHome.native()},
        {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
        {"GIT_TERMINAL_PROMPT", "0"},
        {"GIT_CONFIG_NOSYSTEM", "1"},
        {"GIT_CONFIG_GLOBAL", "/dev/null"},
    };
}

platform::Bytes runMarketplaceCommand(platform::ProcessRunner& runner, const MarketplaceCommand& command,
                                      std::stop_token stop, const MarketplaceCommandBounds& bounds) {
    // A stop requested beforehand ends here, so no child is launched and onStart is not called.
    if (stop.stop_requested()) throw MarketplaceCommandError();
    platform::ProcessRequest request;
    request.executable = command.executable;
    request.arguments = command.arguments;
    request.environment = marketplaceCommandEnvironment(command.userHome);
    request.environment["CODEX_HOME"] = command.codexHome.native();
    request.standardError.capture = false;
    request.standardOutput.limit = bounds.outputLimit;
    request.terminateWhenTruncated = true;
    request.timeout = bounds.timeout;
    // The hook is set only for a non-empty onStart, because calling an empty std::function throws.
    // Capturing by reference works because the command outlives the blocking run.
    if (command.onStart) request.onStart = [&](pid_t) { command.onStart(); };

    platform::ProcessResult result;
    try {
        result = runner.run(request, stop);
    } catch (const platform::ProcessError& error) {
        // The bare throw passes the original error on, so callers can tell a child that never
        // started from one that failed.
        if (error.errorCase() == platform::ProcessError::Case::launchFailed) throw;
        throw MarketplaceCommandError();
    }
    if (!result.succeeded()) throw MarketplaceCommandError();
    // The explicit move matters: a member of a local is not moved implicitly, so the output would
    // be copied.
    return std::move(result.standardOutput);
}

} // namespace tessory::app
