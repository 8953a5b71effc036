#include "CodexAccounts/ledger/ZudoRerazQueueRebind430.hpp"

#include "CodexAccounts/ledger/LedgerAccount.hpp"

#include "TessoryFoundation/queue/AccountQueueLocalSettingsEditor.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"

#include "TessoryPlatform/json/JsonEncoding.hpp"

namespace tessory::app {

namespace {

constexpr std::size_t kMaximumStoredBytes = 65'536;

using foundation::AccountQueueSettings;

std::optional<AccountQueueSettings> decodeStored(const platform::Bytes& bytes) {
    try {
        const auto document = ledger::parseDocument(platform::asText(bytes), kMaximumStoredBytes);
        return foundation::decodeJson<AccountQueueSettings>(platform::JsonValueReader(document));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool encodes(const AccountQueueSettings& settings) {
    try {
        (void)foundation::AccountQueueSettingsRepository::encode(settings);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

AccountQueueSettings readSettings(platform::JsonObjectReader& object, std::string_view key) {
    return foundation::decodeJson<AccountQueueSettings>(object.required(key));
}

std::optional<platform::Bytes> readOptionalData(platform::JsonObjectReader& object, std::string_view key) {
    const auto member = object.optional(key);
    if (!member) return std::nullopt;
    return member->readData();
}

} // namespace

bool ZudoRerazQueueRebind430::matches(const AccountQueueSettings& settings,
                                      const std::optional<platform::Bytes>& storedBytes) {
    if (!storedBytes) return settings.members.empty() && settings.mode == foundation::AccountQueueMode::prompt;
    if (storedBytes->size() > kMaximumStoredBytes) return false;
    const auto decoded = decodeStored(*storedBytes);
    return decoded && *decoded == settings;
}

bool ZudoRerazQueueRebind430::validates(const ZudoRerazAccount& expectedAccount,
                                        const ZudoRerazAccount& proposedAccount) const {
    const auto proposedBinding = proposedAccount.queueBindingID;
    if (!proposedBinding) return false;
    if (!matches(original, originalBytes)) return false;
    if (!matches(expected, expectedBytes)) return false;
    if (!encodes(proposed)) return false;
    const auto migrated = foundation::AccountQueueLocalSettingsEditor::migratingVerifiedBinding(
        expectedAccount.seatID(), expectedAccount.queueBindingID, *proposedBinding, expected);
    if (proposed.members != migrated.members || proposed.mode != expected.mode) return false;
    if (proposed.members == expected.members) return proposed == expected;
    return proposed.revision != expected.revision;
}

nlohmann::json ZudoRerazQueueRebind430::toJson() const {
    nlohmann::json object{{"epoch", epoch},
                          {"original", foundation::encodeJson(original)},
                          {"expected", foundation::encodeJson(expected)},
                          {"proposed", foundation::encodeJson(proposed)},
                          {"confirmed", confirmed}};
    if (originalBytes) object["originalBytes"] = platform::dataJson(*originalBytes);
    if (expectedBytes) object["expectedBytes"] = platform::dataJson(*expectedBytes);
    return object;
}

ZudoRerazQueueRebind430 ZudoRerazQueueRebind430::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    const auto epoch = object.required("epoch").readUInt64();
    auto original = readSettings(object, "original");
    auto originalBytes = readOptionalData(object, "originalBytes");
    auto expected = readSettings(object, "expected");
    auto expectedBytes = readOptionalData(object, "expectedBytes");
    auto proposed = readSettings(object, "proposed");
    const auto confirmed = object.required("confirmed").readBool();
    return ZudoRerazQueueRebind430{epoch,
                                   std::move(original),
                                   std::move(originalBytes),
                                   std::move(expected),
                                   std::move(expectedBytes),
                                   std::move(proposed),
                                   confirmed};
}

} // namespace tessory::app
