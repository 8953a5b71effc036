/*
 * Builds up to five made-up integrations for previews and reads the launch argument that sets
 * their number. One name table feeds both the descriptors and the default records, so the two
 * carry the same ids. The adapter fixes its records at construction; each discover() hands them to
 * the registry with a new clock reading and the source label, and the registry makes the snapshot.
 */
#include "CollaborationControlCenter/integrations/SyntheticIntegrationFixtureAdapter.hpp"

#include <algorithm>
#include <charconv>

namespace tessory::collaboration {

namespace {

constexpr std::array<std::string_view, 5> kFixtureNames{"alpha", "beta", "gamma", "delta", "epsilon"};

std::vector<LocalIntegrationRecord> defaultRecords() {
    using Availability = LocalIntegrationAvailability;
    using Condition = LocalIntegrationHostCondition;
    // Paired with kFixtureNames by index, so both arrays must keep the same length and order. Here
    // alpha alone is installed, while beta and epsilon share one state.
    const std::array<std::pair<Availability, Condition>, 5> states{{
        {Availability::installed, Condition::installed},
        {Availability::unavailable, Condition::metadataUnavailable},
        {Availability::unavailable, Condition::notInstalled},
        {Availability::unavailable, Condition::incompatible},
        {Availability::unavailable, Condition::metadataUnavailable},
    }};
    std::vector<LocalIntegrationRecord> records;
    for (std::size_t index = 0; index < states.size(); ++index) {
        records.push_back(LocalIntegrationRecord::make(
            "synthetic.integration." + std::string(kFixtureNames[index]), "synthetic", states[index].first,
            states[index].second, "unknown", "unknown", std::string(SyntheticIntegrationFixtureAdapter::sourceLabel),
            IntegrationAIAvailabilityEvidence::notObserved(), {}));
    }
    return records;
}

} // namespace

PreviewIntegrationLaunchSelection PreviewIntegrationLaunchSelection::resolve(std::span<const std::string> arguments) {
    if (arguments.size() < 2) return {};
    const std::string* found = nullptr;
    std::size_t matches = 0;
    for (const auto& argument : arguments.subspan(1)) {
        // Compared without the "=", so a bare flag also counts as an occurrence: next to a valid
        // "...=3" it makes two matches and the selection stays absent.
        if (argument.starts_with(fixtureFlag)) {
            found = &argument;
            ++matches;
        }
    }
    if (matches != 1) return {};
    const std::string prefix = std::string(fixtureFlag) + "=";
    if (!found->starts_with(prefix)) return {};
    const auto value = std::string_view(*found).substr(prefix.size());
    // Checked before from_chars, which would accept a minus sign. "-1" and "3x" stop here, "05"
    // passes and gives 5, and a number too large for 64 bits fails at the error test below.
    if (value.empty() || !std::ranges::all_of(value, [](char digit) { return digit >= '0' && digit <= '9'; }))
        return {};
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (error != std::errc() || end != value.data() + value.size()) return {};
    if (count > static_cast<std::int64_t>(SyntheticIntegrationFixtureAdapter::descriptors().size())) return {};
    // A parsed 0 is a present value, distinct from the absent one of the earlier returns.
    return {count};
}

const std::vector<IntegrationDescriptor>& SyntheticIntegrationFixtureAdapter::descriptors() {
    static const std::vector<IntegrationDescriptor> fixtures = [] {
        std::vector<IntegrationDescriptor> list;
        for (std::size_t index = 0; index < kFixtureNames.size(); ++index) {
            auto name = std::string(kFixtureNames[index]);
            // Taken before the first letter is raised: "alpha" gives the id
            // "synthetic.integration.alpha" but the title "Synthetic Alpha".
            const auto id = "synthetic.integration." + name;
            name[0] = static_cast<char>(name[0] - 'a' + 'A');
            list.push_back({id,
                            "Synthetic " + name,
                            static_cast<std::int64_t>(10 * (index + 1)),
                            {{id + ".metadata", "本地元数据", IntegrationCapabilityMaturity::preview}},
                            IntegrationAdapterOwnership::syntheticFixture,
                            IntegrationVisibilityRule::visible});
        }
        return list;
    }();
    return fixtures;
}

SyntheticIntegrationFixtureAdapter::SyntheticIntegrationFixtureAdapter(
    std::optional<std::vector<LocalIntegrationRecord>> records, Clock now)
    : registry_(descriptors()), records_(records ? std::move(*records) : defaultRecords()), now_(std::move(now)) {}

SyntheticIntegrationFixtureAdapter::SyntheticIntegrationFixtureAdapter(std::int64_t recordCount, Clock now)
    : SyntheticIntegrationFixtureAdapter(std::nullopt, std::move(now)) {
    // The delegated constructor has already filled in all five defaults, so this can only shorten
    // the list: 2 keeps alpha and beta, -1 keeps none, 9 keeps five.
    records_.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(recordCount, 0, 5)),
                    records_.empty() ? LocalIntegrationRecord{} : records_.front());
}

LocalIntegrationSnapshot SyntheticIntegrationFixtureAdapter::discover() {
    return registry_.snapshot(records_, now_(), std::string(sourceLabel));
}

} // namespace tessory::collaboration
