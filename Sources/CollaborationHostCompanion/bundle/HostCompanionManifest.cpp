/*
 * Turns the bundle manifest's JSON into records and back, and builds the code text of the bundle's
 * validation errors. Decoding runs top down: decode parses the bytes, small helpers check that
 * each value is present and of the right type, and decodeEntry fills one record per array element.
 * The helpers signal failure with a private type that decode catches, together with the JSON
 * library's exceptions, and replaces with the public error. Apart from the install state, only
 * presence and type are checked here; counts, hashes and paths are kept as read.
 */
#include "CollaborationHostCompanion/bundle/HostCompanionManifest.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <limits>

namespace tessory::hostcompanion {

// The match is exact, so a difference in case or spacing gives nullopt, which decodeEntry treats
// as a malformed manifest.
std::optional<HostCompanionInstallState> installStateFromRaw(std::string_view raw) {
    if (raw == "not_installed") return HostCompanionInstallState::notInstalled;
    return std::nullopt;
}

// The argument is ignored because the enum has a single value. A second value needs its own text
// here and a branch in installStateFromRaw, or encode would write it as "not_installed".
std::string_view rawValue(HostCompanionInstallState) { return "not_installed"; }

namespace {

using ManifestCase = HostCompanionValidationError::Case;
using ManifestJson = nlohmann::json;
using ManifestOrderedJson = nlohmann::ordered_json;

// Indexed by the numeric value of Case, so the order must match the enum exactly: hashMismatch is
// 8 and finds "hash_mismatch:". A case inserted in only one of the two lists shifts the codes of
// those after it. The last three have no colon because they carry no payload.
constexpr std::array<std::string_view, 26> kPrefixes{
    "unsupported_schema_version:", "invalid_manifest_hash_policy:", "manifest_entry_count:",
    "invalid_resource_path:",      "duplicate_path:",               "casefold_duplicate:",
    "missing_resource:",           "extra_resource:",               "hash_mismatch:",
    "size_mismatch:",              "executable_resource:",          "blocked_extension:",
    "macho_signature:",            "launchagent_signature:",        "hook_mcp_installer_signature:",
    "symlink_escape:",             "path_traversal:",               "oversized_resource:",
    "missing_provenance:",         "missing_license:",              "invalid_install_state:",
    "unsafe_marker:",              "schema_example_decode:",        "missing_bundle_root",
    "missing_manifest",            "malformed_manifest",
};

// Not derived from std::exception, so a helper called outside decode's try block would let it slip
// past handlers for that type.
struct MalformedManifest {};

// The reference points into the parsed document and is valid only as long as that document lives.
const ManifestJson& manifestRequired(const ManifestJson& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) throw MalformedManifest{};
    return *found;
}

const ManifestJson* manifestOptional(const ManifestJson& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string manifestText(const ManifestJson& value) {
    if (!value.is_string()) throw MalformedManifest{};
    return value.get<std::string>();
}

// The parser stores non-negative integers as unsigned, so the upper bound is checked before the
// cast: 9223372036854775807 passes, and one more is refused instead of turning negative. Negative
// numbers take the second path. A number written as 3.0 is a float to the parser and is refused.
std::int64_t manifestInteger(const ManifestJson& value) {
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw MalformedManifest{};
        }
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (!value.is_number_integer()) throw MalformedManifest{};
    return value.get<std::int64_t>();
}

bool manifestBoolean(const ManifestJson& value) {
    if (!value.is_boolean()) throw MalformedManifest{};
    return value.get<bool>();
}

const ManifestJson& manifestObject(const ManifestJson& value) {
    if (!value.is_object()) throw MalformedManifest{};
    return value;
}

// Absent and null both give nullopt, but a present value of another type still fails the whole
// manifest.
std::optional<std::string> manifestOptionalText(const ManifestJson& owner, const char* key) {
    const auto* value = manifestOptional(owner, key);
    return value ? std::optional(manifestText(*value)) : std::nullopt;
}

// Fills one entry or throws; no partly filled entry reaches the caller. The order of the reads
// does not affect the outcome, since every failure ends in the same error.
HostCompanionResourceEntry decodeEntry(const ManifestJson& value) {
    const auto& json = manifestObject(value);
    HostCompanionResourceEntry entry;
    entry.id = manifestText(manifestRequired(json, "id"));
    entry.version = manifestText(manifestRequired(json, "version"));
    entry.path = manifestText(manifestRequired(json, "path"));
    entry.kind = manifestText(manifestRequired(json, "kind"));
    entry.sha256 = manifestText(manifestRequired(json, "sha256"));
    entry.size = manifestInteger(manifestRequired(json, "size"));
    entry.provenance = manifestText(manifestRequired(json, "provenance"));
    const auto& source = manifestObject(manifestRequired(json, "source"));
    entry.source.name = manifestText(manifestRequired(source, "name"));
    entry.source.path = manifestOptionalText(source, "path");
    entry.source.snapshot = manifestOptionalText(source, "snapshot");
    entry.source.adaptationNote = manifestOptionalText(source, "adaptationNote");
    entry.license = manifestText(manifestRequired(json, "license"));
    entry.status = manifestText(manifestRequired(json, "status"));
    entry.executable = manifestBoolean(manifestRequired(json, "executable"));
    const auto state = installStateFromRaw(manifestText(manifestRequired(json, "installState")));
    if (!state) throw MalformedManifest{};
    entry.installState = *state;
    entry.executionOwner = manifestOptionalText(json, "executionOwner");
    // Left unset when absent, so encode can tell "not stated" from an explicit false and write
    // back only the latter.
    if (const auto* guidance = manifestOptional(json, "guidanceOnly")) entry.guidanceOnly = manifestBoolean(*guidance);
    entry.semanticReview = manifestText(manifestRequired(json, "semanticReview"));
    return entry;
}

void manifestPutOptional(ManifestOrderedJson& json, const char* key, const std::optional<std::string>& value) {
    if (value) json[key] = *value;
}

} // namespace

