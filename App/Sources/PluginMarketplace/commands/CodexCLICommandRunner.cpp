/*
 * Builds a child's environment from the settings and runs the child in one of two modes, chosen by
 * whether the command has a time-out. Both modes share the request set up first, then differ in
 * what they do with standard output and in the failure they raise.
 */
#include "PluginMarketplace/commands/CodexCLICommandRunner.hpp"

#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/text/Utf8.hpp"

namespace tessory::app {

namespace {

constexpr std::size_t kOutputLimit = 1'048'576;

[[noreturn]] void failCodexCLICommandRunner(CodexCLIFailure failure) { throw CodexCLIUpdateError(failure); }

} // namespace

// With bin "/opt/x/bin" the PATH becomes "/opt/x/bin:/usr/bin:/bin:/usr/sbin:/sbin". Without it
// the separator is skipped before the first folder, since a leading colon would be an empty entry,
// which means the working folder.
std::map<std::string, std::string> codexCLIChildEnvironment(const CodexCLIChildSettings& settings,
                                                            const std::optional<std::filesystem::path>& bin,
                                                            bool brew) {
    std::string path;
    if (bin) path = bin->native();
    for (const char* folder : kCodexCLISystemPath) {
        if (!path.empty()) path += ':';
        path += folder;
    }
    std::map<std::string, std::string> environment{
        {"HOME", settings.home.native()},
        {"PATH", path},
        {"MISE_SKIP_RESHIM", "1"},
        {"HOMEBREW_NO_ANALYTICS", "1"},
        {"HOMEBREW_NO_AUTO_UPDATE", "1"},
        {"HOMEBREW_NO_INSTALL_CLEANUP", "1"},
        {"HOMEBREW_NO_ENV_HINTS", "1"},
        {"HOMEBREW_NO_SUDO", "1"},
        {"HOMEBREW_NO_UPGRADE_QUIT_CASKS", "1"},
    };
    if (settings.npmCache && !brew) environment["npm_config_cache"] = settings.npmCache->native();
    if (settings.temporaryDirectory) {
        environment["TMPDIR"] = settings.temporaryDirectory->native();
        if (brew) environment["HOMEBREW_TEMP"] = settings.temporaryDirectory->native();
    }
    return environment;
}

std::string runCodexCLICommand(platform::ProcessRunner& runner, const CodexCLIChildSettings& settings,
                               const CodexCLICommand& command, std::stop_token stop) {
    platform::ProcessRequest request;
    request.executable = command.executable;
    request.arguments = command.arguments;
    request.environment = codexCLIChildEnvironment(settings, command.bin, command.brew);
    request.workingDirectory = std::filesystem::path("/");
    request.standardError.capture = false;

    // The stop token still reaches the runner here, so an install without a deadline can be asked
    // to end.
    if (!command.timeout) {
        request.standardOutput.capture = false;
        const platform::ProcessResult result = runner.run(request, stop);
        if (!result.succeeded()) failCodexCLICommandRunner(CodexCLIFailure::installFailed);
        return {};
    }

    // A budget already used up is refused before a child is started.
    if (*command.timeout <= std::chrono::milliseconds::zero()) failCodexCLICommandRunner(CodexCLIFailure::unavailable);
    request.timeout = *command.timeout;
    request.standardOutput.limit = kOutputLimit;
    // Ends the child at the cap, so it does not run on until the deadline with its further output
    // lost.
    request.terminateWhenTruncated = true;
    const platform::ProcessResult result = runner.run(request, stop);
    if (!result.succeeded()) failCodexCLICommandRunner(CodexCLIFailure::unavailable);
    const auto& output = result.standardOutput;
    // An offset equal to the size means that no invalid byte was found. Empty output gives 0 for
    // both and passes as the empty text.
    if (platform::utf8::firstInvalidOffset(output.data(), output.size()) != output.size()) {
        failCodexCLICommandRunner(CodexCLIFailure::unavailable);
    }
    return std::string(output.begin(), output.end());
}

} // namespace tessory::app
