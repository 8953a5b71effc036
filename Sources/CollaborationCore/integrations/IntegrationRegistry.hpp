#pragma once
// The catalogue of integrations a discoverer knows, validated once and put
// in display order, and the turning of one discovery run's records into the
// snapshot the panel shows: catalogue order, the catalogue's names and
// capabilities, hidden entries left out, and anything that does not fit the
// catalogue makes the whole snapshot unavailable rather than a partial list.
// Values and pure functions; any thread.

#include "CollaborationCore/integrations/LocalIntegrationSnapshot.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

enum class IntegrationAdapterOwnership { builtIn, syntheticFixture };
enum class IntegrationVisibilityRule { visible, hidden };

struct IntegrationDescriptor {
    std::string id;
    std::string displayName;
    std::int64_t displayOrder = 0;
    std::vector<LocalIntegrationCapability> capabilities;
    IntegrationAdapterOwnership adapterOwnership = IntegrationAdapterOwnership::builtIn;
    IntegrationVisibilityRule visibility = IntegrationVisibilityRule::visible;

    friend bool operator==(const IntegrationDescriptor&, const IntegrationDescriptor&) = default;
};

class IntegrationRegistry {
public:
    static constexpr std::string_view unavailableSourceLabel = "集成目录不可用";

    // Invalid (and empty) when two identifiers are equal, an identifier is
    // empty or longer than 128 characters, a name empty or longer than 96, or
    // an order negative; otherwise ordered by display order, then identifier.
    explicit IntegrationRegistry(std::vector<IntegrationDescriptor> descriptors);

    const std::vector<IntegrationDescriptor>& descriptors() const noexcept { return descriptors_; }
    bool isValid() const noexcept { return isValid_; }
    const IntegrationDescriptor* descriptor(std::string_view id) const;

    // The unavailable snapshot (no records, the run's time kept) for an
    // invalid registry, a duplicate record or a record outside the catalogue.
    LocalIntegrationSnapshot snapshot(const std::vector<LocalIntegrationRecord>& records,
                                      std::optional<platform::SystemTime> checkedAt, std::string sourceLabel) const;

    friend bool operator==(const IntegrationRegistry&, const IntegrationRegistry&) = default;

private:
    std::vector<IntegrationDescriptor> descriptors_;
    bool isValid_ = false;
};

nlohmann::json toJson(const IntegrationDescriptor& descriptor);
// Throws CollaborationRecordError.
IntegrationDescriptor decodeIntegrationDescriptor(std::string_view json);

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::IntegrationAdapterOwnership> {
    using E = collaboration::IntegrationAdapterOwnership;
    static constexpr std::array<std::pair<E, std::string_view>, 2> entries{{
        {E::builtIn, "builtIn"}, {E::syntheticFixture, "syntheticFixture"}}};
};

template <>
struct RawValueTable<collaboration::IntegrationVisibilityRule> {
    using E = collaboration::IntegrationVisibilityRule;
    static constexpr std::array<std::pair<E, std::string_view>, 2> entries{{
        {E::visible, "visible"}, {E::hidden, "hidden"}}};
};

} // namespace tessory::platform