// The base class is initialised first, so code() reads the payload before it is moved into the
// member.
HostCompanionValidationError::HostCompanionValidationError(Case errorCase, std::string payload)
    : std::runtime_error(code(errorCase, payload)), case_(errorCase), payload_(std::move(payload)) {}

// Expected 15 and actual 14 give the code "manifest_entry_count:expected_15_actual_14". The
// numbers are also stored, so callers need not parse the text; errors built through the
// constructor leave both unset.
HostCompanionValidationError HostCompanionValidationError::manifestEntryCount(std::int64_t expected,
                                                                              std::int64_t actual) {
    HostCompanionValidationError error(ManifestCase::manifestEntryCount,
                                       "expected_" + std::to_string(expected) + "_actual_" + std::to_string(actual));
    error.expected_ = expected;
    error.actual_ = actual;
    return error;
}

std::string HostCompanionValidationError::code(Case errorCase, std::string_view payload) {
    return std::string(kPrefixes[static_cast<std::size_t>(errorCase)]) + std::string(payload);
}

HostCompanionManifest HostCompanionManifest::decode(std::string_view bytes) {
    try {
        const auto json = ManifestJson::parse(bytes);
        manifestObject(json);
        HostCompanionManifest manifest;
        manifest.schemaVersion = manifestText(manifestRequired(json, "schemaVersion"));
        manifest.manifestVersion = manifestText(manifestRequired(json, "manifestVersion"));
        manifest.resourceRoot = manifestText(manifestRequired(json, "resourceRoot"));
        manifest.generatedBy = manifestText(manifestRequired(json, "generatedBy"));
        manifest.manifestHashPolicy = manifestText(manifestRequired(json, "manifestHashPolicy"));
        manifest.digest = manifestOptionalText(json, "digest");
        manifest.selfExcludedManifestCount = manifestInteger(manifestRequired(json, "selfExcludedManifestCount"));
        const auto& resources = manifestRequired(json, "resources");
        if (!resources.is_array()) throw MalformedManifest{};
        // The entries keep the array's order, and duplicates are kept too. One bad entry discards
        // the whole manifest. An empty array is accepted.
        for (const auto& entry : resources) manifest.resources.push_back(decodeEntry(entry));
        return manifest;
    } catch (const MalformedManifest&) {
    } catch (const ManifestJson::exception&) {
    }
    // Reached only after one of the handlers above has run: input that is not JSON, empty input
    // included, ends here just like a bad field. Other exceptions, such as std::bad_alloc, pass
    // through.
    throw HostCompanionValidationError(ManifestCase::malformedManifest);
}

// Writes compact JSON on one line. The ordered type keeps keys as inserted, where the plain one
// would sort them, so moving an assignment changes the output bytes. dump() throws the JSON
// library's own exception if a string is not valid UTF-8.
std::string HostCompanionManifest::encode() const {
    ManifestOrderedJson json;
    json["schemaVersion"] = schemaVersion;
    json["manifestVersion"] = manifestVersion;
    json["resourceRoot"] = resourceRoot;
    json["generatedBy"] = generatedBy;
    json["manifestHashPolicy"] = manifestHashPolicy;
    manifestPutOptional(json, "digest", digest);
    json["selfExcludedManifestCount"] = selfExcludedManifestCount;
    // Set before the loop so that a manifest without entries writes "[]" and not null, which
    // decode would refuse.
    json["resources"] = ManifestOrderedJson::array();
    for (const auto& entry : resources) {
        ManifestOrderedJson item;
        item["id"] = entry.id;
        item["version"] = entry.version;
        item["path"] = entry.path;
        item["kind"] = entry.kind;
        item["sha256"] = entry.sha256;
        item["size"] = entry.size;
        item["provenance"] = entry.provenance;
        ManifestOrderedJson source;
        source["name"] = entry.source.name;
        manifestPutOptional(source, "path", entry.source.path);
        manifestPutOptional(source, "snapshot", entry.source.snapshot);
        manifestPutOptional(source, "adaptationNote", entry.source.adaptationNote);
        item["source"] = std::move(source);
        item["license"] = entry.license;
        item["status"] = entry.status;
        item["executable"] = entry.executable;
        item["installState"] = std::string(rawValue(entry.installState));
        manifestPutOptional(item, "executionOwner", entry.executionOwner);
        // Tests whether a value is present, not what it is, so a stored false is written.
        if (entry.guidanceOnly) item["guidanceOnly"] = *entry.guidanceOnly;
        item["semanticReview"] = entry.semanticReview;
        json["resources"].push_back(std::move(item));
    }
    return json.dump();
}

} // namespace tessory::hostcompanion
