#include "CollaborationHostCompanion/bundle/HostCompanionManifest.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <limits>

namespace tessory::hostcompanion {

std::optional<HostCompanionInstallState> installStateFromRaw(std::string_view raw) {
    if (raw == "not_installed") return HostCompanionInstallState::notInstalled;
    return std::nullopt;
}

std::string_view rawValue(HostCompanionInstallState) { return "not_installed"; }

namespace {

using Case = HostCompanionValidationError::Case;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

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

struct Malformed {};

const Json& required(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) throw Malformed{};
    return *found;
}

const Json* optional(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string text(const Json& value) {
    if (!value.is_string()) throw Malformed{};
    return value.get<std::string>();
}

std::int64_t integer(const Json& value) {
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw Malformed{};
        }
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (!value.is_number_integer()) throw Malformed{};
    return value.get<std::int64_t>();
}

bool boolean(const Json& value) {
    if (!value.is_boolean()) throw Malformed{};
    return value.get<bool>();
}

const Json& object(const Json& value) {
    if (!value.is_object()) throw Malformed{};
    return value;
}

std::optional<std::string> optionalText(const Json& owner, const char* key) {
    const auto* value = optional(owner, key);
    return value ? std::optional(text(*value)) : std::nullopt;
}

HostCompanionResourceEntry decodeEntry(const Json& value) {
    const auto& json = object(value);
    HostCompanionResourceEntry entry;
    entry.id = text(required(json, "id"));
    entry.version = text(required(json, "version"));
    entry.path = text(required(json, "path"));
    entry.kind = text(required(json, "kind"));
    entry.sha256 = text(required(json, "sha256"));
    entry.size = integer(required(json, "size"));
    entry.provenance = text(required(json, "provenance"));
    const auto& source = object(required(json, "source"));
    entry.source.name = text(required(source, "name"));
    entry.source.path = optionalText(source, "path");
    entry.source.snapshot = optionalText(source, "snapshot");
    entry.source.adaptationNote = optionalText(source, "adaptationNote");
    entry.license = text(required(json, "license"));
    entry.status = text(required(json, "status"));
    entry.executable = boolean(required(json, "executable"));
    const auto state = installStateFromRaw(text(required(json, "installState")));
    if (!state) throw Malformed{};
    entry.installState = *state;
    entry.executionOwner = optionalText(json, "executionOwner");
    if (const auto* guidance = optional(json, "guidanceOnly")) entry.guidanceOnly = boolean(*guidance);
    entry.semanticReview = text(required(json, "semanticReview"));
    return entry;
}

void putOptional(OrderedJson& json, const char* key, const std::optional<std::string>& value) {
    if (value) json[key] = *value;
}

} // namespace

HostCompanionValidationError::HostCompanionValidationError(Case errorCase, std::string payload)
    : std::runtime_error(code(errorCase, payload)), case_(errorCase), payload_(std::move(payload)) {}

HostCompanionValidationError HostCompanionValidationError::manifestEntryCount(std::int64_t expected,
                                                                              std::int64_t actual) {
    HostCompanionValidationError error(Case::manifestEntryCount,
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
        const auto json = Json::parse(bytes);
        object(json);
        HostCompanionManifest manifest;
        manifest.schemaVersion = text(required(json, "schemaVersion"));
        manifest.manifestVersion = text(required(json, "manifestVersion"));
        manifest.resourceRoot = text(required(json, "resourceRoot"));
        manifest.generatedBy = text(required(json, "generatedBy"));
        manifest.manifestHashPolicy = text(required(json, "manifestHashPolicy"));
        manifest.digest = optionalText(json, "digest");
        manifest.selfExcludedManifestCount = integer(required(json, "selfExcludedManifestCount"));
        const auto& resources = required(json, "resources");
        if (!resources.is_array()) throw Malformed{};
        for (const auto& entry : resources) manifest.resources.push_back(decodeEntry(entry));
        return manifest;
    } catch (const Malformed&) {
    } catch (const Json::exception&) {
    }
    throw HostCompanionValidationError(Case::malformedManifest);
}

std::string HostCompanionManifest::encode() const {
    OrderedJson json;
    json["schemaVersion"] = schemaVersion;
    json["manifestVersion"] = manifestVersion;
    json["resourceRoot"] = resourceRoot;
    json["generatedBy"] = generatedBy;
    json["manifestHashPolicy"] = manifestHashPolicy;
    putOptional(json, "digest", digest);
    json["selfExcludedManifestCount"] = selfExcludedManifestCount;
    json["resources"] = OrderedJson::array();
    for (const auto& entry : resources) {
        OrderedJson item;
        item["id"] = entry.id;
        item["version"] = entry.version;
        item["path"] = entry.path;
        item["kind"] = entry.kind;
        item["sha256"] = entry.sha256;
        item["size"] = entry.size;
        item["provenance"] = entry.provenance;
        OrderedJson source;
        source["name"] = entry.source.name;
        putOptional(source, "path", entry.source.path);
        putOptional(source, "snapshot", entry.source.snapshot);
        putOptional(source, "adaptationNote", entry.source.adaptationNote);
        item["source"] = std::move(source);
        item["license"] = entry.license;
        item["status"] = entry.status;
        item["executable"] = entry.executable;
        item["installState"] = std::string(rawValue(entry.installState));
        putOptional(item, "executionOwner", entry.executionOwner);
        if (entry.guidanceOnly) item["guidanceOnly"] = *entry.guidanceOnly;
        item["semanticReview"] = entry.semanticReview;
        json["resources"].push_back(std::move(item));
    }
    return json.dump();
}

} // namespace tessory::hostcompanion
