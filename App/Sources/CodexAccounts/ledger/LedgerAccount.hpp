#pragma once
// How the ledger's records embed saved accounts and the switcher's replacement
// records, and the one error the ledger raises for a broken ledger.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/ledger/LedgerJson.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportRejection.hpp"

#include "TessoryAppStorageRuntime/switcher/records/DesktopReplacementRecords.hpp"

#include <optional>
#include <string>

namespace tessory::app::ledger {

nlohmann::json accountJson(const ZudoRerazAccount& account);
ZudoRerazAccount readAccount(const JsonValueReader& reader);
std::optional<ZudoRerazAccount> readOptionalAccount(JsonObjectReader& object, std::string_view key);
void setOptionalAccount(nlohmann::json& object, const char* key, const std::optional<ZudoRerazAccount>& account);

nlohmann::json operationJson(const storage::DesktopReplacementOperation& operation);
storage::DesktopReplacementOperation readOperation(const JsonValueReader& reader);
nlohmann::json updateSourceJson(const storage::DesktopAccountUpdateSource& source);
storage::DesktopAccountUpdateSource readUpdateSource(const JsonValueReader& reader);

// {"statusCode": integer, "permanentCode": text when present}; no content check.
nlohmann::json rejectionJson(const ZudoRerazImportRejection& rejection);
ZudoRerazImportRejection readRejection(const JsonValueReader& reader);

// Both accounts encode and their canonical bytes are equal.
bool sameAccount(const ZudoRerazAccount& left, const ZudoRerazAccount& right) noexcept;
bool sameAccount(const std::optional<ZudoRerazAccount>& left, const std::optional<ZudoRerazAccount>& right) noexcept;

// The seat of a user and account pair, by the saved account's own rule.
std::string seatIdentifier(const std::string& accountID, const std::string& userID);

// Throws ZudoRerazError(secureStorage): the ledger cannot be used as stored.
[[noreturn]] void failSecureStorage();

} // namespace tessory::app::ledger
