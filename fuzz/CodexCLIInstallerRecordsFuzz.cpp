// Reads arbitrary bytes as every record the command line's installer trusts:
// a registry's "latest" document (npm's and Homebrew's), Homebrew's cask
// information, a "--version" answer, and, as files, an installation's JSON,
// npm's package manifest and Homebrew's install receipt. Only a JSON refusal
// may escape; what is accepted keeps the rules its readers promise.

#include "FuzzRefusals.hpp"
#include "FuzzScratchFolder.hpp"
#include "PluginMarketplace/cli/CodexCLIInstallationFiles.hpp"
#include "PluginMarketplace/cli/CodexCLIUpdateService.hpp"
#include "PluginMarketplace/cli/CodexCLIVersion.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory;
    using Channel = app::CodexCLIUpdateService::Channel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto channel : {Channel::npm, Channel::homebrew, Channel::other}) {
        fuzzing::refusalsAllowed<platform::JsonReadError>([&] {
            const auto version = app::latestVersionDocument(text, channel);
            if (version && (channel == Channel::other || !app::CodexCLIVersion::parse(version->description()))) std::abort();
        });
    }
    if (const auto target = app::CodexCLIVersion::parse("0.2.0")) {
        (void)app::homebrewCaskAllowsInstall(text, "0.1.0", *target);
    }
    if (const auto token = app::codexCLIVersionToken(text)) {
        if (token->empty() || token->size() > 48 || text.find(*token) == std::string_view::npos) std::abort();
    }

    static const fuzzing::ScratchFolder folder("tessory-fuzz-cli-records");
    const auto receipt = folder.path() / "Caskroom/codex/.metadata/INSTALL_RECEIPT.json";
    std::filesystem::create_directories(receipt.parent_path());
    for (const auto& file : {folder.path() / "package.json", receipt}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    fuzzing::refusalsAllowed<platform::JsonReadError, platform::FileSystemError>([&] {
        const auto document = app::readInstallationJSON(folder.path() / "package.json");
        if (document && !document->is_object()) std::abort();
    });
    fuzzing::refusalsAllowed<platform::JsonReadError, platform::FileSystemError>([&] {
        (void)app::readNpmManifestVersion(folder.path() / "package.json");
    });
    fuzzing::refusalsAllowed<platform::JsonReadError, platform::FileSystemError>([&] {
        (void)app::readCaskReceipt(folder.path(), "0.2.0");
    });
    return 0;
}
