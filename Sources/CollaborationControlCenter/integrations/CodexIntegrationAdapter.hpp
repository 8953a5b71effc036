#pragma once
// The panel's built-in integration, the official Codex host: whether it is
// installed, told from the metadata of its candidate folders, as a snapshot
// holding exactly one record. A candidate is an application bundle
// ("ChatGPT.app", "Codex.app": its information property list) or, on Linux,
// where the host is the Codex command line, the npm package folder "codex"
// (its package.json, which must name "@openai/codex") or a standalone
// "codex" binary (the "codex-package.json" beside its bin folder). It reads each file
// bounded (64 KiB, no link leaving the folder, never a FIFO or a device) and
// never starts, signs in to or talks to the host.
// Immutable; discover() blocks on the file system, from any thread.

#include "CollaborationCore/integrations/IntegrationRegistry.hpp"
#include "CollaborationCore/integrations/LocalIntegrationRefresh.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

class CodexIntegrationAdapter final : public LocalIntegrationDiscovering {
public:
    using Clock = std::function<platform::SystemTime()>;

    static constexpr std::string_view integrationID = "official.codex.host";
    static constexpr std::string_view officialBundleIdentifier = "var.erizoz.avodu";
    static constexpr std::string_view snapshotSourceLabel = "本机应用元数据";

    static constexpr std::string_view officialPackageName = "@openai/codex";

    // The command line's candidates, in this order: where each "codex" on
    // the PATH (absolute folders only) and in the user's npm prefixes' bin
    // folders ($NPM_CONFIG_PREFIX, the prefix ~/.npmrc sets, ~/.npm-global,
    // ~/.local) leads: npm's script in an "@openai/codex" package gives the
    // package folder, a standalone binary (an ELF executable named "codex")
    // gives itself, told by the "codex-package.json" of its layout; then the
    // package folder under each of those prefixes. Nothing is run.
    static std::vector<std::filesystem::path> candidateRootsFor(const std::filesystem::path& home,
                                                                std::optional<std::string_view> pathVariable,
                                                                std::optional<std::string_view> npmPrefix);
    // candidateRootsFor this process's HOME, PATH and NPM_CONFIG_PREFIX, once.
    static const std::vector<std::filesystem::path>& defaultCandidateRoots();
    static const std::set<std::string>& defaultBundleNames();
    static std::vector<LocalIntegrationCapability> hostCapabilities();

    CodexIntegrationAdapter(std::vector<std::filesystem::path> candidateRoots, std::set<std::string> acceptedBundleNames,
                            Clock now);

    LocalIntegrationSnapshot discover() override;

    // A property-list value as shown: the string itself when it is 1 to 48
    // characters of letters, marks, numbers, ".", "-", "+", "(", ")" and
    // space; "unknown" otherwise (and when absent).
    static std::string displayField(const std::optional<std::string>& value);

    const IntegrationRegistry& registry() const noexcept { return registry_; }

private:
    std::vector<std::filesystem::path> candidateRoots_;
    std::set<std::string> acceptedBundleNames_;
    Clock now_;
    IntegrationRegistry registry_;
};

} // namespace tessory::collaboration
