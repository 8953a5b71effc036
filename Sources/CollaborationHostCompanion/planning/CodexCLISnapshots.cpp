/*
 * Turns status words and the plugin, marketplace and doctor snapshots into JSON and back. Words
 * are read in two ways: plugin(), doctor() and marketplace() ignore case and give every unfamiliar
 * word a fallback, while the fromJson functions go through knownStatusFromRaw, which accepts only
 * the exact spellings that toJson writes. One table serves both writing and strict reading, so a
 * status written by toJson reads back as the same value.
 */
#include "CollaborationHostCompanion/planning/CodexCLISnapshots.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <array>

namespace tessory::hostcompanion {

namespace {

// Row order is the enumerator order of OfficialInstallKnownStatus, because both directions cast
// between index and enumerator. Index 5 is "needs_review" and needsReview, for example. An
// enumerator added without its row here would make rawValue read past the end.
constexpr std::array<std::string_view, 7> kKnownStatuses{"installed", "available", "ok",     "failed",
                                                         "blocked",   "needs_review", "unknown"};

using Known = OfficialInstallKnownStatus;

Known statusText(const officialjson::Json& json, const char* key) {
    return officialjson::enumeration<Known>(json, key, knownStatusFromRaw);
}

} // namespace

std::string_view rawValue(OfficialInstallKnownStatus status) { return kKnownStatuses[static_cast<std::size_t>(status)]; }

// Exact and case-sensitive: "ok" gives index 2, hence Known::ok, while "OK" gives nullopt.
std::optional<OfficialInstallKnownStatus> knownStatusFromRaw(std::string_view raw) {
    for (std::size_t index = 0; index < kKnownStatuses.size(); ++index) {
        if (kKnownStatuses[index] == raw) return static_cast<Known>(index);
    }
    return std::nullopt;
}

// A word valid for another kind of report gets no special treatment: "Installed" becomes
// installed, but "available" and the empty word become needsReview.
OfficialInstallKnownStatus OfficialInstallKnownStatuses::plugin(std::string_view word) {
    const auto lower = platform::lowercased(word);
    if (lower == "installed") return Known::installed;
    if (lower == "failed") return Known::failed;
    if (lower == "blocked") return Known::blocked;
    return Known::needsReview;
}

OfficialInstallKnownStatus OfficialInstallKnownStatuses::doctor(std::string_view word) {
    const auto lower = platform::lowercased(word);
    if (lower == "ok") return Known::ok;
    if (lower == "failed") return Known::failed;
    if (lower == "blocked") return Known::blocked;
    return Known::needsReview;
}

// Unlike the other two, this falls back to unknown, and "failed" has no case of its own, so it
// also ends as unknown.
OfficialInstallKnownStatus OfficialInstallKnownStatuses::marketplace(std::string_view word) {
    const auto lower = platform::lowercased(word);
    if (lower == "available") return Known::available;
    if (lower == "blocked") return Known::blocked;
    return Known::unknown;
}

officialjson::OrderedJson PluginListSnapshot::toJson() const {
    officialjson::OrderedJson json;
    json["schemaVersion"] = schemaVersion;
    // Set before the loop so that an empty list is still written as []; otherwise the key would be
    // missing, and fromJson reads it.
    json["plugins"] = officialjson::OrderedJson::array();
    for (const auto& plugin : plugins) {
        officialjson::OrderedJson item;
        item["id"] = plugin.id;
        item["version"] = plugin.version;
        item["status"] = std::string(rawValue(plugin.status));
        item["components"] = plugin.components.toJson();
        item["requiresNewSession"] = plugin.requiresNewSession;
        json["plugins"].push_back(std::move(item));
    }
    return json;
}

PluginListSnapshot PluginListSnapshot::fromJson(const officialjson::Json& json) {
    using namespace officialjson;
    PluginListSnapshot snapshot{text(json, "schemaVersion"), {}};
    for (const auto& item : array(json, "plugins")) {
        // The braces fill Plugin by position, so their order must follow the member declarations.
        // They are evaluated left to right, so the first bad field decides which error is raised.
        snapshot.plugins.push_back({text(item, "id"), text(item, "version"), statusText(item, "status"),
                                    HostCompanionPackageComponents::fromJson(member(item, "components")),
                                    flag(item, "requiresNewSession")});
    }
    return snapshot;
}

officialjson::OrderedJson MarketplaceListSnapshot::toJson() const {
    officialjson::OrderedJson json;
    json["schemaVersion"] = schemaVersion;
    json["marketplaces"] = officialjson::OrderedJson::array();
    for (const auto& marketplace : marketplaces) {
        officialjson::OrderedJson item;
        item["id"] = marketplace.id;
        item["sourceKind"] = marketplace.sourceKind;
        item["status"] = std::string(rawValue(marketplace.status));
        json["marketplaces"].push_back(std::move(item));
    }
    return json;
}

MarketplaceListSnapshot MarketplaceListSnapshot::fromJson(const officialjson::Json& json) {
    using namespace officialjson;
    MarketplaceListSnapshot snapshot{text(json, "schemaVersion"), {}};
    for (const auto& item : array(json, "marketplaces")) {
        snapshot.marketplaces.push_back({text(item, "id"), text(item, "sourceKind"), statusText(item, "status")});
    }
    return snapshot;
}

officialjson::OrderedJson OfficialDoctorSnapshot::toJson() const {
    officialjson::OrderedJson json;
    json["schemaVersion"] = schemaVersion;
    // The overall status is stored on its own and not worked out from the checks; a report can say
    // "ok" and still hold a failed check, and both survive the round trip.
    json["status"] = std::string(rawValue(status));
    json["checks"] = officialjson::OrderedJson::array();
    for (const auto& check : checks) {
        officialjson::OrderedJson item;
        item["id"] = check.id;
        item["status"] = std::string(rawValue(check.status));
        item["summary"] = check.summary;
        json["checks"].push_back(std::move(item));
    }
    return json;
}

OfficialDoctorSnapshot OfficialDoctorSnapshot::fromJson(const officialjson::Json& json) {
    using namespace officialjson;
    OfficialDoctorSnapshot snapshot{text(json, "schemaVersion"), statusText(json, "status"), {}};
    for (const auto& item : array(json, "checks")) {
        snapshot.checks.push_back({text(item, "id"), statusText(item, "status"), text(item, "summary")});
    }
    return snapshot;
}

} // namespace tessory::hostcompanion
