#include "TessoryAppStorageRuntime/switcher/records/DesktopCurrentAccessJournal.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

namespace tessory::storage {

namespace {

using Json = nlohmann::json;

Json parse(platform::ByteView bytes) { return platform::parseStrictJson(platform::toString(bytes)); }

std::optional<std::string> optionalText(platform::JsonObjectReader& object, std::string_view key) {
    const auto value = object.optional(key);
    if (!value) return std::nullopt;
    return value->readString();
}

} // namespace

platform::Bytes CurrentAccessJournal::encode() const {
    Json dependencyObject = Json::object();
    for (const auto& [name, digest] : dependencies) dependencyObject[name] = digest;
    Json object{{"mode", mode},
                {"version", version},
                {"owner", owner},
                {"operation", operation.encodeJson()},
                {"configurationGeneration", configurationGeneration},
                {"rootDevice", rootDevice},
                {"rootInode", rootInode},
                {"descriptor", descriptor},
                {"targetDigest", targetDigest},
                {"targetName", targetName},
                {"dependencies", std::move(dependencyObject)},
                {"stage", std::string(platform::toRaw(stage))},
                {"revoked", revoked}};
    platform::setOptional(object, "originalDigest", originalDigest);
    platform::setOptional(object, "originalName", originalName);
    platform::setOptional(object, "priorJournalName", priorJournalName);
    return platform::canonicalJsonBytes(object);
}

CurrentAccessJournal CurrentAccessJournal::decode(platform::ByteView bytes) { return decodeJson(parse(bytes)); }

CurrentAccessJournal CurrentAccessJournal::decodeJson(const Json& document) {
    auto object = platform::JsonValueReader(document).object();
    CurrentAccessJournal journal;
    journal.mode = object.required("mode").readString();
    journal.version = object.required("version").readInt64();
    journal.owner = object.required("owner").readString();
    journal.operation = DesktopReplacementOperation::decodeJson(object.required("operation").json());
    journal.configurationGeneration = object.required("configurationGeneration").readString();
    journal.rootDevice = object.required("rootDevice").readUInt64();
    journal.rootInode = object.required("rootInode").readUInt64();
    journal.descriptor = object.required("descriptor").readString();
    journal.originalDigest = optionalText(object, "originalDigest");
    journal.targetDigest = object.required("targetDigest").readString();
    journal.originalName = optionalText(object, "originalName");
    journal.targetName = object.required("targetName").readString();
    journal.priorJournalName = optionalText(object, "priorJournalName");
    object.required("dependencies").object().forEachMember(
        [&](const std::string& key, platform::JsonValueReader value) { journal.dependencies[key] = value.readString(); });
    const auto stageText = object.required("stage").readString();
    const auto stage = platform::fromRaw<DesktopCurrentAccessSnapshot::Stage>(stageText);
    if (!stage) throw platform::JsonReadError(platform::JsonReadErrorCategory::invalidValue, "stage");
    journal.stage = *stage;
    journal.revoked = object.required("revoked").readBool();
    return journal;
}

platform::Bytes CurrentAccessArtifactManifest::encode() const {
    Json list = Json::array();
    for (const auto& artifact : artifacts) {
        Json entry{{"name", artifact.name}, {"digest", artifact.digest}, {"role", artifact.role}};
        platform::setOptional(entry, "accountID", artifact.accountID);
        platform::setOptional(entry, "userID", artifact.userID);
        list.push_back(std::move(entry));
    }
    Json object{{"mode", mode},
                {"version", version},
                {"owner", owner},
                {"operation", operation.encodeJson()},
                {"artifacts", std::move(list)}};
    return platform::canonicalJsonBytes(object);
}

CurrentAccessArtifactManifest CurrentAccessArtifactManifest::decode(platform::ByteView bytes) {
    return decodeJson(parse(bytes));
}

CurrentAccessArtifactManifest CurrentAccessArtifactManifest::decodeJson(const Json& document) {
    auto object = platform::JsonValueReader(document).object();
    CurrentAccessArtifactManifest manifest;
    manifest.mode = object.required("mode").readString();
    manifest.version = object.required("version").readInt64();
    manifest.owner = object.required("owner").readString();
    manifest.operation = DesktopReplacementOperation::decodeJson(object.required("operation").json());
    object.required("artifacts").array().forEach([&](platform::JsonValueReader value) {
        auto entry = value.object();
        Artifact artifact;
        artifact.name = entry.required("name").readString();
        artifact.digest = entry.required("digest").readString();
        artifact.accountID = optionalText(entry, "accountID");
        artifact.userID = optionalText(entry, "userID");
        artifact.role = entry.required("role").readString();
        manifest.artifacts.push_back(std::move(artifact));
    });
    return manifest;
}

namespace CurrentAccessNames {
std::string target(const platform::Uuid& id) { return "handoff-" + id.uuidString() + ".target"; }
std::string original(const platform::Uuid& id) { return "original-" + id.uuidString() + ".auth"; }
std::string priorJournal(const platform::Uuid& id) { return "handoff-" + id.uuidString() + ".journal"; }
std::string manifest(const platform::Uuid& id) { return "handoff-" + id.uuidString() + ".manifest"; }
std::string history(const platform::Uuid& id) { return "handoff-" + id.uuidString() + ".history"; }
} // namespace CurrentAccessNames

} // namespace tessory::storage
