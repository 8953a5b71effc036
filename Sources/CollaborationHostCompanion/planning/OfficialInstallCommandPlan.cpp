/*
 * Turns an install source or a command action into a checked argument list with its metadata, and
 * reads such a record back from JSON. Sources come from factories that validate before they build,
 * or are decoded unchecked and then go through validatedForCommandPlan. Both preview and the
 * plan's fromJson end in customPreview, which compares the argument list with the action's
 * defaultArgv before it fills a plan, so defaultArgv alone decides which arguments a plan can
 * carry. Refusals go through refusePlan, and apart from constant tables nothing is shared between
 * calls.
 */
#include "CollaborationHostCompanion/planning/OfficialInstallCommandPlan.hpp"

#include <algorithm>
#include <array>
#include <set>

namespace tessory::hostcompanion {

namespace {

using PlanCase = OfficialInstallValidationError::Case;
using Kind = OfficialInstallSource::Kind;
using Action = OfficialInstallCommandAction::Case;

// Being noreturn lets functions with a result, such as zipArchive or decode, end in this call
// without a return statement.
[[noreturn]] void refusePlan(PlanCase errorCase) { throw OfficialInstallValidationError(errorCase); }

// Indexed by the enumerator's value, so the order must be that of Kind: git is 5 and npm is 6.
// rawValue and sourceKindFromRaw both rely on it, and a kind inserted in only one place would
// shift the names after it.
constexpr std::array<std::string_view, 7> kKinds{"curated_marketplace",      "repo_marketplace", "legacy_marketplace",
                                                 "personal_marketplace",     "local_source_path_fixture", "git",
                                                 "npm"};
// Same rule as kKinds, here in the order of Case: plugin_add is 0 and doctor_json is 7. The plan's
// fromJson compares against these texts as literals of its own, so a renamed action has to change
// there too.
constexpr std::array<std::string_view, 8> kActionNames{"plugin_add",        "plugin_remove",      "marketplace_add",
                                                       "marketplace_remove", "marketplace_upgrade", "plugin_list_json",
                                                       "marketplace_list_json", "doctor_json"};

// Common builder of the five kinds that consist of a name alone. The identifier is checked before
// anything is built, and the git and npm fields stay empty, as validatedForCommandPlan demands of
// these kinds.
OfficialInstallSource namedSource(Kind kind, std::string_view identifier) {
    OfficialInstallSafety::validateIdentifier(identifier);
    OfficialInstallSource source;
    source.kind = kind;
    source.identifier = std::string(identifier);
    source.isSupported = true;
    return source;
}

// The actions whose payload is a string. customPreview calls std::get<std::string> on the strength
// of this answer, so an action listed here must be built with withTarget.
bool hasTargetPayload(Action action) {
    return action == Action::pluginRemove || action == Action::marketplaceAdd || action == Action::marketplaceRemove ||
        action == Action::marketplaceUpgrade;
}

// The command line installs and removes a plugin named by a selector,
// PLUGIN@MARKETPLACE: the plugin's name of ASCII letters, digits, ".", "_"
// and "-" (not ending in "."), the marketplace's without ".". Any other
// argument is refused by it before it does anything.
bool isPluginSelector(std::string_view selector) {
    // Exactly one "@" is accepted. "notes.v2@team-a" splits into "notes.v2" and "team-a", while
    // "a@b@c" fails on the second search. With "@" as the last character that search starts at the
    // end and finds nothing, and the empty marketplace name is refused below.
    const auto at = selector.find('@');
    if (at == std::string_view::npos || selector.find('@', at + 1) != std::string_view::npos) return false;
    const auto plugin = selector.substr(0, at);
    const auto marketplace = selector.substr(at + 1);
    // Explicit ranges instead of isalnum keep the answer independent of the locale, and bytes
    // outside ASCII match none of them. The empty test is needed because all_of is true for an
    // empty name.
    const auto allowed = [](std::string_view name, bool dots) {
        return !name.empty() && std::ranges::all_of(name, [dots](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                (dots && c == '.');
        });
    };
    return allowed(plugin, true) && !plugin.ends_with('.') && allowed(marketplace, false);
}

// A plugin comes from a marketplace only: a git repository is added as a
// marketplace first, and an npm package the command line cannot install.
void validatePluginAdd(const OfficialInstallSource& source) {
    // Tested before the selector because the identifiers of these kinds start with "git:" or
    // "npm:", and the colon would fail the selector test anyway. The order makes the caller see
    // unsupportedSource rather than invalidCommandPlan.
    if (source.kind == Kind::git || source.kind == Kind::npm) refusePlan(PlanCase::unsupportedSource);
    if (!isPluginSelector(source.identifier)) refusePlan(PlanCase::invalidCommandPlan);
}

// The longest command, such as plugin marketplace add TARGET, has four elements, hence the upper
// bound. A longer command in defaultArgv would need a higher bound here.
void validateArgv(const std::vector<std::string>& argv, const OfficialInstallCommandAction& action) {
    if (argv.empty() || argv.size() > 4) refusePlan(PlanCase::invalidCommandPlan);
    for (const auto& element : argv) OfficialInstallSafety::validateArgvComponent(element);
    // The whole vector must match, in order and length. A caller of customPreview can therefore
    // confirm the argument list but not vary it, for example by appending a flag.
    if (argv != action.defaultArgv()) refusePlan(PlanCase::invalidCommandPlan);
}

} // namespace

std::string_view rawValue(Kind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

// Exact, case-sensitive match; the position found is the enumerator's value. An unknown text gives
// nullopt, which enumeration() turns into a decoding error.
std::optional<Kind> sourceKindFromRaw(std::string_view raw) {
    for (std::size_t index = 0; index < kKinds.size(); ++index) {
        if (kKinds[index] == raw) return static_cast<Kind>(index);
    }
    return std::nullopt;
}

OfficialInstallSource OfficialInstallSource::curatedMarketplace(std::string_view identifier) {
    return namedSource(Kind::curatedMarketplace, identifier);
}
OfficialInstallSource OfficialInstallSource::repoMarketplace(std::string_view identifier) {
    return namedSource(Kind::repoMarketplace, identifier);
}
OfficialInstallSource OfficialInstallSource::legacyMarketplace(std::string_view identifier) {
    return namedSource(Kind::legacyMarketplace, identifier);
}
OfficialInstallSource OfficialInstallSource::personalMarketplace(std::string_view identifier) {
    return namedSource(Kind::personalMarketplace, identifier);
}
// The label is held to the identifier rule like the other named kinds and is not resolved as a
// path. To be used in a plugin_add plan it must also be a selector.
OfficialInstallSource OfficialInstallSource::localSourcePathFixture(std::string_view label) {
    return namedSource(Kind::localSourcePathFixture, label);
}

// Every part given is validated before the source is built, so a failure leaves no half-filled
// value. An absent part is skipped, whereas an empty string counts as given and is validated.
OfficialInstallSource OfficialInstallSource::git(std::string_view url, std::optional<std::string> subdirectory,
                                                 std::optional<std::string> ref, std::optional<std::string> sha) {
    OfficialInstallSafety::validateGitURL(url);
    if (subdirectory) OfficialInstallSafety::validateRelativeComponent(*subdirectory);
    if (ref) OfficialInstallSafety::validateRef(*ref);
    if (sha) OfficialInstallSafety::validateHexDigest(*sha);
    OfficialInstallSource source;
    source.kind = Kind::git;
    // The identifier repeats the URL but not the subdirectory, ref or sha. Two sources of one
    // repository at different refs share it and differ only under operator==.
    // validatedForCommandPlan rebuilds this text, so the prefix must stay the same in both.
    source.identifier = "git:" + std::string(url);
    source.gitURL = std::string(url);
    source.subdirectory = std::move(subdirectory);
    source.ref = std::move(ref);
    source.sha = std::move(sha);
    source.isSupported = true;
    return source;
}

OfficialInstallSource OfficialInstallSource::npm(std::string_view package, std::string_view version) {
    OfficialInstallSafety::validateNPMPackage(package);
    OfficialInstallSafety::validateVersion(version);
    OfficialInstallSource source;
    source.kind = Kind::npm;
    source.identifier = "npm:" + std::string(package) + "@" + std::string(version);
    source.npmPackage = std::string(package);
    source.npmVersion = std::string(version);
    source.isSupported = true;
    return source;
}

// The label is not read, so the refusal is the same whatever is passed.
OfficialInstallSource OfficialInstallSource::zipArchive(std::string_view) { refusePlan(PlanCase::unsupportedSource); }
OfficialInstallSource OfficialInstallSource::unknown(std::string_view) { refusePlan(PlanCase::unsupportedSource); }

// The fields are public and fromJson checks only their types, so a source may be inconsistent when
// it arrives here. This repeats the factories' checks, adds the agreement between kind, identifier
// and optional fields, and returns an unchanged copy.
OfficialInstallSource OfficialInstallSource::validatedForCommandPlan() const {
    // isSupported starts as false, so a default-constructed source is refused here until a factory
    // or a decoded document sets it.
    if (!isSupported) refusePlan(PlanCase::unsupportedSource);
    // These test presence, not content: an optional holding an empty string still counts as set
    // and is refused for a kind it does not belong to.
    const bool anyGit = gitURL || subdirectory || ref || sha;
    const bool anyNpm = npmPackage || npmVersion;
    switch (kind) {
    case Kind::git:
        // The presence test comes first because the comparison dereferences gitURL. A mismatch
        // between identifier and URL is refused, so the record cannot name one repository and
        // carry another.
        if (!gitURL || identifier != "git:" + *gitURL || anyNpm) refusePlan(PlanCase::unsupportedSource);
        OfficialInstallSafety::validateGitURL(*gitURL);
        if (subdirectory) OfficialInstallSafety::validateRelativeComponent(*subdirectory);
        if (ref) OfficialInstallSafety::validateRef(*ref);
        if (sha) OfficialInstallSafety::validateHexDigest(*sha);
        break;
    case Kind::npm:
        // Both parts must be present before they are dereferenced to rebuild the identifier. A
        // version without a package, or the reverse, is refused.
        if (!npmPackage || !npmVersion || identifier != "npm:" + *npmPackage + "@" + *npmVersion || anyGit) {
            refusePlan(PlanCase::unsupportedSource);
        }
        OfficialInstallSafety::validateNPMPackage(*npmPackage);
        OfficialInstallSafety::validateVersion(*npmVersion);
        break;
    // The five named kinds. A kind added to the enumeration falls in here too, and would be
    // refused if it used the git or npm fields.
    default:
        OfficialInstallSafety::validateIdentifier(identifier);
        if (anyGit || anyNpm) refusePlan(PlanCase::unsupportedSource);
    }
    return *this;
}

officialjson::OrderedJson OfficialInstallSource::toJson() const {
    officialjson::OrderedJson json;
    json["kind"] = std::string(rawValue(kind));
    json["identifier"] = identifier;
    // Pointers to the members avoid copying the strings. In the loop, one dereference reaches the
    // optional and the second its text; an empty optional leaves its key out instead of writing
    // null.
    const std::pair<const char*, const std::optional<std::string>*> optionals[] = {
        {"gitURL", &gitURL}, {"subdirectory", &subdirectory}, {"ref", &ref},
        {"sha", &sha},       {"npmPackage", &npmPackage},     {"npmVersion", &npmVersion}};
    for (const auto& [key, value] : optionals) {
        if (*value) json[key] = **value;
    }
    json["isSupported"] = isSupported;
    return json;
}

OfficialInstallSource OfficialInstallSource::fromJson(const officialjson::Json& json) {
    using namespace officialjson;
    OfficialInstallSource source;
    source.kind = enumeration<Kind>(json, "kind", sourceKindFromRaw);
    source.identifier = text(json, "identifier");
    // Absent and null both read as nullopt, which member() would refuse. A value of another type
    // still throws, so a number in "ref" is not taken for a missing ref.
    const auto optionalText = [&json](const char* key) -> std::optional<std::string> {
        const auto found = json.find(key);
        if (found == json.end() || found->is_null()) return std::nullopt;
        if (!found->is_string()) throw OfficialInstallDecodingError(std::string("not a string: ") + key);
        return found->get<std::string>();
    };
    source.gitURL = optionalText("gitURL");
    source.subdirectory = optionalText("subdirectory");
    source.ref = optionalText("ref");
    source.sha = optionalText("sha");
    source.npmPackage = optionalText("npmPackage");
    source.npmVersion = optionalText("npmVersion");
    source.isSupported = flag(json, "isSupported");
    return source;
}

std::vector<std::string> OfficialInstallCommandAction::defaultArgv() const {
    // A payload that is not a string gives an empty argument instead of an exception, so a list
    // can be built for any action; judging it is left to validateArgv and customPreview.
    const auto target = [this] { return std::holds_alternative<std::string>(payload) ? std::get<std::string>(payload) : std::string(); };
    switch (action) {
    case Case::pluginAdd:
        return {"plugin", "add",
                std::holds_alternative<OfficialInstallSource>(payload) ? std::get<OfficialInstallSource>(payload).identifier
                                                                      : std::string()};
    case Case::pluginRemove: return {"plugin", "remove", target()};
    // The command line keeps its marketplace commands below "plugin": a plan
    // of "codex marketplace …" could never run.
    case Case::marketplaceAdd: return {"plugin", "marketplace", "add", target()};
    case Case::marketplaceRemove: return {"plugin", "marketplace", "remove", target()};
    case Case::marketplaceUpgrade: return {"plugin", "marketplace", "upgrade", target()};
    case Case::pluginListJSON: return {"plugin", "list", "--json"};
    case Case::marketplaceListJSON: return {"plugin", "marketplace", "list", "--json"};
    case Case::doctorJSON: return {"doctor", "--json"};
    }
    // Reached only by a value outside the enumeration. validateArgv refuses the empty list.
    return {};
}

std::string_view OfficialInstallCommandAction::actionName() const { return kActionNames[static_cast<std::size_t>(action)]; }

// The list trivially equals the default here, but going through customPreview still runs the check
// of each argument and of the payload.
OfficialInstallCommandPlan OfficialInstallCommandPlan::preview(const OfficialInstallCommandAction& action) {
    return customPreview(action, action.defaultArgv());
}

// For pluginRemove with "notes@team" the list must be plugin, remove, notes@team; the plan then
// has that text as its target and no source. The payload must hold the alternative that belongs to
// the action, since std::get throws on another one.
OfficialInstallCommandPlan OfficialInstallCommandPlan::customPreview(const OfficialInstallCommandAction& action,
                                                                     const std::vector<std::string>& argv) {
    validateArgv(argv, action);
    OfficialInstallCommandPlan plan;
    if (action.action == Action::pluginAdd) {
        plan.source = std::get<OfficialInstallSource>(action.payload).validatedForCommandPlan();
        validatePluginAdd(*plan.source);
    } else if (hasTargetPayload(action.action)) {
        const auto& target = std::get<std::string>(action.payload);
        OfficialInstallSafety::validateIdentifier(target);
        // Only plugin removal needs a selector. The marketplace actions also carry a target, but
        // for them the identifier check is enough.
        if (action.action == Action::pluginRemove && !isPluginSelector(target)) refusePlan(PlanCase::invalidCommandPlan);
        plan.target = target;
    }
    plan.schemaVersion = std::string(currentSchemaVersion);
    plan.actionName = std::string(action.actionName());
    plan.executableLabel = "codex";
    plan.argv = argv;
    plan.safeSummary = std::string(defaultSummary);
    return plan;
}

// A key written here must also be in the key set of fromJson, which would otherwise refuse the
// plan's own output as unknownField.
officialjson::OrderedJson OfficialInstallCommandPlan::toJson() const {
    officialjson::OrderedJson json;
    json["schemaVersion"] = schemaVersion;
    json["actionName"] = actionName;
    json["executableLabel"] = executableLabel;
    json["argv"] = argv;
    if (source) json["source"] = source->toJson();
    if (target) json["target"] = *target;
    // Written as an explicit null, unlike source and target, which are left out when empty.
    json["shellString"] = nullptr;
    json["willExecute"] = willExecute;
    json["wouldWriteRealCodex"] = wouldWriteRealCodex;
    json["requiresUserVisibleController"] = requiresUserVisibleController;
    json["safeSummary"] = safeSummary;
    return json;
}

OfficialInstallCommandPlan OfficialInstallCommandPlan::decode(std::string_view bytes) {
    officialjson::Json json;
    // Only the parse is guarded, so errors raised by fromJson keep their own case.
    try {
        json = officialjson::Json::parse(bytes);
    } catch (const officialjson::Json::exception&) {
        refusePlan(PlanCase::malformedJSON);
    }
    return fromJson(json);
}

// Reads the document, derives the action from its name and payload, and then builds a fresh plan
// instead of copying fields over. Only the summary is carried across as written.
OfficialInstallCommandPlan OfficialInstallCommandPlan::fromJson(const officialjson::Json& json) {
    static const std::set<std::string> keys{"schemaVersion", "actionName", "executableLabel", "argv",
                                            "source",        "target",     "shellString",     "willExecute",
                                            "wouldWriteRealCodex", "requiresUserVisibleController", "safeSummary"};
    try {
        // Must precede the key loop: items() on an array yields its indexes as keys, so [1] would
        // be reported as unknownField instead of malformedJSON.
        if (!json.is_object()) refusePlan(PlanCase::malformedJSON);
        for (const auto& [key, value] : json.items()) {
            if (!keys.contains(key)) refusePlan(PlanCase::unknownField);
        }
        using namespace officialjson;
        const auto schema = text(json, "schemaVersion");
        const auto name = text(json, "actionName");
        const auto label = text(json, "executableLabel");
        const auto argv = texts(json, "argv");
        std::optional<OfficialInstallSource> source;
        if (const auto found = json.find("source"); found != json.end() && !found->is_null()) {
            source = OfficialInstallSource::fromJson(*found);
        }
        std::optional<std::string> target;
        std::optional<std::string> summary;
        // Both keys are optional texts with the same rule: absent or null leaves the optional
        // empty, another type is malformed.
        for (auto [key, into] : {std::pair{"target", &target}, std::pair{"safeSummary", &summary}}) {
            const auto found = json.find(key);
            if (found == json.end() || found->is_null()) continue;
            if (!found->is_string()) refusePlan(PlanCase::malformedJSON);
            *into = found->get<std::string>();
        }
        const auto safeSummary = summary.value_or(std::string(defaultSummary));
        // The summary is free text that is not compared with a derived value, so this check is
        // what limits its content.
        OfficialInstallSafety::validatePublicValue(safeSummary);

        if (schema != currentSchemaVersion || label != "codex") refusePlan(PlanCase::invalidCommandPlan);
        OfficialInstallCommandAction action;
        if (name == "plugin_list_json" || name == "marketplace_list_json" || name == "doctor_json") {
            // Each group of actions fixes which payload may be present. A surplus one is refused
            // rather than dropped, so no part of the document is silently ignored.
            if (source || target) refusePlan(PlanCase::invalidCommandPlan);
            action = OfficialInstallCommandAction::withoutPayload(name == "plugin_list_json"        ? Action::pluginListJSON
                                                                  : name == "marketplace_list_json" ? Action::marketplaceListJSON
                                                                                                    : Action::doctorJSON);
        } else if (name == "plugin_add") {
            if (!source || target) refusePlan(PlanCase::invalidCommandPlan);
            // Validated before the action exists, so a bad source is reported as such and not as a
            // mismatch of the argument list. customPreview adds the selector test.
            action = OfficialInstallCommandAction::pluginAdd(source->validatedForCommandPlan());
        } else if (name == "plugin_remove" || name == "marketplace_add" || name == "marketplace_remove" ||
                   name == "marketplace_upgrade") {
            if (source || !target) refusePlan(PlanCase::invalidCommandPlan);
            OfficialInstallSafety::validateIdentifier(*target);
            const auto which = name == "plugin_remove"     ? Action::pluginRemove
                               : name == "marketplace_add" ? Action::marketplaceAdd
                               : name == "marketplace_remove" ? Action::marketplaceRemove
                                                              : Action::marketplaceUpgrade;
            action = OfficialInstallCommandAction::withTarget(which, *target);
        } else {
            refusePlan(PlanCase::invalidCommandPlan);
        }
        // Compares the document's own list with the derived one. For marketplace_add with target
        // "team" it must be plugin, marketplace, add, team; a list naming another target is
        // refused.
        validateArgv(argv, action);
        auto plan = customPreview(action, action.defaultArgv());
        plan.safeSummary = safeSummary;
        return plan;
    } catch (const OfficialInstallDecodingError&) {
        // Wrong types and missing keys, including those inside the nested source, arrive as
        // decoding errors and leave as the plan's own error type.
        refusePlan(PlanCase::malformedJSON);
    }
}

} // namespace tessory::hostcompanion
