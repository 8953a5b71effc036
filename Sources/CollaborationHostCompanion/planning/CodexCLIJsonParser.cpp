// The validating parser of the command line's three documents: the layers
// run in a fixed order and the first failing test decides the case.

#include "CollaborationHostCompanion/planning/CodexCLISnapshots.hpp"

#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/TextRegularExpression.hpp"

#include <array>
#include <functional>
#include <set>

namespace tessory::hostcompanion {

namespace {

using ParserCase = OfficialInstallValidationError::Case;
using ParserJson = officialjson::Json;
using Limits = OfficialInstallJSONLimits;

[[noreturn]] void refuseDocument(ParserCase errorCase) { throw OfficialInstallValidationError(errorCase); }

// Holds what differs between the three documents, so one pipeline can serve them all. The key sets
// are allow-lists: they reject extra keys but don't demand that any be present. isPluginList turns
// on the additional check of each item's components.
struct FixtureKind {
    const char* collectionKey;
    const char* schema;
    std::set<std::string> topKeys;
    std::set<std::string> itemKeys;
    bool isPluginList;
};

// The static local is built on first use, and the language makes that initialisation thread-safe.
// The same holds for the other kinds below.
const FixtureKind& pluginListKind() {
    static const FixtureKind kind{"plugins", "synthetic-plugin-list.v1", {"schemaVersion", "plugins"},
                                  {"id", "version", "status", "components", "requiresNewSession"}, true};
    return kind;
}

const FixtureKind& marketplaceListKind() {
    static const FixtureKind kind{"marketplaces", "synthetic-marketplace-list.v1", {"schemaVersion", "marketplaces"},
                                  {"id", "sourceKind", "status"}, false};
    return kind;
}

const FixtureKind& doctorReportKind() {
    static const FixtureKind kind{"checks", "synthetic-doctor.v1", {"schemaVersion", "status", "checks"},
                                  {"id", "status", "summary"}, false};
    return kind;
}

// Both spellings of a component are accepted, such as "includesSkills" and "skills".
const std::set<std::string>& componentKeys() {
    static const std::set<std::string> keys{"includesSkills", "includesTemplates", "includesHooks", "includesMCP",
                                            "includesApps",   "skills",            "templates",     "hooks",
                                            "mcp",            "apps"};
    return keys;
}

// The expected documents nest three objects deep; a bound far above that
// keeps the recursive walk's stack small whatever the input.
constexpr int kMaximumDepth = 32;

// The size limit is tested before any scanning or parsing, which bounds the work of the later
// layers. Empty input is malformed, not oversized.
void validateInput(std::string_view data) {
    if (static_cast<std::int64_t>(data.size()) > Limits::maximumBytes) refuseDocument(ParserCase::oversizedInput);
    if (data.empty()) refuseDocument(ParserCase::malformedJSON);
}

// Parsing can silently keep just one of several equal keys, so repeats are looked for in the raw
// text. {"plugins":[],"plugins" : []} gives two matches and is refused. "id" and "status" aren't
// in the list because they recur legitimately from item to item.
void rejectDuplicateSemanticKeys(std::string_view text) {
    for (const char* key : {"schemaVersion", "plugins", "marketplaces", "checks"}) {
        const platform::RegularExpression pattern(std::string(key) + "\"\\s*:");
        if (pattern.allMatches(text).size() > 1) refuseDocument(ParserCase::malformedJSON);
    }
}

// The length is counted in characters, not bytes. An empty string is refused with the same case as
// one that is too long. Line feeds are the one control character let through.
void validateStringValue(const std::string& value) {
    const auto count = OfficialInstallSafety::characters(value);
    if (count == 0 || static_cast<std::int64_t>(count) > Limits::maximumStringLength) refuseDocument(ParserCase::oversizedString);
    if (OfficialInstallSafety::holdsControlOtherThanLineFeed(value)) refuseDocument(ParserCase::unsafeValue);
    if (OfficialInstallSafety::containsForbiddenProjectionMarker(value)) refuseDocument(ParserCase::unsafeValue);
}

// Descends through nested objects only. An array is just measured, which is why validateStructure
// calls this separately for each element of the collection. Numbers, booleans and nulls pass. The
// object passed in has depth 0, so depth 32 is still accepted and 33 refused.
void validateJSONStringValues(const ParserJson& object, std::string_view context, int depth = 0) {
    if (depth > kMaximumDepth) refuseDocument(ParserCase::malformedJSON);
    static const platform::RegularExpression keyShape("^[A-Za-z][A-Za-z0-9_]*$");
    for (const auto& [key, value] : object.items()) {
        // A key is checked before its value and must start with a letter: "includesMCP" has the
        // right shape, "_id" and "9a" don't.
        if (OfficialInstallSafety::characters(key) > 80 || !keyShape.containsMatch(key) ||
            OfficialInstallSafety::containsForbiddenProjectionMarker(key)) {
            refuseDocument(ParserCase::unsafeValue);
        }
        if (value.is_string()) {
            validateStringValue(value.get<std::string>());
        } else if (value.is_array()) {
            if (static_cast<std::int64_t>(value.size()) > Limits::maximumItems) refuseDocument(ParserCase::oversizedCollection);
        } else if (value.is_object()) {
            validateJSONStringValues(value, context, depth + 1);
        }
    }
}

// The order of the tests decides which case is reported when a document has several faults. UTF-8
// comes first because the pattern search and the parser both read the data as text.
ParserJson validateStructure(std::string_view data, const FixtureKind& kind) {
    if (!platform::isValidUtf8(data)) refuseDocument(ParserCase::malformedJSON);
    rejectDuplicateSemanticKeys(data);
    ParserJson root;
    try {
        root = ParserJson::parse(data);
    } catch (const ParserJson::exception&) {
        refuseDocument(ParserCase::malformedJSON);
    }
    if (!root.is_object()) refuseDocument(ParserCase::malformedJSON);
    // Unknown keys are reported before a missing collection, so {"extra":1} is an unknownField and
    // {} is malformedJSON.
    for (const auto& [key, value] : root.items()) {
        if (!kind.topKeys.contains(key)) refuseDocument(ParserCase::unknownField);
    }
    const auto collection = root.find(kind.collectionKey);
    if (root.empty() || collection == root.end() || !collection->is_array()) refuseDocument(ParserCase::malformedJSON);
    // All elements are checked for being objects before the array's length, so an overlong array
    // that also holds a number is reported as malformed, not oversized.
    for (const auto& element : *collection) {
        if (!element.is_object()) refuseDocument(ParserCase::malformedJSON);
    }
    if (static_cast<std::int64_t>(collection->size()) > Limits::maximumItems) refuseDocument(ParserCase::oversizedCollection);
    for (const auto& element : *collection) {
        for (const auto& [key, value] : element.items()) {
            if (!kind.itemKeys.contains(key)) refuseDocument(ParserCase::unknownField);
        }
        validateJSONStringValues(element, kind.collectionKey);
        // Only the plugin list has nested components. They must be an object whose values are all
        // booleans, and an empty object is accepted.
        if (kind.isPluginList) {
            const auto components = element.find("components");
            if (element.empty() || components == element.end() || !components->is_object()) {
                refuseDocument(ParserCase::malformedJSON);
            }
            for (const auto& [key, value] : components->items()) {
                if (!componentKeys().contains(key)) refuseDocument(ParserCase::unknownField);
                if (!value.is_boolean()) refuseDocument(ParserCase::malformedJSON);
            }
        }
    }
    // The top level is walked after the items, so a bad string inside an item is reported ahead of
    // a bad schemaVersion.
    validateJSONStringValues(root, "top");
    return root;
}

// Runs the layers in order: input limits, structure, decoding, schema, then the values. decodeRaw
// copies fields without judging them, and transform runs only for a matching schema. Validation
// errors thrown by a layer pass through unchanged; only decoding errors are turned into
// malformedJSON.
template <typename Snapshot>
Snapshot runPipeline(std::string_view data, const FixtureKind& kind,
                     const std::function<Snapshot(const ParserJson&)>& decodeRaw,
                     const std::function<Snapshot(Snapshot)>& transform) {
    validateInput(data);
    const auto root = validateStructure(data, kind);
    Snapshot raw;
    try {
        raw = decodeRaw(root);
    } catch (const OfficialInstallDecodingError&) {
        refuseDocument(ParserCase::malformedJSON);
    }
    // The schema is compared after decoding, so a document with another schema and a field that
    // can't be decoded is reported as malformed.
    if (raw.schemaVersion != kind.schema) refuseDocument(ParserCase::schemaMismatch);
    return transform(std::move(raw));
}

// The accepted characters include those of version ranges, so "^1.2.3" and ">=1.0" pass. "1.2..3"
// fails on its double dot, and an empty version fails the pattern.
void validatePluginVersion(const std::string& version) {
    static const platform::RegularExpression shape("^[A-Za-z0-9.*+~^<>=\\-/]+$");
    if (OfficialInstallSafety::characters(version) > 64 || !shape.containsMatch(version) ||
        version.find("..") != std::string::npos) {
        refuseDocument(ParserCase::unsafeValue);
    }
}


} // namespace

// The status text has no place in the snapshot, so the decoding step keeps it in words, at the
// same index as its plugin, and the second step translates it. Both lambdas run before parse
// returns, so capturing the local by reference holds.
PluginListSnapshot PluginListSnapshot::parse(std::string_view data) {
    std::vector<std::string> words;
    return runPipeline<PluginListSnapshot>(
        data, pluginListKind(),
        [&words](const ParserJson& root) {
            using namespace officialjson;
            PluginListSnapshot raw{text(root, "schemaVersion"), {}};
            for (const auto& item : array(root, "plugins")) {
                // If a later field of this item fails to decode, words is one entry longer than
                // plugins, but the whole parse ends there and the lists aren't used.
                words.push_back(text(item, "status"));
                raw.plugins.push_back({text(item, "id"), text(item, "version"), OfficialInstallKnownStatus::unknown,
                                       HostCompanionPackageComponents::fromJson(member(item, "components")),
                                       flag(item, "requiresNewSession")});
            }
            return raw;
        },
        [&words](PluginListSnapshot snapshot) {
            for (std::size_t index = 0; index < snapshot.plugins.size(); ++index) {
                auto& plugin = snapshot.plugins[index];
                OfficialInstallSafety::validateIdentifier(plugin.id);
                validatePluginVersion(plugin.version);
                // Translation waits until here so that a foreign schema is refused before its
                // status words are interpreted.
                plugin.status = OfficialInstallKnownStatuses::plugin(words[index]);
            }
            return snapshot;
        });
}

// Works like the plugin list, with words and marketplaces filled in step. The source kind must
// meet the same identifier rule as the id.
MarketplaceListSnapshot MarketplaceListSnapshot::parse(std::string_view data) {
    std::vector<std::string> words;
    return runPipeline<MarketplaceListSnapshot>(
        data, marketplaceListKind(),
        [&words](const ParserJson& root) {
            using namespace officialjson;
            MarketplaceListSnapshot raw{text(root, "schemaVersion"), {}};
            for (const auto& item : array(root, "marketplaces")) {
                words.push_back(text(item, "status"));
                raw.marketplaces.push_back({text(item, "id"), text(item, "sourceKind"), OfficialInstallKnownStatus::unknown});
            }
            return raw;
        },
        [&words](MarketplaceListSnapshot snapshot) {
            for (std::size_t index = 0; index < snapshot.marketplaces.size(); ++index) {
                auto& marketplace = snapshot.marketplaces[index];
                OfficialInstallSafety::validateIdentifier(marketplace.id);
                OfficialInstallSafety::validateIdentifier(marketplace.sourceKind);
                marketplace.status = OfficialInstallKnownStatuses::marketplace(words[index]);
            }
            return snapshot;
        });
}

// This document has a status of its own besides one per check. The overall word is kept apart from
// words, so the indexes of words still match those of checks.
OfficialDoctorSnapshot OfficialDoctorSnapshot::parse(std::string_view data) {
    std::vector<std::string> words;
    std::string overall;
    return runPipeline<OfficialDoctorSnapshot>(
        data, doctorReportKind(),
        [&](const ParserJson& root) {
            using namespace officialjson;
            OfficialDoctorSnapshot raw{text(root, "schemaVersion"), OfficialInstallKnownStatus::unknown, {}};
            overall = text(root, "status");
            for (const auto& item : array(root, "checks")) {
                words.push_back(text(item, "status"));
                raw.checks.push_back({text(item, "id"), OfficialInstallKnownStatus::unknown, text(item, "summary")});
            }
            return raw;
        },
        [&](OfficialDoctorSnapshot snapshot) {
            snapshot.status = OfficialInstallKnownStatuses::doctor(overall);
            for (std::size_t index = 0; index < snapshot.checks.size(); ++index) {
                auto& check = snapshot.checks[index];
                OfficialInstallSafety::validateIdentifier(check.id);
                // The summary is free text, so it gets the general string rule, which allows
                // spaces and line feeds within the length limit, not the identifier rule used for
                // the id.
                validateStringValue(check.summary);
                check.status = OfficialInstallKnownStatuses::doctor(words[index]);
            }
            return snapshot;
        });
}

} // namespace tessory::hostcompanion
