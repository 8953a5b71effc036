#pragma once
// The one stored form of the pending profile change: a document with its
// binding (scope, origin, environment, audience, device), a random revision
// and at most one of a record and a receipt. Written with sorted keys at
// every depth, no white space, "/" unescaped, UUIDs in upper case, pixels as
// standard base64; read leniently as JSON, which the vault undoes by
// accepting stored bytes only when writing what was read gives them back.
//
// decodeRecord and decodeReceipt apply every check of a stored member and
// throw ProfileServiceError(storageUnavailable) for the format's own checks,
// or the value check's own error unchanged (SharingError for an identifier
// that is not version 4, the pixels', edit values' or verifier's error).

#include "TessoryUserAccounts/state/ProfilePending.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::useraccounts::pendingrecords {

inline constexpr std::string_view kSchema = "QV_PROFILE_PENDING_V1";
inline constexpr std::size_t kDocumentLimit = 196'608;

struct StoredRecord {
    platform::Uuid actorUserID, deviceID, originalSessionID, ownerNonce, flowID, startOperationID, commitOperationID;
    std::int64_t expectedRevision = 0;
    std::string name;
    std::optional<std::string> newEmail;
    std::string avatarAction;
    std::optional<std::int64_t> width, height;
    std::optional<platform::Bytes> pixels;
    std::string verifier;
    std::string stage;
    std::optional<ProfileChangeFlow> flow;
    std::map<std::string, platform::Uuid> actions;
    std::vector<std::string> refusedActions;
};

struct StoredReceipt {
    platform::Uuid actorUserID, originalSessionID, flowID, commitOperationID;
    std::string outcome;
};

struct Document {
    std::string schema = std::string(kSchema);
    std::string scope;
    std::string origin;
    std::string environment;
    std::string audience;
    platform::Uuid deviceID;
    platform::Uuid revision = platform::Uuid::random();
    std::optional<StoredRecord> record;
    std::optional<StoredReceipt> receipt;
};

StoredRecord storedForm(const ProfilePendingRecord& record);
StoredReceipt storedForm(const ProfilePendingReceipt& receipt);

ProfilePendingRecord decodeRecord(const StoredRecord& stored, const platform::Uuid& deviceID);
ProfilePendingReceipt decodeReceipt(const StoredReceipt& stored);

// The byte form. Throws ProfileServiceError(storageUnavailable) above kDocumentLimit.
platform::Bytes encode(const Document& document);
// Plain JSON reading of the member tables; any error is the reader's own.
Document parse(platform::ByteView bytes);

} // namespace tessory::useraccounts::pendingrecords
