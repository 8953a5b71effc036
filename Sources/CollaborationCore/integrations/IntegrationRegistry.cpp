/*
 * Holds a checked, ordered catalogue of integrations and lays local records over it to produce
 * what is shown. The constructor accepts the whole list or none of it, and `snapshot` is equally
 * strict about records: one that is unknown or repeated makes the entire result unavailable. Both
 * sides pass identifiers through `entryText` before comparing, so the spelling used by a record
 * need not match the catalogue's byte for byte. The JSON functions carry single descriptors and
 * leave the catalogue rules to the constructor.
 */
#include "CollaborationCore/integrations/IntegrationRegistry.hpp"

#include "CollaborationCore/json/CollaborationJsonFields.hpp"
#include "CollaborationCore/text/CollaborationEntryText.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

namespace tessory::collaboration {

using namespace jsonfields;

namespace {

bool withinLimits(const IntegrationDescriptor& descriptor) {
    const auto idLength = platform::characterCount(descriptor.id);
    const auto nameLength = platform::characterCount(descriptor.displayName);
    return idLength >= 1 && idLength <= 128 && nameLength >= 1 && nameLength <= 96 && descriptor.displayOrder >= 0;
}

} // namespace

// Identifiers enter the catalogue in NFC: the NFD spelling of an identifier
// is the same identifier, as a duplicate and as the key records are found by.
IntegrationRegistry::IntegrationRegistry(std::vector<IntegrationDescriptor> descriptors) {
    std::unordered_set<std::string> seen;
    for (auto& descriptor : descriptors) {
        // One bad descriptor rejects the whole list. The early return comes before `descriptors_`
        // is filled, so lookups find nothing and `snapshot` reports unavailable.
        if (!withinLimits(descriptor)) return;
        descriptor.id = entryText(descriptor.id);
        if (!seen.insert(descriptor.id).second) return;
    }
    // Ties in display order fall back to the identifier, which is unique by now, so the result
    // does not depend on the input order. Orders 10 "b", 10 "a" and 5 "c" come out as c, a, b.
    std::stable_sort(descriptors.begin(), descriptors.end(), [](const auto& left, const auto& right) {
        if (left.displayOrder != right.displayOrder) return left.displayOrder < right.displayOrder;
        return left.id < right.id;
    });
    descriptors_ = std::move(descriptors);
    isValid_ = true;
}

// Gives a pointer into the registry's own vector, or null when nothing matches. It must not be
// used after the registry is destroyed or assigned to.
const IntegrationDescriptor* IntegrationRegistry::descriptor(std::string_view id) const {
    const auto key = entryText(id);
    const auto found = std::find_if(descriptors_.begin(), descriptors_.end(),
                                    [&](const IntegrationDescriptor& descriptor) { return descriptor.id == key; });
    return found == descriptors_.end() ? nullptr : &*found;
}

LocalIntegrationSnapshot IntegrationRegistry::snapshot(const std::vector<LocalIntegrationRecord>& records,
                                                       std::optional<platform::SystemTime> checkedAt,
                                                       std::string sourceLabel) const {
    // Keeps the time of the check but drops the caller's source label along with all records.
    const LocalIntegrationSnapshot unavailable{{}, checkedAt, std::string(unavailableSourceLabel)};
    if (!isValid_) return unavailable;
    std::unordered_map<std::string, const LocalIntegrationRecord*> byID;
    for (const auto& record : records) {
        auto key = entryText(record.id);
        // The lookup reads `key` before `emplace` moves it, so the two conditions cannot be
        // swapped. A record for a hidden integration counts as known here and is merely skipped
        // below.
        if (descriptor(key) == nullptr || !byID.emplace(std::move(key), &record).second) return unavailable;
    }
    LocalIntegrationSnapshot shown{{}, checkedAt, std::move(sourceLabel)};
    // Walking the catalogue, not the records, gives the output its display order. An entry without
    // a record is left out, with no placeholder.
    for (const auto& entry : descriptors_) {
        if (entry.visibility == IntegrationVisibilityRule::hidden) continue;
        const auto found = byID.find(entry.id);
        if (found == byID.end()) continue;
        // Works on a copy, so the caller's records stay as they were. Identifier, name and
        // capabilities come from the catalogue; the remaining fields keep what the record
        // reported.
        auto record = *found->second;
        record.id = entry.id;
        record.displayName = entry.displayName;
        record.capabilities = entry.capabilities;
        shown.records.push_back(std::move(record));
    }
    return shown;
}

nlohmann::json toJson(const IntegrationDescriptor& descriptor) {
    nlohmann::json capabilities = nlohmann::json::array();
    for (const auto& capability : descriptor.capabilities) {
        capabilities.push_back(
            {{"id", capability.id}, {"displayName", capability.displayName}, {"maturity", raw(capability.maturity)}});
    }
    return {{"id", descriptor.id},
            {"displayName", descriptor.displayName},
            {"displayOrder", descriptor.displayOrder},
            {"capabilities", std::move(capabilities)},
            {"adapterOwnership", raw(descriptor.adapterOwnership)},
            {"visibility", raw(descriptor.visibility)}};
}

// Applies neither `withinLimits` nor `entryText`; both wait until the descriptor is given to a
// registry, which also needs the full list to spot duplicates.
IntegrationDescriptor decodeIntegrationDescriptor(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "integration descriptor", [](JsonValueReader value) {
        auto object = value.object();
        IntegrationDescriptor descriptor;
        descriptor.id = text(object, "id");
        descriptor.displayName = text(object, "displayName");
        descriptor.displayOrder = integer(object, "displayOrder");
        descriptor.capabilities = list<LocalIntegrationCapability>(object, "capabilities", [](JsonValueReader element) {
            auto capability = element.object();
            return LocalIntegrationCapability{text(capability, "id"), text(capability, "displayName"),
                                              enumeration<IntegrationCapabilityMaturity>(capability, "maturity")};
        });
        descriptor.adapterOwnership = enumeration<IntegrationAdapterOwnership>(object, "adapterOwnership");
        descriptor.visibility = enumeration<IntegrationVisibilityRule>(object, "visibility");
        return descriptor;
    });
}

} // namespace tessory::collaboration
