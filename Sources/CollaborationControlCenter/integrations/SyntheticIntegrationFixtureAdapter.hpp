#pragma once
// The launch selection of the integration list's discoverer, and the
// synthetic discoverer for previews: up to five fixed, clearly synthetic
// integrations. It touches no files and no network. Any thread.

#include "CollaborationCore/integrations/IntegrationRegistry.hpp"
#include "CollaborationCore/integrations/LocalIntegrationRefresh.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

struct PreviewIntegrationLaunchSelection {
    static constexpr std::string_view fixtureFlag = "--preview-integration-fixture-count";

    // Absent: the official Codex adapter.
    std::optional<std::int64_t> syntheticRecordCount;

    // "--preview-integration-fixture-count=N", once, N plain digits from 0 to 5.
    static PreviewIntegrationLaunchSelection resolve(std::span<const std::string> arguments);

    friend bool operator==(const PreviewIntegrationLaunchSelection&, const PreviewIntegrationLaunchSelection&) = default;
};

class SyntheticIntegrationFixtureAdapter final : public LocalIntegrationDiscovering {
public:
    using Clock = std::function<platform::SystemTime()>;
    static constexpr std::string_view sourceLabel = "合成 Integration 示例";

    static const std::vector<IntegrationDescriptor>& descriptors();

    // Absent records: the five defaults.
    SyntheticIntegrationFixtureAdapter(std::optional<std::vector<LocalIntegrationRecord>> records, Clock now);
    // The first recordCount defaults, clamped to 0 ... 5.
    SyntheticIntegrationFixtureAdapter(std::int64_t recordCount, Clock now);

    LocalIntegrationSnapshot discover() override;

    const std::vector<LocalIntegrationRecord>& records() const noexcept { return records_; }

private:
    IntegrationRegistry registry_;
    std::vector<LocalIntegrationRecord> records_;
    Clock now_;
};

} // namespace tessory::collaboration
