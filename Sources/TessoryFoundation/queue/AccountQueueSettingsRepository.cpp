#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"

#include "TessoryFoundation/queue/AccountQueueSettingsPersistenceError.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <algorithm>

namespace tessory::foundation {

namespace {

using Case = AccountQueueSettingsPersistenceError::Case;

[[noreturn]] void refuse() { throw AccountQueueSettingsPersistenceError(Case::invalidData); }

bool hasExactlyKeys(const nlohmann::json& object, std::initializer_list<std::string_view> keys) {
    if (object.size() != keys.size()) return false;
    return std::all_of(keys.begin(), keys.end(), [&](std::string_view key) { return object.contains(key); });
}

} // namespace

bool isStoredAccountIdentifier(std::string_view text) noexcept {
    return text.size() == 64 &&
        std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

AccountQueueSettingsRepository::AccountQueueSettingsRepository(std::shared_ptr<AccountQueueSettingsDataStorage> storage)
    : storage_(std::move(storage)) {}

AccountQueueSettings AccountQueueSettingsRepository::decode(platform::ByteView data) {
    if (data.size() > kMaximumDocumentBytes) refuse();
    platform::StrictJsonOptions options;
    options.maximumBytes = kMaximumDocumentBytes;
    options.allowScalarTopLevel = false;
    const auto document = platform::parseStrictJson(platform::toString(data), options);

    if (!document.is_object()) refuse();
    if (!hasExactlyKeys(document, {"version", "members", "mode", "revision"})) refuse();
    const auto& members = document.at("members");
    if (!members.is_array()) refuse();
    if (!std::all_of(members.begin(), members.end(), [](const auto& member) { return member.is_object(); })) refuse();
    if (members.size() > kMaximumMembers) refuse();
    for (const auto& member : members) {
        if (!hasExactlyKeys(member, {"accountID", "bindingID"})) refuse();
    }

    auto settings = decodeJson<AccountQueueSettings>(JsonValueReader(document));
    for (const auto& member : settings.members) {
        if (!isStoredAccountIdentifier(member.accountID)) refuse();
    }
    return settings;
}

platform::Bytes AccountQueueSettingsRepository::encode(const AccountQueueSettings& settings) {
    auto bytes = platform::canonicalJsonBytes(encodeJson(settings));
    (void)decode(bytes);
    return bytes;
}

AccountQueueSettingsSnapshot AccountQueueSettingsRepository::load() const {
    auto stored = storage_->read();
    if (!stored) return {AccountQueueSettings({}, AccountQueueMode::prompt), std::nullopt};
    auto settings = decode(*stored);
    return {std::move(settings), std::move(stored)};
}

AccountQueueSettingsSnapshot AccountQueueSettingsRepository::save(const AccountQueueSettings& settings,
                                                                  const AccountQueueSettingsSnapshot& replacing) const {
    auto encoded = encode(settings);
    const auto stored = storage_->commitAndRead(encoded, replacing.storedData);
    if (stored != encoded) throw AccountQueueSettingsPersistenceError(Case::writeNotConfirmed);
    return {settings, std::move(encoded)};
}

} // namespace tessory::foundation
