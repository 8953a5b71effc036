#include "CodexAccounts/ledger/ZudoRerazDeletionIntent.hpp"

#include "CodexAccounts/ledger/LedgerAccount.hpp"

#include "TessoryPlatform/json/JsonEncoding.hpp"

#include <algorithm>
#include <unordered_set>

namespace tessory::app {

namespace {

bool hasRepeatsZudoRerazDeletionIntent(const std::vector<platform::Uuid>& identifiers) {
    std::unordered_set<platform::Uuid> seen;
    seen.reserve(identifiers.size());
    return std::any_of(identifiers.begin(), identifiers.end(),
                       [&](const platform::Uuid& identifier) { return !seen.insert(identifier).second; });
}

} // namespace

std::string ZudoRerazDeletionIntent::seatID() const { return ledger::seatIdentifier(accountID, userID); }

bool ZudoRerazDeletionIntent::valid() const {
    if (version != kVersion) return false;
    if (owner.empty() || namespace_.empty() || accountID.empty() || userID.empty()) return false;
    if (bindingIDs.size() > kMaximumBindings || recordIDs.size() > kMaximumRecords) return false;
    return !hasRepeatsZudoRerazDeletionIntent(bindingIDs) && !hasRepeatsZudoRerazDeletionIntent(recordIDs);
}

nlohmann::json ZudoRerazDeletionIntent::toJson() const {
    return {{"version", version},
            {"id", platform::uuidJson(id)},
            {"owner", owner},
            {"namespace", namespace_},
            {"accountID", accountID},
            {"userID", userID},
            {"bindingIDs", ledger::uuidArrayJson(bindingIDs)},
            {"recordIDs", ledger::uuidArrayJson(recordIDs)}};
}

ZudoRerazDeletionIntent ZudoRerazDeletionIntent::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    ZudoRerazDeletionIntent intent;
    intent.version = object.required("version").readInt64();
    intent.id = object.required("id").readUuid();
    intent.owner = object.required("owner").readString();
    intent.namespace_ = object.required("namespace").readString();
    intent.accountID = object.required("accountID").readString();
    intent.userID = object.required("userID").readString();
    intent.bindingIDs = ledger::readUuidArray(object.required("bindingIDs"));
    intent.recordIDs = ledger::readUuidArray(object.required("recordIDs"));
    return intent;
}

std::string ZudoRerazDeletionIntent::canonicalBytes() const { return ledger::canonicalText(toJson()); }

} // namespace tessory::app
