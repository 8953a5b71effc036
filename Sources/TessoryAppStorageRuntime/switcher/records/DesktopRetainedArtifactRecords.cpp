#include "TessoryAppStorageRuntime/switcher/records/DesktopRetainedArtifactRecords.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

namespace tessory::storage {

namespace {

using Json = nlohmann::json;

Json mapJson(const std::map<std::string, std::string>& values) {
    Json object = Json::object();
    for (const auto& [name, digest] : values) object[name] = digest;
    return object;
}

std::map<std::string, std::string> readMap(platform::JsonValueReader value) {
    std::map<std::string, std::string> result;
    value.object().forEachMember(
        [&](const std::string& key, platform::JsonValueReader member) { result[key] = member.readString(); });
    return result;
}

} // namespace

platform::Bytes RetainedArtifactOwnership::encode() const {
    const Json object{{"mode", mode},
                      {"version", version},
                      {"owner", owner},
                      {"artifactName", artifactName},
                      {"artifactDigest", artifactDigest}};
    return platform::canonicalJsonBytes(object);
}

RetainedArtifactOwnership RetainedArtifactOwnership::decode(platform::ByteView bytes) {
    const Json document = platform::parseStrictJson(platform::toString(bytes));
    auto object = platform::JsonValueReader(document).object();
    RetainedArtifactOwnership record;
    record.mode = object.required("mode").readString();
    record.version = object.required("version").readInt64();
    record.owner = object.required("owner").readString();
    record.artifactName = object.required("artifactName").readString();
    record.artifactDigest = object.required("artifactDigest").readString();
    return record;
}

platform::Bytes AccountArtifactDeletion::encode() const {
    Json object{{"version", version},
                {"accountID", accountID},
                {"userID", userID},
                {"invalidateJournal", invalidateJournal},
                {"artifacts", mapJson(artifacts)},
                {"dependencies", mapJson(dependencies)}};
    platform::setOptional(object, "owner", owner);
    platform::setOptional(object, "journalDigest", journalDigest);
    return platform::canonicalJsonBytes(object);
}

AccountArtifactDeletion AccountArtifactDeletion::decode(platform::ByteView bytes) {
    const Json document = platform::parseStrictJson(platform::toString(bytes));
    auto object = platform::JsonValueReader(document).object();
    AccountArtifactDeletion record;
    record.version = object.required("version").readInt64();
    if (const auto owner = object.optional("owner")) record.owner = owner->readString();
    record.accountID = object.required("accountID").readString();
    record.userID = object.required("userID").readString();
    if (const auto digest = object.optional("journalDigest")) record.journalDigest = digest->readString();
    record.invalidateJournal = object.required("invalidateJournal").readBool();
    record.artifacts = readMap(object.required("artifacts"));
    record.dependencies = readMap(object.required("dependencies"));
    return record;
}

} // namespace tessory::storage
