// What the Codex command-line inventory and upgrade read from children, on
// arbitrary bytes: the "--version" answer, version texts, Homebrew's cask
// state. Beyond not crashing: an accepted token holds only the allowed
// characters; an accepted version prints back to its own text; a cask state
// is accepted only for the one target it names.

#include "PluginMarketplace/cli/CodexCLIUpdateService.hpp"
#include "PluginMarketplace/cli/CodexCLIVersion.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace tessory::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto token = codexCLIVersionToken(text)) {
        if (token->empty() || token->size() > 48) std::abort();
        for (const char character : *token) {
            const bool allowed = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
                (character >= '0' && character <= '9') || character == '.' || character == '-' || character == '+';
            if (!allowed) std::abort();
        }
    }
    if (const auto version = CodexCLIVersion::parse(text)) {
        if (version->description() != text) std::abort();
        if (CodexCLIVersion::parse(version->description()) != version) std::abort();
    }
    const CodexCLIVersion target(0, 47, 0);
    if (homebrewCaskAllowsInstall(text, "0.46.0", target)) {
        if (homebrewCaskAllowsInstall(text, "0.46.0", CodexCLIVersion(0, 47, 1))) std::abort();
        if (homebrewCaskAllowsInstall(text, "0.45.0", target)) std::abort();
    }
    return 0;
}
