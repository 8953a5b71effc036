#pragma once
// The durable statement that one saved Codex account is to be removed, with the
// bindings and ledger records that go with it. The controller writes it before
// it removes anything and acts on a stored intent only when it is `valid`, is
// its own (owner and namespace) and is stored with byte-identical canonical
// JSON, so the JSON form is deterministic for a given value.
//
// JSON: the eight keys "version", "id", "owner", "namespace", "accountID",
// "userID", "bindingIDs", "recordIDs", all required (missing key or wrong type:
// platform::JsonReadError); unknown keys ignored; no content check on decode.
// Equality compares all eight fields, the arrays element by element in order.
// An immutable value; any thread.

#include "CodexAccounts/ledger/LedgerJson.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessory::app {

struct ZudoRerazDeletionIntent {
    static constexpr std::int64_t kVersion = 1;
    static constexpr std::size_t kMaximumBindings = 512;
    static constexpr std::size_t kMaximumRecords = 128;

    std::int64_t version = kVersion;
    platform::Uuid id;
    std::string owner;
    std::string namespace_;
    std::string accountID;
    std::string userID;
    std::vector<platform::Uuid> bindingIDs;
    std::vector<platform::Uuid> recordIDs;

    // The seat of the account to delete: the same rule as a saved account's seat,
    // so an intent and the account it names share it.
    std::string seatID() const;

    // Version 1; owner, namespace, account and user non-empty; at most 512
    // bindings and 128 records; no identifier twice within either list.
    bool valid() const;

    nlohmann::json toJson() const;
    static ZudoRerazDeletionIntent fromJson(const platform::JsonValueReader& reader);
    // The canonical bytes (sorted keys). Throws platform::CanonicalJsonError.
    std::string canonicalBytes() const;

    friend bool operator==(const ZudoRerazDeletionIntent&, const ZudoRerazDeletionIntent&) = default;
};

} // namespace tessory::app
