/*
 * Builds the records that accompany a command plan (consent, checks afterwards, removal and
 * reinstall, and a read-only summary) and converts them to and from JSON. Constructors derive the
 * fields from a package identity, a source and snapshots, and take over a finished command plan by
 * move. The decoders restore what the document says without deriving it again, so a decoded record
 * is not proof that it fits its package. The nested command plan is the exception: its own
 * fromJson validates it fully and throws a different error type.
 */
#include "CollaborationHostCompanion/planning/OfficialInstallPlans.hpp"

namespace tessory::hostcompanion {

// Gives one text for equal content whatever the order of insertion: {"b":1,"a":2} becomes
// {"a":2,"b":1}. Arrays keep their order, so lists that differ only in order still give different
// texts. The output is compact, and dump() throws on strings that are not valid UTF-8.
std::string officialInstallStable(const officialjson::OrderedJson& json) {
    // The unordered form keeps its keys sorted at every level; the writer
    // never escapes "/".
    return officialjson::Json::parse(json.dump()).dump();
}

namespace {

// Reads a required whole number. A value written as 3.0 is a floating-point number to the parser
// and is refused; a negative one passes, as only the type and the range are checked.
std::int64_t countOf(const officialjson::Json& json, const char* key) {
    const auto& value = officialjson::member(json, key);
    if (!value.is_number_integer()) throw OfficialInstallDecodingError(std::string("not an integer: ") + key);
    // The parser stores non-negative integers as unsigned, so 9223372036854775808, one above
    // INT64_MAX, would turn negative in the conversion below. The unsigned test must come first,
    // because -1 read as uint64_t would look like a huge value.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        throw OfficialInstallDecodingError(std::string("out of range: ") + key);
    }
    return value.get<std::int64_t>();
}

// The records here store the kind under "sourceKind", while a source itself uses "kind"; the
// accepted texts are the same.
OfficialInstallSource::Kind kindOf(const officialjson::Json& json) {
    return officialjson::enumeration<OfficialInstallSource::Kind>(json, "sourceKind", sourceKindFromRaw);
}

} // namespace

// The source supplies only its kind and is not compared with the one inside the plan, so the
// caller must pass two that belong together.
UserVisibleConsentPlan::UserVisibleConsentPlan(const HostCompanionPackageIdentity& package,
                                               const OfficialInstallSource& source, OfficialInstallCommandPlan plan)
    : schemaVersion("user-visible-consent-plan.v1"), packageID(package.packageID),
      packageVersion(package.semanticVersion), sourceKind(source.kind),
      requiresSeparateConsent(package.components.requiresSeparateConsent()), commandPlan(std::move(plan)) {
    const auto& components = package.components;
    // The order of this table is the order of visibleChanges. The last entry holds for every
    // package, so the list is never empty: a package with skills and hooks gives skills,
    // hooks_require_separate_consent, skills_tools_require_new_session.
    const std::pair<bool, const char*> codes[] = {{components.includesSkills, "skills"},
                                                  {components.includesTemplates, "templates"},
                                                  {components.includesHooks, "hooks_require_separate_consent"},
                                                  {components.includesMCP, "mcp_requires_separate_consent"},
                                                  {components.includesApps, "apps_require_separate_consent"},
                                                  {true, "skills_tools_require_new_session"}};
    for (const auto& [holds, code] : codes) {
        if (holds) visibleChanges.emplace_back(code);
    }
}

officialjson::OrderedJson UserVisibleConsentPlan::toJson() const {
    officialjson::OrderedJson json;
    json["schemaVersion"] = schemaVersion;
    json["packageID"] = packageID;
    json["packageVersion"] = packageVersion;
    json["sourceKind"] = std::string(rawValue(sourceKind));
    json["visibleChanges"] = visibleChanges;
    json["requiresSeparateConsent"] = requiresSeparateConsent;
    json["requiresNewSession"] = requiresNewSession;
    json["hiddenConsent"] = hiddenConsent;
    json["commandPlan"] = commandPlan.toJson();
    return json;
}

// visibleChanges and requiresSeparateConsent are read independently and not checked against each
// other, and schemaVersion may be any text. A caller that depends on them has to compare them
// itself.
UserVisibleConsentPlan UserVisibleConsentPlan::fromJson(const officialjson::Json& json) {
    using namespace officialjson;
    UserVisibleConsentPlan plan;
    plan.schemaVersion = text(json, "schemaVersion");
    plan.packageID = text(json, "packageID");
    plan.packageVersion = text(json, "packageVersion");
    plan.sourceKind = kindOf(json);
    plan.visibleChanges = texts(json, "visibleChanges");
    plan.requiresSeparateConsent = flag(json, "requiresSeparateConsent");
    plan.requiresNewSession = flag(json, "requiresNewSession");
    plan.hiddenConsent = flag(json, "hiddenConsent");
    // Unlike the reads above, this one refuses unknown keys and inconsistent values, and reports
    // them as OfficialInstallValidationError. Only a missing or null "commandPlan" is a decoding
    // error here, so callers must expect both types.
    plan.commandPlan = OfficialInstallCommandPlan::fromJson(member(json, "commandPlan"));
    return plan;
}

PostflightDoctorPlan PostflightDoctorPlan::futureReadOnlyChecks(const HostCompanionPackageIdentity& package) {
    // Filled by position, in the order of the fields. The two final values are claimsExecuted and
    // claimsSuccess: the plan names checks for later and claims neither that they ran nor that
    // they passed.
    return {"postflight-doctor-plan.v1",
            package.packageID,
            {"future_plugin_list_visibility", "future_skill_visibility_after_new_session", "future_doctor_read_only_status"},
            false,
            false};
}

