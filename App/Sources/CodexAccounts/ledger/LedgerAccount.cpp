#include "CodexAccounts/ledger/LedgerAccount.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include "TessoryPlatform/json/JsonEncoding.hpp"

namespace tessory::app::ledger {

nlohmann::json accountJson(const ZudoRerazAccount& account) { return platform::byteOrderedJson(account.toJson()); }

ZudoRerazAccount readAccount(const JsonValueReader& reader) { return ZudoRerazAccount::fromJson(reader.json()); }

std::optional<ZudoRerazAccount> readOptionalAccount(JsonObjectReader& object, std::string_view key) {
    const auto member = object.optional(key);
    if (!member) return std::nullopt;
    return readAccount(*member);
}

void setOptionalAccount(nlohmann::json& object, const char* key, const std::optional<ZudoRerazAccount>& account) {
    if (account) object[key] = accountJson(*account);
}

nlohmann::json operationJson(const storage::DesktopReplacementOperation& operation) { return operation.encodeJson(); }

storage::DesktopReplacementOperation readOperation(const JsonValueReader& reader) {
    return storage::DesktopReplacementOperation::decodeJson(reader.json());
}

nlohmann::json updateSourceJson(const storage::DesktopAccountUpdateSource& source) { return source.encodeJson(); }

storage::DesktopAccountUpdateSource readUpdateSource(const JsonValueReader& reader) {
    return storage::DesktopAccountUpdateSource::decodeJson(reader.json());
}

nlohmann::json rejectionJson(const ZudoRerazImportRejection& rejection) { return nlohmann::json(rejection.toJson()); }

ZudoRerazImportRejection readRejection(const JsonValueReader& reader) {
    return ZudoRerazImportRejection::fromJson(reader.json());
}

bool sameAccount(const ZudoRerazAccount& left, const ZudoRerazAccount& right) noexcept {
    return ZudoRerazProtectedValue::same(left, right);
}

bool sameAccount(const std::optional<ZudoRerazAccount>& left, const std::optional<ZudoRerazAccount>& right) noexcept {
    if (!left || !right) return !left && !right;
    return sameAccount(*left, *right);
}

std::string seatIdentifier(const std::string& accountID, const std::string& userID) {
    ZudoRerazAccount account;
    account.accountID = accountID;
    account.userID = userID;
    return account.seatID();
}

void failSecureStorage() { throw ZudoRerazError(ZudoRerazErrorCase::secureStorage); }

} // namespace tessory::app::ledger
