#pragma once
// What the Codex command line reports of its plugin system, as the planning
// keeps it: the status words, the parser's limits, and the validated plugin
// list, marketplace list and doctor report. parse() refuses every document
// that is not exactly of the expected, fixture-shaped form, in layers (size;
// repeated semantic keys in the text; known keys, bounded arrays and clean
// strings over the generic tree; typed decoding; the schema string; per-
// entry rules), each refusal one OfficialInstallValidationError case.
// Nothing reads such documents at run time. Pure; any thread.

#include "CollaborationHostCompanion/planning/HostCompanionPackageIdentity.hpp"
#include "CollaborationHostCompanion/planning/OfficialInstallSafety.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::hostcompanion {

enum class OfficialInstallKnownStatus { installed, available, ok, failed, blocked, needsReview, unknown };
std::string_view rawValue(OfficialInstallKnownStatus status);
std::optional<OfficialInstallKnownStatus> knownStatusFromRaw(std::string_view raw);

struct OfficialInstallKnownStatuses {
    // Lower-cased, then: installed, failed, blocked, else needsReview.
    static OfficialInstallKnownStatus plugin(std::string_view word);
    // Lower-cased, then: ok, failed, blocked, else needsReview.
    static OfficialInstallKnownStatus doctor(std::string_view word);
    // Lower-cased, then: available, blocked, else unknown.
    static OfficialInstallKnownStatus marketplace(std::string_view word);
};

struct OfficialInstallJSONLimits {
    static constexpr std::int64_t maximumBytes = 32768;
    static constexpr std::int64_t maximumItems = 25;
    static constexpr std::int64_t maximumStringLength = 256;
};

struct PluginListSnapshot {
    struct Plugin {
        std::string id;
        std::string version;
        OfficialInstallKnownStatus status = OfficialInstallKnownStatus::unknown;
        HostCompanionPackageComponents components;
        bool requiresNewSession = false;
        friend bool operator==(const Plugin&, const Plugin&) = default;
    };
    std::string schemaVersion;
    std::vector<Plugin> plugins;

    static PluginListSnapshot parse(std::string_view data);
    officialjson::OrderedJson toJson() const;
    static PluginListSnapshot fromJson(const officialjson::Json& json);
    friend bool operator==(const PluginListSnapshot&, const PluginListSnapshot&) = default;
};

struct MarketplaceListSnapshot {
    struct Marketplace {
        std::string id;
        std::string sourceKind;
        OfficialInstallKnownStatus status = OfficialInstallKnownStatus::unknown;
        friend bool operator==(const Marketplace&, const Marketplace&) = default;
    };
    std::string schemaVersion;
    std::vector<Marketplace> marketplaces;

    static MarketplaceListSnapshot parse(std::string_view data);
    officialjson::OrderedJson toJson() const;
    static MarketplaceListSnapshot fromJson(const officialjson::Json& json);
    friend bool operator==(const MarketplaceListSnapshot&, const MarketplaceListSnapshot&) = default;
};

struct OfficialDoctorSnapshot {
    struct Check {
        std::string id;
        OfficialInstallKnownStatus status = OfficialInstallKnownStatus::unknown;
        std::string summary;
        friend bool operator==(const Check&, const Check&) = default;
    };
    std::string schemaVersion;
    OfficialInstallKnownStatus status = OfficialInstallKnownStatus::unknown;
    std::vector<Check> checks;

    static OfficialDoctorSnapshot parse(std::string_view data);
    officialjson::OrderedJson toJson() const;
    static OfficialDoctorSnapshot fromJson(const officialjson::Json& json);
    friend bool operator==(const OfficialDoctorSnapshot&, const OfficialDoctorSnapshot&) = default;
};

} // namespace tessory::hostcompanion