officialjson::OrderedJson PostflightDoctorPlan::toJson() const {
    officialjson::OrderedJson json;
    json["schemaVersion"] = schemaVersion;
    json["packageID"] = packageID;
    json["checks"] = checks;
    json["claimsExecuted"] = claimsExecuted;
    json["claimsSuccess"] = claimsSuccess;
    return json;
}

PostflightDoctorPlan PostflightDoctorPlan::fromJson(const officialjson::Json& json) {
    using namespace officialjson;
    // Also by position; the two flags have the same type, so swapping them would compile
    // unnoticed. Braces evaluate from left to right, so with several bad keys the first in this
    // order is the one reported.
    return {text(json, "schemaVersion"), text(json, "packageID"), texts(json, "checks"), flag(json, "claimsExecuted"),
            flag(json, "claimsSuccess")};
}

// The package contributes its ID alone; the operation name and the three steps, in the order
// remove, reinstall, check, are the same for every package.
OfficialRemoveReinstallPlan::OfficialRemoveReinstallPlan(const HostCompanionPackageIdentity& package)
    : schemaVersion("official-remove-reinstall-plan.v1"), packageID(package.packageID),
      operationName("official_remove_reinstall_doctor"),
      steps{"official_remove_preview", "official_reinstall_preview", "postflight_doctor_preview"} {}

officialjson::OrderedJson OfficialRemoveReinstallPlan::toJson() const {
    officialjson::OrderedJson json;
    json["schemaVersion"] = schemaVersion;
    json["packageID"] = packageID;
    json["operationName"] = operationName;
    json["rollbackSupported"] = rollbackSupported;
    json["steps"] = steps;
    json["willExecute"] = willExecute;
    return json;
}

// Reads the four values that the constructor sets. rollbackSupported and willExecute are written
// by toJson but not taken from the document.
OfficialRemoveReinstallPlan OfficialRemoveReinstallPlan::fromJson(const officialjson::Json& json) {
    using namespace officialjson;
    OfficialRemoveReinstallPlan plan;
    plan.schemaVersion = text(json, "schemaVersion");
    plan.packageID = text(json, "packageID");
    plan.operationName = text(json, "operationName");
    plan.steps = texts(json, "steps");
    return plan;
}

// "blocked" is the only text with a state; anything else, including another spelling or case,
// gives nullopt.
std::optional<OfficialInstallRealInstallState> realInstallStateFromRaw(std::string_view raw) {
    if (raw == "blocked") return OfficialInstallRealInstallState::blocked;
    return std::nullopt;
}

// Reduces the snapshots to two counts and a status and keeps none of their entries. The counts are
// taken once, so later changes to a snapshot do not show in the projection.
OfficialInstallReadOnlyProjection::OfficialInstallReadOnlyProjection(
    const HostCompanionPackageIdentity& identity, const OfficialInstallSource& source, OfficialInstallCommandPlan plan,
    const PluginListSnapshot& pluginList, const MarketplaceListSnapshot& marketplaceList,
    const OfficialDoctorSnapshot& doctor)
    : schemaVersion("official-install-read-only-projection.v1"), package(identity), sourceKind(source.kind),
      commandPlan(std::move(plan)), pluginCount(static_cast<std::int64_t>(pluginList.plugins.size())),
      marketplaceCount(static_cast<std::int64_t>(marketplaceList.marketplaces.size())), doctorStatus(doctor.status) {}

officialjson::OrderedJson OfficialInstallReadOnlyProjection::toJson() const {
    officialjson::OrderedJson json;
    json["schemaVersion"] = schemaVersion;
    json["syntheticFixture"] = syntheticFixture;
    // A literal, which must stay the text that realInstallStateFromRaw accepts.
    json["realInstallState"] = "blocked";
    json["willExecute"] = willExecute;
    json["wouldWriteRealCodex"] = wouldWriteRealCodex;
    json["package"] = package.toJson();
    json["sourceKind"] = std::string(rawValue(sourceKind));
    json["commandPlan"] = commandPlan.toJson();
    json["pluginCount"] = pluginCount;
    json["marketplaceCount"] = marketplaceCount;
    json["doctorStatus"] = std::string(rawValue(doctorStatus));
    json["nextGate"] = std::string(nextGate);
    return json;
}

// The counts are restored as written, since the lists they came from are not part of the record.
// The nested package and command plan go through their own decoders, and an unknown doctor status
// is a decoding error.
OfficialInstallReadOnlyProjection OfficialInstallReadOnlyProjection::fromJson(const officialjson::Json& json) {
    using namespace officialjson;
    OfficialInstallReadOnlyProjection projection;
    projection.schemaVersion = text(json, "schemaVersion");
    projection.package = HostCompanionPackageIdentity::fromJson(member(json, "package"));
    projection.sourceKind = kindOf(json);
    projection.commandPlan = OfficialInstallCommandPlan::fromJson(member(json, "commandPlan"));
    projection.pluginCount = countOf(json, "pluginCount");
    projection.marketplaceCount = countOf(json, "marketplaceCount");
    projection.doctorStatus = enumeration<OfficialInstallKnownStatus>(json, "doctorStatus", knownStatusFromRaw);
    return projection;
}

} // namespace tessory::hostcompanion
