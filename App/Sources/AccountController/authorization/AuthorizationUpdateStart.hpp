#pragma once
// Opening an authorization update of one saved account: the user is about to
// paste a new credential file for it. The start proves that the account in
// memory, its keychain copy and the protected pending records read back
// exactly, asks the desktop bridge for an admission, and keeps an in-memory
// intent the later submission works from. It writes nothing durable.
//
// Main thread only; nothing here suspends.

#include "AccountController/core/ControllerRecords.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tessory::app {

class ChatGPTDesktopBridging;
class ZudoRerazAccountStoring;

// The notice of a start whose read-back failed, whichever step failed.
inline constexpr std::string_view kAuthorizationUpdateReadbackNotice =
    "暂不能开始更新：账号、来源或保护记录需准确回读。";

// The most protected records an update may start beside: it adds one, and the
// store holds at most 128.
inline constexpr std::size_t kMaximumRecordsBesideUpdate = 127;


struct AuthorizationUpdateReadback {
    ChatGPTDesktopBridging& desktop;
    ZudoRerazAccountStoring& store;
    std::string owner;
    std::string namespace_;
    std::function<std::vector<ZudoRerazPendingImport>()> protectedPendingRecords;
    // The generation of the given records with nothing excluded.
    std::function<std::string(const std::vector<ZudoRerazPendingImport>&)> recordsGeneration;
};

// The intent for `seatID`, whose in-memory account is `current`. Throws
// ZudoRerazJSONImportError(importStorageFull) beside more than 127 records,
// ZudoRerazError(secureStorage) when the keychain holds no byte-equal copy of
// the account, and whatever the bridge, the ledger or the store throws.
AuthorizationUpdateIntent prepareAuthorizationUpdate(const AuthorizationUpdateReadback& readback, const SeatID& seatID,
                                                     const ZudoRerazAccount& current);

} // namespace tessory::app
