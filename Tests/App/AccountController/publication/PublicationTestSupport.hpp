#pragma once
// Saved accounts and ledger records for the publication tests: accounts named
// by a letter, records with a chosen identifier, recovery record and
// authorization update.

#include "AccountController/core/ControllerRecords.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tessory::testing::publication {

inline platform::Uuid uuid(std::uint8_t first, std::uint8_t last = 0) {
    platform::Uuid::Storage bytes{};
    bytes[0] = first;
    bytes[15] = last;
    return platform::Uuid(bytes);
}

inline app::ZudoRerazAccount account(const std::string& name, std::optional<platform::Uuid> binding = std::nullopt) {
    app::ZudoRerazAccount saved;
    saved.accountID = "acct-" + name;
    saved.userID = "user-" + name;
    saved.refreshToken = "rt-" + name;
    saved.queueBindingID = binding;
    return saved;
}

inline app::ZudoRerazPendingImport pendingImport(platform::Uuid id, const std::string& candidate = "c") {
    app::ZudoRerazPendingImport record;
    record.id = id;
    record.candidate = account(candidate);
    return record;
}

inline app::ZudoRerazRecovery430 recovery(app::ZudoRerazRecovery430::Mode mode,
                                          app::ZudoRerazRecovery430::Stage stage) {
    app::ZudoRerazRecovery430 record;
    record.mode = mode;
    record.stage = stage;
    return record;
}

inline app::ZudoRerazAuthorizationUpdate update(app::ZudoRerazAuthorizationUpdate::Stage stage,
                                                const std::string& old) {
    app::ZudoRerazAuthorizationUpdate record;
    record.stage = stage;
    record.old = account(old);
    return record;
}

} // namespace tessory::testing::publication
