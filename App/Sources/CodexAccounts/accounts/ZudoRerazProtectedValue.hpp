#pragma once
// The canonical bytes by which accounts and ledger records are compared and
// digested: the value's JSON with keys sorted by UTF-8 bytes at every depth,
// compact, "/" escaped, dates as seconds since 2001-01-01 (the platform's
// canonical writer). Arrays keep their own order, so a caller that wants an
// order-independent digest passes the elements in a fixed order.
//
// Errors of the writer (platform::CanonicalJsonError: invalid UTF-8, a
// non-finite number) pass to the caller unchanged; no digest is made of a value
// that cannot be written. Pure functions; any thread.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tessory::app::ZudoRerazProtectedValue {

std::string bytes(const nlohmann::json& value);
std::string bytes(const nlohmann::ordered_json& value);
std::string bytes(const ZudoRerazAccount& account);
std::string bytes(const std::vector<ZudoRerazAccount>& accounts);

// True when both encode and their canonical bytes are equal; false otherwise.
bool same(const ZudoRerazAccount& left, const ZudoRerazAccount& right) noexcept;

// SHA-256 of the canonical bytes as 64 lower-case hexadecimal digits.
std::string digest(const nlohmann::json& value);
std::string digest(const nlohmann::ordered_json& value);
std::string digest(const ZudoRerazAccount& account);
std::string digest(const std::vector<ZudoRerazAccount>& accounts);
std::string digest(const std::vector<std::string>& texts);

} // namespace tessory::app::ZudoRerazProtectedValue
