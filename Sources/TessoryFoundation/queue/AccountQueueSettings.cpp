#include "TessoryFoundation/queue/AccountQueueSettings.hpp"

#include "TessoryPlatform/json/JsonEncoding.hpp"

#include <unordered_set>

namespace tessory::foundation {

AccountQueueSettings::AccountQueueSettings(std::vector<AccountQueueMember> members, AccountQueueMode mode)
    : AccountQueueSettings(schemaVersion, unique(std::move(members)), mode, platform::Uuid::random()) {}

AccountQueueSettings::AccountQueueSettings(std::int64_t version, std::vector<AccountQueueMember> members,
                                           AccountQueueMode mode, platform::Uuid revision)
    : members(std::move(members)), mode(mode), revision(revision), version_(version) {}

AccountQueueSettings AccountQueueSettings::decoded(std::int64_t version, std::vector<AccountQueueMember> members,
                                                   AccountQueueMode mode, platform::Uuid revision) {
    return AccountQueueSettings(version, std::move(members), mode, revision);
}

std::vector<AccountQueueMember> AccountQueueSettings::unique(std::vector<AccountQueueMember> members) {
    std::vector<AccountQueueMember> kept;
    kept.reserve(members.size());
    std::unordered_set<std::string> seen;
    for (auto& member : members) {
        if (member.accountID.empty()) continue;
        if (!seen.insert(member.accountID).second) continue;
        kept.push_back(std::move(member));
    }
    return kept;
}

bool AccountQueueSettings::isUnique(const std::vector<AccountQueueMember>& members) {
    std::unordered_set<std::string_view> seen;
    for (const auto& member : members) {
        if (member.accountID.empty() || !seen.insert(member.accountID).second) return false;
    }
    return true;
}

AccountQueueSettingsDataCorruptedError::AccountQueueSettingsDataCorruptedError(std::string codingPath)
    : JsonReadError(platform::JsonReadErrorCategory::dataCorrupted, std::move(codingPath), "Invalid account queue settings") {}

const char* AccountQueueSettingsDataCorruptedError::what() const noexcept { return "Invalid account queue settings"; }

nlohmann::json JsonCoding<AccountQueueMember>::encode(const AccountQueueMember& member) {
    return nlohmann::json{{"accountID", member.accountID}, {"bindingID", platform::uuidJson(member.bindingID)}};
}

AccountQueueMember JsonCoding<AccountQueueMember>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto accountID = object.required("accountID").readString();
    const auto bindingID = object.required("bindingID").readUuid();
    return AccountQueueMember(std::move(accountID), bindingID);
}

nlohmann::json JsonCoding<AccountQueueSettings>::encode(const AccountQueueSettings& settings) {
    return nlohmann::json{{"version", settings.version()},
                          {"members", encodeJson(settings.members)},
                          {"mode", encodeRawEnum(settings.mode)},
                          {"revision", platform::uuidJson(settings.revision)}};
}

AccountQueueSettings JsonCoding<AccountQueueSettings>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto version = object.required("version").readInt64();
    auto members = decodeMember<std::vector<AccountQueueMember>>(object, "members");
    // Mode and revision of a refused document are never looked at.
    if (version != AccountQueueSettings::schemaVersion || !AccountQueueSettings::isUnique(members)) {
        throw AccountQueueSettingsDataCorruptedError(reader.path());
    }
    const auto mode = decodeRawEnum<AccountQueueMode>(object.required("mode"));
    const auto revision = object.required("revision").readUuid();
    return AccountQueueSettings::decoded(version, std::move(members), mode, revision);
}

} // namespace tessory::foundation

std::size_t std::hash<tessory::foundation::AccountQueueMember>::operator()(
    const tessory::foundation::AccountQueueMember& member) const noexcept {
    const std::size_t first = std::hash<std::string>{}(member.accountID);
    const std::size_t second = std::hash<tessory::platform::Uuid>{}(member.bindingID);
    return first ^ (second + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
}
