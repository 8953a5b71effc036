#pragma once
// The panel's built-in integration, the official Codex host: whether its
// application is installed, told from the information property lists of the
// candidate bundle folders, as a snapshot holding exactly one record. It
// reads each list bounded (64 KiB, no link leaving the bundle, never a FIFO
// or a device) and never starts, signs in to or talks to the application.
// On Linux the two default folders do not exist, so the record is the
// official candidate, not installed, as the integration contracts say.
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

    // "/Applications/ChatGPT.app" then "/Applications/Codex.app".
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
