#include "TessoryAppStorageRuntime/switcher/records/DesktopReplacementRecords.hpp"

#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"

#include <nlohmann/json.hpp>

namespace tessory::storage {

namespace {

using Json = nlohmann::json;
using platform::JsonObjectReader;
using platform::JsonValueReader;

std::optional<std::string> optionalString(JsonObjectReader& object, std::string_view key) {
    const auto value = object.optional(key);
    if (!value) return std::nullopt;
    return value->readString();
}

DesktopReplacementOperation readOperation(const JsonValueReader& value) {
    auto object = value.object();
    DesktopReplacementOperation operation;
    operation.id = object.required("id").readUuid();
    operation.targetBindingID = object.required("targetBindingID").readUuid();
    operation.accountID = object.required("accountID").readString();
    operation.userID = object.required("userID").readString();
    return operation;
}

DesktopReplacementSnapshot readSnapshot(const JsonValueReader& value) {
    auto object = value.object();
    DesktopReplacementSnapshot snapshot;
    snapshot.operation = readOperation(object.required("operation"));
    const auto stageValue = object.required("stage");
    const auto stage = platform::fromRaw<DesktopReplacementSnapshot::Stage>(stageValue.stringRef());
    if (!stage) stageValue.fail(platform::JsonReadErrorCategory::invalidValue);
    snapshot.stage = *stage;
    snapshot.qualifiedGrantDigest = optionalString(object, "qualifiedGrantDigest");
    return snapshot;
}

} // namespace

Json DesktopReplacementOperation::encodeJson() const {
    return Json{{"id", platform::uuidJson(id)},
                {"targetBindingID", platform::uuidJson(targetBindingID)},
                {"accountID", accountID},
                {"userID", userID}};
}

DesktopReplacementOperation DesktopReplacementOperation::decodeJson(const Json& value) {
    return readOperation(JsonValueReader(value));
}

Json DesktopReplacementSnapshot::encodeJson() const {
    Json object{{"operation", operation.encodeJson()}, {"stage", std::string(platform::toRaw(stage))}};
    platform::setOptional(object, "qualifiedGrantDigest", qualifiedGrantDigest);
    return object;
}

DesktopReplacementSnapshot DesktopReplacementSnapshot::decodeJson(const Json& value) {
    return readSnapshot(JsonValueReader(value));
}

Json DesktopAccountUpdateSource::encodeJson() const {
    Json object{{"owner", owner},
                {"channel", channel},
                {"rootDevice", rootDevice},
                {"rootInode", rootInode},
                {"configurationGeneration", configurationGeneration}};
    platform::setOptional(object, "authDigest", authDigest);
    platform::setOptional(object, "journalDigest", journalDigest);
    platform::setOptional(object, "journalOwner", journalOwner);
    platform::setOptional(object, "journalStage", journalStage);
    platform::setOptional(object, "backupDigest", backupDigest);
    platform::setOptional(object, "originalGrantDigest", originalGrantDigest);
    platform::setOptional(object, "replacementTargetDigest", replacementTargetDigest);
    if (priorReplacement) object["priorReplacement"] = priorReplacement->encodeJson();
    return object;
}

DesktopAccountUpdateSource DesktopAccountUpdateSource::decodeJson(const Json& value) {
    auto object = JsonValueReader(value).object();
    DesktopAccountUpdateSource source;
    source.owner = object.required("owner").readString();
    source.channel = object.required("channel").readString();
    source.rootDevice = object.required("rootDevice").readUInt64();
    source.rootInode = object.required("rootInode").readUInt64();
    source.configurationGeneration = object.required("configurationGeneration").readString();
    source.authDigest = optionalString(object, "authDigest");
    source.journalDigest = optionalString(object, "journalDigest");
    source.journalOwner = optionalString(object, "journalOwner");
    source.journalStage = optionalString(object, "journalStage");
    source.backupDigest = optionalString(object, "backupDigest");
    source.originalGrantDigest = optionalString(object, "originalGrantDigest");
    source.replacementTargetDigest = optionalString(object, "replacementTargetDigest");
    if (const auto prior = object.optional("priorReplacement")) source.priorReplacement = readSnapshot(*prior);
    return source;
}

} // namespace tessory::storage
